// A form's Send and Get History, wired: its two commands start the transactions, and two
// timers of its own, at its poll table's intervals, tick the polls. A form hands over its
// controls and its policies once, in its constructor, and writes no handler for any of it.
#pragma once

#include "client/transaction_poller.h"
#include "ui/button.h"
#include "ui/form.h"

#include <functional>
#include <string>

namespace client {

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
    // Read at the start of every transaction (see TransactionWindow::proxyFields).
    std::function<ProxyFields()> proxyFields;
    ui::TProgressBar* progressBar;
    ui::TLabel* status;
};

// How a program keeps a fetched history and talks to its user (see TransactionPoller).
struct TransactionPolicies {
    HistoryBuffer& history;
    std::function<void(const std::wstring&)> showMessage;
    std::function<bool(const std::wstring&)> confirm;
};

class FormTransactions {
  public:
    // Makes the two poll timers on form, disabled, after the controls the form made so far.
    FormTransactions(ui::TForm& form, const PollTable& table, TransactionControls controls,
                     LibraryCalls& library, TransactionPolicies policies);
    FormTransactions(const FormTransactions&) = delete;
    FormTransactions& operator=(const FormTransactions&) = delete;

    ui::TTimer* sendPoll() const { return sendPoll_; }
    ui::TTimer* historyPoll() const { return historyPoll_; }

  private:
    ui::TTimer* sendPoll_;
    ui::TTimer* historyPoll_;
    TransactionPoller poller_;
};

} // namespace client
