// A scriptable stand-in for TELVORA.dll that records every call.
//
// In-process tests script it through fake_control.h. Process tests, which cannot call into
// the program's copy, script it through the environment:
//   FAKE_TELVORA_STATUSES  e.g. "1,2,3,0": what TELVORA_GETSendStat answers in turn
//   FAKE_TELVORA_HISTORY   the history text TELVORA_GETHistoryLength/GETHistory hand out
//   FAKE_TELVORA_LOG       a file that gets one line per call: the name, then each argument
//                          ('|'-separated; texts hex-encoded, numbers in decimal)
#include "api/telvora.h"
#include "tests/fake/fake_control.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

// The pointers in call refer to the strings beside it. Short strings usually keep their characters
// inside the object, so copying or moving a filled record would leave call pointing at the old
// one.
struct Recorded {
    FakeCall call{};
    std::string texts[4];
    std::string bufferOnEntry;
};

std::deque<Recorded> calls; // a deque: records never move, so handed-out pointers stay valid
std::vector<int32_t> statuses;
size_t nextStatus = 0;
uint32_t historyLength = 0;
std::string historyBytes;
size_t inspectBytes = 0;
bool environmentRead = false;
// A status set from any thread at any time, for measuring how fast a poll sees a change.
std::atomic<bool> liveStatusSet{false};
std::atomic<int32_t> liveStatus{0};

// Gives an empty string for a variable that is unset, empty or too long for the buffer. For a
// value that does not fit, the API returns the size it needs, which the check against sizeof value
// rejects.
std::string environment(const char* name) {
    char value[32768];
    DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n > 0 && n < sizeof value ? std::string(value, n) : std::string();
}

// Runs at the first recorded call, not at load time, and does its work once. Fake_Reset sets the
// same flag, which shuts the environment script out for in-process tests.
void readEnvironment() {
    if (environmentRead)
        return;
    environmentRead = true;
    std::string script = environment("FAKE_TELVORA_STATUSES");
    // strtol stops at the comma and p steps over it, so "1,2,3,0" yields four entries. Where no
    // number can be read, end equals p and the loop must break, or it would stay on that spot
    // forever; "1,x" yields just 1.
    for (const char* p = script.c_str(); *p;) {
        char* end = nullptr;
        long v = std::strtol(p, &end, 10);
        if (end == p)
            break;
        statuses.push_back(static_cast<int32_t>(v));
        p = *end == ',' ? end + 1 : end;
    }
    std::string history = environment("FAKE_TELVORA_HISTORY");
    if (!history.empty()) {
        // The reported length leaves out the NUL while the stored bytes include it: "abc" reports
        // 3 and copies 4. A caller has to provide one byte more than the length it was told.
        historyLength = static_cast<uint32_t>(history.size());
        historyBytes = history + '\0';
    }
}

// Opens, appends and closes the file for every call, so each line is in the file before the entry
// point returns and a test can read it while the program still runs. Without the variable nothing
// is written.
void appendToLog(const Recorded& r) {
    std::string path = environment("FAKE_TELVORA_LOG");
    if (path.empty())
        return;
    std::string line = r.call.name;
    for (int i = 0; i < r.call.textCount; ++i) {
        line += '|';
        for (unsigned char c : r.texts[i]) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", c);
            line += hex;
        }
    }
    // Only this entry point has numbers to log, and they follow the four texts: request kind 0 and
    // handle 1234 end the line with "|0|1234".
    if (std::strcmp(r.call.name, "TELVORA_Send") == 0)
        line.append("|")
            .append(std::to_string(r.call.requestKind))
            .append("|")
            .append(std::to_string(static_cast<long long>(r.call.progressBar)));
    line += "\n";
    if (FILE* f = std::fopen(path.c_str(), "ab")) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    }
}

