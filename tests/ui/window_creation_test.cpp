// A form or control that the system will not make raises an error in the system's words; none
// is left behind with a null handle.
#include "ui/application.h"
#include "ui/button.h"
#include "ui/form.h"
#include "win/system_message.h"
#include "win/text.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <stdexcept>
#include <string>

namespace {

// A control of a window class that nobody registered.
class Unregistered : public ui::TControl {
  public:
    struct Desc {};
    Unregistered(ui::TForm& form, const Desc&)
        : TControl(form, {.className = L"smsdeskNoSuchClass", .bounds = {0, 0, 10, 10}}) {}
};

// While it is set, the system refuses to make any window of one class (as it does when a
// hook or the window's own creation says no).
class RefuseWindows {
  public:
    explicit RefuseWindows(const wchar_t* className) {
        refused = className;
        hook_ = SetWindowsHookExW(WH_CBT, refuse, nullptr, GetCurrentThreadId());
    }
    ~RefuseWindows() { UnhookWindowsHookEx(hook_); }

  private:
    static LRESULT CALLBACK refuse(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HCBT_CREATEWND) {
            wchar_t name[64] = L"";
            GetClassNameW(reinterpret_cast<HWND>(wParam), name, 64);
            if (_wcsicmp(name, refused) == 0)
                return 1;
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static inline const wchar_t* refused = nullptr;
    HHOOK hook_;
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
// A form made when first needed, with one control.
class Seldom : public ui::TForm {
  public:
    explicit Seldom(ui::TForm& owner)
        : TForm({.caption = L"Seldom",
                 .clientWidth = 100,
                 .clientHeight = 100,
                 .madeWhenFirstNeeded = true},
                &owner) {}
    ui::TButton* Button = nullptr;

  protected:
    void createControls() override {
        Button = add<ui::TButton>({.bounds = {0, 0, 50, 20}, .caption = L"ok"});
    }
};
} // namespace

// A form made when first needed that cannot be made is made whole or not at all: its owner is
// left enabled, no half-made window stays, and the next try makes it.
TEST_F(WindowCreation, AFormMadeWhenFirstNeededIsMadeWholeOrNotAtAll) {
    ui::TForm owner({.caption = L"owner", .clientWidth = 100, .clientHeight = 100});
    Seldom seldom(owner);
    EXPECT_EQ(seldom.handle(), nullptr);
    {
        RefuseWindows refuse(L"Button");
        EXPECT_THROW(seldom.showModal(), std::runtime_error);
    }
    EXPECT_TRUE(IsWindowEnabled(owner.handle()));
    EXPECT_EQ(seldom.handle(), nullptr);
    EXPECT_EQ(FindWindowW(nullptr, L"Seldom"), nullptr) << "a half-made window stayed";

    seldom.ensureMade();
    ASSERT_NE(seldom.handle(), nullptr);
    ASSERT_NE(seldom.Button->handle(), nullptr);
    EXPECT_EQ(GetParent(seldom.Button->handle()), seldom.handle());
    EXPECT_FALSE(seldom.visible());
}
