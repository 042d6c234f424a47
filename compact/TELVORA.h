// The declarations module: the gateway library's six entry points as the compact program
// calls them, and the history buffer. The library is loaded and each entry point looked up
// at its own first call; a library or entry point that is missing raises an error there.
#pragma once

#include <cstddef>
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
char* historyBuffer();
size_t historyBufferBytes();
// Replaces it with a zero-filled one of `characters` characters (2 x characters bytes).
// False, with the previous buffer kept, if the memory cannot be had.
bool newHistoryBuffer(int32_t characters);

// How the history buffer's zero-filled memory is had (calloc's contract); replaceable so that
// a failure can be shown.
extern void* (*allocateZeroed)(size_t count, size_t size);

} // namespace TELVORA
