// The gateway built into the library: no network, the account histories in the local store.
#pragma once

#include "telvora/gateway.h"
#include "telvora/history_store.h"

namespace telvora {

class EmbeddedGateway final : public Gateway {
  public:
    EmbeddedGateway();

    const wchar_t* name() const override { return L"embedded gateway"; }
    bool connect(const Proxy& proxy, const StageProgress& progress) override;
    bool logIn(const std::string& ownNumber, const std::string& pin,
               const StageProgress& progress) override;
    bool send(const std::string& destination, const std::string& text,
              const StageProgress& progress) override;
    bool fetchHistory(std::string& history, const StageProgress& progress) override;

  private:
    HistoryStore store_;
    std::string account_; // the logged-in own number, without blanks
};

} // namespace telvora
