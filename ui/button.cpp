#include "ui/button.h"

#include "ui/fonts.h"
#include "ui/form.h"

namespace ui {
namespace {
// The form's face and size, in bold.
HFONT boldOf(HFONT font) {
    LOGFONTW lf{};
    GetObjectW(font, sizeof lf, &lf);
    return ui::font(lf.lfFaceName, lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight, true);
}
} // namespace

TButton::TButton(Form& form, const Desc& d)
    : Control(form, {.className = L"BUTTON",
                     .style = WS_TABSTOP | BS_PUSHBUTTON,
                     .bounds = d.bounds,
                     .text = d.caption,
                     .font = d.bold ? boldOf(d.font ? d.font : form.font()) : d.font,
                     .hint = d.hint}) {}

void TButton::onCommand(WORD notification) {
    if (notification == BN_CLICKED && OnClick)
        OnClick();
}

} // namespace ui
