// The step for a given Levenberg-Marquardt parameter, with the deltas eliminated.
#pragma once

#include "engine.h"

namespace odr {

// Computes the step at alpha from the current point (weighted residuals in eps(), Jacobians J
// in the first npp columns of fjacb() and v in fjacd(), deltas in delta()): the packed parameter
// step into step() and the delta step into deltaStep(). Returns phi(alpha), the scaled length
// of the whole step.
//
// alpha = 0 factors the reduced matrix with column pivoting and runs the rank test; its pivot
// order (kept in IWORK's IFIX2 block), the number of kept columns (returned through keptColumns)
// and RCOND are then reused by the alpha > 0 solves of the same search.
double computeStep(Fit& fit, double alpha, int& keptColumns, double& rcond);

// Builds the reduced, scaled matrix A_ik = J_ik / (omega_i SS_k) with its columns in `order`
// (the first `cols` of it; nullptr: natural order) into reduced(), and the right-hand side
// b_i = (v_i d_i delta_i / E_i - F_i) / omega_i into scratchN(); E_i = d_i + alpha TT_i^2 and
// omega_i^2 = 1 + v_i^2 / E_i. omega_i is left in deltaStep().
void buildReducedProblem(Fit& fit, double alpha, const int* order, int cols);

// Pivoted QR of the reduced matrix with the rank test: drops columns while RCOND <= ETA.
// Applies the same transformations to scratchN(). Returns the number of kept columns.
int factorWithRankTest(Fit& fit, double& rcond);

}  // namespace odr
