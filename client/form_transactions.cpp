#include "client/form_transactions.h"
#include "client/binding.h"
#include "ui/application.h"

#include <utility>

namespace client {

TransactionPolicies inTheApplicationsDisplay(HistoryBuffer& history) {
    return {
        .history = history,
        .showMessage =
            [](const std::wstring& message) { ui::TApplication::instance().showError(message); },
        .confirm =
            [](const std::wstring& question) {
                return ui::TApplication::instance().askYesNo(question);
            }};
}

FormTransactions::FormTransactions(ui::TForm& form, const PollTable& table,
                                   TransactionControls controls, LibraryCalls& library,
                                   TransactionPolicies policies)
    : poller_(table,
              TransactionWindow{.controls = controls,
                                .sendPoll = form.add<ui::TTimer>(
                                    {.interval = table.sendPollInterval, .enabled = false}),
                                .historyPoll = form.add<ui::TTimer>(
                                    {.interval = table.historyPollInterval, .enabled = false})},
              library, std::move(policies)) {
    controls.send->OnClick = [this] { poller_.start(api::RequestKind::Send); };
    controls.getHistory->OnClick = [this] { poller_.start(api::RequestKind::FetchHistory); };
    poller_.sendPoll()->OnTimer = [this] { poller_.pollSend(); };
    poller_.historyPoll()->OnTimer = [this] { poller_.pollHistory(); };
    // The library is bound once the main window's controls stand, for every program alike: a
    // form cannot forget it.
    bind();
}

} // namespace client
