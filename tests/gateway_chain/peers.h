// Peers on loopback that the tests start inside their own process: hostile HTTP servers that
// answer too slowly, endlessly or in pieces, a relay that records what a proxy receives, a
// proxy that tunnels any name to one port and one that refuses every tunnel, and byte-stream
// gateways that echo, end the connection or stop reading.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace chain {

// A listener on 127.0.0.1 (on port, or a port of the system's choice) that hands every
// connection to its behaviour on a thread of its own; stops and joins them all when it goes.
class Peer {
  public:
    using Behaviour = std::function<void(SOCKET client, Peer& peer)>;
    explicit Peer(Behaviour behaviour, uint16_t port = 0);
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    uint16_t port() const { return port_; }
    int connections() const { return connections_.load(); }
    bool stopping() const { return stopping_.load(); }
    // Everything that the clients sent, in the order it came.
    std::string received() const;
    void record(const char* data, size_t size);
    // When a client was last seen closing its connection (GetTickCount64); 0: never.
    ULONGLONG closedAt() const { return closedAt_.load(); }
    void noteClosed() { closedAt_.store(GetTickCount64()); }

  private:
    void acceptLoop();

    Behaviour behaviour_;
    SOCKET listener_ = INVALID_SOCKET;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::atomic<ULONGLONG> closedAt_{0};
    mutable std::mutex lock_;
    std::string received_;
    std::thread acceptor_;
    std::vector<std::thread> clients_;
};

// Reads a request's head and its body (Content-Length) into the peer's record, whole (the
// requests of clients side by side stay apart), and into request when given; false when the
// client closed first (what came of the request is recorded all the same).
bool readRequest(SOCKET client, Peer& peer, std::string* request = nullptr);
// Waits up to ms for the client to close (or reset) its connection; true when it did.
bool closedWithin(SOCKET client, Peer& peer, DWORD ms);
bool sendAll(SOCKET client, const std::string& bytes);
// A whole plain-text answer as a gateway gives it: the status line ("HTTP/1.1 202 Accepted"),
// the body's type and length, moreHeaders (lines ending in CR LF), the body.
bool sendAnswer(SOCKET client, const std::string& statusLine, const std::string& body,
                const std::string& moreHeaders = "");
// A relay to 127.0.0.1:target that records every byte its clients send: what the proxy
// behind it receives.
Peer::Behaviour relayTo(uint16_t target);
// A proxy that answers every CONNECT by opening a tunnel to 127.0.0.1:target, whatever host
// it names: names that resolve nowhere reach the gateway. It records the CONNECT and what
// goes through the tunnel from the client.
Peer::Behaviour tunnelTo(uint16_t target);
// The same to one target a connection: the first connection to the first, the second to the
// second, and so on; those after the last target's to the last.
Peer::Behaviour relayToEach(std::vector<uint16_t> targets);
// A relay to 127.0.0.1:target that resets its client's connection (RST) once cut is set, as a
// network does that cuts a connection: no TLS close_notify, no FIN.
Peer::Behaviour relayUntilCut(uint16_t target, std::shared_ptr<std::atomic<bool>> cut);
// A proxy that answers every CONNECT (recorded) with statusLine ("HTTP/1.1 403 Forbidden").
Peer::Behaviour refuseTunnels(std::string statusLine);

// Makes the peer's close of client a reset (RST) instead of a FIN.
void resetOnClose(SOCKET client);
// Sends back every byte that the client sends (recorded), until the client closes.
Peer::Behaviour echo();
// Sends back the first bytes that come (recorded); when more come, closes the connection, or
// resets it.
Peer::Behaviour echoOnceThenEnd(bool reset);
// Reads nothing at all, and holds the connection until the peer goes.
Peer::Behaviour neverRead();

} // namespace chain
