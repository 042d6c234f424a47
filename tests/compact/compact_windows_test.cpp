// smsdesk-compact's windows: every control where its description puts it, fonts, colours,
// masks, tooltips and tab order; the proxy window's life; About.
#include "tests/compact/compact_fixture.h"
#include "tests/support/monitors.h"
#include "tests/support/repaint_check.h"

#include "compact/TELVORA.h"

#include <commctrl.h>

#include <algorithm>
#include <span>
#include <vector>

using uitest::fontOf;
using uitest::tabOrder;
using uitest::textColourOf;
using uitest::windowText;

namespace {

// These tests hold the two live windows against the tables kMainWindow and kProxyWindow, which
// expectLayout reads for text and place and a later test reads again for fonts, colours and hints.
// The remaining tests drive the windows with messages and clicks, then look at the control states
// and at the calls the fake library recorded. Form2 loads as soon as something reaches through its
// arrow, while Form2.loaded() only asks. A test that cares where or when the proxy window loads
// must therefore move Form1, or ask loaded(), before its first use of Form2->.
const wchar_t* const kCredit = L"Telvora SMS example by the smsdesk developers, "
                               L"https://smsdesk.example.org";

// Each flag is a bit of its own so that a row can combine them: Red | Wraps is 2 | 8 = 10.
// AutoSize changes the width check in expectLayout; the other flags matter only to the test of
// fonts and colours.
enum Look { Plain = 0, Bold = 1, Red = 2, AutoSize = 4, Wraps = 8 };

struct Expected {
    const char* name;
    // A function, not a pointer to the control, because the tables are built before any test has a
    // window. Calling it for a row of Form2 loads that window.
    ui::TControl* (*control)();
    const wchar_t* text;
    ui::Bounds twips; // as the description gives it
    int look;
    const wchar_t* hint; // nullptr: none
};

// Fills the first two members of a row, the name for failure messages and the way to the control.
// The lambda captures nothing, which is what lets it convert to a plain function pointer.
#define CONTROL(form, name) #name, []() -> ui::TControl* { return form->name; }

// The width of an AutoSize row is only what the description says; expectLayout measures the text
// instead. Widths in the other rows must match exactly.
const Expected kMainWindow[] = {
    {CONTROL(Form1, txtUSER), L"+40 712345678", {240, 465, 1605, 315}, Plain, kCredit},
    {CONTROL(Form1, txtPASS), L"kolopina", {1890, 465, 1950, 330}, Plain, kCredit},
    {CONTROL(Form1, Label1), L"your mobile number:", {255, 240, 1410, 195}, AutoSize, kCredit},
    {CONTROL(Form1, Label2), L"your pin:", {1905, 240, 600, 195}, AutoSize, kCredit},
    {CONTROL(Form1, txtTEL), L"+40 712345678", {240, 1035, 1770, 330}, Plain, nullptr},
    {CONTROL(Form1, Label3), L"send sms to:", {255, 825, 885, 195}, AutoSize, kCredit},
    {CONTROL(Form1, txtSMS),
     L"Eu sunt un SMS trimis cu TELVORA  :)  ma \r\nvezi ?\r\n",
     {225, 1740, 3615, 2115},
     Plain,
     kCredit},
    {CONTROL(Form1, Label4), L"SMS text:", {255, 1485, 690, 195}, AutoSize, nullptr},
    {CONTROL(Form1, CmdSEND), L"Send", {1680, 4560, 810, 345}, Bold, nullptr},
    {CONTROL(Form1, lblStatus), L"", {210, 4020, 2445, 270}, Plain, nullptr},
    {CONTROL(Form1, CmdProxy), L"Proxy Settings", {2160, 960, 1395, 405}, Plain, nullptr},
    {CONTROL(Form1, CmdGetHistory), L"Get History", {2640, 4530, 1140, 345}, Plain, nullptr},
    {CONTROL(Form1, CmdAbout), L"About", {180, 4560, 810, 345}, Bold, nullptr},
    {CONTROL(Form1, ProgressBar1), L"", {240, 5280, 3495, 375}, Plain, nullptr},
};

// The empty texts hold for a freshly loaded window; what a user types stays in it until it is
// unloaded.
const Expected kProxyWindow[] = {
    {CONTROL(Form2, TxtProxServer),
     L"",
     {90, 360, 3840, 315},
     Plain,
     L"proxy server and port ex: 127.0.0.1:80"},
    {CONTROL(Form2, TxtProxUser), L"", {75, 1170, 1920, 315}, Plain, nullptr},
    {CONTROL(Form2, TxtProxPass), L"", {2040, 1170, 1920, 315}, Plain, nullptr},
    {CONTROL(Form2, Label1),
     L"Proxy Server and port : (ex: 127.0.0.1:80)",
     {90, 150, 3315, 225},
     Plain,
     nullptr},
    {CONTROL(Form2, Label3), L"Proxy User Name: *", {75, 960, 1995, 225}, Red, nullptr},
    {CONTROL(Form2, Label4), L"Proxy Password: *", {2055, 960, 1995, 225}, Red, L"ex: 9631"},
    {CONTROL(Form2, Command1), L"Ok", {2775, 1905, 1200, 360}, Bold, nullptr},
    {CONTROL(Form2, Label5),
     L"* leave blank if your server does not require authorization",
     {75, 1890, 2310, 525},
     Red | Wraps,
     nullptr},
};

// At 96 pixels per inch a pixel is 15 twips.
ui::Bounds pixels(const ui::Bounds& t) {
    // The measures in both tables are multiples of 15, so the division loses nothing: txtUSER at
    // {240, 465, 1605, 315} becomes {16, 31, 107, 21}.
    return {t.left / 15, t.top / 15, t.width / 15, t.height / 15};
}

// The width a single line of the label's text takes in its font.
int textWidth(HWND label) {
    HDC dc = GetDC(label);
    // A device context from GetDC starts with the system font, so without this the text would be
    // measured in the wrong one. The old font goes back in before the context is released.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
    std::wstring text = windowText(label);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    return size.cx;
}

void expectLayout(const Expected& e) {
    SCOPED_TRACE(e.name);
    ui::TControl* c = e.control();
    EXPECT_EQ(c->text(), e.text);
    // The expectations here don't stop the test, so one run reports every wrong measure of every
    // row, each under the name traced above.
    ui::Bounds want = pixels(e.twips);
    ui::Bounds b = c->bounds();
    EXPECT_EQ(b.left, want.left);
    EXPECT_EQ(b.top, want.top);
    EXPECT_EQ(b.height, want.height);
    // A label that sizes itself is as wide as its text.
    EXPECT_EQ(b.width, e.look & AutoSize ? textWidth(c->handle()) : want.width);
}

bool isLabel(HWND control) {
    // Starts empty, so a failed GetClassNameW compares as "not a label".
    wchar_t name[32] = L"";
    GetClassNameW(control, name, 32);
    return lstrcmpiW(name, L"Static") == 0;
}

SIZE clientSize(HWND form) {
    RECT r;
    GetClientRect(form, &r);
    // A client rectangle starts at 0, 0, so its right and bottom are the width and height.
    return {r.right, r.bottom};
}

RECT windowRect(HWND form) {
    RECT r;
    GetWindowRect(form, &r);
    return r;
}

} // namespace

