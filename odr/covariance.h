// The covariance matrix of the estimates and their standard deviations.
#pragma once

#include "engine.h"

namespace odr {

// From the weighted, packed Jacobians in fjacb() and fjacd() at the final point: factors the
// reduced matrix at alpha = 0 with the rank test, and stores VCV (covariance divided by the
// residual variance), SD, RVAR and IDF in the work arrays. Returns the number of kept columns;
// rcond receives the condition estimate. s is the final weighted sum of squares.
int computeCovariance(Fit& fit, double s, double& rcond);

}  // namespace odr
