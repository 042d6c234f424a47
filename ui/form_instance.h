// One program-wide instance of a form, made at its first use, as `Form2->TxtProxServer` reads a
// field of a form that may not be made yet. This is how a form is made late: a window that
// most runs never open costs nothing while the program starts.
#pragma once

#include <memory>

namespace ui {

template <typename T> class FormInstance {
  public:
    // Makes the form (hidden) if it is not made. A form whose window was destroyed is replaced
    // by a fresh one: what it held is gone, as after unloading. A form that cannot be made
    // (the system refuses its window or a control) raises, and leaves nothing behind: what its
    // constructor made so far goes with it, and the next use starts over.
    T& get() {
        if (form_ && !form_->handle())
            form_.reset(); // none of its handlers runs any more: its window is gone
        if (!form_)
            form_ = std::make_unique<T>();
        return *form_;
    }
    T* operator->() { return &get(); }
    T& operator*() { return get(); }

    bool loaded() const { return form_ && form_->handle(); }

    // Unload: destroys the window, if the form's QueryUnload lets it. The object itself goes
    // at the next use, so that a handler of it that is still running is not cut short.
    void unload() {
        if (loaded())
            form_->unload();
    }

  private:
    std::unique_ptr<T> form_;
};

} // namespace ui