// The tables become pixels at a fixed 15 twips each. If this test fails, look at the display's
// scaling before the layout failures of the other tests.
TEST_F(CompactTest, ScreenIsAt96PixelsPerInch) {
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
    ReleaseDC(nullptr, screen);
}

TEST_F(CompactTest, MainWindowHasEveryControlAndDefaultOfItsDescription) {
    for (const Expected& e : kMainWindow)
        expectLayout(e);
    HWND form = Form1->handle();
    EXPECT_EQ(clientSize(form).cx, 265);
    EXPECT_EQ(clientSize(form).cy, 384);
    EXPECT_EQ(windowText(form),
              L"TELVORA v1.4  [by the smsdesk developers, https://smsdesk.example.org]");
    LONG style = GetWindowLongW(form, GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU) << "the usual close button";
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
    EXPECT_EQ(Form1->ProgressBar1->position(), 0);
    // With FALSE the message returns the upper limit of the range; TRUE would ask for the lower
    // one.
    EXPECT_EQ(SendMessageW(Form1->ProgressBar1->handle(), PBM_GETRANGE, FALSE, 0), 100);
    for (ui::TTimer* timer : {Form1->TimerInfo, Form1->TimerHistory}) {
        EXPECT_FALSE(timer->enabled());
        EXPECT_EQ(timer->interval(), 1000u);
    }
    for (ui::TButton* button :
         {Form1->CmdSEND, Form1->CmdProxy, Form1->CmdGetHistory, Form1->CmdAbout})
        EXPECT_TRUE(button->enabled());
    // An edit control starts with a limit of 32,767 characters, so a value above 65,536 shows that
    // the limit was raised.
    EXPECT_GT(Form1->txtSMS->maxLength(), 0x10000u) << "no length limit of its own";
    EXPECT_TRUE(GetWindowLongW(Form1->txtSMS->handle(), GWL_STYLE) & WS_VSCROLL);
    // The focus may arrive only once messages are handled, hence the wait. GetFocus sees only the
    // calling thread's windows, so this works because the form lives on the test's thread.
    EXPECT_TRUE(uitest::waitFor([] { return GetFocus() == Form1->txtUSER->handle(); }));
    EXPECT_FALSE(Form2.loaded()) << "the proxy window loads at its first use";
    EXPECT_EQ(Fake_CallCount(), 0) << "start-up touched the library";
}

