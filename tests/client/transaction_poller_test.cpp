// The poller on its own, in a small window against the fake library, with each program's
// table: what a history buffer that refuses does, and when the commands come back.
#include "compact/compact_polls.h"
#include "sender/sender_polls.h"
#include "client/transaction_poller.h"
#include "tests/support/ui_test.h"
#include "ui/button.h"
#include "ui/edit.h"
#include "ui/form.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

// The controls a transaction needs, and nothing else.
class PollerForm : public ui::TForm {
  public:
    explicit PollerForm(const client::PollTable& table)
        : TForm({.caption = L"poller", .clientWidth = 300, .clientHeight = 200}) {
        send = add<ui::TButton>({.bounds = {0, 0, 60, 20}, .caption = L"Send"});
        history = add<ui::TButton>({.bounds = {60, 0, 60, 20}, .caption = L"Get History"});
        for (ui::TEdit*& field : fields)
            field = add<ui::TEdit>({.bounds = {0, 20, 60, 20}, .text = L"f"});
        message = add<ui::TMemo>({.bounds = {0, 40, 200, 60}, .text = L"typed"});
        progressBar = add<ui::TProgressBar>({.bounds = {0, 100, 200, 10}});
        status = add<ui::TLabel>({.bounds = {0, 110, 200, 13}, .caption = L"before"});
        sendPoll = add<ui::TTimer>({.interval = table.sendPollInterval, .enabled = false});
        historyPoll = add<ui::TTimer>({.interval = table.historyPollInterval, .enabled = false});
    }
    client::TransactionWindow window() {
        return {.controls = {.send = send,
                             .getHistory = history,
                             .order = client::CommandOrder::SendFirst,
                             .ownNumber = fields[0],
                             .pin = fields[1],
                             .destination = fields[2],
                             .message = message,
                             .proxyFields =
                                 [this] {
                                     return client::ProxyFields{fields[3], fields[4], fields[5]};
                                 },
                             .progressBar = progressBar,
                             .status = status},
                .sendPoll = sendPoll,
                .historyPoll = historyPoll};
    }
    bool commandsEnabled() const { return send->enabled() && history->enabled(); }

    ui::TButton* send;
    ui::TButton* history;
    ui::TEdit* fields[6];
    ui::TMemo* message;
    ui::TProgressBar* progressBar;
    ui::TLabel* status;
    ui::TTimer* sendPoll;
    ui::TTimer* historyPoll;
};

// A buffer that can never be had; it notes whether the commands were back when it was asked.
class RefusingBuffer : public client::HistoryBuffer {
  public:
    explicit RefusingBuffer(PollerForm*& form) : form_(form) {}
    Room makeRoom(int32_t) override {
        commandsBackWhenAsked = form_->commandsEnabled();
        return Room::Refused;
    }
    char* bytes() override { return nullptr; }
    size_t size() const override { return 0; }
    bool commandsBackWhenAsked = false;

  private:
    PollerForm*& form_;
};

struct Program {
    const char* name;
    const client::PollTable* table;
};

class TransactionPollerTest : public ::testing::TestWithParam<Program> {
  protected:
    void SetUp() override {
        ui::TApplication::instance().initialize(); // a second time finds the class there
        Fake_Reset();
        form = std::make_unique<PollerForm>(*GetParam().table);
        raw = form.get();
        poller = std::make_unique<client::TransactionPoller>(
            *GetParam().table, form->window(), library,
            client::TransactionPolicies{
                buffer, [this](const std::wstring& message) { messages.push_back(message); },
                noQuestion});
    }

    // For a poller that is never to ask.
    static bool noQuestion(const std::wstring&) {
        ADD_FAILURE() << "a question was asked";
        return false;
    }

    // The fake library this program is linked with, bound by name.
    client::LibraryCalls library{client::lookUpEntryPoints(GetModuleHandleW(L"TELVORA.dll"))};
    std::unique_ptr<PollerForm> form;
    PollerForm* raw = nullptr;
    RefusingBuffer buffer{raw};
    std::unique_ptr<client::TransactionPoller> poller;
    std::vector<std::wstring> messages;
};

} // namespace

