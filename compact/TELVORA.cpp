/*
 * Passes the about call on and holds the one history buffer, made at first use.
 */
#include "compact/TELVORA.h"

#include "client/binding.h"

namespace TELVORA {

void TELVORA_About() {
    client::libraryCalls().about();
}

client::KeptHistoryBuffer& historyBuffer() {
    static client::KeptHistoryBuffer kept;
    return kept;
}

} // namespace TELVORA
