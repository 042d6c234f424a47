// The sender's main window in another process, found by its controls' texts and styles, and
// driven the way a user does: type, press a command, watch the status line.
#pragma once

#include "tests/driver/driver.h"

#include <string>
#include <vector>

namespace processtest {

struct SenderWindow {
    HWND window = nullptr;
    HWND send = nullptr;
    HWND history = nullptr;
    HWND status = nullptr;
    HWND message = nullptr;
    std::vector<HWND> edits; // own number, PIN, destination, message: in tab order

    explicit SenderWindow(HWND w) : window(w) {
        using namespace driver;
        send = findChild(w, L"Button", L"Send");
        history = findChild(w, L"Button", L"Get History");
        status = findChild(w, L"Static", L"lblStatus");
        for (HWND child : children(w))
            if (className(child) == L"Edit") {
                edits.push_back(child);
                if (GetWindowLongPtrW(child, GWL_STYLE) & ES_MULTILINE)
                    message = child;
            }
    }
    bool complete() const { return send && history && status && message && edits.size() == 4; }

    void setText(HWND edit, const std::wstring& text) const {
        SendMessageTimeoutW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                            SMTO_ABORTIFHUNG, 5000, nullptr);
    }
    // Presses a command and waits for the status line's final text. The status line is
    // emptied first, so that the final text of an earlier command is never taken for this one's.
    std::wstring run(HWND command) const {
        using namespace driver;
        setText(status, L"");
        press(command);
        std::wstring shown;
        waitUntil([&] {
            shown = text(status);
            return IsWindowEnabled(send) && IsWindowEnabled(history) &&
                   (shown == L"OK All Done!" || shown == L"Error!  :(");
        });
        return shown;
    }
};

} // namespace processtest