TEST_F(CompactTest, ProxyWindowHasEveryControlOfItsDescriptionCentredOnTheMainWindow) {
    // Room all round, so that keeping the proxy window on the screen does not move it.
    SetWindowPos(Form1->handle(), nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // The first row's control() loads Form2, which takes its place from Form1 as it loads, so the
    // move above has to come before this loop.
    for (const Expected& e : kProxyWindow)
        expectLayout(e);
    HWND form = Form2->handle();
    EXPECT_FALSE(Form2->visible()) << "a read loads it hidden";
    EXPECT_EQ(windowText(form), L"Proxy Settings");
    EXPECT_EQ(clientSize(form).cx, 270);
    EXPECT_EQ(clientSize(form).cy, 154);
    LONG style = GetWindowLongW(form, GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
    RECT proxy = windowRect(form), main = windowRect(Form1->handle());
    // Left plus right is twice the centre, which avoids halving. The tolerance of 1 covers an odd
    // difference in size, where the two centres can't meet exactly: 300 + 600 = 900 against 312 +
    // 587 = 899.
    EXPECT_NEAR(proxy.left + proxy.right, main.left + main.right, 1);
    EXPECT_NEAR(proxy.top + proxy.bottom, main.top + main.bottom, 1);
}

TEST_F(CompactTest, ProxyWindowStaysOnTheScreenBesideAMainWindowAtItsEdge) {
    // The proxy window is the wider one, 270 pixels inside against 265. Centred on a window at 0
    // it would begin about 2 pixels off the left edge, so the left side is what really tests the
    // correction.
    SetWindowPos(Form1->handle(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    RECT proxy = windowRect(Form2->handle()), screen;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &screen, 0);
    EXPECT_GE(proxy.left, screen.left);
    EXPECT_GE(proxy.top, screen.top);
}

// The status poll sets the same text every second while the library's status stays.
TEST_F(CompactTest, ALabelRepaintsOnlyWhenItsTextChangesAndOnlyWhereItWas) {
    struct Case {
        ui::TLabel* label;
        const wchar_t* before;
        const wchar_t* after;
    };
    // Equal texts stand for a poll that brings no news. Label1 needs its own cases because its
    // window changes size with the text: shrinking uncovers a strip of the form, growing covers
    // more of it.
    const Case cases[] = {
        {Form1->lblStatus, L"Connecting...", L"Connecting..."}, // fixed size
        {Form1->lblStatus, L"Checking history....", L"OK All done"},
        {Form1->Label1, L"your mobile number:", L"your mobile number:"}, // sizes itself
        {Form1->Label1, L"your mobile number:", L"short"},               // shrinks
        {Form1->Label1, L"short", L"a good deal longer than before"},    // grows
    };
    for (const Case& c : cases)
        uitest::expectOnlyWhatChangedRepaints(*Form1, *c.label, c.before, c.after);
}

TEST_F(CompactTest, FontsColoursMasksAndTooltipsFollowTheDescriptions) {
    // Spans let tables of different length share one loop. Each goes with its form's handle
    // because hintOf needs the form as well as the control; Form2->handle() loads the proxy window
    // here.
    for (const auto& [form, table] :
         {std::pair{Form1->handle(), std::span<const Expected>(kMainWindow)},
          std::pair{Form2->handle(), std::span<const Expected>(kProxyWindow)}}) {
        for (const Expected& e : table) {
            SCOPED_TRACE(e.name);
            HWND control = e.control()->handle();
            LOGFONTW lf = fontOf(control);
            EXPECT_STREQ(lf.lfFaceName, L"MS Sans Serif");
            // 8.25 points at 96 pixels per inch are 8.25 * 96 / 72 = 11 pixels. The minus sign
            // makes it the height of the characters, not of the whole line cell.
            EXPECT_EQ(lf.lfHeight, -11) << "8.25 points";
            EXPECT_EQ(lf.lfWeight, e.look & Bold ? FW_BOLD : FW_NORMAL);
            if (isLabel(control)) {
                EXPECT_EQ(textColourOf(control),
                          e.look & Red ? RGB(255, 0, 0) : GetSysColor(COLOR_WINDOWTEXT));
                // SS_LEFT is 0 and so can't be tested as a bit; the type has to be masked out and
                // compared. It is the plain left-aligned type that breaks lines at words.
                bool wraps = (GetWindowLongW(control, GWL_STYLE) & SS_TYPEMASK) == SS_LEFT;
                EXPECT_EQ(wraps, (e.look & Wraps) != 0);
            }
            EXPECT_EQ(uitest::hintOf(form, control), e.hint ? e.hint : L"");
        }
    }
    // Both secrets are masked, and nothing else is.
    EXPECT_EQ(Form1->txtPASS->passwordChar(), L'*');
    EXPECT_EQ(Form2->TxtProxPass->passwordChar(), L'*');
    for (ui::TEdit* plain :
         {Form1->txtUSER, Form1->txtTEL, Form2->TxtProxServer, Form2->TxtProxUser})
        EXPECT_EQ(plain->passwordChar(), 0);
    // No button is the default one (Enter).
    for (ui::TButton* button :
         {Form1->CmdSEND, Form1->CmdProxy, Form1->CmdGetHistory, Form1->CmdAbout, Form2->Command1})
        EXPECT_EQ(GetWindowLongW(button->handle(), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
}

TEST_F(CompactTest, TabMovesThroughTheFocusableControlsByTabIndex) {
    // The order follows the tab indexes, not the places on the window: CmdSEND comes before
    // CmdProxy, although CmdProxy lies far higher. Labels and the progress bar are absent because
    // they take no focus.
    std::vector<HWND> main{Form1->txtUSER->handle(),       Form1->txtPASS->handle(),
                           Form1->txtTEL->handle(),        Form1->txtSMS->handle(),
                           Form1->CmdSEND->handle(),       Form1->CmdProxy->handle(),
                           Form1->CmdGetHistory->handle(), Form1->CmdAbout->handle()};
    EXPECT_EQ(tabOrder(Form1->handle()), main);
    std::vector<HWND> proxy{Form2->TxtProxServer->handle(), Form2->TxtProxUser->handle(),
                            Form2->TxtProxPass->handle(), Form2->Command1->handle()};
    EXPECT_EQ(tabOrder(Form2->handle()), proxy);

    // In the message text Enter starts a line and Tab moves on, as the keys arrive.
    SetFocus(Form1->txtSMS->handle());
    Form1->txtSMS->setText(L"");
    HWND sms = Form1->txtSMS->handle();
    // Enter comes as a key press followed by its character, as a message loop would deliver it.
    // IsDialogMessageW delivers a message itself when it returns true, so only those it refuses
    // are dispatched; otherwise a key would arrive twice.
    for (MSG key : {MSG{sms, WM_CHAR, L'a', 0, 0, {}}, MSG{sms, WM_KEYDOWN, VK_RETURN, 0, 0, {}},
                    MSG{sms, WM_CHAR, L'\r', 0, 0, {}}, MSG{sms, WM_CHAR, L'b', 0, 0, {}}})
        if (!IsDialogMessageW(Form1->handle(), &key))
            DispatchMessageW(&key);
    EXPECT_EQ(Form1->txtSMS->text(), L"a\r\nb");
    EXPECT_EQ(Fake_CallCount(), 0) << "Enter pressed a button";
    MSG tab{sms, WM_KEYDOWN, VK_TAB, 0, 0, {}};
    EXPECT_TRUE(IsDialogMessageW(Form1->handle(), &tab));
    EXPECT_EQ(GetFocus(), Form1->CmdSEND->handle());
}

TEST_F(CompactTest, ProxySettingsIsModalOkKeepsWhatWasTypedAndTheCloseButtonUnloads) {
    HWND firstWindow = nullptr;
    // Each of the three lambdas has to end the modal window itself, by Ok or by the close button.
    // The handle is kept outside so that the later openings can tell the same window from a new
    // one.
    withProxyWindow([&] {
        firstWindow = Form2->handle();
        EXPECT_FALSE(IsWindowEnabled(Form1->handle())) << "the main window takes no input";
        EXPECT_EQ(GetFocus(), Form2->TxtProxServer->handle());
        uitest::type(Form2->TxtProxServer->handle(), L"10.0.0.1:8080");
        uitest::type(Form2->TxtProxUser->handle(), L"proxyuser");
        uitest::type(Form2->TxtProxPass->handle(), L"proxypass");
        uitest::click(Form2->Command1->handle()); // Ok
    });
    EXPECT_TRUE(IsWindowEnabled(Form1->handle()));
    ASSERT_TRUE(Form2.loaded()) << "Ok only hides it";
    EXPECT_FALSE(Form2->visible());

    withProxyWindow([&] {
        EXPECT_EQ(Form2->handle(), firstWindow);
        EXPECT_EQ(Form2->TxtProxServer->text(), L"10.0.0.1:8080");
        EXPECT_EQ(Form2->TxtProxUser->text(), L"proxyuser");
        EXPECT_EQ(Form2->TxtProxPass->text(), L"proxypass");
        // SC_CLOSE is the command the close button sends, so this takes the user's road, not a
        // direct call to unload.
        SendMessageW(Form2->handle(), WM_SYSCOMMAND, SC_CLOSE, 0); // its own close button
    });
    EXPECT_TRUE(IsWindowEnabled(Form1->handle()));
    EXPECT_FALSE(Form2.loaded()) << "the close button unloads it";
    EXPECT_FALSE(IsWindow(firstWindow));

    withProxyWindow([] {
        EXPECT_EQ(Form2->TxtProxServer->text(), L"");
        EXPECT_EQ(Form2->TxtProxUser->text(), L"");
        EXPECT_EQ(Form2->TxtProxPass->text(), L"");
        uitest::click(Form2->Command1->handle());
    });
    EXPECT_EQ(uitest::countCalls("TELVORA_SetProxy"), 0)
        << "the settings go only with a transaction";
    EXPECT_TRUE(errors.empty());
}

TEST_F(CompactTest, ClosingTheMainWindowUnloadsTheHiddenProxyWindowAndLeavesNoWindow) {
    int32_t busy[] = {1};
    Fake_ScriptStatuses(busy, 1);
    uitest::click(Form1->CmdSEND->handle()); // loads the proxy window hidden, starts a poll
    ASSERT_TRUE(Form2.loaded());
    EXPECT_FALSE(Form2->visible());
    // Both handles are taken while the windows exist: IsWindow needs the old values afterwards,
    // and Form2-> would load a new window.
    HWND main = Form1->handle(), proxy = Form2->handle();
    // Counted after the click, so that only calls made by closing can change the number.
    int before = Fake_CallCount();

    SendMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(proxy));
    EXPECT_FALSE(IsWindow(main));
    EXPECT_FALSE(Form2.loaded());
    EXPECT_FALSE(Form1.loaded());
    EXPECT_EQ(Fake_CallCount(), before) << "closing called the library";
    EXPECT_TRUE(errors.empty());
}

TEST_F(CompactTest, AboutCallsTheLibraryOnceWhateverTheTransactionIsDoing) {
    uitest::click(Form1->CmdAbout->handle());
    EXPECT_EQ(uitest::callNames(), std::vector<std::string>{"TELVORA_About"});
    EXPECT_EQ(Form1->lblStatus->text(), L"");

    // While a send runs: About goes straight to the library, and the poll and the buttons
    // are as they were.
    Fake_Reset();
    int32_t busy[] = {1};
    Fake_ScriptStatuses(busy, 1);
    uitest::click(Form1->CmdSEND->handle());
    // The timer's interval is a second, so the first poll needs waiting for. Seeing it before
    // About is pressed makes the second one, awaited at the end, proof that the timer kept
    // running.
    ASSERT_TRUE(uitest::waitFor([] { return uitest::countCalls("TELVORA_GETSendStat") == 1; }));
    uitest::click(Form1->CmdAbout->handle());
    EXPECT_EQ(uitest::callNames().back(), "TELVORA_About");
    EXPECT_EQ(uitest::countCalls("TELVORA_About"), 1);
    EXPECT_TRUE(Form1->CmdAbout->enabled());
    EXPECT_FALSE(Form1->CmdSEND->enabled());
    EXPECT_FALSE(Form1->CmdGetHistory->enabled());
    EXPECT_TRUE(Form1->TimerInfo->enabled());
    EXPECT_EQ(Form1->lblStatus->text(), L"Connecting...");
    EXPECT_TRUE(uitest::waitFor([] { return uitest::countCalls("TELVORA_GETSendStat") == 2; }))
        << "the poll goes on";
    EXPECT_TRUE(errors.empty());
}

// A main window on a second monitor, near its far corner: the proxy window opens centred on
// it, on that monitor, and is not pulled onto the primary one. (Run on two monitors by
// tests/support/on-display.sh; skipped on one.)
TEST_F(CompactTest, ProxyWindowOpensOnTheMonitorOfItsMainWindow) {
    if (monitortest::monitors().size() < 2)
        GTEST_SKIP() << "one monitor";
    auto pair = monitortest::twoMonitors();
    ASSERT_TRUE(pair) << "the primary is the smaller one";
    // Both pointers lead into pair, which must stay alive and unchanged to the end of the test.
    const MONITORINFO* primary = &pair->primary;
    const MONITORINFO* second = &pair->second;

    RECT main = windowRect(Form1->handle());
    const int width = main.right - main.left, height = main.bottom - main.top;
    const RECT work = second->rcWork;
    // The margin of 8 pixels matters: the proxy window is about 5 wider than the main one, so it
    // sticks out some 3 pixels on each side when centred. Right at the edge it would be pushed
    // back and miss the centre.
    SetWindowPos(Form1->handle(), nullptr, work.right - width - 8, work.bottom - height - 8, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
    main = windowRect(Form1->handle());
    // If the main window did not reach past the primary's work area, the last check could not tell
    // a proxy window in its right place from one held on the primary monitor.
    ASSERT_GT(main.right, primary->rcWork.right) << "the main window is not beyond the primary";
    ASSERT_GT(main.bottom, primary->rcWork.bottom);

    RECT proxy = windowRect(Form2->handle());
    EXPECT_TRUE(monitortest::inside(proxy, work)) << "off the main window's monitor";
    EXPECT_NEAR(proxy.left + proxy.right, main.left + main.right, 1) << "not centred";
    EXPECT_NEAR(proxy.top + proxy.bottom, main.top + main.bottom, 1);
    EXPECT_GT(proxy.right, primary->rcWork.right) << "pulled onto the primary monitor";
}
