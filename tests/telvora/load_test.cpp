// The programs load TELVORA.dll while they start, so loading it brings in no system library
// that only a transaction needs: the history's folder lookup (shell32, ole32), sockets, TLS and
// certificates each come at the first call that needs them.
#include "tests/telvora/harness.h"

#include <gtest/gtest.h>

using namespace telvora_test;

namespace {
const char* const kLoadedWhenNeeded[] = {"shell32.dll", "ole32.dll",   "ws2_32.dll",
                                         "secur32.dll", "crypt32.dll", "bcrypt.dll"};

TEST(TelvoraLoad, BringsOnlyWhatATransactionNeedsWhenItNeedsIt) {
    for (const char* name : kLoadedWhenNeeded)
        ASSERT_EQ(GetModuleHandleA(name), nullptr) << name << " is in the test program already";
    LoadedLibrary library;
    ASSERT_TRUE(library.ok()) << "TELVORA.dll or one of its entry points is missing";
    for (const char* name : kLoadedWhenNeeded)
        EXPECT_EQ(GetModuleHandleA(name), nullptr) << name << " came with the library";

    // In the user's own folder, as the programs keep it: the lookup needs shell32.
    SetEnvironmentVariableW(L"TELVORA_HOME", nullptr);
    ASSERT_EQ(library.transact("+49 170 1234567", "1234", "+49 151 7654321", "hello"), 0);
    ASSERT_EQ(library.transact("+49 170 1234567", "1234", "", "", api::RequestKind::FetchHistory),
              0);
    EXPECT_NE(library.history().find("hello"), std::string::npos);
}
} // namespace
