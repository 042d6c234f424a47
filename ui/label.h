// A static text: optionally red, sizing itself to its text, or wrapping within its box.
#pragma once

#include "ui/control.h"

namespace ui {

class TLabel : public TControl {
  public:
    struct Desc {
        Bounds bounds;
        std::wstring_view caption;
        bool autoSize = false;
        bool red = false;
        bool wordWrap = false;
        const wchar_t* hint = nullptr;
    };
    TLabel(TForm& form, const Desc& desc);

    // Sets the text; an auto-sizing label then fits its box to it.
    void setCaption(std::wstring_view caption);

  protected:
    HBRUSH onColor(HDC dc) override;
    void fitToDpi() override;

  private:
    void fitToScale();
    void fitToText();
    void keepLineInSight();
    bool autoSize_;
    bool red_;
    bool wordWrap_;
};

} // namespace ui
