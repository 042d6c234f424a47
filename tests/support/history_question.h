// The question Send asks before it mails the history that Get History put into the message
// text, walked through as the user meets it. Every program asks it the same way, in its own box
// and words: a program's test names its controls and texts, and runs the one table of cases.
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

// After Get History the message text holds the account's history, and a Send would mail it to
// the destination. Unchanged, Send asks first in the program's box, No the default: No (or
// Enter) sends nothing, makes no library call and leaves the text and the buttons as they
// were; Yes sends it. Once the user has changed the text it is theirs and goes with no
// question; a fetch that failed leaves the typed text, which goes too, and so does what a
// fetch of no history leaves.
// question: as the program's box says it, the form's destination named.
inline void expectSendAsksBeforeItMailsTheFetchedHistory(const CommandsForm& form,
                                                         const std::wstring& askedQuestion) {
    // A short history with something private in it, as an account's history reads.
    const std::string privateHistory =
        "2026-03-02 09:12  to +40 712345678  the door code is 4711\r\n"
        "2026-03-01 18:40  to +40 712345678  PIN for the safe is 1234";
    // What the user does to the message text between Get History and Send.
    const HWND field = form.message;
    const auto leaveIt = [] {};
    const auto typeAChange = [field] { type(field, L"Hi! "); };
    const auto typeANewText = [field] {
        SetWindowTextW(field, L"");
        type(field, L"See you at five.");
    };
    const auto changeAndChangeBack = [field] { type(field, L"x\b"); };
    const wchar_t* const noBox = nullptr;

    struct Case {
        const char* what;
        int32_t fetched; // the fetch's last status: 0 done, -1 failed
        std::string history;
        std::function<void()> change;
        const wchar_t* box; // noBox: none may come
        int answer;         // the box's answer
        bool sent;
    };
    const wchar_t* question = askedQuestion.c_str();
    const std::string nothing;
    const Case cases[] = {
        {"unchanged, Enter: No", 0, privateHistory, leaveIt, question, kEnter, false},
        {"unchanged, No", 0, privateHistory, leaveIt, question, IDNO, false},
        {"unchanged, Yes", 0, privateHistory, leaveIt, question, IDYES, true},
        {"changed, then changed back: the history as fetched", 0, privateHistory,
         changeAndChangeBack, question, IDNO, false},
        {"edited", 0, privateHistory, typeAChange, noBox, 0, true},
        {"a new text typed", 0, privateHistory, typeANewText, noBox, 0, true},
        {"a fetch that failed: the typed text", -1, privateHistory, leaveIt, noBox, 0, true},
        {"a fetch of no history", 0, nothing, leaveIt, noBox, 0, true},
    };
    const auto scriptStatus = [](int32_t status) { Fake_ScriptStatuses(&status, 1); };
    const auto idle = [&] { return form.commandsOn() && form.pollsOff(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetWindowTextW(field, L"typed before the fetch");
        Fake_Reset();
        scriptStatus(c.fetched);
        Fake_ScriptHistory(static_cast<uint32_t>(c.history.size()), c.history.c_str(),
                           c.history.size() + 1);
        click(form.getHistory);
        ASSERT_TRUE(waitFor(idle));
        c.change();
        const std::wstring before = windowText(field);
        const std::string beforeBytes(before.begin(), before.end()); // ASCII only

        Fake_Reset();
        scriptStatus(0);
        std::vector<SeenBox> boxes;
        UINT_PTR answering = answerNextBox(boxes, c.box ? c.answer : IDNO);
        click(form.send);
        cancelWhenReady(answering);

        if (c.box) {
            ASSERT_EQ(boxes.size(), 1u) << "no question";
            EXPECT_EQ(boxes[0].text, c.box);
            EXPECT_EQ(boxes[0].caption, ui::TApplication::instance().title);
            EXPECT_EQ(boxes[0].buttons, (std::vector<int>{IDYES, IDNO}));
            EXPECT_EQ(boxes[0].defaultButton, IDNO);
        } else {
            EXPECT_TRUE(boxes.empty())
                << "asked: " << std::string(boxes[0].text.begin(), boxes[0].text.end());
        }
        if (c.sent) {
            ASSERT_EQ(callNames(), (std::vector<std::string>{"TELVORA_SetProxy", "TELVORA_Send"}));
            EXPECT_EQ(calls()[1].texts[3], beforeBytes);
            EXPECT_EQ(calls()[1].requestKind, 0);
            ASSERT_TRUE(waitFor(form.commandsOn));
            EXPECT_EQ(form.status(), form.sentText);
        } else {
            EXPECT_EQ(Fake_CallCount(), 0) << "the library was called";
            EXPECT_TRUE(form.commandsOn());
            EXPECT_TRUE(form.pollsOff());
        }
        EXPECT_EQ(windowText(field), before) << "the text changed";
        EXPECT_TRUE(form.noErrors());
    }
}

} // namespace uitest
