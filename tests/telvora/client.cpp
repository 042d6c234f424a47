// A second process that uses TELVORA.dll, started by the tests:
//   telvora_client send OWN DESTINATION COUNT TAG   sends COUNT messages "TAG 1".."TAG COUNT";
//                                                   exit code 0 when every one succeeded
//   telvora_client exit-at STATUS                   starts a send and, once the library reports
//                                                   STATUS, ends the process in the middle of
//                                                   the transaction; exit code 7
//   telvora_client send-and-end DLL SENT GO         sends one message through the library at
//                                                   DLL, sets the event SENT, and once the
//                                                   event GO is set ends the process without
//                                                   unloading the library; exit code 0 when
//                                                   the send succeeded
//   telvora_client send-through DLL TO TEXT         sends one message from +40700900001 to TO
//                                                   through the library at DLL; exit code 0
//                                                   when it succeeded
//   telvora_client fetch-through DLL OWN PIN        fetches OWN's history through the library at
//                                                   DLL; exit code 0 when it succeeded
//   telvora_client hold-turn FILE HELD RELEASE      takes a writer's turn on a history file,
//                                                   sets the event HELD, and keeps the turn
//                                                   until the event RELEASE (60 s at most)
//   telvora_client hold-pending FOLDER HELD         writes a pending line of a send from
//                                                   +40700900001 to +40700900002 into the store
//                                                   in FOLDER, sets the event HELD, and waits
//                                                   (60 s at most) to be stopped
#include "telvora/store/history_pending.h"
#include "telvora/store/writer_turn.h"
#include "tests/telvora/harness.h"

#include <cstdlib>
#include <cwchar>
#include <string>

using telvora_test::LoadedLibrary;

namespace {

std::string narrow(const wchar_t* s) {
    std::string out;
    for (; *s; ++s)
        out += static_cast<char>(*s);
    return out;
}

int sendMany(const std::string& own, const std::string& destination, int count,
             const std::string& tag) {
    LoadedLibrary library;
    if (!library.ok())
        return 2;
    for (int i = 1; i <= count; ++i) {
        std::string text = tag + " " + std::to_string(i);
        if (library.transact(own.c_str(), "1234", destination.c_str(), text.c_str()) != 0)
            return 1;
    }
    return 0;
}

int exitAt(int32_t status) {
    LoadedLibrary library;
    if (!library.ok())
        return 2;
    library.setProxy("", "", "");
    library.send("+49 30 5550001", "1234", "+49 30 5550002", "cut short", api::RequestKind::Send,
                 nullptr);
    if (!telvora_test::waitFor([&] { return library.getSendStat() == status; }))
        return 8;
    // Ends the process as a program does when its window closes mid-transaction: the library
    // is never freed, the worker is still at work.
    std::exit(7);
}

int sendAndEnd(const wchar_t* dll, const wchar_t* sent, const wchar_t* go) {
    LoadedLibrary library(dll);
    HANDLE sentEvent = OpenEventW(EVENT_MODIFY_STATE, FALSE, sent);
    HANDLE goEvent = OpenEventW(SYNCHRONIZE, FALSE, go);
    if (!library.ok() || !sentEvent || !goEvent)
        return 2;
    int32_t status = library.transact("+49 170 1234567", "1234", "+40 700 900002",
                                      "recorded as its process ends");
    SetEvent(sentEvent);
    WaitForSingleObject(goEvent, 60000);
    // As a program ends when its window closes: the library is never freed.
    std::exit(status == 0 ? 0 : 1);
}

int sendThrough(const wchar_t* dll, const wchar_t* to, const wchar_t* text) {
    LoadedLibrary library(dll);
    if (!library.ok())
        return 2;
    return library.transact("+40700900001", "1234", narrow(to).c_str(), narrow(text).c_str()) == 0
               ? 0
               : 1;
}

int fetchThrough(const wchar_t* dll, const wchar_t* own, const wchar_t* pin) {
    LoadedLibrary library(dll);
    if (!library.ok())
        return 2;
    library.setProxy("", "", "");
    library.send(narrow(own).c_str(), narrow(pin).c_str(), "", "", api::RequestKind::FetchHistory,
                 nullptr);
    return library.waitForEnd() == 0 ? 0 : 1;
}

int holdTurn(const wchar_t* path, const wchar_t* held, const wchar_t* release) {
    HANDLE file =
        CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE heldEvent = OpenEventW(EVENT_MODIFY_STATE, FALSE, held);
    HANDLE releaseEvent = OpenEventW(SYNCHRONIZE, FALSE, release);
    if (file == INVALID_HANDLE_VALUE || !heldEvent || !releaseEvent)
        return 2;
    telvora::WriterTurn turn(file, 0);
    if (!turn)
        return 1;
    SetEvent(heldEvent);
    WaitForSingleObject(releaseEvent, 60000);
    return 0;
}

int holdPending(const wchar_t* folder, const wchar_t* held) {
    HANDLE heldEvent = OpenEventW(EVENT_MODIFY_STATE, FALSE, held);
    if (!heldEvent)
        return 2;
    const std::vector<std::string> number = {"+40700900002"};
    auto pending = telvora::writePendingLines(telvora::HistoryStore(folder), "+40700900001", number,
                                              "held by another process");
    if (!pending[0])
        return 1;
    SetEvent(heldEvent);
    Sleep(60000);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 6 && std::wcscmp(argv[1], L"send") == 0)
        return sendMany(narrow(argv[2]), narrow(argv[3]), std::wcstol(argv[4], nullptr, 10),
                        narrow(argv[5]));
    if (argc == 3 && std::wcscmp(argv[1], L"exit-at") == 0)
        return exitAt(static_cast<int32_t>(std::wcstol(argv[2], nullptr, 10)));
    if (argc == 5 && std::wcscmp(argv[1], L"send-and-end") == 0)
        return sendAndEnd(argv[2], argv[3], argv[4]);
    if (argc == 5 && std::wcscmp(argv[1], L"send-through") == 0)
        return sendThrough(argv[2], argv[3], argv[4]);
    if (argc == 5 && std::wcscmp(argv[1], L"fetch-through") == 0)
        return fetchThrough(argv[2], argv[3], argv[4]);
    if (argc == 5 && std::wcscmp(argv[1], L"hold-turn") == 0)
        return holdTurn(argv[2], argv[3], argv[4]);
    if (argc == 4 && std::wcscmp(argv[1], L"hold-pending") == 0)
        return holdPending(argv[2], argv[3]);
    return 3;
}
