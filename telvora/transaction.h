// One transaction (a send or a history fetch), carried out on a worker thread of the library.
#pragma once

#include "api/telvora.h"

#include <windows.h>
#include <cstdint>
#include <memory>
#include <string>

namespace telvora {

struct Request {
    std::string ownNumber, pin, destination, text;
    api::RequestKind kind = api::RequestKind::Send;
    HWND progressBar = nullptr;
    ULONGLONG deadline = 0; // set as the transaction starts: GetTickCount64() + its 30 s

    Request() = default;
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;
    ~Request();
};

class LibraryState;

// Starts the transaction on a worker thread and returns at once. While another transaction
// runs, the request is refused and nothing changes (see transaction.cpp). self is the module
// whose code the worker runs: the worker keeps it loaded until its last instruction.
void startTransaction(LibraryState& library, std::unique_ptr<Request> request, HMODULE self);

// The worker's work: carries out the request of the transaction that library.begin() started,
// and ends it with 0 or -1 whatever happens on the way.
void carryOut(LibraryState& library, std::unique_ptr<Request> request);

} // namespace telvora
