// What an SMPP session runs over in the library: the byte stream to the gateway
// (telvora/http/stream_connection.h) and the system's tick count.
#pragma once

#include "telvora/http/stream_connection.h"
#include "telvora/smpp/transport.h"

namespace telvora {

class TickClock final : public smpp::Clock {
  public:
    std::uint64_t now() const override { return GetTickCount64(); }
};

// The session's transport over an open connection, which it must not outlive. With wake (an
// auto-reset event), another thread can end its wait early: the listener's owner asking it to
// stop (smpp_binding.h).
class StreamTransport final : public smpp::Transport {
  public:
    explicit StreamTransport(StreamConnection& connection, HANDLE wake = nullptr)
        : connection_(connection), wake_(wake) {}

    std::optional<std::string> send(std::span<const std::uint8_t> octets,
                                    std::uint64_t until) override;
    smpp::Received receive() override;
    bool waitReadable(std::uint64_t until) override;

  private:
    std::string problem() const;

    StreamConnection& connection_;
    HANDLE wake_;
};

} // namespace telvora
