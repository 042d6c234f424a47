// The library's SMPP bind between transactions: after a send, the bind stays (TELVORA.ini's
// stay-bound) and a listener thread reads and answers what the provider pushes (receipts,
// replies, its enquire_link), asks itself whether the link stands after a quiet minute, and
// unbinds once the stay is over. The next transaction with the same key (binding_key.h) takes
// the bind over; with another key the old bind is unbound and the transaction binds anew.
//
// One per loaded library (LibraryState), so that it outlives the gateway object of each
// transaction. Exactly one thread uses the session at a time: the transaction's worker between
// take() and keep(), the listener between keep() and the next take(). The listener holds a
// reference to the library until its last instruction, so that a FreeLibrary never pulls the
// code from under it; when the program ends (its loop takes WM_QUIT, quit_hook.h) the listener
// unbinds within a bounded time, before the system stops it.
#pragma once

#include "telvora/gateways/binding_key.h"
#include "telvora/gateways/delivery_recorder.h"
#include "telvora/gateways/smpp_transport.h"
#include "telvora/http/stream_connection.h"
#include "telvora/smpp/session.h"
#include "win/unique_handle.h"

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace telvora {

// What the recorders of a library recorded of the receipts and replies that came on its binds.
struct DeliveriesRecorded {
    size_t receipts = 0;
    size_t replies = 0;
    std::wstring lastProblem; // empty: none

    // Adds what other recorders recorded; their last problem, when they have one, is the newer.
    void add(const DeliveriesRecorded& more);
};

// Where a link records the receipts and replies it gets: one account's history.
struct LinkHistory {
    LinkHistory(std::wstring folder, std::string account, smpp::Session& session);

    HistoryStore store;
    std::string account;
    DeliveryRecorder recorder; // answers through the link's session
};

// A connection, its transport and the session over it, the key it was bound with, and what
// records the deliveries that come on it.
struct SmppLink {
    SmppLink(const Proxy& proxy, std::vector<std::string> cas, HANDLE wake);

    // The recorder into the account's history in folder: the link's, or a new one when it
    // recorded for another account or folder (what the old one holds goes back to the gateway,
    // answered ESME_RX_T_APPN).
    DeliveryRecorder& recorderFor(const std::wstring& folder, const std::string& account);
    // What its recorders recorded, the one it has now last.
    DeliveriesRecorded recorded() const;

    StreamConnection connection;
    TickClock clock;
    StreamTransport transport;
    smpp::Session session;
    BindingKey key;
    SYSTEMTIME boundAt{}; // local time, when the gateway took the bind
    std::unique_ptr<LinkHistory> history;
    DeliveriesRecorded recordedBefore; // by the recorders it had before this one
};

// What the about display says of the bind.
struct BindingStatus {
    bool bound = false;
    std::wstring to;    // "smpps://host:port as acme01"
    SYSTEMTIME since{}; // local time
    DeliveriesRecorded recorded;
    std::uint64_t wakeUps = 0; // of the listeners so far: the waits that ended
};

// What a listener does with the deliver_sm of a read: it answers each through
// session.answerDelivery (session.h).
using ListenerDeliveries =
    std::function<void(smpp::Session& session, const std::vector<smpp::Delivered>& arrived)>;

// The listener's deliveries to the link's recorder; without one, each is answered
// ESME_RX_T_APPN.
ListenerDeliveries recordedBy(SmppLink& link);

class SmppBinding {
  public:
    // The longest wait for the listener's unbind when the program ends.
    static constexpr DWORD exitWaitMs = 1500;

    SmppBinding();
    ~SmppBinding();
    SmppBinding(const SmppBinding&) = delete;
    SmppBinding& operator=(const SmppBinding&) = delete;

    // A link not opened yet, whose waits a listener's owner can end early.
    std::unique_ptr<SmppLink> newLink(const Proxy& proxy, std::vector<std::string> cas);

    // For a transaction: stops the listener, promptly, and hands over the bound link when its key
    // is the same and it still stands; otherwise unbinds and closes it (within until) and
    // hands over nothing: the transaction then connects and binds itself.
    std::unique_ptr<SmppLink> take(const BindingKey& key, ULONGLONG until);

    // After a transaction: stayMs 0 unbinds at once (within until); otherwise a listener keeps
    // the bind for stayMs, giving it deliveries.
    void keep(std::unique_ptr<SmppLink> link, ULONGLONG stayMs, ListenerDeliveries deliveries,
              ULONGLONG until);

    // The thread whose loop's WM_QUIT ends the program: the caller's of TELVORA_Send.
    void watchQuitOf(DWORD thread) { callerThread_ = thread; }
    // The program is ending: no bind is kept any more, and a listener unbinds; waits for it
    // exitWaitMs at most.
    void endForExit();

    BindingStatus status() const;

  private:
    enum Stop : int { none, forTransaction, forExit };

    static DWORD WINAPI listenerThread(void* binding);
    static void onQuit(void* binding);
    bool startListener();
    void listen();
    void askToStop(Stop why, ULONGLONG until);
    void shownAsUnbound();
    // A link the library keeps no more: what its recorder holds is answered, it unbinds (within
    // until), and what it recorded counts in the library's totals.
    void retire(std::unique_ptr<SmppLink> link, ULONGLONG until);

    mutable SRWLOCK lock_ = SRWLOCK_INIT;
    CONDITION_VARIABLE listenerDone_ = CONDITION_VARIABLE_INIT;
    win::Handle wake_; // auto-reset: ends the listener's wait
    // Under the lock: whether a listener thread owns link_; when none does, link_ is a bound
    // link no transaction has taken, or nothing.
    bool listening_ = false;
    bool exiting_ = false;
    std::unique_ptr<SmppLink> link_;
    ULONGLONG stayUntil_ = 0;
    ListenerDeliveries deliveries_;
    BindingStatus shown_;
    DeliveriesRecorded retired_; // by the links retired
    std::atomic<int> stop_{none};
    std::atomic<DWORD> callerThread_{0};
    std::atomic<std::uint64_t> wakeUps_{0};
    HMODULE listenerModule_ = nullptr; // the running listener's reference to the library
};

} // namespace telvora
