// The library's about display: a small modal window.
#pragma once

namespace telvora {

// Shows the window, owned by the caller's active window, until the user closes it.
void showAbout();
// Unregisters the window class when the library is unloaded.
void unregisterAboutClass();

} // namespace telvora
