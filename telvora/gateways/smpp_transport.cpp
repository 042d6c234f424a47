/*
 * Adapts the connection's byte stream to the transport an SMPP session expects, and turns a
 * failure of the connection into a reason the session can report.
 */
#include "telvora/gateways/smpp_transport.h"
#include "win/text.h"

namespace telvora {

std::optional<std::string> StreamTransport::send(std::span<const std::uint8_t> octets,
                                                 std::uint64_t until) {
    std::string_view bytes(reinterpret_cast<const char*>(octets.data()), octets.size());
    if (connection_.send(bytes, until))
        return std::nullopt;
    return problem();
}

smpp::Received StreamTransport::receive() {
    std::string bytes;
    smpp::Received received;
    if (!connection_.receiveAvailable(bytes))
        received.ended = problem();
    // Done after a failure too: bytes that receiveAvailable left are passed on together with the
    // reason in ended.
    received.octets.assign(bytes.begin(), bytes.end());
    return received;
}

bool StreamTransport::waitReadable(std::uint64_t until) {
    return connection_.waitReadable(until, wake_);
}

// The session's reasons are UTF-8; the connection's are the about display's UTF-16.
std::string StreamTransport::problem() const {
    return win::utf8FromUtf16(connection_.problem());
}

} // namespace telvora
