// Running the kit as if no display were reachable, without X headers.
#pragma once

namespace kit {

// Makes the kit run as if no display were reachable (for tests).
void setForcedHeadless(bool headless);

}  // namespace kit
