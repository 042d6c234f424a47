// The library's about display: a small modal dialog.
#pragma once

#include <windows.h>

namespace telvora {

class LibraryState;

// Shows the dialog (the template IDD_TELVORA_ABOUT of resources), owned by the caller's active
// window, until the user closes it.
void showAbout(HINSTANCE resources, LibraryState& library);

} // namespace telvora
