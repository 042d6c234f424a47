// Program entry of smsdesk and smsdesk-linked: the same program, bound to the library at
// run time or at link time. An error that escapes a handler, or the start, is shown in the
// framework's display and the program goes on.
#include "client/program_entry.h"
#include "sender/Unit1.h"
#include "sender/sender_look.h"

#include <memory>

#ifdef SENDER_LINKED
constexpr POINT kDesignedPosition{271, 185};
#else
constexpr POINT kDesignedPosition{577, 264};
#endif

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    client::runProgram({.title = sender::kApplicationTitle, .openMainWindow = [] {
                            auto form1 = std::make_unique<sender::TForm1>(kDesignedPosition);
                            sender::Form1 = form1.get();
                            sender::Form1->show();
                            return std::unique_ptr<ui::TForm>(std::move(form1));
                        }});
    return 0; // whatever the event loop's code
}
