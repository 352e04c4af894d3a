// The Levenberg-Marquardt parameter search for a trust-region radius.
#pragma once

#include "engine.h"

namespace odr {

struct LmOutcome {
  double alpha;   // the parameter to keep for the next search
  double tsnorm;  // scaled length of the step left in step() and deltaStep()
  int solves;     // step computations made (NLMS: 1 for a Gauss-Newton step, up to 12)
  int keptColumns;
  double rcond;
};

// Finds alpha >= 0 whose step length phi(alpha) is within 10% of tau, starting from the
// previous alpha; sets tau from the Gauss-Newton step on the first call (tau < 0).
LmOutcome searchLevenbergMarquardt(Fit& fit, double& tau, double previousAlpha);

}  // namespace odr
