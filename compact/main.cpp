// Program entry of smsdesk-compact: the main window and the event loop, nothing else. An
// error that escapes a handler is shown in the error box and ends the program.
#include "compact/Form1.h"
#include "compact/compact_look.h"
#include "ui/application.h"
#include "compact/error_box.h"
#include "win/dll_search.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // TELVORA.dll too: never from the current folder nor from PATH.
    win::loadDllsOnlyFromProgramAndSystemFolders();
    ui::TApplication& app = ui::TApplication::instance();
    app.title = compact::kApplicationTitle;
    app.onException = compact::showErrorAndEnd;
    try {
        app.initialize();
        compact::Form1->show();
        // Ends when no window is left: the main window has closed.
        return app.run();
    } catch (...) {
        compact::showErrorAndEnd(std::current_exception());
    }
}
