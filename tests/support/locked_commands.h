// Send and Get History while a transaction has them locked: a click that still reaches one of
// them (posted to the disabled button, as another program or a stray message may) starts
// nothing. The library would drop that second transaction, and its poll would take the running
// one's end for its own: a send's end for a fetched history (which empties the text in a
// program that shows an empty history), or a fetch's end for a message sent. Every program
// wires its commands the same way: a program's test names its controls and texts, and runs the
// one table of cases.
#pragma once

#include "tests/support/commands_form.h"
#include "tests/support/message_box.h"
#include "tests/support/ui_test.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace uitest {

// Posts a click to a button of this thread, and pumps until every posted message has been taken
// from the queue: the click has been handled, whatever it did.
inline bool postClick(HWND button) {
    return PostMessageW(button, BM_CLICK, 0, 0) &&
           waitFor([] { return HIWORD(GetQueueStatus(QS_POSTMESSAGE)) == 0; });
}

// historyShownText: the status line after a fetch that showed the history.
inline void expectAClickOnALockedCommandStartsNothing(const CommandsForm& form,
                                                      const std::wstring& historyShownText) {
    const std::string history = "2026-03-02 09:12  to +40 712345678  see you at five";
    const std::wstring typed = L"typed before the click";
    const auto idle = [&] { return form.commandsOn() && form.pollsOff(); };
    struct Case {
        const char* what;
        HWND running;              // the command whose transaction the library holds
        HWND clicked;              // the disabled one the click is posted to
        int32_t kind;              // the running command's request kind
        std::string history;       // what the library hands out as the fetched history
        std::wstring text, status; // the message text and the status line once it has ended
    };
    const Case cases[] = {
        // No fetch ran, so the library has no history to hand out.
        {"Get History while a send runs", form.send, form.getHistory, 0, "", typed, form.sentText},
        {"Send while a fetch runs", form.getHistory, form.send, 1, history,
         std::wstring(history.begin(), history.end()), historyShownText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetWindowTextW(form.message, typed.c_str());
        Fake_Reset();
        Fake_ScriptHistory(static_cast<uint32_t>(c.history.size()), c.history.c_str(),
                           c.history.size() + 1);
        Fake_SetLiveStatus(3); // the transaction runs until the test ends it
        click(c.running);
        ASSERT_FALSE(form.commandsOn());
        ASSERT_FALSE(IsWindowEnabled(c.clicked));

        ASSERT_TRUE(postClick(c.clicked));
        EXPECT_EQ(countCalls("TELVORA_Send"), 1) << "a second transaction was started";
        Fake_SetLiveStatus(0);
        ASSERT_TRUE(waitFor(idle));

        EXPECT_EQ(calls()[1].requestKind, c.kind);
        EXPECT_EQ(countCalls("TELVORA_GETHistoryLength"), c.kind == 1 ? 1 : 0);
        EXPECT_EQ(windowText(form.message), c.text);
        EXPECT_EQ(form.status(), c.status);
        EXPECT_TRUE(form.noErrors());
    }

    // While Send asks whether to mail the fetched history, the commands are locked too: a click
    // posted to Get History meanwhile starts nothing, and No leaves everything as it was.
    SCOPED_TRACE("Get History while Send asks about the fetched history");
    Fake_Reset();
    int32_t done = 0;
    Fake_ScriptStatuses(&done, 1);
    Fake_ScriptHistory(static_cast<uint32_t>(history.size()), history.c_str(), history.size() + 1);
    click(form.getHistory);
    ASSERT_TRUE(waitFor(idle));
    Fake_Reset();
    std::vector<SeenBox> boxes;
    bool clickHandled = false;
    UINT_PTR answering = whenReady([] { return messageBoxOfThisThread() != nullptr; },
                                   [&] {
                                       HWND box = messageBoxOfThisThread();
                                       boxes.push_back(readBox(box));
                                       clickHandled = postClick(form.getHistory);
                                       PostMessageW(box, WM_COMMAND, IDNO, 0);
                                   });
    click(form.send);
    cancelWhenReady(answering);
    ASSERT_EQ(boxes.size(), 1u) << "no question";
    EXPECT_TRUE(clickHandled);
    EXPECT_EQ(Fake_CallCount(), 0) << "the library was called";
    EXPECT_TRUE(idle());
    EXPECT_EQ(windowText(form.message), std::wstring(history.begin(), history.end()));
    EXPECT_TRUE(form.noErrors());
}

} // namespace uitest
