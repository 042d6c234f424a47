// Telling the user that a message is longer than may be sent, before anything reaches the
// library: after Get History the message text holds the whole history, and a Send must not
// send it to someone as one message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace client {

// What to tell the user when message is longer than characterLimit UTF-16 units (0: the
// program sets no limit of its own) or takes more SMS than one message may; empty when it
// may be sent.
std::wstring tooLongMessage(std::wstring_view message, std::size_t characterLimit);

} // namespace client
