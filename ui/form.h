// A top-level window built from its description, owning its controls and timers.
#pragma once

#include "ui/control.h"
#include "ui/fonts.h"
#include "win/dpi.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace ui {

class TTimer;

// Units of a form description that counts in twips: 1440 make an inch.
inline constexpr int kTwipsPerInch = 1440;

// A form is laid out for the DPI of the monitor it is on: the description's positions and
// sizes, in pixels at 96 pixels per inch or in twips, are scaled to it, and so is its font.
struct FormDesc {
    std::wstring_view caption;
    std::optional<POINT> position;      // the window's top-left on screen; none: the system chooses
    bool centerOnOwner = false;         // centred on its owner (on the screen without one)
    int unitsPerInch = win::kDesignDpi; // of the sizes and positions below and of the controls'
    int clientWidth = 0;
    int clientHeight = 0;
    bool minimizeBox = true;
    bool maximizeBox = true;
    FontDesc font;
    std::wstring_view hint; // tooltip of every control that has none of its own
};

class TForm {
  public:
    // The title-bar close button: hide the window (it stays with all it holds) or close it
    // (destroy it). A program ends when its last form is destroyed.
    enum class CloseAction { Hide, Destroy };
    // Why a form is being unloaded, as its QueryUnload is told.
    enum class UnloadMode { CloseButton, Code };

    TForm(const FormDesc& desc, TForm* owner = nullptr);
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;
    virtual ~TForm();

    static void registerClass();
    static TForm* fromHandle(HWND hwnd);

    HWND handle() const { return hwnd_; }
    // The DPI the form is laid out for: that of the monitor it is on.
    int dpi() const { return dpi_; }
    int unitsPerInch() const { return unitsPerInch_; }
    // A box of the description, in pixels at the form's DPI.
    Bounds toPixels(const Bounds& designed) const;
    // The form's font at its DPI, or its bold variant.
    HFONT font(bool bold = false) const;
    CloseAction closeAction = CloseAction::Destroy;

    // Adds a control or timer made from its description; the form owns it.
    template <typename T> T* add(const typename T::Desc& desc) {
        auto component = std::make_unique<T>(*this, desc);
        T* made = component.get();
        components_.push_back(std::move(component));
        return made;
    }

    void show();
    void hide();
    bool visible() const;
    // Shows the form with its owner disabled and returns when the form is hidden or gone.
    void showModal();
    // As the title-bar close button does.
    void close();
    // Destroys the window unless OnQueryUnload cancels; true if it did.
    bool unload(UnloadMode mode = UnloadMode::Code);

    // Asked before the form is unloaded (close button or unload()); may set cancel.
    std::function<void(bool& cancel, UnloadMode mode)> OnQueryUnload;

  protected:
    // Messages the form does not handle itself; the default procedure by default.
    virtual LRESULT onMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    // The title-bar close button (WM_CLOSE). Acts by closeAction.
    virtual void onCloseRequest();

  private:
    friend class TControl;
    friend class TTimer;
    static LRESULT CALLBACK windowProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT handle(UINT msg, WPARAM wParam, LPARAM lParam);
    UINT_PTR nextControlId() { return nextId_++; }
    void adoptControl(TControl& control, const wchar_t* hint);
    void forgetControl(TControl& control);
    void focusFirstControl();
    void addPendingHints();
    void createWindow();
    SIZE frameSizeAt(int dpi) const;
    void onDpiChanged(int dpi, const RECT& suggested);

    HWND hwnd_ = nullptr;
    HWND owner_ = nullptr;
    HWND tooltip_ = nullptr;
    HWND lastFocus_ = nullptr;
    DWORD style_ = 0;
    int dpi_ = win::kDesignDpi;
    int unitsPerInch_;
    int clientWidth_;
    int clientHeight_;
    FontDesc font_;
    std::wstring hint_;
    bool modal_ = false;
    std::wstring caption_;
    std::optional<POINT> position_;
    bool centerOnOwner_;
    UINT_PTR nextId_ = 100; // 1 and 2 are IDOK and IDCANCEL, which Enter and Escape send
    std::vector<std::pair<HWND, std::wstring>> pendingHints_; // set up once the form is idle
    std::unordered_map<HWND, TControl*> controls_;
    std::unordered_map<UINT_PTR, TTimer*> timers_;
    std::vector<std::unique_ptr<TComponent>> components_;
};

} // namespace ui
