// Estimate of the relative noise in the model's values (used when NDIGIT < 2), after the
// ODRPACK guide: five values at beta_k (1 + j h), j = -2..2, h = 100 eps, for all unfixed
// parameters at once, a straight line fitted through them, and the largest deviation from the
// line relative to the central value. NETA is the number of reliable digits it implies.
#include <algorithm>
#include <cmath>

#include "setup.h"

namespace odr {

int estimateNoise(Fit& fit, int nrow) {
  const double h = 100.0 * kMachineEpsilon;
  double value[5];
  value[2] = fit.fs()[nrow];
  double* full = fit.fullBeta();
  for (int j = -2; j <= 2; ++j) {
    if (j == 0) continue;
    fit.expandBeta(fit.betac());
    for (int k = 0; k < fit.np; ++k) {
      if (!fit.fixedBeta(k)) full[k] = full[k] * (1.0 + j * h);
    }
    if (callModel(fit, full, fit.xplusd(), 3, fit.savedF()) != 0) return fit.istop;
    ++fit.intAt(fit.ip.nfevi);
    value[j + 2] = fit.savedF()[nrow];
  }
  double mean = 0.0;
  double slope = 0.0;
  for (int j = -2; j <= 2; ++j) {
    mean += value[j + 2];
    slope += j * value[j + 2];
  }
  mean /= 5.0;
  slope /= 10.0;
  const double centre = value[2];
  double factor = 1.0;
  if (centre != 0.0 && std::fabs(value[3] + value[1]) > 100.0 * kMachineEpsilon) {
    factor = 1.0 / std::fabs(centre);
  }
  double eta = kMachineEpsilon;
  for (int j = -2; j <= 2; ++j) {
    eta = std::max(eta, std::fabs(value[j + 2] - (mean + j * slope)) * factor);
  }
  fit.eta = eta;
  fit.neta = static_cast<int>(std::max(2.0, 0.5 - std::log10(eta)));
  return 0;
}

}  // namespace odr
