// The titration model that the fitting library calls back.
//
// For a point of curve k at titrant volume V, the initial solution of the curve (volume V0,
// proton excess TH0 + R*TA0, weak acid TA0) is diluted by a base C_base carrying carbonate C_CO3;
// [H] = h solves the proton balance
//     h + TC*nC(h) + TA*nA(h) = THt + Kw/h,
// and the reading is E0 + shift + s*lg h + JH*h^x_JH + JOH*(Kw/h)^y_JOH, in mV or pH units.
//
// The model works on `calibrationData` (model/calibration_data.h): it reads pointCurve,
// curveRatioHA, protonationStepCount and relativeStep, and writes pointH, pointLgH and the model
// working values. One evaluation at a time: it is not reentrant.
#pragma once

#include "odr/odrpack.h"

// The fitting library's model routine (FCN). Arrays are column-major and numbered from 1 as in
// the library: F(i,q) at f[(i-1) + (q-1)*ldn], FJACB(i,j,q) at fjacb[(i-1) + (j-1)*ldn +
// (q-1)*ldn*ldnp], FJACD(i,1,q) at fjacd[(i-1) + (q-1)*ldn*ldm], IFIXX(i) at ifixx[i-1].
// IDEVAL: units digit > 0 computes F, tens digit FJACB, hundreds digit FJACD. ISTOP becomes 1
// when BETA holds a negative pKw, C_base, C_CO3, start volume or weak-acid concentration (of any
// of the ten curves), else 0. Only F evaluations change pointH and pointLgH.
void titrationModel(int n, int m, int np, int nq, int ldn, int ldm, int ldnp, const double* beta,
                    const double* xplusd, const int* ifixb, const int* ifixx, int ldifx, int ideval,
                    double* f, double* fjacb, double* fjacd, int& istop);

// Sets calibrationData.volumeStepFloor from the measured volumes (pointVolume) of the points
// 1 to pointCount whose volumeFree is nonzero. The fit moves the volume of a point measured at 0
// to a tiny value, whose own magnitude would give a step too small to change the reading; the
// floor keeps that step at the scale of the task's volumes.
void settleVolumeStepFloor();

// Predicted reading of point `point` (1-based) of curve `curve` (1 to 10) at volume `volume`, at
// the parameters in calibrationData.modelParam and the derived constants waterIonProduct,
// carbonateBeta and acidBeta. Stores [H] and lg[H] in pointH and pointLgH of that point.
double predictReading(double volume, int curve, int point);

// The balances are bisected four to a vector where the processor has AVX2, else two, with the
// same bits. 2 keeps to two lanes (for tests of that form on any processor); 0 chooses again.
void forceBisectionLanes(int lanesPerVector);

// Mean number of protons bound per anion at [H] = h, for the cumulative protonation constants
// beta[0] .. beta[count-1] (beta_1 .. beta_n); 0 when count < 1.
double protonationDegree(double h, const double* beta, int count);
