// The programs load TELVORA.dll while they start, so loading it brings in no system library
// that only sending needs (sockets, TLS, certificates): each comes at the first call that
// needs it.
#include "tests/telvora/harness.h"

#include <gtest/gtest.h>

using namespace telvora_test;

namespace {
const char* const kLoadedWhenNeeded[] = {"ws2_32.dll", "secur32.dll", "crypt32.dll", "bcrypt.dll"};

TEST(TelvoraLoad, BringsOnlyWhatATransactionNeedsWhenItNeedsIt) {
    for (const char* name : kLoadedWhenNeeded)
        ASSERT_EQ(GetModuleHandleA(name), nullptr) << name << " is in the test program already";
    ScratchHome home; // not made yet: the first history line makes it
    Library library;
    ASSERT_TRUE(library.ok()) << "TELVORA.dll or one of its entry points is missing";
    for (const char* name : kLoadedWhenNeeded)
        EXPECT_EQ(GetModuleHandleA(name), nullptr) << name << " came with the library";

    ASSERT_EQ(library.transact("+49 170 1234567", "1234", "+49 151 7654321", "hello"), 0);
    ASSERT_EQ(library.transact("+49 170 1234567", "1234", "", "", telvora::FetchHistory), 0);
    EXPECT_NE(library.history().find("hello"), std::string::npos);
}
} // namespace
