// smsdesk with no library to load: one message box at start, then a main window that stays
// usable; Send, Get History and About call nothing.
#include "client/binding.h"
#include "sender/Unit1.h"
#include "tests/support/message_box.h"
#include "tests/support/ui_test.h"

#include <gtest/gtest.h>

#include <memory>

using sender::Form1;
using sender::TForm1;

namespace {

// Message boxes of this thread, read and dismissed from inside their own modal loop.
std::vector<uitest::SeenBox> boxes;

// Handles one box per call and has to be called before the step that opens it: a modal box holds
// up the calling code until it is closed.
void dismissNextBox() {
    uitest::dismissNextBox(boxes);
}

class SenderWithoutLibrary : public ::testing::Test {
  protected:
    void SetUp() override {
        ui::TApplication::instance().initialize();
        ui::TApplication::instance().title = L"test title";
        // Counts the exception, then still shows it, so a test can check both the count and the
        // box the user sees.
        ui::TApplication::instance().onException = [this](std::exception_ptr error) {
            ++exceptions;
            ui::TApplication::instance().showException(error);
        };
        // The list outlives each fixture, so boxes from an earlier test would be counted here.
        boxes.clear();
        dismissNextBox();
        form1 = std::make_unique<TForm1>(POINT{577, 264});
        // Form1 only borrows the window; form1 owns it and destroys it in TearDown.
        Form1 = form1.get();
        Form1->show();
    }
    void TearDown() override { form1.reset(); }
    int exceptions = 0;
    std::unique_ptr<TForm1> form1;
};

} // namespace

TEST_F(SenderWithoutLibrary, SaysOnceThatTheLibraryCannotBeLoadedThenOpensNormally) {
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, L"Error");
    EXPECT_EQ(boxes[0].text, L"Can't load TELVORA library");
    client::forEachEntryPoint(client::libraryCalls().bound(),
                              [](auto slot, const char* name, api::NeededFor) {
                                  EXPECT_FALSE(slot) << name << " is bound";
                              });
    EXPECT_EQ(Form1->edUSER->text(), L"+40 721123456");
    EXPECT_EQ(Form1->lblStatus->text(), L"lblStatus");
    EXPECT_TRUE(IsWindowVisible(Form1->handle()));
}

TEST_F(SenderWithoutLibrary, SendAndGetHistoryFailAtOnceAndLeaveTheButtonsUsable) {
    for (ui::TButton* command : {Form1->cmdSend, Form1->ButtHistory}) {
        // Reset on each pass, so the error text left by Send cannot pass for Get History's.
        Form1->lblStatus->setCaption(L"before");
        uitest::click(command->handle());
        EXPECT_EQ(Form1->lblStatus->text(), L"Error!  :(");
        EXPECT_TRUE(Form1->cmdSend->enabled());
        EXPECT_TRUE(Form1->ButtHistory->enabled());
        EXPECT_FALSE(Form1->Timer1->enabled());
        EXPECT_FALSE(Form1->Timer2->enabled());
    }
    EXPECT_EQ(exceptions, 0);
    // The list is not cleared in this test: a size of 1 is the start-up box, so neither click
    // added another.
    EXPECT_EQ(boxes.size(), 1u) << "only the one at start";
}

TEST_F(SenderWithoutLibrary, AboutTellsTheUserTheLibraryIsMissingAndTheProgramGoesOn) {
    // Drops the start-up box, so that boxes[0] below is the one About raises.
    boxes.clear();
    dismissNextBox();
    uitest::click(Form1->Button2->handle());
    EXPECT_EQ(exceptions, 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, L"test title");
    EXPECT_NE(boxes[0].text.find(L"TELVORA library is not loaded"), std::wstring::npos);
    // A modal box disables its owner while open; the form must accept input again afterwards.
    EXPECT_TRUE(IsWindowEnabled(Form1->handle()));
    EXPECT_TRUE(Form1->Button2->enabled());
}
