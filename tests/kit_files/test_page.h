// One plot page that holds every kind of primitive a plot file must carry: a background fill,
// axes, curves of every line style (one clipped at its axis system), filled and outlined
// rectangles, symbols, texts with exponents, indices and Greek letters, an upright title and
// a legend.
#pragma once

#include "kit/displaylist.h"

namespace zelmor_test {

// The page of 2970 by 2099 units that the plot files get with the default raster size.
kit::Page makeTestPage();

// A page of `curves` curves of `points` points each, as a large fit draws them.
kit::Page makeLargePage(int curves, int points);

}  // namespace zelmor_test
