#include "client/form_transactions.h"

#include <utility>

namespace client {
namespace {
std::array<ui::TControl*, 2> commandsInOrder(const TransactionControls& controls) {
    if (controls.order == CommandOrder::GetHistoryFirst)
        return {controls.getHistory, controls.send};
    return {controls.send, controls.getHistory};
}
} // namespace

FormTransactions::FormTransactions(ui::TForm& form, const PollTable& table,
                                   TransactionControls controls, LibraryCalls& library,
                                   TransactionPolicies policies)
    : sendPoll_(form.add<ui::TTimer>({.interval = table.sendPollInterval, .enabled = false})),
      historyPoll_(form.add<ui::TTimer>({.interval = table.historyPollInterval, .enabled = false})),
      poller_(table,
              TransactionWindow{
                  .commands = commandsInOrder(controls),
                  .ownNumber = controls.ownNumber,
                  .pin = controls.pin,
                  .destination = controls.destination,
                  .message = controls.message,
                  .proxyFields = std::move(controls.proxyFields),
                  .progressBar = controls.progressBar,
                  .status = controls.status,
                  .sendPoll = sendPoll_,
                  .historyPoll = historyPoll_,
              },
              library, policies.history, std::move(policies.showMessage),
              std::move(policies.confirm)) {
    controls.send->OnClick = [this] { poller_.start(api::RequestKind::Send); };
    controls.getHistory->OnClick = [this] { poller_.start(api::RequestKind::FetchHistory); };
    sendPoll_->OnTimer = [this] { poller_.pollSend(); };
    historyPoll_->OnTimer = [this] { poller_.pollHistory(); };
}

} // namespace client
