#include "telvora/gateway.h"
#include "telvora/embedded_gateway.h"

namespace telvora {

// Chosen anew for every transaction, so that a change of configuration applies to the next one
// without reloading the library. There is no configuration yet: always the embedded gateway.
std::unique_ptr<Gateway> chooseGateway() {
    return std::make_unique<EmbeddedGateway>();
}

} // namespace telvora
