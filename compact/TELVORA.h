// The declarations module: the library's about display as the compact program calls it, and
// the history buffer. The library is loaded and each entry point looked up at its own first
// call (client_first_call); a library or entry point that is missing raises an error there.
// Send, Get History and the proxy go through the transaction poller.
#pragma once

#include "client/history_buffer.h"

namespace compact::declarations {

void TELVORA_About();

// The last fetched history: characters of 16-bit text, all NUL when made, that the library
// fills as bytes. Empty until the first fetch; replaced by each fetch.
client::KeptHistoryBuffer& historyBuffer();

} // namespace compact::declarations
