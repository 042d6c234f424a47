// The sender's two real windows against the fake library: the main window made and shown for
// each test, the proxy window left to be made at its first use.
#pragma once

#include "sender/Unit1.h"
#include "sender/Unit2.h"
#include "tests/support/commands_form.h"
#include "tests/support/ui_test.h"

#include <gtest/gtest.h>

#include <memory>

using sender::Form1;
using sender::Form2;
using sender::TForm1;
using sender::TForm2;

class SenderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ui::TApplication::instance().initialize(); // a second time finds the class there
        exceptions = 0;
        ui::TApplication::instance().onException = [this](std::exception_ptr) { ++exceptions; };
        Fake_Reset();
        form1 = std::make_unique<TForm1>(POINT{577, 264});
        Form1 = form1.get();
        Form1->show();
        uitest::waitFor([] { return IsWindowVisible(Form1->handle()) != FALSE; });
    }

    void TearDown() override {
        // The proxy window, if it was made, goes with its owner; the next test makes its own.
        form1.reset();
        Form1 = nullptr;
        ui::TApplication::instance().onException = nullptr;
    }

    // Shows the proxy window (Proxy Settings), runs inside() while it is shown modally, and
    // returns once the modal display has ended.
    void withProxyWindow(std::function<void()> inside) {
        // The test's own loop only sees its condition again once the modal loop has returned.
        bool ran = false;
        uitest::whenReady([] { return Form2.loaded() && Form2->visible(); },
                          [&] {
                              inside();
                              ran = true;
                          });
        PostMessageW(Form1->Button1->handle(), BM_CLICK, 0, 0);
        ASSERT_TRUE(uitest::waitFor([&] { return ran && !(Form2.loaded() && Form2->visible()); }));
    }

    // The main window's commands as the walk-throughs of Send and Get History drive them.
    uitest::CommandsForm commandsForm() {
        return {
            .message = Form1->edSMS->handle(),
            .send = Form1->cmdSend->handle(),
            .getHistory = Form1->ButtHistory->handle(),
            .commandsOn = [] { return Form1->cmdSend->enabled() && Form1->ButtHistory->enabled(); },
            .pollsOff = [] { return !Form1->Timer1->enabled() && !Form1->Timer2->enabled(); },
            .status = [] { return Form1->lblStatus->text(); },
            .noErrors = [this] { return exceptions == 0; },
            .sentText = L"OK All Done!",
        };
    }

    int exceptions = 0;
    std::unique_ptr<TForm1> form1;
};
