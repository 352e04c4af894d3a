// Whether the kit has a display, without X headers.
#pragma once

namespace kit {

// True when the X server could be reached (the connection is opened on the first call).
bool displayReachable();

// Makes the kit run as if no display were reachable (for tests).
void setForcedHeadless(bool headless);

}  // namespace kit
