#include "compact/TELVORA.h"

#include "client/binding.h"

namespace TELVORA {

void TELVORA_Send(std::wstring_view ownNumber, std::wstring_view pin, std::wstring_view destination,
                  std::wstring_view text, int32_t requestKind, int32_t progressBar) {
    // The handle travels as a 32-bit integer; window handles are sign-extended to 64 bits.
    HWND handle = reinterpret_cast<HWND>(static_cast<intptr_t>(progressBar));
    client::library().send(ownNumber, pin, destination, text,
                           static_cast<telvora::RequestKind>(requestKind), handle);
}

int32_t TELVORA_GETSendStat() {
    return client::library().sendStatus();
}

void TELVORA_SetProxy(std::wstring_view server, std::wstring_view user,
                      std::wstring_view password) {
    client::library().setProxy(server, user, password);
}

void TELVORA_GETHistory(char* buffer) {
    client::library().history(buffer);
}

int32_t TELVORA_GETHistoryLength() {
    return client::library().historyLength();
}

void TELVORA_About() {
    client::library().about();
}

client::KeptHistoryBuffer& historyBuffer() {
    static client::KeptHistoryBuffer kept;
    return kept;
}

} // namespace TELVORA
