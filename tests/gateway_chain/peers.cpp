#include "tests/gateway_chain/peers.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <atomic>
#include <memory>

namespace chain {
namespace {

struct Winsock {
    Winsock() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
};

// The function-local static runs WSAStartup once per process, even when peers are constructed on
// several threads; it has to come before the first socket call.
void startWinsock() {
    static Winsock once;
}

} // namespace

Peer::Peer(Behaviour behaviour, uint16_t port) : behaviour_(std::move(behaviour)) {
    startWinsock();
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    int size = sizeof address;
    // Any failure leaves port_ at 0 and no acceptor running, which callers detect by checking
    // port(); a listener already made stays for the destructor to close.
    if (listener_ == INVALID_SOCKET ||
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return;
    // With port 0 the system picks one at bind, and getsockname has written it over address by
    // now.
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

Peer::~Peer() {
    // The order matters: the flag lets polling behaviours leave, closing the listener wakes the
    // blocked accept, and joining the acceptor ensures that clients_ no longer grows while it is
    // walked without a lock. A behaviour blocked in recv does not see the flag; it returns once
    // its client sends or closes.
    stopping_ = true;
    if (listener_ != INVALID_SOCKET)
        closesocket(listener_);
    if (acceptor_.joinable())
        acceptor_.join();
    for (std::thread& client : clients_)
        client.join();
}

void Peer::acceptLoop() {
    for (;;) {
        SOCKET client = accept(listener_, nullptr, nullptr);
        if (client == INVALID_SOCKET)
            return; // the listener is closed: the peer is going
        ++connections_;
        // Only the acceptor thread appends here, and ended threads stay in the vector until the
        // destructor joins them. The close after the behaviour is also where a linger set by
        // resetOnClose takes effect.
        clients_.emplace_back([this, client] {
            behaviour_(client, *this);
            closesocket(client);
        });
    }
}

std::string Peer::received() const {
    std::lock_guard hold(lock_);
    return received_;
}

void Peer::record(const char* data, size_t size) {
    std::lock_guard hold(lock_);
    received_.append(data, size);
}

bool readRequest(SOCKET client, Peer& peer, std::string* whole) {
    std::string request;
    size_t headEnd = std::string::npos;
    size_t wanted = 0;
    char buffer[4096];
    // The 4 is the blank line's CR LF CR LF: with the head ending at 100 and a Content-Length of
    // 20, reading goes on until 124 bytes are in. Without that header wanted stays 0 and the head
    // alone completes the request.
    while (headEnd == std::string::npos || request.size() < headEnd + 4 + wanted) {
        int got = recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) {
            peer.record(request.data(), request.size());
            return false;
        }
        request.append(buffer, static_cast<size_t>(got));
        if (headEnd == std::string::npos &&
            (headEnd = request.find("\r\n\r\n")) != std::string::npos) {
            size_t at = request.find("Content-Length:");
            // A match beyond headEnd would be body text, so it does not count. 15 is the length of
            // "Content-Length:"; stoul skips the space after it and stops at the CR.
            if (at != std::string::npos && at < headEnd)
                wanted = std::stoul(request.substr(at + 15));
        }
    }
    peer.record(request.data(), request.size());
    if (whole)
        *whole = std::move(request);
    return true;
}

bool closedWithin(SOCKET client, Peer& peer, DWORD ms) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(client, &readable);
    // Splits ms into seconds and microseconds: 50 becomes 0 and 50000, 5000 becomes 5 and 0.
    timeval wait{static_cast<long>(ms / 1000), static_cast<long>(ms % 1000) * 1000};
    if (select(0, &readable, nullptr, nullptr, &wait) != 1)
        return false;
    char byte;
    // A socket turns readable for data, an orderly close or a reset; recv gives 0 or an error for
    // the last two. A byte that does arrive is consumed here without being recorded.
    if (recv(client, &byte, 1, 0) > 0)
        return false; // more from the client: not closed
    peer.noteClosed();
    return true;
}

bool sendAll(SOCKET client, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // send may take only part of the bytes, so the rest is offered again from done; an empty
        // string succeeds without a call.
        int sent = send(client, bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
        if (sent <= 0)
            return false;
        done += static_cast<size_t>(sent);
    }
    return true;
}

static std::string answerOf(const std::string& statusLine, const std::string& body,
                            const std::string& moreHeaders) {
    std::string answer = statusLine;
    answer += "\r\nContent-Type: text/plain\r\nContent-Length: ";
    answer += std::to_string(body.size());
    // moreHeaders brings its own line ends, so the last CR LF forms the blank line before the
    // body, also when it is empty.
    answer += "\r\n" + moreHeaders + "\r\n";
    answer += body;
    return answer;
}

bool sendAnswer(SOCKET client, const std::string& statusLine, const std::string& body,
                const std::string& moreHeaders) {
    return sendAll(client, answerOf(statusLine, body, moreHeaders));
}

namespace {

SOCKET connectToLoopback(uint16_t port) {
    SOCKET server = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (server != INVALID_SOCKET &&
        connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        closesocket(server);
        return INVALID_SOCKET;
    }
    return server;
}

// Carries bytes both ways until either side closes (or cut is set), recording what the client
// sends.
void carry(SOCKET client, SOCKET server, Peer& peer, const std::atomic<bool>* cut = nullptr) {
    char buffer[16384];
    while (!peer.stopping() && !(cut && cut->load())) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(client, &readable);
        FD_SET(server, &readable);
        // Bounds how long an idle connection takes to notice stopping or cut. On a time-out select
        // empties the set, neither branch runs and the loop condition is checked again; the set is
        // therefore refilled each turn.
        timeval wait{0, 200 * 1000};
        if (select(0, &readable, nullptr, nullptr, &wait) < 0)
            break;
        if (FD_ISSET(client, &readable)) {
            int got = recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            // Recorded before it is forwarded, so whatever the server has acted on is already in
            // received().
            peer.record(buffer, static_cast<size_t>(got));
            if (!sendAll(server, std::string(buffer, static_cast<size_t>(got))))
                break;
        }
        if (FD_ISSET(server, &readable)) {
            int got = recv(server, buffer, sizeof buffer, 0);
            if (got <= 0 || !sendAll(client, std::string(buffer, static_cast<size_t>(got))))
                break;
        }
    }
}

} // namespace

