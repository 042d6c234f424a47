// One transaction (a send or a history fetch), carried out on a worker thread of the library.
#pragma once

#include <windows.h>
#include <cstdint>
#include <string>

namespace telvora {

struct Request {
    std::string ownNumber, pin, destination, text;
    int32_t kind = 0;
    HWND progressBar = nullptr;
    ULONGLONG deadline = 0; // set as the transaction starts: GetTickCount64() + its 30 s

    Request() = default;
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;
    ~Request();
};

// Starts the transaction and returns at once. While another transaction runs, the request is
// refused and nothing changes (see transaction.cpp).
void startTransaction(Request* request);

} // namespace telvora
