#include "telvora/library_state.h"
#include "telvora/secret.h"
#include "win/srw_guard.h"

#include <cstring>
#include <limits>

namespace telvora {

ProxyTexts::ProxyTexts(std::pmr::memory_resource* memory)
    : server(memory), user(memory), password(memory) {}

ProxyTexts::ProxyTexts(const ProxyTexts& other, std::pmr::memory_resource* memory)
    : server(other.server, memory), user(other.user, memory), password(other.password, memory) {}

ProxyTexts::~ProxyTexts() {
    wipe(password);
}

LibraryState::LibraryState(std::wstring folder, std::pmr::memory_resource* memory)
    : folder_(std::move(folder)), memory_(memory), proxy_(memory) {}

bool LibraryState::running() const {
    int32_t now = status();
    return now == api::Status::Connecting || now == api::Status::LoggingIn ||
           now == api::Status::Working;
}

bool LibraryState::begin() {
    // Under the lock, so that a transaction that is just finishing is either still running
    // (and this one refused) or completely finished.
    win::ExclusiveHold hold(lock_);
    if (running())
        return false;
    status_.store(api::Status::Connecting, std::memory_order_release);
    lastFailure_.clear();
    return true;
}

void LibraryState::advance(api::Status stage) {
    status_.store(stage, std::memory_order_release);
}

void LibraryState::finish(api::Status result, std::shared_ptr<const std::string> history) {
    win::ExclusiveHold hold(lock_);
    if (history)
        fetched_ = std::move(history);
    // Last: a caller that sees 0 finds the fetched history already in place.
    status_.store(result, std::memory_order_release);
}

void LibraryState::explainFailure(const std::wstring& why) {
    win::ExclusiveHold hold(lock_);
    lastFailure_ = why;
}

std::wstring LibraryState::lastFailure() const {
    win::SharedHold hold(lock_);
    std::wstring copy = lastFailure_;
    return copy;
}

void LibraryState::setProxy(const char* server, const char* user, const char* password) {
    // Copies: the caller's texts live only for the duration of the call.
    win::ExclusiveHold hold(lock_);
    proxy_.server = server ? server : "";
    proxy_.user = user ? user : "";
    wipe(proxy_.password);
    proxy_.password = password ? password : "";
}

ProxyTexts LibraryState::proxy() const {
    // The copy may fail for want of memory: the guard lets the lock go all the same, so the
    // failing transaction can still finish and the caller can still set the proxy.
    win::SharedHold hold(lock_);
    return ProxyTexts(proxy_, memory_);
}

int32_t LibraryState::historyLength() {
    win::ExclusiveHold hold(lock_);
    handedOut_ = fetched_;
    if (!handedOut_)
        return 0;
    constexpr size_t largest = std::numeric_limits<int32_t>::max() - 2;
    return static_cast<int32_t>(std::min(handedOut_->size(), largest));
}

void LibraryState::copyHistory(char* buffer) noexcept {
    if (!buffer)
        return;
    std::shared_ptr<const std::string> history;
    {
        win::ExclusiveHold hold(lock_);
        history = handedOut_;
    }
    // The text and its NUL: length + 1 bytes of the length + 2 the caller provides.
    size_t length = 0;
    if (history) {
        length = std::min<size_t>(history->size(), std::numeric_limits<int32_t>::max() - 2);
        std::memcpy(buffer, history->data(), length);
    }
    buffer[length] = '\0';
}

} // namespace telvora
