// A real SMS gateway reached over HTTP or HTTPS, through the caller's proxy: the send
// interface that open-source SMS gateways speak, credentials and addresses in X-Kannel-*
// headers and the text as the body.
#pragma once

#include "telvora/gateways/gateway.h"
#include "telvora/store/history_backlog.h"
#include "telvora/store/history_store.h"

#include <string>
#include <vector>

namespace telvora {

class HttpGateway final : public Gateway {
  public:
    // How many numbers of a send go side by side at most, each lane over a connection of its
    // own. Measured (bench/network, README "Several numbers"): ten SMS to eight numbers at 300
    // ms a round trip and 150 ms to answer took 19.7 s over 2 lanes, 10.6 s over 4 and over 6
    // (two numbers still share a lane), 6.1 s over 8; on loopback, where a connection costs only
    // its handshake's processing, 4 lanes were quickest. Four keeps a send's load on a gateway
    // and the proxy small, and a lane's thread and TLS session cheap.
    static constexpr size_t mostConnections = 4;

    // url: the gateway's send address, as TELVORA.ini gives it (checked there); cas: the
    // only CAs to trust for https (DER), or none for the system's trusted roots; backlog
    // keeps the history lines that cannot be written at once.
    HttpGateway(std::wstring url, std::vector<std::string> cas, HistoryBacklog& backlog);

    std::wstring name() const override { return L"SMS gateway at " + url_; }
    bool send(const Message& message, const Proxy& proxy, Stages& stages) override;
    bool fetchHistory(const Message& message, const Proxy& proxy, Stages& stages,
                      std::string& history) override;

  private:
    std::wstring url_;
    std::vector<std::string> cas_;
    HistoryBacklog& backlog_;
    HistoryStore store_;
};

} // namespace telvora
