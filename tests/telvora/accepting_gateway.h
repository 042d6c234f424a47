// A gateway on loopback for the library's tests over HTTP (a peer of the chain tests' kind).
#pragma once

#include <winsock2.h>

#include "tests/gateway_chain/peers.h"

#include <atomic>
#include <string>

namespace telvora_test {

// A gateway on loopback that accepts every message, as a real one does with 202; at once, or
// not before answerAt (a GetTickCount64()). answer is its body; a request to the number refused
// gets 400 instead. It closes each connection after its answer, or with keepsConnections
// answers on it as long as the client keeps it (as Kannel's smsbox does).
class AcceptingGateway {
  public:
    std::string url() const {
        return "http://127.0.0.1:" + std::to_string(peer_.port()) + "/cgi-bin/sendsms";
    }
    int accepted() const { return accepted_; }
    // Whether a request has come in (answered or not).
    bool asked() const { return !peer_.received().empty(); }
    // Whether the library closed a connection before its answer came (it gave up waiting).
    bool leftUnanswered() const { return left_; }
    std::atomic<ULONGLONG> answerAt{0};
    std::atomic<bool> keepsConnections{false};
    std::string answer = "0: Accepted for delivery\n";
    std::string refused, refusal = "Number barred";

  private:
    void accept(SOCKET client, chain::Peer& peer) {
        while (requestComes(client, peer) && answerOne(client, peer) && keepsConnections) {
        }
        shutdown(client, SD_SEND);
    }

    // Waits for the client's request, or its close; false when the peer stops first. A client
    // whose process was ended may leave its connection open, sending nothing (seen under Wine
    // for seconds): the gateway must still be able to stop.
    static bool requestComes(SOCKET client, chain::Peer& peer) {
        while (!peer.stopping()) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(client, &readable);
            timeval wait{0, 50000};
            if (select(0, &readable, nullptr, nullptr, &wait) == 1)
                return true;
        }
        return false;
    }

    // Reads a request and answers it; false when the connection is done with.
    bool answerOne(SOCKET client, chain::Peer& peer) {
        // This connection's own request: lanes side by side send others meanwhile.
        std::string request;
        if (!chain::readRequest(client, peer, &request))
            return false;
        // A gateway slow to answer (by the deadline of the test at most).
        while (GetTickCount64() < answerAt && !peer.stopping())
            if (chain::closedWithin(client, peer, 50)) {
                left_ = true;
                return false;
            }
        bool refuse =
            !refused.empty() && request.find("X-Kannel-To: " + refused) != std::string::npos;
        std::string body = refuse ? refusal : answer;
        if (!chain::sendAll(client,
                            (refuse ? "HTTP/1.1 400 Bad Request" : "HTTP/1.1 202 Accepted") +
                                std::string("\r\nContent-Type: text/plain\r\n"
                                            "Content-Length: ") +
                                std::to_string(body.size()) + "\r\n" +
                                (keepsConnections ? "" : "Connection: close\r\n") + "\r\n" + body))
            return false;
        if (!refuse)
            ++accepted_;
        return true;
    }

    std::atomic<int> accepted_{0};
    std::atomic<bool> left_{false};
    chain::Peer peer_{[this](SOCKET client, chain::Peer& peer) { accept(client, peer); }};
};

} // namespace telvora_test
