// What the library talks to in a transaction: the embedded gateway, or a real one over HTTP
// when TELVORA.ini names it (see gateway.cpp).
#pragma once

#include "telvora/store/history_backlog.h"
#include "telvora/proxy.h"
#include "telvora/stages.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace telvora {

// A transaction's texts as the caller typed them (the system's ANSI code page).
struct Message {
    const std::string& ownNumber;
    const std::string& pin;
    const std::string& destination;
    const std::string& text;
};

// One transaction's conversation with a gateway. The gateway walks the stages itself (it
// knows when its exchange has connected, logged in, sent), reporting each through stages;
// it runs on the library's worker thread and may take its time.
class Gateway {
  public:
    virtual ~Gateway() = default;

    // How the about display names the gateway.
    virtual std::wstring name() const = 0;

    // Sends message.text to message.destination; destination and text of a fetch are unused.
    virtual bool send(const Message& message, const Proxy& proxy, Stages& stages) = 0;
    // The account's history, newest first, CR LF between lines.
    virtual bool fetchHistory(const Message& message, const Proxy& proxy, Stages& stages,
                              std::string& history) = 0;
};

// What both gateways hand out of the history they keep: the account's lines from store, as the
// caller's code page writes them. False, and stages says so, when the history cannot be read.
bool readHistoryForCaller(const HistoryStore& store, std::string_view account, const Stages& stages,
                          std::string& history);

// The account of a real gateway's transaction: the own number, normalized. Nothing, and stages
// says so, when it is not a phone number.
std::optional<std::string> ownAccount(const Message& message, const Stages& stages);

// A real gateway's fetch: the history that the library keeps of the account, read from store
// (the gateway keeps none that it hands out), walking the stages as a fetch does.
bool fetchStoredHistory(const HistoryStore& store, const Message& message, Stages& stages,
                        std::string& history);

struct Delivery;

// A send's result from what it did for each number of a message of count SMS: true when every
// number got all of it; otherwise false, and stages says who got what.
bool sendSucceeded(const std::vector<Delivery>& deliveries, size_t count, const Stages& stages);

// The gateway that the configuration names, or nothing and what is wrong with the
// configuration.
struct GatewayChoice {
    std::unique_ptr<Gateway> gateway;
    std::wstring problem;
};

class SmppBinding;

// Chosen anew for every transaction (and every about display), from TELVORA.ini in folder.
// A gateway that cannot write an accepted message's history line at once keeps it in backlog.
// An SMPP gateway leaves its bind to binding between transactions, when given.
GatewayChoice chooseGateway(const std::wstring& folder, HistoryBacklog& backlog,
                            SmppBinding* binding = nullptr);

} // namespace telvora
