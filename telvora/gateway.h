// What the library talks to in a transaction. The embedded gateway is the default; others
// (reached over the network) choose themselves from the library's configuration.
#pragma once

#include "telvora/progress.h"
#include "telvora/proxy.h"

#include <memory>
#include <string>

namespace telvora {

// One transaction's conversation with a gateway, stage by stage; each stage either succeeds
// or fails the transaction. Each stage reports its progress and may take its time: it runs on
// the library's worker thread.
class Gateway {
  public:
    virtual ~Gateway() = default;

    // How the about display names the gateway.
    virtual const wchar_t* name() const = 0;

    virtual bool connect(const Proxy& proxy, const StageProgress& progress) = 0;
    // The own number and the PIN as the caller typed them.
    virtual bool logIn(const std::string& ownNumber, const std::string& pin,
                       const StageProgress& progress) = 0;
    virtual bool send(const std::string& destination, const std::string& text,
                      const StageProgress& progress) = 0;
    // The logged-in account's history, newest first, CR LF between lines.
    virtual bool fetchHistory(std::string& history, const StageProgress& progress) = 0;
};

// The gateway that the next transaction (or the about display) uses.
std::unique_ptr<Gateway> chooseGateway();

} // namespace telvora
