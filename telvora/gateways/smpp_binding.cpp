// The listener is a thread of its own for each stay, started by keep() and ended by take(), by
// the end of its stay, by the gateway, or by the program's end. It waits in the system for the
// socket or the wake event (stream_connection.h): between the provider's PDUs and its own
// enquire_link a minute later, nothing runs.
//
// Under the loader lock (DllMain) nothing here is waited for: the library unloads only once no
// listener holds its reference, and the last listener may be the one whose FreeLibrary unloads
// it, after it let go of everything.
#include "telvora/gateways/smpp_binding.h"
#include "telvora/gateways/quit_hook.h"
#include "telvora/smpp/command_status.h"
#include "telvora/smpp/listening.h"
#include "win/srw_guard.h"

#include <algorithm>
#include <new>

namespace telvora {
namespace {

// Until the library records them, the provider is told to deliver them again later.
void answerLater(smpp::Session& session, const std::vector<smpp::Delivered>& arrived) {
    for (const smpp::Delivered& delivered : arrived)
        session.answerDelivery(delivered.sequence, smpp::ESME_RX_T_APPN);
}

smpp::SessionEvents listenerEvents(smpp::Session& session, ListenerDeliveries deliveries) {
    if (!deliveries)
        deliveries = answerLater;
    return {.delivered = [&session, deliveries](const std::vector<smpp::Delivered>& arrived) {
        deliveries(session, arrived);
    }};
}

} // namespace

void DeliveriesRecorded::add(const DeliveriesRecorded& more) {
    receipts += more.receipts;
    replies += more.replies;
    if (!more.lastProblem.empty())
        lastProblem = more.lastProblem;
}

LinkHistory::LinkHistory(std::wstring folder, std::string account, smpp::Session& session)
    : store(std::move(folder)), account(std::move(account)),
      recorder(store, this->account, [&session](std::uint32_t sequence, std::uint32_t status) {
          session.answerDelivery(sequence, status);
      }) {}

SmppLink::SmppLink(const Proxy& proxy, std::vector<std::string> cas, HANDLE wake)
    : connection(proxy, std::move(cas)), transport(connection, wake),
      session(transport, clock, {}) {}

DeliveryRecorder& SmppLink::recorderFor(const std::wstring& folder, const std::string& account) {
    if (!history || history->store.folder() != folder || history->account != account) {
        if (history) {
            history->recorder.finish(GetTickCount64() + HistoryStore::writerWaitMs);
            recordedBefore = recorded();
        }
        history = std::make_unique<LinkHistory>(folder, account, session);
    }
    return history->recorder;
}

DeliveriesRecorded SmppLink::recorded() const {
    DeliveriesRecorded all = recordedBefore;
    if (history)
        all.add({history->recorder.receiptsRecorded(), history->recorder.repliesRecorded(),
                 history->recorder.lastProblem()});
    return all;
}

ListenerDeliveries recordedBy(SmppLink& link) {
    if (!link.history)
        return nullptr;
    DeliveryRecorder* recorder = &link.history->recorder;
    return [recorder](smpp::Session&, const std::vector<smpp::Delivered>& arrived) {
        recorder->take(arrived, GetTickCount64(), HistoryStore::noDeadline);
    };
}

SmppBinding::SmppBinding() : wake_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

// Only once no listener runs (it holds the library): what is left is a link no transaction
// took, closed without a wait.
SmppBinding::~SmppBinding() = default;

std::unique_ptr<SmppLink> SmppBinding::newLink(const Proxy& proxy, std::vector<std::string> cas) {
    return std::make_unique<SmppLink>(proxy, std::move(cas), wake_.get());
}

std::unique_ptr<SmppLink> SmppBinding::take(const BindingKey& key, ULONGLONG until) {
    askToStop(forTransaction, until);
    std::unique_ptr<SmppLink> link;
    bool exiting = false;
    {
        win::ExclusiveHold hold(lock_);
        if (listening_)
            return nullptr; // it did not stop in time: its link stays its own
        link = std::move(link_);
        exiting = exiting_;
        if (wake_)
            ResetEvent(wake_.get()); // a wake it did not wait for would end a wait of ours
    }
    if (!link)
        return nullptr;
    // What came while nobody read: the connection's end, a request of the provider's.
    link->session.listen(GetTickCount64());
    if (!exiting && link->session.bound() && sameBinding(link->key, key))
        return link;
    retire(std::move(link), until);
    shownAsUnbound();
    return nullptr;
}

void SmppBinding::keep(std::unique_ptr<SmppLink> link, ULONGLONG stayMs,
                       ListenerDeliveries deliveries, ULONGLONG until) {
    if (!link)
        return;
    link->session.setEvents(listenerEvents(link->session, std::move(deliveries)));
    bool stays = false;
    {
        win::ExclusiveHold hold(lock_);
        stays = stayMs > 0 && wake_ && !exiting_ && !listening_ && !link_ && link->session.bound();
        if (stays) {
            stayUntil_ = GetTickCount64() + stayMs;
            stop_ = none;
            shown_.bound = true;
            shown_.to = link->key.shown();
            shown_.since = link->boundAt;
            link_ = std::move(link);
            listening_ = true;
        }
    }
    if (stays && startListener())
        return;
    if (stays) {
        win::ExclusiveHold hold(lock_);
        listening_ = false;
        link = std::move(link_);
    }
    retire(std::move(link), until);
    shownAsUnbound();
}

void SmppBinding::endForExit() {
    askToStop(forExit, GetTickCount64() + exitWaitMs);
}

// What a link recorded while a transaction has it shows once it is back.
BindingStatus SmppBinding::status() const {
    win::SharedHold hold(lock_);
    BindingStatus status = shown_;
    status.recorded = retired_;
    if (link_)
        status.recorded.add(link_->recorded());
    status.wakeUps = wakeUps_;
    return status;
}

void SmppBinding::retire(std::unique_ptr<SmppLink> link, ULONGLONG until) {
    if (!link)
        return;
    if (link->history) {
        // The replies whose wait is over go in as they came; the others come again.
        link->history->recorder.tick(GetTickCount64(), until);
        link->history->recorder.finish(until);
    }
    link->session.unbind(until);
    const DeliveriesRecorded recorded = link->recorded();
    win::ExclusiveHold hold(lock_);
    retired_.add(recorded);
}

// The thread holds its own reference to the library, let go by its last instruction.
bool SmppBinding::startListener() {
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCWSTR>(&SmppBinding::listenerThread),
                            &listenerModule_))
        return false;
    HANDLE thread = CreateThread(nullptr, 0, listenerThread, this, 0, nullptr);
    if (!thread) {
        FreeLibrary(listenerModule_);
        return false;
    }
    CloseHandle(thread);
    return true;
}

