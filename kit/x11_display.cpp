#include "kit/x11_display.h"

#include "kit/dislin.h"
#include "kit/display.h"

namespace kit {

namespace {
bool probed = false;
bool forcedHeadless = false;
Display* display = nullptr;
}  // namespace

// The display is opened with Xlib itself, never by Xt: Xt ends the process when the server cannot
// be reached, and a run without a display must go on headless.
Display* openDisplay() {
  if (forcedHeadless) return nullptr;
  if (!probed) {
    probed = true;
    display = XOpenDisplay(nullptr);
  }
  return display;
}

void setForcedHeadless(bool headless) {
  forcedHeadless = headless;
}

}  // namespace kit

void GETSCR(int& width, int& height) {
  Display* display = kit::openDisplay();
  if (display == nullptr) {
    width = 0;
    height = 0;
    return;
  }
  int screen = DefaultScreen(display);
  width = DisplayWidth(display, screen);
  height = DisplayHeight(display, screen);
}
