// The library's about display: a small modal dialog.
#pragma once

#include <windows.h>

namespace telvora {

class Library;

// Shows the dialog (the template IDD_TELVORA_ABOUT of resources), owned by the caller's active
// window, until the user closes it.
void showAbout(HINSTANCE resources, Library& library);

} // namespace telvora
