#include "ui/labeled_edit.h"

#include "ui/form.h"

namespace ui {
namespace {
// In pixels at 96 pixels per inch.
constexpr int kLabelHeight = 13;
constexpr int kLabelSpacing = 3;

// The label's box, in the form's units, above the edit's.
Bounds labelBounds(const TForm& form, const Bounds& edit, int labelWidth) {
    int height = MulDiv(kLabelHeight, form.unitsPerInch(), win::kDesignDpi);
    int spacing = MulDiv(kLabelSpacing, form.unitsPerInch(), win::kDesignDpi);
    return {edit.left, edit.top - spacing - height, labelWidth, height};
}
} // namespace

TLabeledEdit::TLabeledEdit(TForm& form, const Desc& d)
    : TEdit(form, {.bounds = d.bounds, .password = d.password, .hint = d.hint}),
      label_(form.add<TLabel>({.bounds = labelBounds(form, d.bounds, d.labelWidth),
                               .caption = d.label,
                               .autoSize = d.labelWidth == 0,
                               .red = d.redLabel,
                               .hint = d.hint})) {}

} // namespace ui
