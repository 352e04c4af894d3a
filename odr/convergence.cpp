// Stopping tests of a trial (the ODRPACK guide's SSTOL and PARTOL criteria): the sum of squares
// has converged when the actual and predicted relative reductions are both at most SSTOL and
// the prediction was not far off (ratio <= 2); the parameters have converged when the radius
// of the trust region is at most PARTOL times the norm of the scaled estimates.
#include <cmath>

#include "trust_region.h"

namespace odr {

int convergenceCode(const TrialResult& trial, double r, double sstol, double tau, double partol,
                    double pnorm) {
  const bool sumOfSquares =
      r == 0.0 || (std::fabs(trial.actred) <= sstol && trial.prered <= sstol && trial.ratio <= 2.0);
  const bool parameters = tau <= partol * pnorm;
  return (sumOfSquares ? 1 : 0) + (parameters ? 2 : 0);
}

}  // namespace odr
