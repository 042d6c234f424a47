// libcurl keeps copies of what a request holds (the PIN in its headers, the proxy password)
// in memory of its own, and frees them without clearing them. Its memory comes from here:
// every block is wiped as it is freed, so that no secret lingers in freed memory.
//
// curl_global_init is not safe to call from two threads at once, nor from DllMain (it loads
// system libraries); it runs once, on the first transaction's worker thread.
#include "telvora/http/curl_setup.h"
#include "telvora/http/schannel_calls.h"

#include <windows.h>
#include <curl/curl.h>

#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace telvora {
namespace {

void wipedFree(void* block) {
    if (!block)
        return;
    SecureZeroMemory(block, _msize(block));
    std::free(block);
}

void* wipingRealloc(void* block, size_t size) {
    if (!block)
        return std::malloc(size);
    if (size == 0) {
        wipedFree(block);
        return nullptr;
    }
    // A new block, so that the old one is wiped before it goes back.
    void* moved = std::malloc(size);
    if (!moved)
        return nullptr;
    size_t old = _msize(block);
    std::memcpy(moved, block, old < size ? old : size);
    wipedFree(block);
    return moved;
}

char* copyOf(const char* text) {
    size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(size));
    if (copy)
        std::memcpy(copy, text, size);
    return copy;
}

bool ready = false;

BOOL CALLBACK initialize(PINIT_ONCE, void*, void**) {
    ready = curl_global_init_mem(CURL_GLOBAL_ALL, std::malloc, wipedFree, wipingRealloc, copyOf,
                                 std::calloc) == CURLE_OK;
    if (ready)
        takeSchannelCallsInTurn();
    return TRUE;
}

} // namespace

bool setUpCurl() {
    static INIT_ONCE once = INIT_ONCE_STATIC_INIT;
    InitOnceExecuteOnce(&once, initialize, nullptr, nullptr);
    return ready;
}

} // namespace telvora
