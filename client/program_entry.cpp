#include "client/program_entry.h"

#include "ui/application.h"
#include "win/dll_search.h"

namespace client {

int runProgram(const Program& program) {
    win::loadDllsOnlyFromProgramAndSystemFolders();
    ui::TApplication& app = ui::TApplication::instance();
    app.title = program.title;
    if (program.onError)
        app.onException = program.onError;
    try {
        app.initialize();
        std::unique_ptr<ui::TForm> mainWindow = program.openMainWindow();
        return app.run();
    } catch (...) {
        app.handleException(std::current_exception());
    }
    return 0;
}

} // namespace client
