// The gateway built into the library: no network, the account histories in the local store.
#pragma once

#include "telvora/gateways/gateway.h"
#include "telvora/store/history_store.h"

#include <optional>

namespace telvora {

class EmbeddedGateway final : public Gateway {
  public:
    EmbeddedGateway();

    std::wstring name() const override { return L"embedded gateway"; }
    bool send(const Message& message, const Proxy& proxy, Stages& stages) override;
    bool fetchHistory(const Message& message, const Proxy& proxy, Stages& stages,
                      std::string& history) override;

  private:
    // Connects and logs in; the account (own number without blanks), or nothing.
    std::optional<std::string> logIn(const Message& message, Stages& stages);

    HistoryStore store_;
};

} // namespace telvora
