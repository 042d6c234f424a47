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
// from under it; the library goes once the worker is done, and once the listener of a kept
// SMPP bind is (gateways/smpp_binding.h). When the process ends during a transaction, the
// system stops the worker first; DllMain then leaves everything as it is.
#include "telvora/transaction.h"
#include "telvora/gateways/gateway.h"
#include "telvora/library_state.h"
#include "telvora/progress.h"
#include "telvora/secret.h"
#include "telvora/stages.h"
#include "win/unique_handle.h"

#include <new>
#include <string>

namespace telvora {
namespace {

// No gateway or proxy keeps a transaction longer: the caller's buttons come back by then.
constexpr ULONGLONG transactionMs = 30000;

bool run(LibraryState& library, const Request& request,
         std::shared_ptr<const std::string>& fetched) {
    ProgressBar bar(request.progressBar);
    bar.moveTo(0);
    // What an earlier transaction could not record goes first, whatever this one is, within
    // this one's time.
    library.backlog().flush(Stages::workDeadline(request.deadline));

    std::wstring proxyProblem;
    auto proxy = [&] {
        ProxyTexts texts = library.proxy();
        return parseProxy(texts.server, texts.user, texts.password, &proxyProblem);
    }();
    if (!proxy) {
        library.explainFailure(proxyProblem);
        return false;
    }
    if (request.kind != api::RequestKind::Send && request.kind != api::RequestKind::FetchHistory)
        return false;
    // A configuration that is wrong fails every transaction (the about display says why).
    auto gateway =
        chooseGateway(library.folder(), library.backlog(), &library.smppBinding()).gateway;
    if (!gateway)
        return false;

    Stages stages(
        bar, [&](api::Status stage) { library.advance(stage); },
        [&](const std::wstring& why) { library.explainFailure(why); }, request.deadline);
    Message message{request.ownNumber, request.pin, request.destination, request.text};
    if (request.kind == api::RequestKind::Send) {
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

// What the worker thread is handed.
struct Job {
    LibraryState& library;
    std::unique_ptr<Request> request;
    HMODULE self;
};

DWORD WINAPI workerThread(void* data) {
    HMODULE self = nullptr;
    {
        // Everything with a destructor lives and dies in here, before the thread ends below.
        std::unique_ptr<Job> job(static_cast<Job*>(data));
        self = job->self;
        carryOut(job->library, std::move(job->request));
    }
    FreeLibraryAndExitThread(self, 0);
}

} // namespace

Request::~Request() {
    wipe(pin);
}

void carryOut(LibraryState& library, std::unique_ptr<Request> request) {
    std::shared_ptr<const std::string> fetched;
    bool ok = false;
    try {
        ok = run(library, *request, fetched);
    } catch (...) {
        // Out of memory and the like: the transaction fails, the caller's process goes on,
        // and the about display says so if there is room left to say it.
        try {
            library.explainFailure(L"the library ran out of memory");
        } catch (...) {
        }
    }
    request.reset(); // wipes the PIN
    library.finish(ok ? api::Status::Finished : api::Status::Failed, std::move(fetched));
}

void startTransaction(LibraryState& library, std::unique_ptr<Request> request, HMODULE self) {
    request->deadline = GetTickCount64() + transactionMs;
    if (!library.begin())
        return;
    // The caller's thread runs the program's message loop: its end ends a kept bind.
    library.smppBinding().watchQuitOf(GetCurrentThreadId());
    auto job = std::unique_ptr<Job>(new (std::nothrow) Job{library, std::move(request), nullptr});
    if (!job) {
        library.finish(api::Status::Failed);
        return;
    }
    // The worker's own reference to the module, released by the worker as it ends.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(self),
                            &job->self)) {
        library.finish(api::Status::Failed);
        return;
    }
    win::Handle thread(CreateThread(nullptr, 0, workerThread, job.get(), 0, nullptr));
    if (!thread) {
        DWORD error = GetLastError();
        FreeLibrary(job->self);
        try {
            library.explainFailure(L"the library cannot start the transaction (error " +
                                   std::to_wstring(error) + L")");
        } catch (...) {
        }
        library.finish(api::Status::Failed);
        return;
    }
    job.release(); // the worker's now
}

} // namespace telvora
