// Trust-region radius update (Moré 1978; Dennis & Schnabel, "Numerical Methods for
// Unconstrained Optimization", 1983, section 6.4) with ODRPACK's constants: shrink when the
// actual reduction is below a quarter of the prediction (by a factor from a quadratic fit
// along the step, clamped to [0.1, 0.5]), double after a Gauss-Newton step, and try an
// internally doubled step when the model predicted well (ratio >= 0.75).
#include "trust_region.h"

#include <algorithm>

namespace odr {

bool updateTrustRegion(const TrialResult& trial, double r, double& tau, double& alpha) {
  if (trial.ratio < 0.25) {
    double factor = 0.5;
    if (trial.actred < 0.0) factor = 0.5 * trial.dirder / (trial.dirder + 0.5 * trial.actred);
    if (0.1 * trial.rnew >= r || factor < 0.1) factor = 0.1;
    tau = factor * std::min(tau, trial.tsnorm / 0.1);
    alpha = alpha / factor;
    return false;
  }
  if (alpha == 0.0) {
    tau = 2.0 * trial.tsnorm;
    return false;
  }
  if (trial.ratio >= 0.75 && trial.solves <= 11) {
    tau = 2.0 * trial.tsnorm;
    alpha = alpha / 2.0;
    return true;
  }
  return false;
}

}  // namespace odr
