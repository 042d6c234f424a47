// A real SMS gateway reached over HTTP (WinHTTP), through the caller's proxy: the send
// interface that open-source SMS gateways speak, credentials and addresses in X-Kannel-*
// headers and the text as the body.
#pragma once

#include "telvora/gateway.h"
#include "telvora/history_store.h"

namespace telvora {

class HttpGateway final : public Gateway {
  public:
    // url: the gateway's send address, as TELVORA.ini gives it (checked there).
    explicit HttpGateway(std::wstring url);

    std::wstring name() const override { return L"SMS gateway at " + url_; }
    bool send(const Message& message, const Proxy& proxy, Stages& stages) override;
    bool fetchHistory(const Message& message, const Proxy& proxy, Stages& stages,
                      std::string& history) override;

  private:
    std::wstring url_;
    HistoryStore store_;
};

} // namespace telvora
