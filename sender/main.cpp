// Program entry of smsdesk and smsdesk-linked: the same program, bound to the library at
// run time or at link time.
#include "sender/Unit1.h"
#include "sender/sender_look.h"
#include "ui/application.h"
#include "win/dll_search.h"

#include <memory>
#include <stdexcept>

#ifdef SENDER_LINKED
constexpr POINT kDesignedPosition{271, 185};
#else
constexpr POINT kDesignedPosition{577, 264};
#endif

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // TELVORA.dll too: never from the current folder nor from PATH.
    win::loadDllsOnlyFromProgramAndSystemFolders();
    ui::TApplication& app = ui::TApplication::instance();
    try {
        app.initialize();
        app.title = sender::kApplicationTitle;
        auto form1 = std::make_unique<sender::TForm1>(kDesignedPosition);
        sender::Form1 = form1.get();
        sender::Form1->show();
        app.run();
    } catch (const std::exception&) {
        app.showException(std::current_exception());
    } catch (...) {
        app.showException(std::make_exception_ptr(std::runtime_error("")));
    }
    return 0;
}
