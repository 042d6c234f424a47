// The sender's windows: every control where it belongs, the proxy window's life, About.
#include "tests/sender/sender_fixture.h"
#include "tests/support/repaint_check.h"

#include "client/binding.h"

#include <commctrl.h>

using uitest::fontOf;
using uitest::tabOrder;
using uitest::windowText;

namespace {

// One row per control. The control is found through a function because the table outlives the
// tests: each test has a new Form1, and it is null while the table is filled. The lambdas spell
// out the return type, since one returning TLabel* would not convert to this function pointer.
struct Expected {
    const char* name;
    ui::TControl* (*control)();
    const wchar_t* text;
    ui::Bounds bounds;
};

// Bounds in client coordinates, as the window's description gives them.
const Expected kMainWindow[] = {
    {"Label2",
     []() -> ui::TControl* { return Form1->Label2; },
     L"your phone (ex: +40 721123456)",
     {8, 16, 154, 13}},
    {"Label3",
     []() -> ui::TControl* { return Form1->Label3; },
     L"pin: (ex:9316)",
     {168, 16, 64, 13}},
    {"Label4",
     []() -> ui::TControl* { return Form1->Label4; },
     L"send to: (ex: +40 721123456)",
     {8, 57, 139, 13}},
    {"Label5", []() -> ui::TControl* { return Form1->Label5; }, L"SMS Text:", {8, 96, 50, 13}},
    {"edUSER", []() -> ui::TControl* { return Form1->edUSER; }, L"+40 721123456", {8, 32, 153, 21}},
    {"edPASS", []() -> ui::TControl* { return Form1->edPASS; }, L"9316", {168, 32, 121, 21}},
    {"edTEL", []() -> ui::TControl* { return Form1->edTEL; }, L"+40 721123456", {8, 72, 145, 21}},
    {"edSMS",
     []() -> ui::TControl* { return Form1->edSMS; },
     L"sms text goes here...\r\n",
     {8, 120, 281, 145}},
    {"cmdSend", []() -> ui::TControl* { return Form1->cmdSend; }, L"Send", {216, 288, 75, 25}},
    {"Button1",
     []() -> ui::TControl* { return Form1->Button1; },
     L"Proxy Settings",
     {168, 64, 121, 33}},
    {"ButtHistory",
     []() -> ui::TControl* { return Form1->ButtHistory; },
     L"Get History",
     {137, 288, 75, 25}},
    {"Button2", []() -> ui::TControl* { return Form1->Button2; }, L"About", {9, 287, 75, 25}},
    {"ProgressBar1", []() -> ui::TControl* { return Form1->ProgressBar1; }, L"", {9, 319, 280, 17}},
};

// The labels that belong to the three labelled edits are not listed; the layout test reaches them
// through editLabel(). Calling any of these functions makes the proxy window if it is not there
// yet.
const Expected kProxyWindow[] = {
    {"Label1",
     []() -> ui::TControl* { return Form2->Label1; },
     L"* leave blank if your server does not require authorization ",
     {0, 136, 270, 13}},
    {"LabEProxServer",
     []() -> ui::TControl* { return Form2->LabEProxServer; },
     L"",
     {16, 24, 249, 21}},
    {"LblEProxUser", []() -> ui::TControl* { return Form2->LblEProxUser; }, L"", {16, 72, 121, 21}},
    {"LblEProxPass",
     []() -> ui::TControl* { return Form2->LblEProxPass; },
     L"",
     {144, 72, 121, 21}},
    {"Button1", []() -> ui::TControl* { return Form2->Button1; }, L"OK", {208, 104, 59, 25}},
};

// Compares each edge on its own, so that a failure says which number is off, and the trace adds
// the control's name.
void expectLayout(const Expected& e) {
    SCOPED_TRACE(e.name);
    ui::TControl* c = e.control();
    EXPECT_EQ(c->text(), e.text);
    ui::Bounds b = c->bounds();
    EXPECT_EQ(b.left, e.bounds.left);
    EXPECT_EQ(b.top, e.bounds.top);
    EXPECT_EQ(b.width, e.bounds.width);
    EXPECT_EQ(b.height, e.bounds.height);
}

// GetClientRect puts the origin at 0, 0, so the right and bottom edges are the width and height,
// without frame and caption.
ui::Bounds clientArea(HWND form) {
    RECT r;
    GetClientRect(form, &r);
    return {0, 0, r.right, r.bottom};
}

} // namespace

