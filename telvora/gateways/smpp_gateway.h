// A real SMS gateway reached over SMPP 3.4 (smpp:// plain, smpps:// TLS), through the caller's
// proxy's tunnel when there is one: one connection and one transceiver bind a send, its
// submit_sm in a window of requests in flight. The bind stays after the send, for the next
// one, when the library keeps it (smpp_binding.h).
#pragma once

#include "telvora/configuration.h"
#include "telvora/gateways/gateway.h"
#include "telvora/gateways/smpp_binding.h"
#include "telvora/secret.h"
#include "telvora/smpp/login.h"
#include "telvora/store/history_backlog.h"
#include "telvora/store/history_store.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace telvora {

class SmppGateway final : public Gateway {
  public:
    // url: smpp://host:port or smpps://host:port, as TELVORA.ini gives it (checked there); cas:
    // the only CAs to trust for smpps (DER), or none for the system's trusted roots; backlog
    // keeps the history lines that cannot be written at once; binding, when given, keeps the
    // bind between transactions (none: each send unbinds at its end).
    SmppGateway(std::wstring url, std::vector<std::string> cas, SmppSettings settings,
                HistoryBacklog& backlog, SmppBinding* binding = nullptr);

    std::wstring name() const override { return L"SMPP gateway at " + url_; }
    bool send(const Message& message, const Proxy& proxy, Stages& stages) override;
    bool fetchHistory(const Message& message, const Proxy& proxy, Stages& stages,
                      std::string& history) override;

  private:
    // The login of a transaction: the PIN's copy is wiped however the transaction ends.
    struct Login {
        smpp::Login login;
        ~Login() { wipe(login.password); }
    };
    // Nothing, and stages says why, when the login cannot be sent.
    std::optional<Login> loginOf(const Message& message, const std::string& own,
                                 const Stages& stages) const;
    // The link of a transaction, and whether it was taken over bound.
    std::pair<std::unique_ptr<SmppLink>, bool> linkFor(const StreamAddress& address,
                                                       const smpp::Login& login, const Proxy& proxy,
                                                       ULONGLONG until);
    void giveBack(std::unique_ptr<SmppLink> link, ULONGLONG until);

    std::wstring url_;
    std::vector<std::string> cas_;
    SmppSettings settings_;
    HistoryBacklog& backlog_;
    SmppBinding* binding_;
    HistoryStore store_;
};

} // namespace telvora
