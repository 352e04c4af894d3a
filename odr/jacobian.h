// Jacobians at the current point: from the model or by finite differences, weighted and packed.
#pragma once

#include "engine.h"

namespace odr {

// Default relative finite-difference steps for NETA reliable digits.
double forwardStepDefault(int neta);  // 10^(-NETA/2 - 2)
double centralStepDefault(int neta);  // 10^(-NETA/3)

// Typical size of a value for steps: |value|, or 1/scale when the value is zero.
double typicalSize(double value, double scale);

// A step of relative size h from value, rounded so that (value + step) - value is exact.
double representableStep(double value, double typ, double h);

// Evaluates df/dbeta and df/dx at the current point (packed betac() and delta()) into fjacb()
// and fjacd(), zeroes the x-derivatives of fixed x values, weights the rows by sqrt(w_i) and
// packs the columns of the unfixed parameters to the front. Returns FCN's ISTOP (0 when fine).
int evaluateJacobians(Fit& fit);

}  // namespace odr
