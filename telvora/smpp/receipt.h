// A delivery receipt: a deliver_sm whose esm_class says the SMSC reports on a message we sent.
// Its message id and state come from the TLVs receipted_message_id and message_state, or else
// from the receipt's text, which providers write in many ways around one form:
//   id:IIIIIIIIII sub:SSS dlvrd:DDD submit date:YYMMDDhhmm done date:YYMMDDhhmm stat:DDDDDDD
//   err:E text:...
// How that text is read:
// - a field is a key, a colon and a value; the keys are id, sub, dlvrd, submit date, done date,
//   stat, err and text, in any case, "submit date" and "done date" also with "_" or nothing
//   between their words; blanks may stand before and after the colon; a key counts only at
//   the start of the text or after a blank;
// - fields come in any order, any may be missing, other fields are passed over, and a key
//   that comes twice counts the first time;
// - a value runs to the next blank, or to the next field's key; text's runs to the end of the
//   receipt, and nothing after it is read as fields: it is the start of our own message, which
//   may hold anything;
// - the text's octets are read as Latin-1 (ASCII as it is), so every value is valid UTF-8.
#pragma once

#include "telvora/smpp/message.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace telvora::smpp {

// esm_class's message type (its bits 0x3C) in a deliver_sm that reports on a message.
enum class ReceiptKind {
    final,           // 0x04: the SMSC's delivery receipt
    acknowledgement, // 0x08: the recipient's phone acknowledges delivery
    intermediate,    // 0x20: a notification on the way, before the final receipt
};

// Nothing when the esm_class is no receipt's: a reply (type 0) or a user's acknowledgement.
std::optional<ReceiptKind> receiptKind(std::uint8_t esmClass);

// message_state's values; the receipt text's stat: words are in receipt.cpp.
enum class ReceiptState : std::uint8_t {
    enroute = 1,
    delivered = 2,
    expired = 3,
    deleted = 4,
    undeliverable = 5,
    accepted = 6,
    unknown = 7,
    rejected = 8,
};

// The state in words, for the history and the programs: "delivered", "not delivered: expired",
// "not delivered: deleted", "not delivered: undeliverable", "accepted", "unknown", "rejected",
// "en route".
std::string_view plainState(ReceiptState state);

// A time of the receipt text: YYMMDDhhmm, or YYMMDDhhmmss.
struct ReceiptTime {
    int year = 0; // 2000 + YY
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    std::optional<int> second;
    bool operator==(const ReceiptTime&) const = default;
};

struct Receipt {
    ReceiptKind kind = ReceiptKind::final;
    std::string messageId;             // "" when neither the TLV nor the text names one
    std::optional<ReceiptState> state; // nothing: not given, or rawState is none known here
    std::string rawState;              // the state as it came: "DELIVRD", or message_state "2"
    std::string error;                 // err: as it came ("000"); "" when missing
    std::optional<unsigned> submitted; // sub:
    std::optional<unsigned> delivered; // dlvrd:
    std::optional<ReceiptTime> submitDate;
    std::optional<ReceiptTime> doneDate;
    std::string text; // text:, the start of the message
    // Each field that is missing and needed (the message id, the state) or that came and
    // cannot be read, in words. A receipt with no message id cannot be matched to a message.
    std::vector<std::string> problems;
    bool operator==(const Receipt&) const = default;
};

// Nothing when the deliver_sm is no receipt (receiptKind).
std::optional<Receipt> readReceipt(const DeliverSm& message);

} // namespace telvora::smpp
