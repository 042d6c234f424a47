// What reaches the library across the ANSI boundary, walked through for any program: a text
// that the ANSI code page carries exactly crosses as typed; one that it cannot carry (the edit
// fields are Unicode) stops the transaction before any library call, in a box in the
// program's style that names the field and the characters (never those of a password field);
// the program goes on with its commands usable and the typed text as it was. A program's test
// names its controls and the words it knows its fields by, and runs the one table of cases.
#pragma once

#include "tests/support/message_box.h"
#include "tests/support/ui_test.h"
#include "ui/control.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace uitest {

// What the walk-through needs of a program's windows. The fields are reached through
// functions: the proxy window's may be made when first asked for.
struct AnsiBoundaryForm {
    std::function<ui::TControl*()> message, ownNumber, proxyServer, proxyPassword;
    HWND send, getHistory;
    // The names the program's box gives the four fields.
    std::wstring messageName, ownNumberName, proxyServerName, proxyPasswordName;
    std::function<bool()> commandsOn; // Send and Get History enabled
    std::function<bool()> pollsOff;   // neither poll running
    std::function<bool()> noErrors;   // nothing reached the program's error display
};

inline void expectOnlyTextsTheAnsiCodePageCarriesGoToTheLibrary(const AnsiBoundaryForm& form) {
    if (GetACP() != 1252)
        GTEST_SKIP() << "expectations are written for code page 1252, this system has " << GetACP();
    const auto cannot = [](const std::wstring& name, const std::wstring& characters) {
        return L"\"" + name + L"\" holds characters that cannot be sent" + characters;
    };
    struct Case {
        const char* what;
        const std::function<ui::TControl*()>& field;
        std::wstring text;
        HWND command;
        std::wstring box; // empty: no box, the texts go
        std::string sent; // the message text's bytes at the library, when they go
    };
    const Case cases[] = {
        {"1252 letters and the euro sign", form.message, L"caf\u00e9 \u20ac5", form.send, L"",
         "caf\xe9 \x80"
         "5"},
        {"s with comma below and an emoji in the text, each told once", form.message,
         L"Mul\u021bumesc \u0219i \U0001F600 \u0219", form.send,
         cannot(form.messageName, L": \u021b \u0219 \U0001F600"), ""},
        {"the same, at Get History", form.message, L"\u0219", form.getHistory,
         cannot(form.messageName, L": \u0219"), ""},
        {"Greek in the own number", form.ownNumber, L"+40 721 \u03a9", form.send,
         cannot(form.ownNumberName, L": \u03a9"), ""},
        {"Cyrillic in the proxy server", form.proxyServer, L"pr\u043exy.example:80", form.send,
         cannot(form.proxyServerName, L": \u043e"), ""},
        {"a password keeps its characters to itself", form.proxyPassword, L"\u0219ecret", form.send,
         cannot(form.proxyPasswordName, L".\n"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fake_Reset();
        const int32_t done = 0;
        Fake_ScriptStatuses(&done, 1);
        ui::TControl* const fields[] = {form.message(), form.ownNumber(), form.proxyServer(),
                                        form.proxyPassword()};
        std::vector<std::wstring> before;
        for (ui::TControl* field : fields)
            before.push_back(field->text());
        c.field()->setText(c.text);
        std::vector<SeenBox> boxes;
        if (!c.box.empty())
            dismissNextBox(boxes);

        click(c.command);
        if (c.box.empty()) {
            ASSERT_EQ(callNames(), (std::vector<std::string>{"TELVORA_SetProxy", "TELVORA_Send"}));
            EXPECT_EQ(calls()[1].texts[3], c.sent);
            ASSERT_TRUE(waitFor(form.commandsOn));
        } else {
            ASSERT_EQ(boxes.size(), 1u) << "no box";
            EXPECT_NE(boxes[0].text.find(c.box), std::wstring::npos) << boxes[0].text;
            EXPECT_NE(boxes[0].text.find(L"Nothing was sent."), std::wstring::npos);
            EXPECT_EQ(boxes[0].caption, ui::TApplication::instance().title);
            EXPECT_EQ(Fake_CallCount(), 0) << "the library was called";
            EXPECT_TRUE(form.commandsOn());
            EXPECT_TRUE(form.pollsOff());
        }
        EXPECT_EQ(c.field()->text(), c.text) << "the typed text changed";
        EXPECT_TRUE(form.noErrors());
        // Back to what the fields held, for the next case.
        for (size_t i = 0; i < before.size(); ++i)
            fields[i]->setText(before[i]);
    }
}

} // namespace uitest
