// The gateway library's six entry points, as every part of smsdesk sees them.
// stdcall on i686: the library removes the arguments.
#pragma once

#include <windows.h>
#include <cstdint>

namespace telvora {

// What TELVORA_GETSendStat reports; any other value is "no news".
enum Status : int32_t {
    Finished = 0,
    Connecting = 1,
    LoggingIn = 2,
    Working = 3, // sending the message, or fetching the history
    Failed = -1,
};

// The fifth argument of TELVORA_Send.
enum RequestKind : int32_t {
    SendMessage = 0,
    FetchHistory = 1,
};

} // namespace telvora

extern "C" {
// Ordinal 1. Writes the fetched history and a NUL; the buffer holds at least length + 2 bytes.
void WINAPI TELVORA_GETHistory(char* buffer);
// Ordinal 2. Byte length of the fetched history text; 0 = none.
int32_t WINAPI TELVORA_GETHistoryLength();
// Ordinal 3. The running transaction's status (telvora::Status).
int32_t WINAPI TELVORA_GETSendStat();
// Ordinal 4. Starts a transaction; may return before it ends. Texts are ANSI, never null.
void WINAPI TELVORA_Send(const char* ownNumber, const char* pin, const char* destination,
                         const char* text, int32_t requestKind, HWND progressBar);
// Ordinal 5. "host:port", user and password for the next transaction; blank user = no auth.
void WINAPI TELVORA_SetProxy(const char* server, const char* user, const char* password);
// Ordinal 6. The library's own about display.
void WINAPI TELVORA_About();
}

namespace telvora {
using GETHistory_fn = decltype(&TELVORA_GETHistory);
using GETHistoryLength_fn = decltype(&TELVORA_GETHistoryLength);
using GETSendStat_fn = decltype(&TELVORA_GETSendStat);
using Send_fn = decltype(&TELVORA_Send);
using SetProxy_fn = decltype(&TELVORA_SetProxy);
using About_fn = decltype(&TELVORA_About);
} // namespace telvora
