#include "compact/Form1.h"

#include "client/binding.h"
#include "compact/Form2.h"
#include "compact/TELVORA.h"
#include "compact/compact_look.h"
#include "compact/compact_polls.h"
#include "compact/error_box.h"

namespace compact {

ui::FormInstance<TForm1> Form1;

namespace {
const wchar_t* const kDefaultMessage = L"Eu sunt un SMS trimis cu TELVORA  :)  ma \r\nvezi ?\r\n";
} // namespace

TForm1::TForm1()
    : TForm({.caption = kMainCaption,
             .unitsPerInch = ui::kTwipsPerInch, // positions and sizes in twips
             .clientWidth = 3975,
             .clientHeight = 5760,
             .minimizeBox = false,
             .maximizeBox = false,
             .font = kCompactFont}) {
    // Controls in tab index order: the order of creation is the tab order.
    txtUSER = add<ui::TEdit>(
        {.bounds = {240, 465, 1605, 315}, .text = L"+40 712345678", .hint = kCreditHint});
    txtPASS = add<ui::TEdit>({.bounds = {1890, 465, 1950, 330},
                              .text = L"kolopina",
                              .password = true,
                              .hint = kCreditHint});
    Label1 = add<ui::TLabel>({.bounds = {255, 240, 1410, 195},
                              .caption = L"your mobile number:",
                              .autoSize = true,
                              .hint = kCreditHint});
    Label2 = add<ui::TLabel>({.bounds = {1905, 240, 600, 195},
                              .caption = L"your pin:",
                              .autoSize = true,
                              .hint = kCreditHint});
    txtTEL = add<ui::TEdit>({.bounds = {240, 1035, 1770, 330}, .text = L"+40 712345678"});
    Label3 = add<ui::TLabel>({.bounds = {255, 825, 885, 195},
                              .caption = L"send sms to:",
                              .autoSize = true,
                              .hint = kCreditHint});
    txtSMS = add<ui::TMemo>({.bounds = {225, 1740, 3615, 2115},
                             .text = kDefaultMessage,
                             .verticalScrollBar = true,
                             .hint = kCreditHint});
    Label4 = add<ui::TLabel>(
        {.bounds = {255, 1485, 690, 195}, .caption = L"SMS text:", .autoSize = true});
    CmdSEND =
        add<ui::TButton>({.bounds = {1680, 4560, 810, 345}, .caption = L"Send", .bold = true});
    lblStatus = add<ui::TLabel>({.bounds = {210, 4020, 2445, 270}});
    CmdProxy = add<ui::TButton>({.bounds = {2160, 960, 1395, 405}, .caption = L"Proxy Settings"});
    CmdGetHistory =
        add<ui::TButton>({.bounds = {2640, 4530, 1140, 345}, .caption = L"Get History"});
    CmdAbout =
        add<ui::TButton>({.bounds = {180, 4560, 810, 345}, .caption = L"About", .bold = true});
    ProgressBar1 = add<ui::TProgressBar>({.bounds = {240, 5280, 3495, 375}});
    CmdProxy->OnClick = [this] { CmdProxy_Click(); };
    CmdAbout->OnClick = [this] { CmdAbout_Click(); };
    OnQueryUnload = [this](bool& cancel, UnloadMode mode) { Form_QueryUnload(cancel, mode); };

    // Send, Get History and their polls, TimerInfo and TimerHistory at the table's intervals.
    // Errors are not trapped: a missing library raises at its first call, in the error box
    // that ends the program. A text that cannot be sent is told in the same box's look, and
    // the program goes on: nothing has gone wrong in it; a question is asked in it too.
    transactions_.emplace(
        *this, kCompactPolls,
        client::TransactionControls{
            .send = CmdSEND,
            .getHistory = CmdGetHistory,
            .order = client::CommandOrder::GetHistoryFirst,
            .ownNumber = txtUSER,
            .pin = txtPASS,
            .destination = txtTEL,
            .message = txtSMS,
            // Reading the proxy window's fields loads it, hidden, if it is not loaded.
            .proxyFields =
                [] {
                    return client::ProxyFields{Form2->TxtProxServer, Form2->TxtProxUser,
                                               Form2->TxtProxPass};
                },
            .progressBar = ProgressBar1,
            .status = lblStatus,
        },
        client::libraryCalls(),
        client::TransactionPolicies{.history = declarations::historyBuffer(),
                                    .showMessage = showError,
                                    .confirm = askYesNo});
    TimerInfo = transactions_->sendPoll();
    TimerHistory = transactions_->historyPoll();
}

void TForm1::CmdProxy_Click() {
    Form2->showModal();
}

// Never disabled, also not while a transaction runs: the library's about display may be
// called at any time. If it runs a modal loop, poll ticks are handled inside it, unguarded:
// no handler of ours runs a loop of its own, so each tick still runs to its end, and the
// status line stays current behind the about display.
void TForm1::CmdAbout_Click() {
    declarations::TELVORA_About();
}

void TForm1::Form_QueryUnload(bool& /*cancel*/, UnloadMode /*mode*/) {
    Form2.unload();
}

} // namespace compact
