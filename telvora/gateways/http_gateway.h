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
    // own. More lanes pay off only over a slow network, and each costs the gateway and the
    // proxy a connection, and us a thread and a TLS session (docs/benchmarks.md, "The most
    // numbers and lanes").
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
