// A form or control that the system will not make raises an error in the system's words; none
// is left behind with a null handle.
#include "tests/support/refuse_windows.h"
#include "ui/application.h"
#include "ui/button.h"
#include "ui/edit.h"
#include "ui/form.h"
#include "ui/form_instance.h"
#include "win/system_message.h"
#include "win/text.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using uitest::RefuseWindows;

// A control of a window class that nobody registered.
class Unregistered : public ui::TControl {
  public:
    struct Desc {};
    Unregistered(ui::TForm& form, const Desc&)
        : TControl(form, {.className = L"smsdeskNoSuchClass", .bounds = {0, 0, 10, 10}}) {}
};

std::wstring messageOf(const std::runtime_error& e) {
    return win::utf16FromAnsi(e.what());
}

class WindowCreation : public ::testing::Test {
  protected:
    void SetUp() override { ui::TApplication::instance().initialize(); }
};

} // namespace

TEST_F(WindowCreation, AControlOfAnUnknownClassRaisesInTheSystemsWords) {
    ui::TForm form({.caption = L"host", .clientWidth = 100, .clientHeight = 100});
    try {
        form.add<Unregistered>({});
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        // Windows says it cannot find the class; Wine, that the class does not exist.
        std::wstring said = L"A control of the window class smsdeskNoSuchClass cannot be created: ";
        EXPECT_TRUE(messageOf(e) == said + win::systemMessage(ERROR_CANNOT_FIND_WND_CLASS) ||
                    messageOf(e) == said + win::systemMessage(ERROR_CLASS_DOES_NOT_EXIST))
            << messageOf(e);
    }
    // The form goes on: the next control is made.
    EXPECT_NE(form.add<ui::TButton>({.bounds = {0, 0, 50, 20}, .caption = L"ok"})->handle(),
              nullptr);
}

TEST_F(WindowCreation, AFormOrControlTheSystemRefusesRaisesNamingWhatFailed) {
    {
        RefuseWindows refuse(L"smsdeskForm");
        EXPECT_THROW(
            {
                try {
                    ui::TForm form(
                        {.caption = L"Refused", .clientWidth = 100, .clientHeight = 100});
                } catch (const std::runtime_error& e) {
                    EXPECT_EQ(messageOf(e).rfind(L"The window \"Refused\" cannot be created: ", 0),
                              0u)
                        << messageOf(e);
                    throw;
                }
            },
            std::runtime_error);
    }
    ui::TForm form({.caption = L"host", .clientWidth = 100, .clientHeight = 100});
    RefuseWindows refuse(L"Button");
    EXPECT_THROW(form.add<ui::TButton>({.bounds = {0, 0, 50, 20}, .caption = L"no"}),
                 std::runtime_error);
}

namespace {
// A button that counts how many of its kind are alive.
class CountedButton : public ui::TButton {
  public:
    CountedButton(ui::TForm& form, const Desc& desc) : TButton(form, desc) { ++alive; }
    ~CountedButton() override { --alive; }
    static inline int alive = 0;
};

// A form made at its first use, owned by `owner`, with two controls.
class Seldom : public ui::TForm {
  public:
    Seldom() : TForm({.caption = L"Seldom", .clientWidth = 100, .clientHeight = 100}, owner) {
        button = add<CountedButton>({.bounds = {0, 0, 50, 20}, .caption = L"ok"});
        edit = add<ui::TEdit>({.bounds = {0, 30, 50, 20}});
    }
    CountedButton* button;
    ui::TEdit* edit;
    static inline ui::TForm* owner = nullptr;
};

std::vector<HWND> childrenOf(HWND parent) {
    std::vector<HWND> children;
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    return children;
}
} // namespace

// A form made at its first use that the system will not make whole, wherever it stops (its
// window, its first control, a later one), is not made at all: its owner is left enabled, no
// window or control of the failed try stays, and the next use makes the whole form.
TEST_F(WindowCreation, AFormMadeAtItsFirstUseIsMadeWholeOrNotAtAll) {
    ui::TForm owner({.caption = L"owner", .clientWidth = 100, .clientHeight = 100});
    Seldom::owner = &owner;
    struct Case {
        const char* what;
        const wchar_t* refusedClass;
    };
    for (const Case& c : {Case{"its window", L"smsdeskForm"}, Case{"its first control", L"Button"},
                          Case{"a control after the first", L"Edit"}}) {
        SCOPED_TRACE(c.what);
        ui::FormInstance<Seldom> seldom;
        EXPECT_FALSE(seldom.loaded());
        {
            RefuseWindows refuse(c.refusedClass);
            EXPECT_THROW(seldom->showModal(), std::runtime_error);
        }
        EXPECT_TRUE(IsWindowEnabled(owner.handle()));
        EXPECT_FALSE(seldom.loaded());
        EXPECT_EQ(FindWindowW(nullptr, L"Seldom"), nullptr) << "a half-made window stayed";
        EXPECT_EQ(CountedButton::alive, 0) << "a control of the failed try stayed";

        Seldom& made = seldom.get();
        ASSERT_NE(made.handle(), nullptr);
        EXPECT_EQ(CountedButton::alive, 1);
        EXPECT_EQ(childrenOf(made.handle()),
                  (std::vector<HWND>{made.button->handle(), made.edit->handle()}));
        EXPECT_FALSE(made.visible());
        EXPECT_TRUE(IsWindowEnabled(owner.handle()));
    }
    EXPECT_EQ(CountedButton::alive, 0);
    Seldom::owner = nullptr;
}