// Every entry point comes through here first. It takes at most four texts, the size of the arrays.
// The reference it returns stays valid until Fake_Reset, so callers go on filling in the record.
Recorded& record(const char* name, std::initializer_list<const char*> texts = {}) {
    readEnvironment();
    Recorded& r = calls.emplace_back();
    r.call.name = name;
    for (const char* t : texts) {
        int i = r.call.textCount++;
        // A null argument is kept as the visible text "<null>", so that a test can tell it from an
        // empty string.
        r.texts[i] = t ? std::string(t) : std::string("<null>");
    }
    for (int i = 0; i < r.call.textCount; ++i) {
        r.call.texts[i] = r.texts[i].c_str();
        r.call.textLengths[i] = r.texts[i].size();
    }
    return r;
}

} // namespace

extern "C" {

void WINAPI TELVORA_GETHistory(char* buffer) {
    Recorded& r = record("TELVORA_GETHistory");
    r.call.buffer = buffer;
    // Must come before the memcpy, which overwrites what the caller had in the buffer. The buffer
    // has to be readable for inspectBytes bytes; with the default of 0 nothing is read.
    r.bufferOnEntry.assign(buffer, inspectBytes);
    r.call.bufferOnEntry = r.bufferOnEntry.data();
    r.call.bufferOnEntryLength = r.bufferOnEntry.size();
    std::memcpy(buffer, historyBytes.data(), historyBytes.size());
    appendToLog(r);
}

int32_t WINAPI TELVORA_GETHistoryLength() {
    Recorded& r = record("TELVORA_GETHistoryLength");
    r.call.result = static_cast<int32_t>(historyLength);
    appendToLog(r);
    return r.call.result;
}

// A live status wins over the script, and an empty script answers 0. Otherwise nextStatus moves on
// until it reaches the end, after which the last entry repeats: a script of 1,2 answers 1, 2, 2,
// 2.
int32_t WINAPI TELVORA_GETSendStat() {
    Recorded& r = record("TELVORA_GETSendStat");
    if (liveStatusSet)
        r.call.result = liveStatus;
    else if (statuses.empty())
        r.call.result = 0;
    else
        r.call.result = statuses[nextStatus < statuses.size() ? nextStatus++ : statuses.size() - 1];
    appendToLog(r);
    return r.call.result;
}

void WINAPI TELVORA_Send(const char* ownNumber, const char* pin, const char* destination,
                         const char* text, api::RequestKind requestKind, HWND progressBar) {
    Recorded& r = record("TELVORA_Send", {ownNumber, pin, destination, text});
    r.call.requestKind = static_cast<int32_t>(requestKind);
    r.call.progressBar = reinterpret_cast<intptr_t>(progressBar);
    nextStatus = 0;
    appendToLog(r);
}

void WINAPI TELVORA_SetProxy(const char* server, const char* user, const char* password) {
    appendToLog(record("TELVORA_SetProxy", {server, user, password}));
}

void WINAPI TELVORA_About() {
    appendToLog(record("TELVORA_About"));
}

// Destroys the records, so every pointer obtained from Fake_Call before this is dangling
// afterwards. Take what is needed from a call before resetting.
void Fake_Reset() {
    calls.clear();
    statuses.clear();
    nextStatus = 0;
    historyLength = 0;
    historyBytes.clear();
    inspectBytes = 0;
    liveStatusSet = false;
    environmentRead = true; // in-process tests script through the controls only
}

void Fake_ScriptStatuses(const int32_t* script, int count) {
    statuses.assign(script, script + count);
    nextStatus = 0;
}

void Fake_ScriptHistory(uint32_t reportedLength, const char* bytes, size_t byteCount) {
    historyLength = reportedLength;
    historyBytes.assign(bytes, byteCount);
}

void Fake_InspectHistoryBuffer(size_t byteCount) {
    inspectBytes = byteCount;
}

void Fake_SetLiveStatus(int32_t status) {
    // The value is stored before the flag. A polling thread that sees the flag set therefore also
    // sees this status or a later one, not the leftover of an earlier test.
    liveStatus = status;
    liveStatusSet = true;
}

int Fake_CallCount() {
    return static_cast<int>(calls.size());
}

// Gives null for an index out of range. Calls are numbered from 0 in the order they were recorded,
// and further calls do not invalidate the pointer.
const FakeCall* Fake_Call(int index) {
    return index >= 0 && index < static_cast<int>(calls.size()) ? &calls[index].call : nullptr;
}
}
