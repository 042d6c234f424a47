// The declarations module: the gateway library's six entry points as the compact program
// calls them, and the history buffer. The library is loaded and each entry point looked up
// at its own first call; a library or entry point that is missing raises an error there.
#pragma once

#include "client/history_buffer.h"

#include <cstdint>
#include <string_view>

namespace TELVORA {

// Texts are the windows' texts; each is converted to a library text for the call only.
void TELVORA_Send(std::wstring_view ownNumber, std::wstring_view pin, std::wstring_view destination,
                  std::wstring_view text, int32_t requestKind, int32_t progressBar);
int32_t TELVORA_GETSendStat();
void TELVORA_SetProxy(std::wstring_view server, std::wstring_view user, std::wstring_view password);
void TELVORA_GETHistory(char* buffer);
int32_t TELVORA_GETHistoryLength();
void TELVORA_About();

// The last fetched history: characters of 16-bit text, all NUL when made, that the library
// fills as bytes. Empty until the first fetch; replaced by each fetch.
client::KeptHistoryBuffer& historyBuffer();

} // namespace TELVORA
