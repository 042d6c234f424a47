// What the library remembers between calls: the transaction status, the proxy settings for
// the next transaction, the last fetched history, and the SMPP bind kept between transactions.
// One per loaded library.
#pragma once

#include "api/telvora.h"
#include "telvora/gateways/smpp_binding.h"
#include "telvora/store/history_backlog.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <memory_resource>
#include <string>

namespace telvora {

// The three texts of TELVORA_SetProxy, as the library keeps them.
struct ProxyTexts {
    std::pmr::string server, user, password;

    explicit ProxyTexts(std::pmr::memory_resource* memory);
    // A copy whose texts come from memory.
    ProxyTexts(const ProxyTexts& other, std::pmr::memory_resource* memory);
    ProxyTexts(ProxyTexts&&) = default;
    ProxyTexts& operator=(const ProxyTexts&) = delete;
    ~ProxyTexts(); // wipes the password
};

class LibraryState {
  public:
    // folder: where TELVORA.ini is read from (the DLL's own folder, ending in a backslash;
    // empty when it is unknown). memory: what the proxy texts are kept and copied in.
    explicit LibraryState(std::wstring folder,
                          std::pmr::memory_resource* memory = std::pmr::new_delete_resource());
    LibraryState(const LibraryState&) = delete;
    LibraryState& operator=(const LibraryState&) = delete;

    const std::wstring& folder() const { return folder_; }

    int32_t status() const { return status_.load(std::memory_order_acquire); }
    bool running() const;

    // Marks a transaction as started (status 1); false while another one runs.
    bool begin();
    // Reports the running transaction's stage (1 to 3).
    void advance(api::Status stage);
    // Ends the running transaction; a successful fetch hands over its history.
    void finish(api::Status result, std::shared_ptr<const std::string> history = nullptr);

    // Why the last transaction failed (empty when it did not, or when nobody said).
    void explainFailure(const std::wstring& why);
    std::wstring lastFailure() const;

    void setProxy(const char* server, const char* user, const char* password);
    ProxyTexts proxy() const;

    int32_t historyLength();
    // Writes the history whose length historyLength reported last, and a NUL.
    void copyHistory(char* buffer) noexcept;

    // Lines of accepted messages that the history could not take yet.
    HistoryBacklog& backlog() { return backlog_; }

    // The SMPP bind that outlives its transaction.
    SmppBinding& smppBinding() { return smppBinding_; }

  private:
    const std::wstring folder_;
    std::pmr::memory_resource* const memory_;
    std::atomic<int32_t> status_{api::Status::Finished};
    mutable SRWLOCK lock_ = SRWLOCK_INIT;
    ProxyTexts proxy_;
    std::wstring lastFailure_;
    std::shared_ptr<const std::string> fetched_;
    // The history whose length the caller was last told: what GETHistory writes, even if
    // another fetch finished since, so the caller's buffer is always big enough.
    std::shared_ptr<const std::string> handedOut_;
    HistoryBacklog backlog_;
    SmppBinding smppBinding_;
};

} // namespace telvora
