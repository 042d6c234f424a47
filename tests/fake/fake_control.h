// Test-only controls of the fake TELVORA.dll: script what the library answers, read back
// every call it received. Plain C so that it crosses the DLL boundary safely.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct FakeCall {
    const char* name;     // the entry point, e.g. "TELVORA_Send"
    int textCount;        // texts received (0, 3 or 4)
    const char* texts[4]; // the bytes as received, without their NUL
    size_t textLengths[4];
    int32_t requestKind;       // TELVORA_Send
    intptr_t progressBar;      // TELVORA_Send: the handle as received
    const void* buffer;        // TELVORA_GETHistory: the buffer's address
    const char* bufferOnEntry; // TELVORA_GETHistory: its first bytes before the fake wrote
    size_t bufferOnEntryLength;
    int32_t result; // what the fake returned, where it returns something
};

// Forgets every call and script: status 0, no history.
void Fake_Reset();
// TELVORA_GETSendStat answers these in turn, starting again at every TELVORA_Send, and
// then repeats the last one.
void Fake_ScriptStatuses(const int32_t* statuses, int count);
// TELVORA_GETHistoryLength answers reportedLength; TELVORA_GETHistory copies the given bytes
// (exactly these; add the NUL yourself) into the caller's buffer.
void Fake_ScriptHistory(uint32_t reportedLength, const char* bytes, size_t byteCount);
// TELVORA_GETHistory records this many bytes of the buffer before writing it.
void Fake_InspectHistoryBuffer(size_t byteCount);
// From now on TELVORA_GETSendStat answers this, whatever the script; callable from any thread.
void Fake_SetLiveStatus(int32_t status);
int Fake_CallCount();
const FakeCall* Fake_Call(int index);
}
