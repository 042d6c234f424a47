#include "compact/TELVORA.h"

#include "client/binding.h"

namespace TELVORA {

void TELVORA_Send(std::wstring_view ownNumber, std::wstring_view pin, std::wstring_view destination,
                  std::wstring_view text, int32_t requestKind, int32_t progressBar) {
    // The handle travels as a 32-bit integer; window handles are sign-extended to 64 bits.
    HWND handle = reinterpret_cast<HWND>(static_cast<intptr_t>(progressBar));
    client::libraryCalls().send(ownNumber, pin, destination, text,
                                static_cast<telvora::RequestKind>(requestKind), handle);
}

int32_t TELVORA_GETSendStat() {
    return client::libraryCalls().sendStatus();
}

void TELVORA_SetProxy(std::wstring_view server, std::wstring_view user,
                      std::wstring_view password) {
    client::libraryCalls().setProxy(server, user, password);
}

void TELVORA_GETHistory(char* buffer) {
    client::libraryCalls().history(buffer);
}

int32_t TELVORA_GETHistoryLength() {
    return client::libraryCalls().historyLength();
}

void TELVORA_About() {
    client::libraryCalls().about();
}

client::KeptHistoryBuffer& historyBuffer() {
    static client::KeptHistoryBuffer kept;
    return kept;
}

} // namespace TELVORA