// The status line is not in the table, because its width follows its text; it has a test of its
// own below.
TEST_F(SenderTest, MainWindowHasEveryControlWhereItsDescriptionPutsIt) {
    for (const Expected& e : kMainWindow)
        expectLayout(e);
    // Real pixels, so these two numbers hold only when the window is laid out for 96 DPI.
    EXPECT_EQ(clientArea(Form1->handle()).width, 292);
    EXPECT_EQ(clientArea(Form1->handle()).height, 343);
    RECT frame;
    GetWindowRect(Form1->handle(), &frame);
    // The position is that of the outer frame on the screen, the point the fixture passes when it
    // makes the window, while the table's bounds are inside the client area.
    EXPECT_EQ(frame.left, 577);
    EXPECT_EQ(frame.top, 264);
    // A search from the back that may start only at 0 finds the text only at the very beginning,
    // so this checks the start of the title and ignores the rest.
    EXPECT_EQ(windowText(Form1->handle()).rfind(L"Telvora 1.4 -Linking Explicitly example by ", 0),
              0u);
}

TEST_F(SenderTest, ProxyWindowHasEveryControlWhereItsDescriptionPutsIt) {
    for (const Expected& e : kProxyWindow)
        expectLayout(e);
    EXPECT_EQ(windowText(Form2->handle()), L"Proxy settings");
    EXPECT_EQ(clientArea(Form2->handle()).width, 271);
    EXPECT_EQ(clientArea(Form2->handle()).height, 155);
    // Reading the controls above has made the window, and that alone must not show it.
    EXPECT_FALSE(Form2->visible());
    // Each labelled edit carries its label 3 pixels above itself, 13 high.
    for (ui::TLabeledEdit* edit :
         {Form2->LabEProxServer, Form2->LblEProxUser, Form2->LblEProxPass}) {
        ui::Bounds label = edit->editLabel().bounds();
        EXPECT_EQ(label.left, edit->bounds().left);
        // For the server field the sum is 8 + 13 + 3 = 24, and for the two fields below it 56 + 13
        // + 3 = 72.
        EXPECT_EQ(label.top + label.height + 3, edit->bounds().top);
        EXPECT_EQ(label.height, 13);
    }
    EXPECT_EQ(Form2->LabEProxServer->editLabel().text(),
              L"Proxy Server and port (ex: 192.168.1.1:80");
    EXPECT_EQ(Form2->LabEProxServer->editLabel().bounds().width, 203);
    EXPECT_EQ(Form2->LblEProxUser->editLabel().text(), L"Proxy user name *");
    EXPECT_EQ(Form2->LblEProxPass->editLabel().text(), L"Proxy Password *");
}

// Until the first poll writes a status, the line shows its own name as its text.
TEST_F(SenderTest, StatusLineShowsItsNameAndFitsItsText) {
    EXPECT_EQ(Form1->lblStatus->text(), L"lblStatus");
    ui::Bounds before = Form1->lblStatus->bounds();
    EXPECT_EQ(before.left, 8);
    EXPECT_EQ(before.top, 272);
    EXPECT_EQ(before.height, 13);
    Form1->lblStatus->setCaption(L"Checking history.....");
    // Only the direction is checked, since the exact width depends on how the font measures the
    // text.
    EXPECT_GT(Form1->lblStatus->bounds().width, before.width);
}

// The status poll sets the same text every 100 ms while the library's status stays.
TEST_F(SenderTest, ALabelRepaintsOnlyWhenItsTextChangesAndOnlyWhereItWas) {
    struct Case {
        ui::TLabel* label;
        const wchar_t* before;
        const wchar_t* after;
    };
    // A text that shrinks is the case where leftovers could stay: the part that only the old text
    // covered must be painted over as well. The pairs with equal texts stand for a poll that finds
    // the same status again.
    const Case cases[] = {
        {Form1->lblStatus, L"Connecting...", L"Connecting..."},        // sizes itself
        {Form1->lblStatus, L"Checking history.....", L"OK All Done!"}, // shrinks
        {Form1->lblStatus, L"Error!  :(", L"Loging you in....."},      // grows
        {Form1->Label2, L"your phone (ex: +40 721123456)", L"your phone (ex: +40 721123456)"},
        {Form1->Label2, L"your phone (ex: +40 721123456)", L"another text"}, // fixed size
    };
    for (const Case& c : cases)
        uitest::expectOnlyWhatChangedRepaints(*Form1, *c.label, c.before, c.after);
}

