// Program entry of smsdesk-compact: the main window and the event loop, nothing else. An
// error that escapes a handler, or the start, is shown in the error box and ends the program.
#include "client/program_entry.h"
#include "compact/Form1.h"
#include "compact/compact_look.h"
#include "compact/error_box.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    return client::runProgram({.title = compact::kApplicationTitle,
                               .onError = compact::showErrorAndEnd,
                               .openMainWindow = [] {
                                   compact::Form1->show();
                                   // A form instance: it owns itself.
                                   return std::unique_ptr<ui::TForm>();
                               }});
}
