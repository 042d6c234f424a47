// Where a window opens centred, as dialogs do: on its owner and on the owner's monitor, or on
// the monitor the mouse is on. It is kept within that monitor's work area (what the taskbars
// leave), so that an owner near an edge does not push it off the monitor, nor onto another one.
#pragma once

#include <windows.h>

namespace win {

// The top-left corner of a window of size frame centred on owner and kept on the owner's
// monitor; centred on the primary monitor when there is no owner.
POINT centredOnOwner(SIZE frame, HWND owner);
// The same on the monitor the mouse pointer is on (or the one nearest to it).
POINT centredOnMonitorOfCursor(SIZE frame);

} // namespace win
