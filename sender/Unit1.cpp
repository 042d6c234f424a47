#include "sender/Unit1.h"

#include "client/binding.h"
#include "sender/Unit2.h"
#include "sender/sender_look.h"
#include "sender/sender_polls.h"

#include <stdexcept>

namespace sender {

TForm1* Form1 = nullptr;

namespace {
// The history buffer of this program's fetches: made for each one.
client::PerFetchHistoryBuffer historyBuffer;
} // namespace

TForm1::TForm1(POINT designedPosition)
    : TForm({.caption = kMainCaption,
             .position = designedPosition,
             .clientWidth = 292,
             .clientHeight = 343,
             .font = kSenderFont,
             .hint = kMainHint}) {
    lblStatus =
        add<ui::TLabel>({.bounds = {8, 272, 40, 13}, .caption = L"lblStatus", .autoSize = true});
    Label2 =
        add<ui::TLabel>({.bounds = {8, 16, 154, 13}, .caption = L"your phone (ex: +40 721123456)"});
    Label3 = add<ui::TLabel>({.bounds = {168, 16, 64, 13}, .caption = L"pin: (ex:9316)"});
    Label4 =
        add<ui::TLabel>({.bounds = {8, 57, 139, 13}, .caption = L"send to: (ex: +40 721123456)"});
    Label5 = add<ui::TLabel>({.bounds = {8, 96, 50, 13}, .caption = L"SMS Text:"});

    // Focusable controls in tab order: the order of creation is the tab order.
    edUSER = add<ui::TEdit>({.bounds = {8, 32, 153, 21}, .text = L"+40 721123456"});
    edPASS = add<ui::TEdit>({.bounds = {168, 32, 121, 21}, .text = L"9316", .password = true});
    edTEL = add<ui::TEdit>({.bounds = {8, 72, 145, 21}, .text = L"+40 721123456"});
    edSMS = add<ui::TMemo>(
        {.bounds = {8, 120, 281, 145}, .text = L"sms text goes here...\r\n", .maxLength = 160});
    cmdSend = add<ui::TButton>({.bounds = {216, 288, 75, 25}, .caption = L"Send"});
    Button1 = add<ui::TButton>({.bounds = {168, 64, 121, 33}, .caption = L"Proxy Settings"});
    ButtHistory = add<ui::TButton>({.bounds = {137, 288, 75, 25}, .caption = L"Get History"});
    Button2 = add<ui::TButton>({.bounds = {9, 287, 75, 25}, .caption = L"About", .bold = true});
    ProgressBar1 = add<ui::TProgressBar>({.bounds = {9, 319, 280, 17}});
    Button1->OnClick = [this] { Button1Click(); };
    Button2->OnClick = [this] { Button2Click(); };

    // Send, Get History and their polls, Timer1 and Timer2 at the table's intervals. Unbound
    // commands fail at once; a message or a question to the user goes in the framework's
    // display.
    transactions_.emplace(
        *this, kSenderPolls,
        client::TransactionControls{
            .send = cmdSend,
            .getHistory = ButtHistory,
            .order = client::CommandOrder::SendFirst,
            .ownNumber = edUSER,
            .pin = edPASS,
            .destination = edTEL,
            .message = edSMS,
            // Reading the proxy window's fields makes it, hidden, if it is not made.
            .proxyFields =
                [] {
                    return client::ProxyFields{Form2->LabEProxServer, Form2->LblEProxUser,
                                               Form2->LblEProxPass};
                },
            .progressBar = ProgressBar1,
            .status = lblStatus,
        },
        client::libraryCalls(), client::inTheApplicationsDisplay(historyBuffer));
    Timer1 = transactions_->sendPoll();
    Timer2 = transactions_->historyPoll();
}

// Settings changed while a transaction runs count from the next one, as start() has already read
// them.
void TForm1::Button1Click() {
    Form2->showModal();
}

void TForm1::Button2Click() {
    // The poller does not lock this button, so the check is made at each click; the error leaves
    // the handler before the library is called.
    if (!client::libraryCalls().canShowAbout())
        throw std::runtime_error("The TELVORA library is not loaded: there is nothing to show.");
    client::libraryCalls().about();
}

} // namespace sender
