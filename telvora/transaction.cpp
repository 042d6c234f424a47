// One transaction at a time. TELVORA_Send hands its request to a worker thread and returns;
// the worker walks the stages (1 connecting, 2 logging in, 3 sending or fetching) and ends
// with 0 or -1, moving the caller's progress bar as it goes.
//
// A second TELVORA_Send while a transaction runs is refused: the request is dropped, its
// progress bar is never touched, and TELVORA_GETSendStat goes on reporting the running
// transaction, so the caller's poll follows that one to its end. Reporting -1 for the refused
// one instead would overwrite the running transaction's status and hide its outcome.
//
// Unloading: the worker holds a reference to the library until its last instruction
// (FreeLibraryAndExitThread), so a FreeLibrary during a transaction never pulls the code away
// from under it; the library goes once the worker is done. When the process ends during a
// transaction, the system stops the worker first; DllMain then leaves everything as it is.
#include "telvora/transaction.h"
#include "telvora/gateway.h"
#include "telvora/library.h"
#include "telvora/progress.h"
#include "telvora/stages.h"
#include "telvora/secret.h"

#include <memory>

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace telvora {
namespace {

// No gateway or proxy keeps a transaction longer: the caller's buttons come back by then.
constexpr ULONGLONG transactionMs = 30000;

bool run(const Request& request, std::shared_ptr<const std::string>& fetched) {
    Library& library = Library::instance();
    ProgressBar bar(request.progressBar);
    bar.moveTo(0);
    // What an earlier transaction could not record goes first, whatever this one is.
    library.backlog().flush();

    auto proxy = [&] {
        ProxyTexts texts = library.proxy();
        return parseProxy(texts.server, texts.user, texts.password);
    }();
    if (!proxy || (request.kind != SendMessage && request.kind != FetchHistory))
        return false;
    // A configuration that is wrong fails every transaction (the about display says why).
    auto gateway = chooseGateway().gateway;
    if (!gateway)
        return false;

    Stages stages(
        bar, [&](Status stage) { library.advance(stage); },
        [&](const std::wstring& why) { library.explainFailure(why); }, request.deadline);
    Message message{request.ownNumber, request.pin, request.destination, request.text};
    if (request.kind == SendMessage) {
        if (!gateway->send(message, *proxy, stages))
            return false;
    } else {
        auto history = std::make_shared<std::string>();
        if (!gateway->fetchHistory(message, *proxy, stages, *history))
            return false;
        fetched = std::move(history);
    }
    bar.moveTo(100);
    return true;
}

// Everything with a destructor lives and dies in here, before the thread ends below.
void work(Request* request) {
    std::shared_ptr<const std::string> fetched;
    bool ok = false;
    try {
        ok = run(*request, fetched);
    } catch (...) {
        // Out of memory and the like: the transaction fails, the caller's process goes on.
    }
    delete request; // wipes the PIN
    Library::instance().finish(ok ? Finished : Failed, std::move(fetched));
}

DWORD WINAPI workerThread(void* request) {
    work(static_cast<Request*>(request));
    FreeLibraryAndExitThread(reinterpret_cast<HMODULE>(&__ImageBase), 0);
}

} // namespace

Request::~Request() {
    wipe(pin);
}

void startTransaction(Request* request) {
    std::unique_ptr<Request> owned(request);
    owned->deadline = GetTickCount64() + transactionMs;
    Library& library = Library::instance();
    if (!library.begin())
        return;

    // The worker's own reference to the library, released by the worker as it ends.
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCWSTR>(&__ImageBase), &self)) {
        library.finish(Failed);
        return;
    }
    HANDLE thread = CreateThread(nullptr, 0, workerThread, owned.get(), 0, nullptr);
    if (!thread) {
        FreeLibrary(self);
        library.finish(Failed);
        return;
    }
    owned.release(); // the worker's now
    CloseHandle(thread);
}

} // namespace telvora
