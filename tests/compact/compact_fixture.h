// smsdesk-compact's real windows against the fake library: the main window loaded and shown
// for each test, the proxy window left to load at its first use.
#pragma once

#include "compact/Form1.h"
#include "compact/Form2.h"
#include "compact/error_box.h"
#include "tests/support/commands_form.h"
#include "tests/support/ui_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using compact::Form1;
using compact::Form2;

class CompactTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ui::TApplication::instance().initialize(); // a second time finds the class there
        // The program's policy ends the process; here each error is kept as its box would
        // show it.
        ui::TApplication::instance().onException = [this](std::exception_ptr error) {
            errors.push_back(compact::describe(error));
        };
        Fake_Reset();
        Form1->show();
        ASSERT_TRUE(uitest::waitFor([] { return IsWindowVisible(Form1->handle()) != FALSE; }));
    }

    void TearDown() override {
        Form1.unload(); // its QueryUnload unloads the proxy window
        EXPECT_FALSE(Form2.loaded());
        ui::TApplication::instance().onException = nullptr;
    }

    // Proxy Settings: runs inside() while the proxy window is shown modally; returns once the
    // modal display has ended.
    void withProxyWindow(std::function<void()> inside) {
        bool ran = false;
        uitest::whenReady([] { return Form2.loaded() && Form2->visible(); },
                          [&] {
                              inside();
                              ran = true;
                          });
        // Posted: the click's handler runs the modal loop from the test's own loop.
        PostMessageW(Form1->CmdProxy->handle(), BM_CLICK, 0, 0);
        ASSERT_TRUE(uitest::waitFor([&] { return ran && !(Form2.loaded() && Form2->visible()); }));
    }

    // The main window's commands as the walk-throughs of Send and Get History drive them.
    uitest::CommandsForm commandsForm() {
        return {
            .message = Form1->txtSMS->handle(),
            .send = Form1->CmdSEND->handle(),
            .getHistory = Form1->CmdGetHistory->handle(),
            .commandsOn =
                [] { return Form1->CmdSEND->enabled() && Form1->CmdGetHistory->enabled(); },
            .pollsOff =
                [] { return !Form1->TimerInfo->enabled() && !Form1->TimerHistory->enabled(); },
            .status = [] { return Form1->lblStatus->text(); },
            .noErrors = [this] { return errors.empty(); },
            .sentText = L"OK All done.",
        };
    }

    std::vector<std::wstring> errors;
};
