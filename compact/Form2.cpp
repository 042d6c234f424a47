#include "compact/Form2.h"

#include "compact/Form1.h"
#include "compact/compact_look.h"

namespace compact {

ui::FormInstance<TForm2> Form2;

namespace {
// Proxy Settings names no owner; the window is placed over, and blocks, the main window.
ui::TForm* mainWindow() {
    return Form1.loaded() ? &*Form1 : nullptr;
}
} // namespace

TForm2::TForm2()
    : TForm({.caption = L"Proxy Settings",
             .centerOnOwner = true,
             .unitsPerInch = ui::kTwipsPerInch, // positions and sizes in twips
             .clientWidth = 4050,
             .clientHeight = 2310,
             .minimizeBox = false,
             .maximizeBox = false,
             .font = kCompactFont},
            mainWindow()) {
    // Controls in tab index order: the order of creation is the tab order.
    TxtProxServer = add<ui::TEdit>(
        {.bounds = {90, 360, 3840, 315}, .hint = L"proxy server and port ex: 127.0.0.1:80"});
    TxtProxUser = add<ui::TEdit>({.bounds = {75, 1170, 1920, 315}});
    // Masked like the PIN: a proxy password shown as typed is read by anyone behind the user.
    TxtProxPass = add<ui::TEdit>({.bounds = {2040, 1170, 1920, 315}, .password = true});
    Label1 = add<ui::TLabel>(
        {.bounds = {90, 150, 3315, 225}, .caption = L"Proxy Server and port : (ex: 127.0.0.1:80)"});
    Label3 = add<ui::TLabel>(
        {.bounds = {75, 960, 1995, 225}, .caption = L"Proxy User Name: *", .red = true});
    Label4 = add<ui::TLabel>({.bounds = {2055, 960, 1995, 225},
                              .caption = L"Proxy Password: *",
                              .red = true,
                              .hint = L"ex: 9631"});
    Command1 =
        add<ui::TButton>({.bounds = {2775, 1905, 1200, 360}, .caption = L"Ok", .bold = true});
    Label5 =
        add<ui::TLabel>({.bounds = {75, 1890, 2310, 525},
                         .caption = L"* leave blank if your server does not require authorization",
                         .red = true,
                         .wordWrap = true});

    // The title-bar close button unloads the window (closeAction Destroy, the default).
    Command1->OnClick = [this] { Command1_Click(); };
}

// Ok: hidden, with everything typed kept; its modal display ends.
void TForm2::Command1_Click() {
    hide();
}

} // namespace compact