DWORD WINAPI SmppBinding::listenerThread(void* data) {
    auto& binding = *static_cast<SmppBinding*>(data);
    HMODULE self = binding.listenerModule_;
    binding.listen();
    FreeLibraryAndExitThread(self, 0);
}

void SmppBinding::onQuit(void* binding) {
    static_cast<SmppBinding*>(binding)->endForExit();
}

// Listens until asked or until the session ends; unbinds for the program's end. The hook goes
// before the listener lets go of the library.
void SmppBinding::listen() {
    bool closed = false;
    {
        const QuitHook hook(callerThread_, onQuit, this);
        SmppLink& link = *link_;
        smpp::ListenEnd end = smpp::ListenEnd::ended;
        try {
            // A reply whose parts did not all come is recorded once its wait is over.
            auto afterWait = [&link] {
                if (link.history)
                    link.history->recorder.tick(GetTickCount64(), HistoryStore::noDeadline);
            };
            end = smpp::listenBetweenTransactions(
                link.session, link.clock, stayUntil_, [this] { return stop_ != none; }, &wakeUps_,
                afterWait);
        } catch (...) {
            // Out of memory while reading: the bind is dropped.
        }
        if (end != smpp::ListenEnd::asked || stop_ == forExit) {
            std::unique_ptr<SmppLink> ended;
            {
                win::ExclusiveHold hold(lock_);
                ended = std::move(link_);
            }
            // Closes the connection, after an unbind when the session still stands.
            retire(std::move(ended), GetTickCount64() + smpp::Session::unbindWaitMs);
            closed = true;
        }
    }
    win::ExclusiveHold hold(lock_);
    listening_ = false;
    if (closed) {
        shown_.bound = false;
        shown_.to.clear();
    }
    WakeAllConditionVariable(&listenerDone_);
}

// Asks a running listener to stop, and waits until it has, or until until.
void SmppBinding::askToStop(Stop why, ULONGLONG until) {
    win::ExclusiveHold hold(lock_);
    if (why == forExit)
        exiting_ = true;
    if (!listening_)
        return;
    int asked = stop_;
    while (asked < why && !stop_.compare_exchange_weak(asked, why)) {
    }
    SetEvent(wake_.get());
    while (listening_) {
        ULONGLONG now = GetTickCount64();
        if (now >= until)
            return;
        DWORD waitMs = static_cast<DWORD>(std::min<ULONGLONG>(until - now, INFINITE - 1));
        SleepConditionVariableSRW(&listenerDone_, &lock_, waitMs, 0);
    }
}

void SmppBinding::shownAsUnbound() {
    win::ExclusiveHold hold(lock_);
    shown_.bound = false;
    shown_.to.clear();
}

} // namespace telvora
