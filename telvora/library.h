// What the library remembers between calls: the transaction status, the proxy settings for
// the next transaction, and the last fetched history. One per loaded library.
#pragma once

#include "client/telvora.h"
#include "telvora/history_backlog.h"

#include <atomic>
#include <memory>
#include <string>

namespace telvora {

struct ProxyTexts {
    std::string server, user, password;
    ProxyTexts() = default;
    ProxyTexts(const ProxyTexts&) = default;
    ProxyTexts& operator=(const ProxyTexts&) = default;
    ~ProxyTexts();
};

class Library {
  public:
    // Made when the library is loaded and deleted when it is unloaded (see dllmain.cpp).
    static Library& instance();
    static bool create();
    static void destroy();
    static bool exists();

    int32_t status() const { return status_.load(std::memory_order_acquire); }

    // Marks a transaction as started (status 1); false while another one runs.
    bool begin();
    // Reports the running transaction's stage (1 to 3).
    void advance(Status stage);
    // Ends the running transaction; a successful fetch hands over its history.
    void finish(Status result, std::shared_ptr<const std::string> history = nullptr);

    // Why the last transaction failed (empty when it did not, or when nobody said).
    void explainFailure(const std::wstring& why);
    std::wstring lastFailure() const;

    void setProxy(const char* server, const char* user, const char* password);
    ProxyTexts proxy() const;

    int32_t historyLength();
    void copyHistory(char* buffer);

    // Lines of accepted messages that the history could not take yet.
    HistoryBacklog& backlog() { return backlog_; }

  private:
    Library() = default;

    std::atomic<int32_t> status_{Finished};
    mutable SRWLOCK lock_ = SRWLOCK_INIT;
    ProxyTexts proxy_;
    std::wstring lastFailure_;
    std::shared_ptr<const std::string> fetched_;
    // The history whose length the caller was last told: what GETHistory writes, even if
    // another fetch finished since, so the caller's buffer is always big enough.
    std::shared_ptr<const std::string> handedOut_;
    HistoryBacklog backlog_;
};

} // namespace telvora
