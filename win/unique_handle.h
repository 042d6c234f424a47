// Ownership of a Win32 handle (and of a GDI object, a window's DC and an object selected into a
// DC): closed once, when its owner goes, however the scope ends. Certificates' owners are beside
// the certificate check (telvora/http/certificate_owners.h), so that windows need no wincrypt.
//   win::Handle file(CreateFileW(...));   if (!file) ... win::systemMessage(GetLastError())
#pragma once

#include <windows.h>

#include <type_traits>
#include <utility>

namespace win {

template <typename H, void (*Close)(H)> class Unique {
  public:
    Unique() = default;
    explicit Unique(H handle) : handle_(handle) {}
    ~Unique() { reset(); }
    Unique(Unique&& other) noexcept : handle_(other.release()) {}
    Unique& operator=(Unique&& other) noexcept {
        reset(other.release());
        return *this;
    }
    Unique(const Unique&) = delete;
    Unique& operator=(const Unique&) = delete;

    H get() const { return handle_; }
    explicit operator bool() const { return !empty(handle_); }

    // Gives the handle up without closing it.
    H release() { return std::exchange(handle_, H{}); }

    void reset(H handle = H{}) {
        H old = std::exchange(handle_, handle);
        if (!empty(old))
            Close(old);
    }

  private:
    // Kernel functions fail with either null or INVALID_HANDLE_VALUE, depending on which.
    static bool empty(H handle) {
        if constexpr (std::is_same_v<H, HANDLE>)
            return handle == nullptr || handle == INVALID_HANDLE_VALUE;
        else
            return handle == nullptr;
    }

    H handle_{};
};

namespace close {
inline void kernelHandle(HANDLE h) {
    CloseHandle(h);
}
template <typename G> void gdiObject(G g) {
    DeleteObject(g);
}
} // namespace close

using Handle = Unique<HANDLE, close::kernelHandle>;
template <typename G> using GdiObject = Unique<G, close::gdiObject<G>>;
using Font = GdiObject<HFONT>;

// A window's device context, released to that window.
class WindowDC {
  public:
    explicit WindowDC(HWND window) : window_(window), dc_(GetDC(window)) {}
    ~WindowDC() {
        if (dc_)
            ReleaseDC(window_, dc_);
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;

    HDC get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }

  private:
    HWND window_;
    HDC dc_;
};

// An object selected into a device context for a scope; the one it replaced is selected back.
class Selection {
  public:
    Selection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    ~Selection() {
        if (previous_ && previous_ != HGDI_ERROR)
            SelectObject(dc_, previous_);
    }
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;

  private:
    HDC dc_;
    HGDIOBJ previous_;
};

} // namespace win
