// The fourth program, a form and a poll table over the shared core, in process against the
// fake library: what a Send and a Get History hand the library, what its status line shows at
// each tick, and the fetched history shown in its text.
#include "tests/fourth_program/fourth_form.h"
#include "tests/fourth_program/fourth_polls.h"
#include "tests/support/ui_test.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using fourth::FourthForm;
using fourth::kFourthPolls;
using uitest::calls;
using uitest::countCalls;

namespace {

class FourthProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        ui::TApplication::instance().initialize(); // a second time finds the class there
        ui::TApplication::instance().onException = [this](std::exception_ptr) { ++exceptions; };
        Fake_Reset();
        form = std::make_unique<FourthForm>();
        form->show();
        ASSERT_TRUE(uitest::waitFor([this] { return IsWindowVisible(form->handle()) != FALSE; }));
    }
    void TearDown() override {
        form.reset();
        ui::TApplication::instance().onException = nullptr;
    }

    bool commandsOn() const { return form->send->enabled() && form->getHistory->enabled(); }
    bool commandsOff() const { return !form->send->enabled() && !form->getHistory->enabled(); }
    bool pollsOff() const { return !form->sendPoll->enabled() && !form->historyPoll->enabled(); }

    int exceptions = 0;
    std::unique_ptr<FourthForm> form;
};

void scriptStatuses(const std::vector<int32_t>& statuses) {
    Fake_ScriptStatuses(statuses.data(), static_cast<int>(statuses.size()));
}

bool waitForTicks(int ticks) {
    return uitest::waitFor([&] { return countCalls("TELVORA_GETSendStat") >= ticks; });
}

} // namespace

// The proxy and the four texts go to the library as typed, with request kind 0; each tick of
// the send poll (250 ms, its table's) shows its status in the table's words, and the last one
// gives the commands back.
TEST_F(FourthProgram, SendHandsTheTextsToTheLibraryAndItsStatusLineFollowsEachTick) {
    form->number->setText(L"+40 711111111");
    form->pin->setText(L"4321");
    form->to->setText(L"+40 722222222, +40 733333333");
    form->text->setText(L"See you at five.");
    form->proxy->setText(L"proxy.example:8080");
    form->proxyUser->setText(L"office");
    form->proxyPassword->setText(L"secret");
    struct Tick {
        int32_t status;
        const wchar_t* shows;
    };
    const Tick ticks[] = {{1, kFourthPolls.connecting},
                          {2, kFourthPolls.loggingIn},
                          {3, kFourthPolls.sending},
                          {0, kFourthPolls.sent}};
    std::vector<int32_t> statuses;
    for (const Tick& t : ticks)
        statuses.push_back(t.status);
    scriptStatuses(statuses);

    uitest::click(form->send->handle());
    EXPECT_TRUE(commandsOff());
    ASSERT_TRUE(form->sendPoll->enabled());
    EXPECT_EQ(form->sendPoll->interval(), 250u);
    EXPECT_FALSE(form->historyPoll->enabled());
    ASSERT_EQ(Fake_CallCount(), 2);
    EXPECT_EQ(calls()[0].name, "TELVORA_SetProxy");
    EXPECT_EQ(calls()[0].texts,
              (std::vector<std::string>{"proxy.example:8080", "office", "secret"}));
    EXPECT_EQ(calls()[1].name, "TELVORA_Send");
    EXPECT_EQ(calls()[1].texts,
              (std::vector<std::string>{"+40 711111111", "4321", "+40 722222222, +40 733333333",
                                        "See you at five."}));
    EXPECT_EQ(calls()[1].requestKind, 0);
    EXPECT_EQ(calls()[1].progressBar, reinterpret_cast<intptr_t>(form->progress->handle()));

    for (size_t i = 0; i < std::size(ticks); ++i) {
        SCOPED_TRACE(i + 1);
        ASSERT_TRUE(waitForTicks(static_cast<int>(i + 1)));
        EXPECT_EQ(form->status->text(), ticks[i].shows);
        EXPECT_EQ(commandsOn(), ticks[i].status == 0);
    }
    EXPECT_TRUE(pollsOff());
    EXPECT_EQ(form->text->text(), L"See you at five.");
    EXPECT_EQ(exceptions, 0);
}

// Get History asks with request kind 1 on the history poll; at status 0 the account's
// history, as long as the library says, replaces the text, and the status line says so; a
// failed fetch leaves the text as typed.
TEST_F(FourthProgram, GetHistoryShowsTheFetchedHistoryInTheText) {
    const std::string history = "2026-03-02 09:12  to +40 722222222  See you at five.\r\n"
                                "2026-03-01 18:40  to +40 733333333  On my way";
    struct Case {
        const char* what;
        std::vector<int32_t> statuses;
        std::wstring text; // after the fetch
        const wchar_t* status;
        int historyReads;
    };
    const Case cases[] = {
        {"fetched",
         {3, 0},
         std::wstring(history.begin(), history.end()),
         kFourthPolls.historyShown,
         1},
        {"failed", {3, -1}, L"typed", kFourthPolls.failed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fake_Reset();
        form->text->setText(L"typed");
        scriptStatuses(c.statuses);
        Fake_ScriptHistory(static_cast<uint32_t>(history.size()), history.c_str(),
                           history.size() + 1);

        uitest::click(form->getHistory->handle());
        EXPECT_TRUE(commandsOff());
        EXPECT_TRUE(form->historyPoll->enabled());
        EXPECT_EQ(form->historyPoll->interval(), 300u);
        ASSERT_GE(Fake_CallCount(), 2);
        EXPECT_EQ(calls()[1].name, "TELVORA_Send");
        EXPECT_EQ(calls()[1].requestKind, 1);
        ASSERT_TRUE(waitForTicks(1));
        EXPECT_EQ(form->status->text(), kFourthPolls.checkingHistory);
        ASSERT_TRUE(uitest::waitFor([this] { return commandsOn(); }));

        EXPECT_EQ(form->text->text(), c.text);
        EXPECT_EQ(form->status->text(), c.status);
        EXPECT_EQ(countCalls("TELVORA_GETHistory"), c.historyReads);
        EXPECT_TRUE(pollsOff());
        EXPECT_EQ(exceptions, 0);
    }
}
