// The base of every control: a child window that a form owns, made from a description.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace ui {

class TForm;

// Position and size in the parent's client area: in pixels, or, in a form description, in the
// form's units (pixels at 96 pixels per inch, or twips).
struct Bounds {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// A box in units of which unitsPerInch make an inch, in pixels at dpi: its edges are scaled, so
// that boxes that touch or keep apart at one DPI do so at every DPI.
Bounds scale(const Bounds& box, int dpi, int unitsPerInch);

// Anything a form owns and destroys with itself: controls and timers.
class TComponent {
  public:
    TComponent() = default;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;
    virtual ~TComponent() = default;
};

class TControl : public TComponent {
  public:
    HWND handle() const { return hwnd_; }

    std::wstring text() const;
    void setText(std::wstring_view text);
    bool enabled() const;
    void setEnabled(bool enabled);
    // Where the control is now, in pixels.
    Bounds bounds() const;

  protected:
    // What the one creation helper needs to make the native window.
    struct Native {
        const wchar_t* className = L"";
        DWORD style = 0;
        DWORD exStyle = 0;
        Bounds bounds; // in the form's units
        std::wstring_view text;
        bool bold = false;             // the form's font, in bold
        const wchar_t* hint = nullptr; // the form's hint when null
        bool subclass = false;         // route the control's own messages to onMessage
    };
    TControl(TForm& parent, const Native& native);
    ~TControl() override;

    // Notifications the parent form reflects back to the control.
    virtual void onCommand(WORD /*notification*/) {}
    virtual HBRUSH onColor(HDC) { return nullptr; }
    // The control's own messages, for controls created with Native::subclass.
    virtual LRESULT onMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    // Places the control and sets its font for the form's DPI, after the DPI changed.
    virtual void fitToDpi();

    HWND hwnd_ = nullptr;

  private:
    static LRESULT CALLBACK subclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    TForm& parent_;
    Bounds designed_; // as the description gives it, in the form's units
    bool bold_;
    friend class TForm;
};

} // namespace ui
