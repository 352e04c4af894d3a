// The fitting window: an empty window titled "Zelmor is fitting ..." that stands at the place and
// size of the plot window while the fit runs. It is shown without waiting; the plot window's
// set-up closes it (SENDOK, then WGFIN).
#pragma once

// The kit's widget id of the fitting window's main widget; 0 until the window is first shown.
extern int fittingWindow;

// Replaces an unusable plot-window geometry (configuration line 38) by the default, the
// horizontal and the vertical pair judged apart: a pair whose origin is negative or whose extent
// is not positive or exceeds the screen becomes screen/20 and screen - screen/10. The corrected
// values stay in runState, so settling them again changes nothing.
void settlePlotWindowGeometry();

// Settles the geometry and shows the fitting window there; returns at once.
void showFittingWindow();
