// Program entry of the fourth program.
#include "client/program_entry.h"
#include "tests/fourth_program/fourth_form.h"

#include <memory>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    return client::runProgram({.title = fourth::kFourthCaption, .openMainWindow = [] {
                                   auto form = std::make_unique<fourth::FourthForm>();
                                   form->show();
                                   return std::unique_ptr<ui::TForm>(std::move(form));
                               }});
}