// A history whose buffer cannot be had ends the fetch with the error text; the message text
// stays, the library is not asked for the history, and the commands come back.
TEST_P(TransactionPollerTest, AHistoryBufferThatCannotBeHadFailsTheFetch) {
    int32_t done = 0;
    Fake_ScriptStatuses(&done, 1);
    Fake_ScriptHistory(16, "must not be read", 17);
    poller->start(api::RequestKind::FetchHistory);
    EXPECT_FALSE(form->commandsEnabled());
    ASSERT_TRUE(form->historyPoll->enabled());

    poller->pollHistory();
    EXPECT_EQ(form->status->text(), GetParam().table->failed);
    EXPECT_TRUE(form->commandsEnabled());
    EXPECT_FALSE(form->historyPoll->enabled());
    EXPECT_EQ(form->message->text(), L"typed");
    EXPECT_EQ(uitest::countCalls("TELVORA_GETHistoryLength"), 1);
    EXPECT_EQ(uitest::countCalls("TELVORA_GETHistory"), 0);
    EXPECT_TRUE(messages.empty());
    // smsdesk-compact gives the commands back before it fetches, smsdesk after.
    EXPECT_EQ(buffer.commandsBackWhenAsked, GetParam().table->commandsBackBeforeFetch);
}

// A library with none of the entry points a transaction needs: nothing is called, the
// transaction fails at once, and the commands stay usable.
TEST_P(TransactionPollerTest, AnUnboundLibraryFailsATransactionAtOnce) {
    client::LibraryCalls unbound{client::EntryPoints{}};
    client::TransactionPoller alone(
        *GetParam().table, form->window(), unbound,
        client::TransactionPolicies{buffer, [](const std::wstring&) {}, noQuestion});
    for (api::RequestKind kind : {api::RequestKind::Send, api::RequestKind::FetchHistory}) {
        form->status->setCaption(L"before");
        alone.start(kind);
        EXPECT_EQ(form->status->text(), GetParam().table->failed);
        EXPECT_TRUE(form->commandsEnabled());
        EXPECT_FALSE(form->sendPoll->enabled() || form->historyPoll->enabled());
    }
    EXPECT_EQ(Fake_CallCount(), 0);
}

// Reading the proxy fields raises when the proxy window cannot be made: the command goes no
// further, nothing is called, and the commands were never locked.
TEST_P(TransactionPollerTest, ProxyFieldsThatCannotBeReadLockNothing) {
    client::TransactionWindow window = form->window();
    window.controls.proxyFields = []() -> client::ProxyFields {
        throw std::runtime_error("the proxy window cannot be made");
    };
    client::TransactionPoller alone(
        *GetParam().table, window, library,
        client::TransactionPolicies{buffer, [](const std::wstring&) {}, noQuestion});
    for (api::RequestKind kind : {api::RequestKind::Send, api::RequestKind::FetchHistory}) {
        EXPECT_THROW(alone.start(kind), std::runtime_error);
        EXPECT_TRUE(form->commandsEnabled());
        EXPECT_FALSE(form->sendPoll->enabled() || form->historyPoll->enabled());
    }
    EXPECT_EQ(Fake_CallCount(), 0);
}

// Asking whether to send the fetched history may fail (a box the system refuses, memory):
// the error goes on to the program's display, nothing is sent, and the commands are usable.
TEST_P(TransactionPollerTest, AQuestionThatCannotBeAskedLeavesTheCommandsUsable) {
    client::PerFetchHistoryBuffer history;
    client::TransactionPoller alone(*GetParam().table, form->window(), library,
                                    client::TransactionPolicies{history, [](const std::wstring&) {},
                                                                [](const std::wstring&) -> bool {
                                                                    throw std::runtime_error(
                                                                        "the box cannot be shown");
                                                                }});
    int32_t done = 0;
    Fake_ScriptStatuses(&done, 1);
    Fake_ScriptHistory(7, "history", 8);
    alone.start(api::RequestKind::FetchHistory);
    alone.pollHistory();
    ASSERT_EQ(form->message->text(), L"history");
    Fake_Reset();

    EXPECT_THROW(alone.start(api::RequestKind::Send), std::runtime_error);
    EXPECT_TRUE(form->commandsEnabled());
    EXPECT_FALSE(form->sendPoll->enabled() || form->historyPoll->enabled());
    EXPECT_EQ(Fake_CallCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Programs, TransactionPollerTest,
                         ::testing::Values(Program{"smsdesk", &sender::kSenderPolls},
                                           Program{"compact", &compact::kCompactPolls}),
                         [](const auto& info) { return std::string(info.param.name); });
