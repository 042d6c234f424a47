// What the library remembers between calls: one transaction at a time, the history handed
// out, the proxy texts; and a proxy copy that fails for want of memory.
#include "telvora/library_state.h"
#include "telvora/transaction.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <memory_resource>
#include <new>

namespace {

using telvora::LibraryState;

TEST(LibraryState, TakesOneTransactionAtATime) {
    LibraryState library(L"");
    EXPECT_EQ(library.status(), api::Status::Finished);
    ASSERT_TRUE(library.begin());
    EXPECT_EQ(library.status(), api::Status::Connecting);
    for (api::Status stage :
         {api::Status::Connecting, api::Status::LoggingIn, api::Status::Working}) {
        library.advance(stage);
        EXPECT_TRUE(library.running());
        EXPECT_FALSE(library.begin()) << "a second one began while " << stage;
        EXPECT_EQ(library.status(), stage) << "the refused one changed the status";
    }
    library.finish(api::Status::Failed);
    EXPECT_EQ(library.status(), api::Status::Failed);
    EXPECT_TRUE(library.begin());
}

TEST(LibraryState, ABeginForgetsWhyTheLastTransactionFailed) {
    LibraryState library(L"");
    ASSERT_TRUE(library.begin());
    library.explainFailure(L"the gateway answered 403");
    library.finish(api::Status::Failed);
    EXPECT_EQ(library.lastFailure(), L"the gateway answered 403");
    ASSERT_TRUE(library.begin());
    EXPECT_EQ(library.lastFailure(), L"");
}

TEST(LibraryState, HandsOutTheHistoryWhoseLengthItToldLast) {
    LibraryState library(L"");
    std::string buffer(8, '\x7f');
    EXPECT_EQ(library.historyLength(), 0);
    library.copyHistory(buffer.data());
    EXPECT_EQ(buffer[0], '\0') << "no history: just the NUL";

    library.finish(api::Status::Finished, std::make_shared<const std::string>("short"));
    ASSERT_EQ(library.historyLength(), 5);
    // Another fetch ends before the caller fills its buffer of length + 2.
    library.finish(api::Status::Finished, std::make_shared<const std::string>("a longer history"));
    buffer.assign(5 + 2, '\x7f');
    library.copyHistory(buffer.data());
    EXPECT_EQ(buffer, std::string("short\0\x7f", 7));
    EXPECT_EQ(library.historyLength(), 16);
    library.copyHistory(nullptr); // nothing to write to: nothing written
}

TEST(LibraryState, KeepsCopiesOfTheProxyTexts) {
    LibraryState library(L"");
    char server[] = "proxy:8080";
    library.setProxy(server, "user", "password");
    server[5] = '?';
    telvora::ProxyTexts texts = library.proxy();
    EXPECT_EQ(texts.server, "proxy:8080");
    EXPECT_EQ(texts.user, "user");
    EXPECT_EQ(texts.password, "password");
    library.setProxy(nullptr, nullptr, nullptr);
    EXPECT_EQ(library.proxy().server, "");
}

// Memory that can be told to refuse.
class RefusingMemory : public std::pmr::memory_resource {
  public:
    std::atomic<bool> refuse{false};
    std::atomic<int> refused{0};

  private:
    void* do_allocate(size_t bytes, size_t alignment) override {
        if (refuse) {
            ++refused;
            throw std::bad_alloc();
        }
        return std::pmr::new_delete_resource()->allocate(bytes, alignment);
    }
    void do_deallocate(void* p, size_t bytes, size_t alignment) override {
        std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
    }
    bool do_is_equal(const memory_resource& other) const noexcept override {
        return this == &other;
    }
};

DWORD WINAPI runJob(void* data) {
    std::unique_ptr<std::function<void()>> job(static_cast<std::function<void()>*>(data));
    (*job)();
    return 0;
}

// Runs work on a thread of its own; true when it has returned within the deadline.
bool returnsWithin(DWORD deadlineMs, std::function<void()> work) {
    auto* job = new std::function<void()>(std::move(work));
    HANDLE thread = CreateThread(nullptr, 0, runJob, job, 0, nullptr);
    if (!thread) {
        delete job;
        return false;
    }
    bool returned = WaitForSingleObject(thread, deadlineMs) == WAIT_OBJECT_0;
    CloseHandle(thread);
    return returned;
}

// The worker copies the proxy texts under the library's lock. A copy that fails must leave
// the lock free: the worker then ends the transaction under that same lock (-1), and the
// caller's next TELVORA_SetProxy takes it too; a lock left held would stop both for good.
TEST(LibraryState, AProxyCopyThatFailsEndsTheTransactionAndLeavesTheLockFree) {
    RefusingMemory memory;
    // Left to the process if something hangs on its lock: the threads still use it then.
    auto* library = new LibraryState(L"", &memory);
    // Longer than a string keeps in itself: the copy must allocate.
    library->setProxy("a-proxy-with-a-long-name.example:8080", "a user name", "a password");
    memory.refuse = true;

    ASSERT_TRUE(library->begin());
    auto request = std::make_unique<telvora::Request>();
    request->ownNumber = "+49 170 1234567";
    request->pin = "1234";
    ASSERT_TRUE(returnsWithin(5000, [&, request = request.release()] {
        telvora::carryOut(*library, std::unique_ptr<telvora::Request>(request));
    })) << "the worker hangs";
    EXPECT_EQ(library->status(), api::Status::Failed);
    EXPECT_GT(memory.refused, 0) << "the copy did not fail";

    memory.refuse = false;
    ASSERT_TRUE(returnsWithin(5000, [&] { library->setProxy("proxy:8080", "", ""); }))
        << "setting the proxy hangs";
    EXPECT_EQ(library->proxy().server, "proxy:8080");
    delete library;
}

} // namespace
