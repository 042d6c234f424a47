// What is program-wide: the title, the message loop and what happens to an exception that
// escapes an event handler.
#pragma once

#include <windows.h>

#include <chrono>
#include <exception>
#include <functional>
#include <string>

namespace ui {

class TApplication {
  public:
    static TApplication& instance();

    // Registers our window class and the common controls; call once before any form.
    void initialize();

    // Taskbar and framework dialogs use it.
    std::wstring title;

    // Called with every exception that escapes an event handler; the default shows it and
    // lets the program go on.
    std::function<void(std::exception_ptr)> onException;
    void handleException(std::exception_ptr error);

    // Shows an exception in the framework's standard display: a message box with the
    // application title and the exception's message.
    void showException(std::exception_ptr error);
    // The same display for a message of our own.
    void showError(const std::wstring& message);
    // The same display for a question: true when the user answers Yes. No is the default
    // button, so that Enter or a hurried click on the default does nothing.
    bool askYesNo(const std::wstring& question);

    // Runs the event loop until WM_QUIT; returns its exit code.
    int run();

    // Pumps messages until done() holds. Returns false if WM_QUIT arrived (it is posted
    // again for the outer loop) or the deadline passed.
    bool pumpUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds deadline = std::chrono::milliseconds::max());

    // Called by the form framework when the last form is destroyed: ends run().
    void lastFormClosed();

  private:
    TApplication() = default;
    bool running_ = false;
    void dispatch(MSG& msg);
};

} // namespace ui
