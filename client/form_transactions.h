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

// The policies of a program whose messages and questions go in the framework's display
// (ui::TApplication): after a message the program goes on.
TransactionPolicies inTheApplicationsDisplay(HistoryBuffer& history);

class FormTransactions {
  public:
    // Makes the two poll timers on form, disabled, after the controls the form made so far.
    FormTransactions(ui::TForm& form, const PollTable& table, TransactionControls controls,
                     LibraryCalls& library, TransactionPolicies policies);
    FormTransactions(const FormTransactions&) = delete;
    FormTransactions& operator=(const FormTransactions&) = delete;

    ui::TTimer* sendPoll() const { return poller_.sendPoll(); }
    ui::TTimer* historyPoll() const { return poller_.historyPoll(); }

  private:
    TransactionPoller poller_;
};

} // namespace client
