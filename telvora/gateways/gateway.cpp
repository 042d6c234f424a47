#include "telvora/gateways/gateway.h"
#include "telvora/configuration.h"
#include "telvora/gateways/deliveries.h"
#include "telvora/gateways/embedded_gateway.h"
#include "telvora/gateways/http_gateway.h"
#include "telvora/gateways/smpp_gateway.h"
#include "telvora/phone_number.h"
#include "telvora/store/history_text.h"

namespace telvora {

bool readHistoryForCaller(const HistoryStore& store, std::string_view account, const Stages& stages,
                          std::string& history) {
    if (!store.read(account, history)) {
        stages.explain(L"the history cannot be read");
        return false;
    }
    history = historyForCaller(history);
    return true;
}

std::optional<std::string> ownAccount(const Message& message, const Stages& stages) {
    auto own = normalizedPhoneNumber(message.ownNumber);
    if (!own)
        stages.explain(L"the own number is not a phone number");
    return own;
}

bool fetchStoredHistory(const HistoryStore& store, const Message& message, Stages& stages,
                        std::string& history) {
    stages.enter(api::Status::Connecting);
    auto own = ownAccount(message, stages);
    if (!own)
        return false;
    stages.enter(api::Status::LoggingIn);
    stages.enter(api::Status::Working);
    return readHistoryForCaller(store, *own, stages, history);
}

bool sendSucceeded(const std::vector<Delivery>& deliveries, size_t count, const Stages& stages) {
    if (everyNumberGotAll(deliveries, count))
        return true;
    stages.explain(sendFailure(deliveries, count));
    return false;
}

// Chosen anew for every transaction, so that a change of TELVORA.ini applies to the next one
// without reloading the library. No file, or no url in it: the embedded gateway.
GatewayChoice chooseGateway(const std::wstring& folder, HistoryBacklog& backlog,
                            SmppBinding* binding) {
    Configuration config = readConfiguration(folder);
    if (!config.problem.empty())
        return {.gateway = nullptr, .problem = config.problem};
    if (config.gatewayUrl.empty())
        return {.gateway = std::make_unique<EmbeddedGateway>()};
    if (isSmppUrl(config.gatewayUrl))
        return {.gateway = std::make_unique<SmppGateway>(config.gatewayUrl, config.caCertificates,
                                                         config.smpp, backlog, binding)};
    return {.gateway =
                std::make_unique<HttpGateway>(config.gatewayUrl, config.caCertificates, backlog)};
}

} // namespace telvora
