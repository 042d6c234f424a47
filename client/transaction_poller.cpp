#include "client/transaction_poller.h"

#include "client/message_length.h"
#include "client/unsendable_text.h"
#include "win/text.h"

#include <new>

namespace client {
namespace {
// The question before the fetched history goes to the destination.
std::wstring historyQuestion(const wchar_t* messageField, const std::wstring& destination) {
    std::wstring question = L"\"" + std::wstring(messageField) +
                            L"\" holds your history, as Get History fetched it.\n\n";
    if (destination.empty())
        return question + L"Send it anyway?";
    return question + L"Send it to " + destination + L" anyway?";
}
} // namespace

TransactionPoller::TransactionPoller(const PollTable& table, TransactionWindow window,
                                     LibraryCalls& library, TransactionPolicies policies)
    : table_(table), window_(std::move(window)), library_(library), policies_(std::move(policies)) {
}

void TransactionPoller::setCommandsEnabled(bool enabled) {
    const TransactionControls& c = window_.controls;
    const bool sendFirst = c.order == CommandOrder::SendFirst;
    for (ui::TControl* command :
         {sendFirst ? c.send : c.getHistory, sendFirst ? c.getHistory : c.send})
        command->setEnabled(enabled);
}

// The texts go as typed: no trimming, no checks of the numbers, and no change either: a text
// that the ANSI code page cannot carry is not sent at all, nor a message longer than the
// program lets go (the user is told), and the history just as Get History showed it only when
// the user says so. The status line keeps the last transaction's text until the first tick.
// While the commands are locked, a command starts nothing: a click that still reaches a disabled
// button (posted to it) would hand the library a second transaction, which it drops, and its
// poll would then take the running one's end for its own.
void TransactionPoller::start(api::RequestKind kind) {
    if (!window_.controls.send->enabled() || !window_.controls.getHistory->enabled())
        return;
    // The proxy window is made here if it never was. A window or control the system refuses
    // raises out of the command's handler into the error display; the commands are not locked
    // yet, so they stay usable.
    ProxyFields proxy = window_.controls.proxyFields();
    setCommandsEnabled(false);
    ui::TTimer& poll =
        kind == api::RequestKind::FetchHistory ? *window_.historyPoll : *window_.sendPoll;
    // Without every entry point the transaction needs, nothing is called and the transaction
    // fails at once.
    if (!library_.canTransact(kind)) {
        finish(poll, table_.failed);
        return;
    }

    std::wstring server = proxy.server->text();
    std::wstring user = proxy.user->text();
    std::wstring password = proxy.password->text();
    std::wstring ownNumber = window_.controls.ownNumber->text();
    std::wstring pin = window_.controls.pin->text();
    std::wstring destination = window_.controls.destination->text();
    std::wstring message = window_.controls.message->text();
    const auto& names = table_.fieldNames;
    std::wstring unsendable = unsendableText({{names.ownNumber, ownNumber},
                                              {names.pin, pin, true},
                                              {names.destination, destination},
                                              {names.message, message},
                                              {names.proxyServer, server},
                                              {names.proxyUser, user},
                                              {names.proxyPassword, password, true}});
    if (unsendable.empty() && kind == api::RequestKind::Send)
        unsendable = tooLongMessage(message, table_.longestMessage);
    if (!unsendable.empty()) {
        setCommandsEnabled(true);
        policies_.showMessage(unsendable);
        return;
    }
    // After Get History the message text holds the account's history, which is no message to
    // anyone: a Send that would pass it on unchanged asks first. Once the user has changed the
    // text it is theirs, and goes as usual.
    if (kind == api::RequestKind::Send && !shownHistory_.empty() && message == shownHistory_ &&
        !confirmed(historyQuestion(names.message, destination)))
        return;

    library_.setProxy(server, user, password);
    library_.send(ownNumber, pin, destination, message, kind,
                  window_.controls.progressBar->handle());
    poll.setEnabled(true);
}

// Asks with the commands locked (the user answers in a modal box); they come back on No, and
// on any error while asking.
bool TransactionPoller::confirmed(const std::wstring& question) {
    bool yes = false;
    try {
        yes = policies_.confirm(question);
    } catch (...) {
        setCommandsEnabled(true);
        throw;
    }
    if (!yes)
        setCommandsEnabled(true);
    return yes;
}

void TransactionPoller::pollSend() {
    int32_t status = library_.sendStatus();
    if (status == api::Status::Finished)
        finish(*window_.sendPoll, table_.sent);
    else if (status == api::Status::Failed)
        finish(*window_.sendPoll, table_.failed);
    else
        showStage(status, table_.sending);
}

void TransactionPoller::pollHistory() {
    int32_t status = library_.sendStatus();
    if (status == api::Status::Finished) {
        if (table_.commandsBackBeforeFetch)
            setCommandsEnabled(true);
        finish(*window_.historyPoll, fetchHistory() ? table_.historyShown : table_.failed);
    } else if (status == api::Status::Failed) {
        finish(*window_.historyPoll, table_.failed);
    } else {
        showStage(status, table_.checkingHistory);
    }
}

// Statuses 1 to 3 show their stage; any other value is no news.
void TransactionPoller::showStage(int32_t status, const wchar_t* workingText) {
    switch (status) {
    case api::Status::Connecting:
        window_.controls.status->setCaption(table_.connecting);
        break;
    case api::Status::LoggingIn:
        window_.controls.status->setCaption(table_.loggingIn);
        break;
    case api::Status::Working:
        window_.controls.status->setCaption(workingText);
        break;
    default:
        break;
    }
}

// Puts the fetched history into the message text. False when the library's answer cannot be
// taken: the message text then stays as it was.
bool TransactionPoller::fetchHistory() {
    switch (policies_.history.makeRoom(library_.historyLength())) {
    case HistoryBuffer::Room::NotNeeded:
        return true;
    case HistoryBuffer::Room::Refused:
        return false;
    case HistoryBuffer::Room::Made:
        break;
    }
    library_.history(policies_.history.bytes());
    bool shown = true;
    try {
        // The text up to the library's terminating NUL, never beyond the buffer.
        std::wstring text =
            win::utf16FromAnsiBytes(policies_.history.bytes(), policies_.history.size());
        window_.controls.message->setText(text);
        shownHistory_ = std::move(text);
    } catch (const std::bad_alloc&) {
        shown = false;
    }
    policies_.history.shown();
    return shown;
}

void TransactionPoller::finish(ui::TTimer& poll, const wchar_t* statusText) {
    window_.controls.status->setCaption(statusText);
    poll.setEnabled(false);
    setCommandsEnabled(true);
}

} // namespace client
