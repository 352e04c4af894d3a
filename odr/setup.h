// Preparation of a fit before the iteration: scales, the noise level of the model's values and
// the check of user-supplied derivatives.
#pragma once

#include "engine.h"

namespace odr {

// ODRPACK's default scales for values v (length len) into scale: all zero gives 1; otherwise a
// zero value gets 10 / (smallest nonzero |v|), and a nonzero one 1/|v| when the values span at
// least one decade, else 1 / (largest |v|).
void defaultScales(const double* v, int len, double* scale);

// Relative noise ETA of FCN's values at row nrow (0-based) from five evaluations around the
// starting parameters; sets fit.eta and fit.neta. Returns ISTOP (nonzero: the fit stops).
int estimateNoise(Fit& fit, int nrow);

// Compares the user's derivatives at row nrow with finite differences; fills MSGB, MSGD, DIFF
// and NTOL in the work arrays and leaves the raw (unweighted, unpacked) Jacobians of the check
// in fjacb() and fjacd(). Returns ISTOP (nonzero: the fit stops).
int checkDerivatives(Fit& fit, int nrow);

}  // namespace odr
