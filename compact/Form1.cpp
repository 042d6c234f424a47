#include "compact/Form1.h"

#include "compact/Form2.h"
#include "compact/TELVORA.h"
#include "compact/compact_look.h"
#include "ui/error_box.h"
#include "ui/text.h"
#include "win/text.h"

ui::FormInstance<TForm1> Form1;

namespace {
const wchar_t* const kConnecting = L"Connecting...";
const wchar_t* const kLoggingIn = L"Loging you in.....";
const wchar_t* const kSending = L"Sending SMS....";
const wchar_t* const kCheckingHistory = L"Checking history....";
const wchar_t* const kSent = L"OK All done.";
const wchar_t* const kHistoryFetched = L"OK All done";
const wchar_t* const kError = L"Error :(";

const wchar_t* const kDefaultMessage = L"Eu sunt un SMS trimis cu TELVORA  :)  ma \r\nvezi ?\r\n";
} // namespace

TForm1::TForm1()
    : Form({.caption = kMainCaption,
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
    TimerInfo = add<ui::Timer>({.interval = 1000, .enabled = false});
    TimerHistory = add<ui::Timer>({.interval = 1000, .enabled = false});

    CmdSEND->OnClick = [this] { CmdSEND_Click(); };
    CmdGetHistory->OnClick = [this] { CmdGetHistory_Click(); };
    CmdProxy->OnClick = [this] { CmdProxy_Click(); };
    CmdAbout->OnClick = [this] { CmdAbout_Click(); };
    TimerInfo->OnTimer = [this] { TimerInfo_Timer(); };
    TimerHistory->OnTimer = [this] { TimerHistory_Timer(); };
    OnQueryUnload = [this](bool& cancel, UnloadMode mode) { Form_QueryUnload(cancel, mode); };
}

void TForm1::CmdProxy_Click() {
    Form2->showModal();
}

// Never disabled, also not while a transaction runs: the library's about display may be
// called at any time. If it runs a modal loop, poll ticks are handled inside it, unguarded:
// no handler of ours runs a loop of its own, so each tick still runs to its end, and the
// status line stays current behind the about display.
void TForm1::CmdAbout_Click() {
    TELVORA::TELVORA_About();
}

void TForm1::Form_QueryUnload(bool& /*cancel*/, UnloadMode /*mode*/) {
    Form2.unload();
}

void TForm1::CmdSEND_Click() {
    startTransaction(telvora::SendMessage, *TimerInfo);
}

void TForm1::CmdGetHistory_Click() {
    startTransaction(telvora::FetchHistory, *TimerHistory);
}

// The texts go as typed: no trimming, no length limit, and no change either: a text that the
// ANSI code page cannot carry is not sent at all (the user is told). The status line keeps
// the last transaction's text until the first tick.
void TForm1::startTransaction(telvora::RequestKind kind, ui::Timer& poll) {
    CmdGetHistory->setEnabled(false);
    CmdSEND->setEnabled(false);
    // Reading the proxy window's fields loads it, hidden, if it is not loaded.
    std::wstring server = Form2->TxtProxServer->text();
    std::wstring user = Form2->TxtProxUser->text();
    std::wstring password = Form2->TxtProxPass->text();
    std::wstring ownNumber = txtUSER->text();
    std::wstring pin = txtPASS->text();
    std::wstring destination = txtTEL->text();
    std::wstring message = txtSMS->text();
    std::wstring unsendable = ui::unsendableText({{L"your mobile number", ownNumber},
                                                  {L"your pin", pin, true},
                                                  {L"send sms to", destination},
                                                  {L"SMS text", message},
                                                  {L"Proxy Server and port", server},
                                                  {L"Proxy User Name", user},
                                                  {L"Proxy Password", password, true}});
    if (!unsendable.empty()) {
        // The error box's look, but the program goes on: nothing has gone wrong in it.
        CmdGetHistory->setEnabled(true);
        CmdSEND->setEnabled(true);
        ui::showError(unsendable);
        return;
    }
    TELVORA::TELVORA_SetProxy(server, user, password);
    auto progressBar = static_cast<int32_t>(reinterpret_cast<intptr_t>(ProgressBar1->handle()));
    TELVORA::TELVORA_Send(ownNumber, pin, destination, message, kind, progressBar);
    poll.setEnabled(true);
}

void TForm1::TimerInfo_Timer() {
    int32_t status = TELVORA::TELVORA_GETSendStat();
    if (status == telvora::Finished)
        finish(*TimerInfo, kSent);
    else if (status == telvora::Failed)
        finish(*TimerInfo, kError);
    else
        showStage(status, kSending);
}

void TForm1::TimerHistory_Timer() {
    int32_t status = TELVORA::TELVORA_GETSendStat();
    if (status == telvora::Finished)
        fetchHistory();
    else if (status == telvora::Failed)
        finish(*TimerHistory, kError);
    else
        showStage(status, kCheckingHistory);
}

// Statuses 1 to 3 show their stage; any other value is no news.
void TForm1::showStage(int32_t status, const wchar_t* workingText) {
    switch (status) {
    case telvora::Connecting:
        lblStatus->setCaption(kConnecting);
        break;
    case telvora::LoggingIn:
        lblStatus->setCaption(kLoggingIn);
        break;
    case telvora::Working:
        lblStatus->setCaption(workingText);
        break;
    default:
        break;
    }
}

void TForm1::finish(ui::Timer& poll, const wchar_t* statusText) {
    lblStatus->setCaption(statusText);
    poll.setEnabled(false);
    CmdGetHistory->setEnabled(true);
    CmdSEND->setEnabled(true);
}

// The history poll's status 0: the fetched history replaces the message text.
void TForm1::fetchHistory() {
    CmdGetHistory->setEnabled(true);
    CmdSEND->setEnabled(true);
    int32_t length = TELVORA::TELVORA_GETHistoryLength();
    // A length outside the library's contract (negative, or n + 2 beyond 32 bits) or a buffer
    // that cannot be had fails the fetch; the message text and the last history stay.
    int32_t characters = 0;
    if (length < 0 || __builtin_add_overflow(length, 2, &characters) ||
        !TELVORA::newHistoryBuffer(characters)) {
        finish(*TimerHistory, kError);
        return;
    }
    // Called whatever the length, 0 included.
    TELVORA::TELVORA_GETHistory(TELVORA::historyBuffer());
    // The text area shows the bytes up to the library's terminating NUL.
    txtSMS->setText(
        win::utf16FromAnsiBytes(TELVORA::historyBuffer(), TELVORA::historyBufferBytes()));
    lblStatus->setCaption(kHistoryFetched);
    TimerHistory->setEnabled(false);
}
