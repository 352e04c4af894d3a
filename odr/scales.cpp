// Default scales of the parameters and of the deltas. A scale is the reciprocal of a value's
// typical magnitude, so that the trust region and the step norms treat all unknowns alike.
// The "one decade" test is inclusive (ODRPACK 2.01 behaves so, although its guide says
// "more than").
#include <algorithm>
#include <cmath>

#include "setup.h"

namespace odr {

void defaultScales(const double* v, int len, double* scale) {
  double vmax = 0.0;
  double vmin = 0.0;
  for (int k = 0; k < len; ++k) {
    const double a = std::fabs(v[k]);
    if (a == 0.0) continue;
    vmax = std::max(vmax, a);
    vmin = vmin == 0.0 ? a : std::min(vmin, a);
  }
  if (vmax == 0.0) {
    for (int k = 0; k < len; ++k) scale[k] = 1.0;
    return;
  }
  const bool wideSpread = std::log10(vmax) - std::log10(vmin) >= 1.0;
  for (int k = 0; k < len; ++k) {
    if (v[k] == 0.0) {
      scale[k] = 10.0 / vmin;
    } else {
      scale[k] = wideSpread ? 1.0 / std::fabs(v[k]) : 1.0 / vmax;
    }
  }
}

}  // namespace odr
