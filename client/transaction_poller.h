// Send and Get History, and the status polls that follow them, for every program: a command
// locks Send and Get History, hands the proxy settings and the four texts to the library and
// starts its poll; each tick shows the library's status, and the last one gives the commands
// back (the history poll's after putting the fetched history into the message text). What the
// programs do differently is data (PollTable) and three policies: the history buffer, how a
// message to the user is shown and how a question is asked.
#pragma once

#include "client/history_buffer.h"
#include "client/library_calls.h"
#include "ui/button.h"
#include "ui/control.h"
#include "ui/label.h"
#include "ui/progress_bar.h"
#include "ui/timer.h"

#include <cstddef>
#include <functional>
#include <string>

namespace client {

// The names the user knows the fields by, for the message about a text that cannot be sent.
struct FieldNames {
    const wchar_t* ownNumber;
    const wchar_t* pin;
    const wchar_t* destination;
    const wchar_t* message;
    const wchar_t* proxyServer;
    const wchar_t* proxyUser;
    const wchar_t* proxyPassword;
};

// What a program shows, and how often it polls.
struct PollTable {
    const wchar_t* connecting;      // status 1
    const wchar_t* loggingIn;       // status 2
    const wchar_t* sending;         // status 3 of the send poll
    const wchar_t* checkingHistory; // status 3 of the history poll
    const wchar_t* sent;            // status 0 of the send poll
    const wchar_t* historyShown;    // status 0 of the history poll, once the history is shown
    const wchar_t* failed;          // status -1, and a history that cannot be taken
    unsigned sendPollInterval;      // milliseconds
    unsigned historyPollInterval;
    // At status 0 the history poll gives the commands back before it fetches (else after).
    bool commandsBackBeforeFetch;
    FieldNames fieldNames;
    // The longest message text that Send passes on, in UTF-16 units (the message field's own
    // limit); 0: none of the program's own, only as many SMS as one message may take.
    size_t longestMessage;
};

// The proxy window's three fields.
struct ProxyFields {
    ui::TControl* server;
    ui::TControl* user;
    ui::TControl* password;
};

// Which command is disabled first and enabled again first: each program keeps its own order.
enum class CommandOrder { SendFirst, GetHistoryFirst };

// The controls of a form that Send and Get History use.
struct TransactionControls {
    ui::TButton* send;
    ui::TButton* getHistory;
    CommandOrder order;
    ui::TControl* ownNumber;
    ui::TControl* pin;
    ui::TControl* destination;
    ui::TControl* message;
    // Read at the start of every transaction, before the commands are locked: it may make the
    // proxy window, which the system may refuse.
    std::function<ProxyFields()> proxyFields;
    ui::TProgressBar* progressBar;
    ui::TLabel* status;
};

// What a transaction needs of the windows: the form's controls and the two polls' timers.
struct TransactionWindow {
    TransactionControls controls;
    ui::TTimer* sendPoll;
    ui::TTimer* historyPoll;
};

// How a program keeps a fetched history and talks to its user: showMessage tells the user why
// a command did nothing (the program goes on); confirm asks a question with the answers Yes
// (true) and No, No the default.
struct TransactionPolicies {
    HistoryBuffer& history;
    std::function<void(const std::wstring&)> showMessage;
    std::function<bool(const std::wstring&)> confirm;
};

class TransactionPoller {
  public:
    TransactionPoller(const PollTable& table, TransactionWindow window, LibraryCalls& library,
                      TransactionPolicies policies);

    // Send (request kind 0, the send poll) or Get History (1, the history poll); nothing while
    // the commands are locked.
    void start(api::RequestKind kind);
    // One tick of each poll.
    void pollSend();
    void pollHistory();

    ui::TTimer* sendPoll() const { return window_.sendPoll; }
    ui::TTimer* historyPoll() const { return window_.historyPoll; }

  private:
    void showStage(int32_t status, const wchar_t* workingText);
    bool fetchHistory();
    bool confirmed(const std::wstring& question);
    void finish(ui::TTimer& poll, const wchar_t* statusText);
    void setCommandsEnabled(bool enabled);

    const PollTable& table_;
    TransactionWindow window_;
    LibraryCalls& library_;
    TransactionPolicies policies_;
    // The message text as the last fetch that showed a history left it; empty when none did.
    std::wstring shownHistory_;
};

} // namespace client
