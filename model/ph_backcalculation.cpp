// Inversion of the electrode equation by a pattern search on lg[H]: no derivative is needed,
// and with the junction terms switched off the Nernstian start is already the answer.
#include "model/ph_backcalculation.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kFirstStep = 0.002;  // decades of [H]
constexpr double kLastStep = 4e-5;    // the pass whose step is below this is the last (seven)

// A residual that is not a number counts as an improvement, so a walk into a region where the
// equation cannot be evaluated (a zero slope, an input that is not finite, a junction term that
// overflows) would never end. After this many such steps in one walk the reading is taken as
// not convertible.
constexpr int kMaxUnresolvedSteps = 10000;

struct ElectrodeEquation {
  double reading, kw, e0, slope, jh, xJH, joh, yJOH;
  double residual(double h) const {
    return std::fabs(reading - e0 - slope * std::log10(h) - jh * std::pow(h, xJH) -
                     joh * std::pow(kw / h, yJOH));
  }
};

// One walk from h by the factor `factor` (h*factor upward, h/factor downward). Accepts a step
// while it lowers the residual strictly, or gives no number; undoes the first step that does
// neither. Returns the number of steps accepted, or -1 after too many unresolved ones.
int walk(const ElectrodeEquation& eq, double factor, bool upward, double& h, double& best) {
  int accepted = 0;
  int unresolved = 0;
  for (;;) {
    h = upward ? h * factor : h / factor;
    const double r = eq.residual(h);
    if (r < best || std::isnan(r)) {
      best = r;
      ++accepted;
      if (std::isnan(r) && ++unresolved >= kMaxUnresolvedSteps) return -1;
      continue;
    }
    h = upward ? h / factor : h * factor;
    return accepted;
  }
}

}  // namespace

double backcalculatePH(double reading, double waterIonProduct, double e0, double slope, double jh,
                       double xJH, double joh, double yJOH, double& nernstianReading) {
  const ElectrodeEquation eq{reading, waterIonProduct, e0, slope, jh, xJH, joh, yJOH};
  double d = kFirstStep;
  double factor = std::pow(10.0, d);
  double h = std::pow(10.0, (reading - e0) / slope);
  double best = eq.residual(h);
  for (;;) {
    // Upward only when not a single downward step was accepted.
    int steps = walk(eq, factor, false, h, best);
    if (steps == 0) steps = walk(eq, factor, true, h, best);
    if (steps < 0) {
      nernstianReading = std::numeric_limits<double>::quiet_NaN();
      return std::numeric_limits<double>::quiet_NaN();
    }
    if (d < kLastStep) break;
    d = d * 0.5;
    factor = std::pow(10.0, d);
  }
  nernstianReading = slope * std::log10(h) + e0;
  return -std::log10(h);
}
