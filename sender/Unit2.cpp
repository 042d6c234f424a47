/*
 * Builds the proxy window's controls once, in the constructor; the text typed stays in its public
 * edit fields, where other code can read it.
 */
#include "sender/Unit2.h"

#include "sender/Unit1.h"
#include "sender/sender_look.h"

namespace sender {

ui::FormInstance<TForm2> Form2;

// Form1 is read here as the owner, so the first use of Form2 must come after wWinMain has set it.
TForm2::TForm2()
    : TForm({.caption = L"Proxy settings",
             .position = POINT{197, 131},
             .clientWidth = 271,
             .clientHeight = 155,
             .font = kSenderFont},
            Form1) {
    // The title-bar close button does what OK does: hide, keeping every field.
    closeAction = CloseAction::Hide;

    // Explains the asterisks on the two red labels below.
    Label1 =
        add<ui::TLabel>({.bounds = {0, 136, 270, 13},
                         .caption = L"* leave blank if your server does not require authorization ",
                         .red = true});
    LabEProxServer = add<ui::TLabeledEdit>({.bounds = {16, 24, 249, 21},
                                            .label = L"Proxy Server and port (ex: 192.168.1.1:80",
                                            .labelWidth = 203});
    LblEProxUser = add<ui::TLabeledEdit>(
        {.bounds = {16, 72, 121, 21}, .label = L"Proxy user name *", .redLabel = true});
    // Bounds are left, top, width, height: 144 + 121 ends at 265, level with the server field's 16
    // + 249.
    LblEProxPass = add<ui::TLabeledEdit>({.bounds = {144, 72, 121, 21},
                                          .label = L"Proxy Password *",
                                          .redLabel = true,
                                          .password = true});
    Button1 = add<ui::TButton>({.bounds = {208, 104, 59, 25}, .caption = L"OK"});
    Button1->OnClick = [this] { Button1Click(); };
}

// Relies on closeAction from the constructor: with another value, OK would no longer just hide the
// window.
void TForm2::Button1Click() {
    close();
}

} // namespace sender
