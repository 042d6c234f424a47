#include "ui/labeled_edit.h"

#include "ui/form.h"

namespace ui {
namespace {
constexpr int kLabelHeight = 13;
constexpr int kLabelSpacing = 3;
} // namespace

TLabeledEdit::TLabeledEdit(Form& form, const Desc& d)
    : TEdit(form, {.bounds = d.bounds, .password = d.password, .hint = d.hint}),
      label_(
          form.add<TLabel>({.bounds = {d.bounds.left, d.bounds.top - kLabelSpacing - kLabelHeight,
                                       d.labelWidth, kLabelHeight},
                            .caption = d.label,
                            .autoSize = d.labelWidth == 0,
                            .red = d.redLabel,
                            .hint = d.hint})) {}

} // namespace ui
