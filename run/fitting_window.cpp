// The fitting window of a cycle.
#include "run/fitting_window.h"

#include "kit/dislin.h"
#include "run/run_state.h"

int fittingWindow = 0;

namespace {

// One axis of the plot window: the origin and the extent along it, against the screen's size.
// The far edge may still reach past the screen; only the origin and the extent are judged.
void settleAxis(int& origin, int& extent, int screenExtent) {
  if (origin < 0 || extent <= 0 || extent > screenExtent) {
    origin = screenExtent / 20;
    extent = screenExtent - screenExtent / 10;
  }
}

}  // namespace

void settlePlotWindowGeometry() {
  settleAxis(runState.plotWindowX, runState.plotWindowWidth, runState.screenWidth);
  settleAxis(runState.plotWindowY, runState.plotWindowHeight, runState.screenHeight);
}

void showFittingWindow() {
  settlePlotWindowGeometry();
  SWGPOS(runState.plotWindowX, runState.plotWindowY);
  SWGSIZ(runState.plotWindowWidth, runState.plotWindowHeight);
  SWGTIT("Zelmor is fitting ...");
  WGINI("FORM", fittingWindow);
  REAWGT();
}
