// The library's table as the programs use it: what they can do with the entry points they
// found, and which entry point a call binds at its first call.
#include "client/library_calls.h"
#include "tests/fake/fake_control.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace {

struct Missing {
    const char* name;
    void (*clear)(client::EntryPoints&); // takes the entry point away
    bool canSend, canFetch, canShowAbout;
};

void PrintTo(const Missing& missing, std::ostream* out) {
    *out << missing.name;
}

const Missing missing[] = {
    {"nothing", [](client::EntryPoints&) {}, true, true, true},
    {"TELVORA_Send", [](client::EntryPoints& e) { e.send = nullptr; }, false, false, true},
    {"TELVORA_GETSendStat", [](client::EntryPoints& e) { e.getSendStat = nullptr; }, false, false,
     true},
    {"TELVORA_SetProxy", [](client::EntryPoints& e) { e.setProxy = nullptr; }, false, false, true},
    {"TELVORA_GETHistory", [](client::EntryPoints& e) { e.getHistory = nullptr; }, true, false,
     true},
    {"TELVORA_GETHistoryLength", [](client::EntryPoints& e) { e.getHistoryLength = nullptr; }, true,
     false, true},
    {"TELVORA_About", [](client::EntryPoints& e) { e.about = nullptr; }, true, true, false},
};

class LibraryCallsMissing : public ::testing::TestWithParam<Missing> {};

// Every entry point of the fake is found by name; with one of them gone, only what does not
// call it can still be done.
TEST_P(LibraryCallsMissing, LeavesOnlyWhatDoesNotNeedIt) {
    client::EntryPoints found = client::lookUpEntryPoints(GetModuleHandleW(L"TELVORA.dll"));
    client::forEachEntryPoint(found, [](auto slot, const char* name, api::NeededFor) {
        EXPECT_TRUE(slot) << name << " is not found in the fake by its name";
    });
    GetParam().clear(found);
    client::LibraryCalls library{found};
    EXPECT_EQ(library.canTransact(api::RequestKind::Send), GetParam().canSend);
    EXPECT_EQ(library.canTransact(api::RequestKind::FetchHistory), GetParam().canFetch);
    EXPECT_EQ(library.canShowAbout(), GetParam().canShowAbout);
}

INSTANTIATE_TEST_SUITE_P(EachEntryPoint, LibraryCallsMissing, ::testing::ValuesIn(missing),
                         [](const auto& info) { return std::string(info.param.name); });

struct FirstCall {
    const char* name;
    std::function<void(client::LibraryCalls&)> call;
};

void PrintTo(const FirstCall& call, std::ostream* out) {
    *out << call.name;
}

const FirstCall firstCalls[] = {
    {"TELVORA_SetProxy", [](client::LibraryCalls& l) { l.setProxy(L"", L"", L""); }},
    {"TELVORA_Send",
     [](client::LibraryCalls& l) { l.send(L"", L"", L"", L"", api::RequestKind::Send, nullptr); }},
    {"TELVORA_GETSendStat", [](client::LibraryCalls& l) { l.sendStatus(); }},
    {"TELVORA_GETHistoryLength", [](client::LibraryCalls& l) { l.historyLength(); }},
    {"TELVORA_GETHistory",
     [](client::LibraryCalls& l) {
         char buffer[2] = {};
         l.history(buffer);
     }},
    {"TELVORA_About", [](client::LibraryCalls& l) { l.about(); }},
};

class LibraryCallsFirstCall : public ::testing::TestWithParam<FirstCall> {};

// Bound at first call to a library that has none of them: each call looks up its own entry
// point, and the error names that one.
TEST_P(LibraryCallsFirstCall, LooksUpItsOwnEntryPoint) {
    client::LibraryCalls library = client::LibraryCalls::boundAtFirstCall(L"kernel32.dll");
    std::string expected = std::string(GetParam().name) + " in kernel32.dll: ";
    try {
        GetParam().call(library);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()).substr(0, expected.size()), expected);
    }
}

// Bound at first call to the fake: each call reaches the entry point of its name.
TEST_P(LibraryCallsFirstCall, ReachesItsOwnEntryPoint) {
    Fake_Reset();
    client::LibraryCalls library = client::LibraryCalls::boundAtFirstCall(L"TELVORA.dll");
    GetParam().call(library);
    ASSERT_EQ(Fake_CallCount(), 1);
    EXPECT_STREQ(Fake_Call(0)->name, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(EachEntryPoint, LibraryCallsFirstCall, ::testing::ValuesIn(firstCalls),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
