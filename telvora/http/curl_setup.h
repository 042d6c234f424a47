// libcurl's one-time set-up for this library.
#pragma once

namespace telvora {

// Sets libcurl up before its first use (once; later calls return at once). False when it
// cannot be set up: no exchange can then be made.
bool setUpCurl();

} // namespace telvora
