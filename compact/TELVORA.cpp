#include "compact/TELVORA.h"

#include "client/binding.h"

namespace compact::declarations {

void TELVORA_About() {
    client::libraryCalls().about();
}

client::KeptHistoryBuffer& historyBuffer() {
    static client::KeptHistoryBuffer kept;
    return kept;
}

} // namespace compact::declarations