Peer::Behaviour relayTo(uint16_t target) {
    return relayToEach({target});
}

Peer::Behaviour relayToEach(std::vector<uint16_t> targets) {
    // The count is shared by the connections' threads and by copies of the Behaviour;
    // std::function needs a copyable callable, which an atomic held by value would not be.
    auto connections = std::make_shared<std::atomic<size_t>>(0);
    return [targets, connections](SOCKET client, Peer& peer) {
        // With two targets the indices run 0, 1, 1 and so on. targets must not be empty, or size()
        // - 1 wraps around.
        uint16_t target = targets[std::min((*connections)++, targets.size() - 1)];
        SOCKET server = connectToLoopback(target);
        if (server == INVALID_SOCKET)
            return;
        carry(client, server, peer);
        closesocket(server);
    };
}

Peer::Behaviour tunnelTo(uint16_t target) {
    return [target](SOCKET client, Peer& peer) {
        if (!readRequest(client, peer)) // the CONNECT, whatever host it names
            return;
        // Connects before answering, so that a failure can still be reported as 502 instead of a
        // tunnel that leads nowhere.
        SOCKET server = connectToLoopback(target);
        if (server == INVALID_SOCKET) {
            sendAll(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        if (sendAll(client, "HTTP/1.1 200 Connection established\r\n\r\n"))
            carry(client, server, peer);
        closesocket(server);
    };
}

Peer::Behaviour relayUntilCut(uint16_t target, std::shared_ptr<std::atomic<bool>> cut) {
    return [target, cut](SOCKET client, Peer& peer) {
        SOCKET server = connectToLoopback(target);
        if (server == INVALID_SOCKET)
            return;
        carry(client, server, peer, cut.get());
        // carry also returns when either side closes; only a cut turns the coming close into a
        // reset.
        if (cut->load())
            resetOnClose(client);
        closesocket(server);
    };
}

Peer::Behaviour refuseTunnels(std::string statusLine) {
    return [statusLine](SOCKET client, Peer& peer) {
        if (readRequest(client, peer))
            sendAll(client, statusLine + "\r\nContent-Length: 0\r\n\r\n");
        // Leaves the closing to the client for up to 5 s, so that closedAt() can tell when it gave
        // up.
        closedWithin(client, peer, 5000);
    };
}

void resetOnClose(SOCKET client) {
    // Lingering switched on with a time of zero makes closesocket drop unsent data and send RST.
    linger now{1, 0};
    setsockopt(client, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&now), sizeof now);
}

Peer::Behaviour echo() {
    return [](SOCKET client, Peer& peer) {
        char buffer[16384];
        for (int got; (got = recv(client, buffer, sizeof buffer, 0)) > 0;) {
            peer.record(buffer, static_cast<size_t>(got));
            if (!sendAll(client, std::string(buffer, static_cast<size_t>(got))))
                return;
        }
    };
}

Peer::Behaviour echoOnceThenEnd(bool reset) {
    return [reset](SOCKET client, Peer& peer) {
        char buffer[16384];
        int got = recv(client, buffer, sizeof buffer, 0);
        if (got <= 0 || !sendAll(client, std::string(buffer, static_cast<size_t>(got))))
            return;
        peer.record(buffer, static_cast<size_t>(got));
        // The next bytes say when: what was sent back has arrived by then.
        got = recv(client, buffer, sizeof buffer, 0);
        if (got > 0)
            peer.record(buffer, static_cast<size_t>(got));
        if (reset)
            resetOnClose(client);
    };
}

Peer::Behaviour neverRead() {
    return [](SOCKET, Peer& peer) {
        // With nothing read, the client's sends stall once the socket buffers are full.
        while (!peer.stopping())
            Sleep(20);
    };
}

} // namespace chain
