/*
 * Makes a native push button from its description and turns the click that the form reflects
 * through onCommand() into a call of OnClick, if set.
 */
#include "ui/button.h"

#include "ui/form.h"

namespace ui {
TButton::TButton(TForm& form, const Desc& d)
    : TControl(form, {.className = L"BUTTON",
                      .style = WS_TABSTOP | BS_PUSHBUTTON,
                      .bounds = d.bounds,
                      .text = d.caption,
                      .bold = d.bold,
                      .hint = d.hint}) {}

void TButton::onCommand(WORD notification) {
    if (notification == BN_CLICKED && OnClick)
        OnClick();
}

} // namespace ui
