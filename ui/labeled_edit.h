// A single-line edit with its own label above it.
#pragma once

#include "ui/edit.h"
#include "ui/label.h"

namespace ui {

class TLabeledEdit : public TEdit {
  public:
    struct Desc {
        Bounds bounds; // of the edit; the label sits 3 pixels above it, 13 high (at 96 DPI)
        std::wstring_view label;
        int labelWidth = 0; // in the form's units; 0: the label fits its text
        bool redLabel = false;
        bool password = false;
        const wchar_t* hint = nullptr;
    };
    TLabeledEdit(TForm& form, const Desc& desc);
    TLabel& editLabel() { return *label_; }

  private:
    TLabel* label_;
};

} // namespace ui
