// A gateway on loopback for the library's tests over HTTP (a peer of the chain tests' kind).
#pragma once

#include <winsock2.h>

#include "tests/gateway_chain/peers.h"

#include <atomic>
#include <string>

namespace telvora_test {

// A gateway on loopback that accepts every message, as a real one does with 202; at once, or
// not before answerAt (a GetTickCount64()). answer is its body; a request to the number refused
// gets 400 instead.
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
    std::string answer = "0: Accepted for delivery\n";
    std::string refused, refusal = "Number barred";

  private:
    void accept(SOCKET client, chain::Peer& peer) {
        // This connection's own request: lanes side by side send others meanwhile.
        std::string request;
        if (!chain::readRequest(client, peer, &request))
            return;
        // A gateway slow to answer (by the deadline of the test at most).
        while (GetTickCount64() < answerAt && !peer.stopping())
            if (chain::closedWithin(client, peer, 50)) {
                left_ = true;
                return;
            }
        bool refuse =
            !refused.empty() && request.find("X-Kannel-To: " + refused) != std::string::npos;
        std::string body = refuse ? refusal : answer;
        if (chain::sendAll(client, (refuse ? "HTTP/1.1 400 Bad Request" : "HTTP/1.1 202 Accepted") +
                                       std::string("\r\nContent-Type: text/plain\r\n"
                                                   "Content-Length: ") +
                                       std::to_string(body.size()) +
                                       "\r\nConnection: close\r\n\r\n" + body) &&
            !refuse)
            ++accepted_;
        shutdown(client, SD_SEND);
    }

    std::atomic<int> accepted_{0};
    std::atomic<bool> left_{false};
    chain::Peer peer_{[this](SOCKET client, chain::Peer& peer) { accept(client, peer); }};
};

} // namespace telvora_test
