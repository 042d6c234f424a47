// The sender's two real windows, built against the fake library, for each test.
#pragma once

#include "sender/Unit1.h"
#include "sender/Unit2.h"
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
        form2 = std::make_unique<TForm2>(*form1);
        Form2 = form2.get();
        Form2->ensureMade(); // for the tests that look at them before it is first shown
        Form1->show();
        uitest::waitFor([] { return IsWindowVisible(Form1->handle()) != FALSE; });
    }

    void TearDown() override {
        form2.reset();
        form1.reset();
        Form1 = nullptr;
        Form2 = nullptr;
        ui::TApplication::instance().onException = nullptr;
    }

    // Shows the proxy window (Proxy Settings), runs inside() while it is shown modally, and
    // returns once the modal display has ended.
    void withProxyWindow(std::function<void()> inside) {
        // The test's own loop only sees its condition again once the modal loop has returned.
        bool ran = false;
        uitest::whenReady([] { return Form2->visible(); },
                          [&] {
                              inside();
                              ran = true;
                          });
        PostMessageW(Form1->Button1->handle(), BM_CLICK, 0, 0);
        ASSERT_TRUE(uitest::waitFor([&] { return ran && !Form2->visible(); }));
    }

    int exceptions = 0;
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TForm2> form2;
};
