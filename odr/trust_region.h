// Trust-region update and convergence tests of one trial step.
#pragma once

namespace odr {

// What one trial achieved, in relative terms (reductions of S divided by S).
struct TrialResult {
  double actred;  // actual relative reduction 1 - (r_new / r)^2, or -1 when r_new > 10 r
  double prered;  // predicted relative reduction of the linear model
  double dirder;  // relative directional derivative along the step
  double ratio;   // actred / prered
  double rnew;    // residual norm at the trial point
  double tsnorm;  // scaled step length
  int solves;     // NLMS of the step's search
};

// Updates the radius tau and the Levenberg-Marquardt parameter alpha after a trial with
// residual norm r at the base point. Returns true when the step was so good that the radius is
// doubled and a longer step from the same base point is tried at once (internal doubling).
bool updateTrustRegion(const TrialResult& trial, double r, double& tau, double& alpha);

// Convergence code after a trial: 1 sum of squares, 2 parameters, 3 both, 0 none.
int convergenceCode(const TrialResult& trial, double r, double sstol, double tau, double partol,
                    double pnorm);

}  // namespace odr
