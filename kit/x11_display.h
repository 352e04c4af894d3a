// The one connection to the X server, shared by the screen device and the widget windows.
#pragma once

#include <X11/Xlib.h>

namespace kit {

// The display, opened on first use; nullptr when none is reachable or the kit was told to run
// headless (the kit then makes no further X call).
Display* openDisplay();

}  // namespace kit
