// The program's one binding of the gateway library. Each program links the one it uses:
//   client_eager      smsdesk: loaded while the main window is built; a library that cannot
//                     be loaded is reported once, and the program runs on unbound;
//   client_linked     smsdesk-linked: bound by ordinal by the system loader;
//   client_first_call smsdesk-compact: each entry point bound at its own first call.
#pragma once

#include "client/library_calls.h"

namespace client {

// Binds the library, where the program's binding does so at start-up. The shared wiring of a
// main window (FormTransactions) calls it once the window's controls stand; no form calls it.
void bind();

// The program-wide library.
LibraryCalls& libraryCalls();

} // namespace client
