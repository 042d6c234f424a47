#include "tests/fourth_program/fourth_form.h"

#include "client/binding.h"
#include "tests/fourth_program/fourth_polls.h"

namespace fourth {

namespace {
client::PerFetchHistoryBuffer historyBuffer;
} // namespace

FourthForm::FourthForm()
    : TForm({.caption = kFourthCaption, .clientWidth = 300, .clientHeight = 260}) {
    number = add<ui::TEdit>({.bounds = {8, 8, 140, 21}, .text = L"+40 700000001"});
    pin = add<ui::TEdit>({.bounds = {156, 8, 136, 21}, .text = L"1234", .password = true});
    to = add<ui::TEdit>({.bounds = {8, 36, 284, 21}, .text = L"+40 700000002"});
    text = add<ui::TMemo>({.bounds = {8, 64, 284, 90}, .text = L"Hello"});
    proxy = add<ui::TEdit>({.bounds = {8, 160, 140, 21}});
    proxyUser = add<ui::TEdit>({.bounds = {156, 160, 66, 21}});
    proxyPassword = add<ui::TEdit>({.bounds = {226, 160, 66, 21}, .password = true});
    send = add<ui::TButton>({.bounds = {216, 188, 76, 25}, .caption = L"Send"});
    getHistory = add<ui::TButton>({.bounds = {132, 188, 76, 25}, .caption = L"Get History"});
    status = add<ui::TLabel>({.bounds = {8, 218, 284, 13}});
    progress = add<ui::TProgressBar>({.bounds = {8, 236, 284, 17}});

    transactions_.emplace(*this, kFourthPolls,
                          client::TransactionControls{
                              .send = send,
                              .getHistory = getHistory,
                              .order = client::CommandOrder::SendFirst,
                              .ownNumber = number,
                              .pin = pin,
                              .destination = to,
                              .message = text,
                              .proxyFields =
                                  [this] {
                                      return client::ProxyFields{proxy, proxyUser, proxyPassword};
                                  },
                              .progressBar = progress,
                              .status = status,
                          },
                          client::libraryCalls(), client::inTheApplicationsDisplay(historyBuffer));
    sendPoll = transactions_->sendPoll();
    historyPoll = transactions_->historyPoll();
}

} // namespace fourth