TEST_F(SenderTest, SecretsAreMaskedAndNothingElseIs) {
    EXPECT_EQ(Form1->edPASS->passwordChar(), L'*');
    EXPECT_EQ(Form2->LblEProxPass->passwordChar(), L'*');
    // A password character of 0 means that the field shows its text as it is. The casts give the
    // braced list a single element type, which the loop needs.
    for (ui::TEdit* plain :
         {Form1->edUSER, Form1->edTEL, static_cast<ui::TEdit*>(Form2->LabEProxServer),
          static_cast<ui::TEdit*>(Form2->LblEProxUser)})
        EXPECT_EQ(plain->passwordChar(), 0);
}

TEST_F(SenderTest, FontsAreMsSansSerifAndAboutIsBold) {
    for (const Expected& e : kMainWindow) {
        SCOPED_TRACE(e.name);
        LOGFONTW lf = fontOf(e.control()->handle());
        EXPECT_STREQ(lf.lfFaceName, L"MS Sans Serif");
        // A negative height asks for the height of the characters without the internal leading:
        // 8.25 points at 96 DPI are 8.25 * 96 / 72 = 11 pixels.
        EXPECT_EQ(lf.lfHeight, -11);
        EXPECT_EQ(lf.lfWeight, e.control() == Form1->Button2 ? FW_BOLD : FW_NORMAL);
    }
}

// The star refers to the note in Label1 about fields that may stay blank. The server's label has
// no star, so it must not be red.
TEST_F(SenderTest, ProxyLabelsMarkedWithAStarAreRed) {
    EXPECT_EQ(uitest::textColourOf(Form2->Label1->handle()), RGB(255, 0, 0));
    EXPECT_EQ(uitest::textColourOf(Form2->LblEProxUser->editLabel().handle()), RGB(255, 0, 0));
    EXPECT_EQ(uitest::textColourOf(Form2->LblEProxPass->editLabel().handle()), RGB(255, 0, 0));
    EXPECT_NE(uitest::textColourOf(Form2->LabEProxServer->editLabel().handle()), RGB(255, 0, 0));
    EXPECT_NE(uitest::textColourOf(Form1->Label2->handle()), RGB(255, 0, 0));
}

// The order is not simply top to bottom: Proxy Settings stands above the message text but comes
// after Send. Comparing whole lists also fails on an additional stop, such as a label or the
// progress bar.
TEST_F(SenderTest, TabMovesThroughTheFocusableControlsInOrder) {
    std::vector<HWND> main{Form1->edUSER->handle(),      Form1->edPASS->handle(),
                           Form1->edTEL->handle(),       Form1->edSMS->handle(),
                           Form1->cmdSend->handle(),     Form1->Button1->handle(),
                           Form1->ButtHistory->handle(), Form1->Button2->handle()};
    EXPECT_EQ(tabOrder(Form1->handle()), main);
    std::vector<HWND> proxy{Form2->LabEProxServer->handle(), Form2->LblEProxUser->handle(),
                            Form2->LblEProxPass->handle(), Form2->Button1->handle()};
    EXPECT_EQ(tabOrder(Form2->handle()), proxy);
}

TEST_F(SenderTest, MainWindowOpensWithTheFocusInTheOwnNumber) {
    // Waits instead of checking at once, so that a focus set by a message handled after show()
    // still counts.
    EXPECT_TRUE(uitest::waitFor([] { return GetFocus() == Form1->edUSER->handle(); }));
}

// Dialog navigation would use Enter to press a button and keep it from the edit unless the field
// asks for that key. The key-down tests that claim, and the WM_CHAR that follows is what puts in
// the line break, stored as CR LF.
TEST_F(SenderTest, EnterInTheMessageTextStartsALineAndTabMovesOn) {
    SetFocus(Form1->edSMS->handle());
    Form1->edSMS->setText(L"");
    // Keys as the message loop hands them over: through the form's dialog navigation.
    for (MSG key : {MSG{Form1->edSMS->handle(), WM_CHAR, L'a', 0, 0, {}},
                    MSG{Form1->edSMS->handle(), WM_KEYDOWN, VK_RETURN, 0, 0, {}},
                    MSG{Form1->edSMS->handle(), WM_CHAR, L'\r', 0, 0, {}},
                    MSG{Form1->edSMS->handle(), WM_CHAR, L'b', 0, 0, {}}})
        if (!IsDialogMessageW(Form1->handle(), &key))
            DispatchMessageW(&key);
    EXPECT_EQ(Form1->edSMS->text(), L"a\r\nb");
    EXPECT_EQ(Fake_CallCount(), 0) << "Enter pressed no button";
    MSG tab{Form1->edSMS->handle(), WM_KEYDOWN, VK_TAB, 0, 0, {}};
    // A true result means that the navigation took the Tab and the field did not get it as a
    // character.
    EXPECT_TRUE(IsDialogMessageW(Form1->handle(), &tab));
    EXPECT_EQ(GetFocus(), Form1->cmdSend->handle());
}

