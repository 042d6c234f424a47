// The submit_sm of a message to each number of a send: the text split as every gateway splits
// it (sms_text.h), each part in the coding SMPP names (data_coding 0, the GSM 7-bit alphabet one
// septet an octet, or 8, UCS-2 big endian), a part of several starting with the concatenation
// header (esm_class 0x40), and a final receipt asked for each.
#pragma once

#include "telvora/sms_text.h"
#include "telvora/smpp/submit_window.h"

#include <string>
#include <vector>

namespace telvora {

// An SMPP address of a normalized phone number: "+" or "00" and the country code as an
// international number (type 1) without them; any other number as written (type 0, unknown),
// for the gateway to read as its country's. Both in the E.164 plan.
smpp::Address smppAddress(const std::string& number);

// The parts of text from own to each of numbers, in their order.
std::vector<smpp::Recipient> smppRecipients(const std::string& own,
                                            const std::vector<std::string>& numbers,
                                            const SmsText& text);

} // namespace telvora
