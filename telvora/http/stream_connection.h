// A byte stream to a gateway (SMPP's TCP connection): directly or through the HTTP proxy's
// tunnel, plain or TLS, each step within the caller's deadline.
#pragma once

#include "telvora/proxy.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace telvora {

struct StreamAddress {
    std::string host; // UTF-8: a name, an IPv4 address, or an IPv6 address in brackets
    uint16_t port = 0;
    bool tls = false;
};

// One connection to one gateway, opened once. Any failure ends it: problem() then says why,
// in words for the about display, and every later call fails at once. Deadlines are
// GetTickCount64() values. One thread at a time.
class StreamConnection {
  public:
    // caCertificates: for TLS, the only CAs to trust (DER); none: the system's roots.
    StreamConnection(const Proxy& proxy, std::vector<std::string> caCertificates);
    ~StreamConnection(); // closes the connection (TLS: close_notify); wipes the credentials
    StreamConnection(const StreamConnection&) = delete;
    StreamConnection& operator=(const StreamConnection&) = delete;

    // Opens the connection: TCP, the proxy's tunnel, the TLS handshake, within the deadline
    // and within connectMs (curl_handle.h). A TLS connection stands only when the gateway's
    // certificate passes the check, and nothing of ours has gone on it before.
    bool open(const StreamAddress& address, ULONGLONG deadline);
    // Sends every byte by the deadline, or fails.
    bool send(std::string_view bytes, ULONGLONG deadline);
    // Waits until there is something to receive (bytes, or the connection's end) or until
    // passes; true when there is. Never fails the connection. With wake (an event), the wait
    // also ends, false, once wake is set: the thread sleeps in the system all the while.
    bool waitReadable(ULONGLONG until, HANDLE wake = nullptr);
    // Appends to into what has come, at least one byte, waiting for it until the deadline;
    // false when the connection ended, failed or nothing came by the deadline.
    bool receive(std::string& into, ULONGLONG deadline);
    // Appends to into what has come, without waiting: maybe nothing. False when the connection
    // has ended or failed (problem() says why); what came before the end is in into.
    bool receiveAvailable(std::string& into);

    bool isOpen() const;
    const std::wstring& problem() const;

  private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

} // namespace telvora