TEST_F(SenderTest, MessageTextTakesAtMost160TypedOrPastedCharacters) {
    // The default text has to go first, as it counts towards the limit: its 23 characters would
    // leave room for only 137.
    Form1->edSMS->setText(L"");
    uitest::type(Form1->edSMS->handle(), std::wstring(200, L'x'));
    EXPECT_EQ(Form1->edSMS->text(), std::wstring(160, L'x'));

    // Emptied again because a full field would take nothing from the paste, and the x characters
    // would remain.
    Form1->edSMS->setText(L"");
    std::wstring pasted(200, L'p');
    ASSERT_TRUE(OpenClipboard(Form1->handle()));
    EmptyClipboard();
    // The clipboard takes only movable memory, and CF_UNICODETEXT needs the terminating NUL, so
    // the block is (200 + 1) * 2 = 402 bytes.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (pasted.size() + 1) * sizeof(wchar_t));
    memcpy(GlobalLock(block), pasted.c_str(), (pasted.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(block);
    // Once this succeeds the system owns the block, so the test must not free it.
    SetClipboardData(CF_UNICODETEXT, block);
    // Has to come before the paste, because the edit control opens the clipboard itself and cannot
    // while it is still held here.
    CloseClipboard();
    SendMessageW(Form1->edSMS->handle(), WM_PASTE, 0, 0);
    EXPECT_EQ(Form1->edSMS->text(), std::wstring(160, L'p'));
}

// The hint belongs to the window, so each control in the table must give the same text; it differs
// from the title in its wording.
TEST_F(SenderTest, EveryControlShowsTheWindowsHint) {
    for (const Expected& e : kMainWindow) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(uitest::hintOf(Form1->handle(), e.control()->handle()),
                  L"Telvora 1.4 -Linking Explicitly mingw-w64 example");
    }
}

// Each block runs inside the modal loop and has to close the window itself, since withProxyWindow
// waits until it is hidden and fails the test otherwise. The two openings cover both ways of
// closing, and the second also shows that the window and its fields were kept.
TEST_F(SenderTest, ProxySettingsIsModalAndKeepsWhatWasTyped) {
    withProxyWindow([] {
        EXPECT_FALSE(IsWindowEnabled(Form1->handle()));
        EXPECT_EQ(GetFocus(), Form2->LabEProxServer->handle());
        uitest::type(Form2->LabEProxServer->handle(), L"10.0.0.1:8080");
        uitest::type(Form2->LblEProxUser->handle(), L"proxyuser");
        uitest::type(Form2->LblEProxPass->handle(), L"secret");
        uitest::click(Form2->Button1->handle()); // OK
    });
    EXPECT_TRUE(IsWindowEnabled(Form1->handle()));
    EXPECT_TRUE(Form2.loaded()) << "OK only hides it";

    // Reopened, it shows what was typed before; the title-bar close hides it just as OK does.
    withProxyWindow([] {
        EXPECT_EQ(Form2->LabEProxServer->text(), L"10.0.0.1:8080");
        EXPECT_EQ(Form2->LblEProxUser->text(), L"proxyuser");
        EXPECT_EQ(Form2->LblEProxPass->text(), L"secret");
        // The command that the title bar's close button sends, so the close goes the same way as a
        // user's click.
        SendMessageW(Form2->handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
    });
    EXPECT_TRUE(IsWindowEnabled(Form1->handle()));
    EXPECT_EQ(Form2->LblEProxUser->text(), L"proxyuser");
    EXPECT_EQ(uitest::countCalls("TELVORA_SetProxy"), 0)
        << "the settings go only with a transaction";
}

TEST_F(SenderTest, EveryEntryPointIsBoundAndAboutCallsTheLibraryOnce) {
    client::forEachEntryPoint(client::libraryCalls().bound(),
                              [](auto slot, const char* name, api::NeededFor) {
                                  EXPECT_TRUE(slot) << name << " is not bound";
                              });
    std::wstring status = Form1->lblStatus->text();
    uitest::click(Form1->Button2->handle());
    EXPECT_EQ(uitest::callNames(), std::vector<std::string>{"TELVORA_About"});
    EXPECT_EQ(Form1->lblStatus->text(), status);
    EXPECT_TRUE(Form1->cmdSend->enabled());
    EXPECT_TRUE(Form1->ButtHistory->enabled());
    EXPECT_EQ(exceptions, 0);
}
