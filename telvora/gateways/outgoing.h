// What a send puts out, whichever gateway takes it: the destination's numbers and the text's
// SMS, both checked before anything goes, so that a bad list, an empty text, a text longer than
// a message may be or bytes that are not text of the caller's code page (caller_text.h) are
// refused alike by every gateway.
#pragma once

#include "telvora/gateways/gateway.h"
#include "telvora/recipients.h"
#include "telvora/sms_text.h"

#include <optional>

namespace telvora {

struct Outgoing {
    Recipients recipients;
    SmsText text;
};

// The message's numbers and SMS; nothing when either cannot be sent, and then stages has been
// told why.
std::optional<Outgoing> outgoingOf(const Message& message, Stages& stages);

} // namespace telvora
