#include "sender/Unit1.h"

#include "gateway/binding.h"
#include "sender/Unit2.h"
#include "sender/sender_look.h"
#include "ui/application.h"
#include "ui/text.h"
#include "win/text.h"

#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>

TForm1* Form1 = nullptr;

namespace {
const wchar_t* const kConnecting = L"Connecting...";
const wchar_t* const kLoggingIn = L"Loging you in.....";
const wchar_t* const kSending = L"Sending SMS.....";
const wchar_t* const kCheckingHistory = L"Checking history.....";
const wchar_t* const kDone = L"OK All Done!";
const wchar_t* const kError = L"Error!  :(";
} // namespace

TForm1::TForm1(POINT designedPosition)
    : Form({.caption = kMainCaption,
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
    Timer1 = add<ui::Timer>({.interval = 100, .enabled = false});
    Timer2 = add<ui::Timer>({.interval = 100, .enabled = false});

    cmdSend->OnClick = [this] { cmdSendClick(); };
    Button1->OnClick = [this] { Button1Click(); };
    ButtHistory->OnClick = [this] { ButtHistoryClick(); };
    Button2->OnClick = [this] { Button2Click(); };
    Timer1->OnTimer = [this] { Timer1Timer(); };
    Timer2->OnTimer = [this] { Timer2Timer(); };

    gateway::bind();
}

void TForm1::Button1Click() {
    Form2->showModal();
}

void TForm1::Button2Click() {
    const gateway::EntryPoints& library = gateway::entryPoints();
    if (!library.about)
        throw std::runtime_error("The TELVORA library is not loaded: there is nothing to show.");
    library.about();
}

void TForm1::cmdSendClick() {
    startTransaction(telvora::SendMessage, *Timer1);
}

void TForm1::ButtHistoryClick() {
    startTransaction(telvora::FetchHistory, *Timer2);
}

void TForm1::startTransaction(telvora::RequestKind kind, ui::Timer& poll) {
    cmdSend->setEnabled(false);
    ButtHistory->setEnabled(false);

    // Without every entry point the transaction needs, nothing is called and the
    // transaction fails at once.
    const gateway::EntryPoints& library = gateway::entryPoints();
    bool bound = library.setProxy && library.send && library.getSendStat;
    if (kind == telvora::FetchHistory)
        bound = bound && library.getHistoryLength && library.getHistory;
    if (!bound) {
        finish(poll, kError);
        return;
    }

    std::wstring server = Form2->LabEProxServer->text();
    std::wstring user = Form2->LblEProxUser->text();
    std::wstring password = Form2->LblEProxPass->text();
    std::wstring ownNumber = edUSER->text();
    std::wstring pin = edPASS->text();
    std::wstring destination = edTEL->text();
    std::wstring message = edSMS->text();
    // A text the ANSI code page cannot carry would reach the library (and the recipient)
    // changed: nothing goes, the user is told, and the typed texts stay as they are.
    std::wstring unsendable = ui::unsendableText({{L"your phone", ownNumber},
                                                  {L"pin", pin, true},
                                                  {L"send to", destination},
                                                  {L"SMS Text", message},
                                                  {L"Proxy Server and port", server},
                                                  {L"Proxy user name", user},
                                                  {L"Proxy Password", password, true}});
    if (!unsendable.empty()) {
        cmdSend->setEnabled(true);
        ButtHistory->setEnabled(true);
        ui::Application::instance().showError(unsendable);
        return;
    }

    // Each converted text lives until the call that uses it returns.
    library.setProxy(win::ansiFromUtf16(server).c_str(), win::ansiFromUtf16(user).c_str(),
                     win::ansiFromUtf16(password).c_str());
    HWND progressBar = ProgressBar1->handle();
    library.send(win::ansiFromUtf16(ownNumber).c_str(), win::ansiFromUtf16(pin).c_str(),
                 win::ansiFromUtf16(destination).c_str(), win::ansiFromUtf16(message).c_str(), kind,
                 progressBar);
    poll.setEnabled(true);
}

void TForm1::Timer1Timer() {
    poll(*Timer1, kSending, false);
}

void TForm1::Timer2Timer() {
    poll(*Timer2, kCheckingHistory, true);
}

void TForm1::poll(ui::Timer& timer, const wchar_t* workingText, bool fetchesHistory) {
    switch (gateway::entryPoints().getSendStat()) {
    case telvora::Connecting:
        lblStatus->setCaption(kConnecting);
        break;
    case telvora::LoggingIn:
        lblStatus->setCaption(kLoggingIn);
        break;
    case telvora::Working:
        lblStatus->setCaption(workingText);
        break;
    case telvora::Finished:
        finish(timer, !fetchesHistory || fetchHistory() ? kDone : kError);
        break;
    case telvora::Failed:
        finish(timer, kError);
        break;
    default: // no news
        break;
    }
}

// Puts the fetched history into edSMS. False when the library's answer cannot be taken:
// a length whose buffer would wrap around or cannot be had.
bool TForm1::fetchHistory() {
    const gateway::EntryPoints& library = gateway::entryPoints();
    uint64_t length = static_cast<uint32_t>(library.getHistoryLength());
    if (length == 0)
        return true;
    uint64_t size = length + 2;
    if (size > UINT32_MAX)
        return false;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]);
    if (!buffer)
        return false;
    library.getHistory(buffer.get());
    try {
        edSMS->setText(win::utf16FromAnsiBytes(buffer.get(), size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void TForm1::finish(ui::Timer& timer, const wchar_t* statusText) {
    lblStatus->setCaption(statusText);
    timer.setEnabled(false);
    cmdSend->setEnabled(true);
    ButtHistory->setEnabled(true);
}
