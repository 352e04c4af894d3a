// Jacobians of the model at the current point. User derivatives come from one FCN call
// (IDEVAL 110); finite differences follow ODRPACK's recipe: a relative step of
// 10^(-NETA/2 - 2) (forward) or 10^(-NETA/3) (central) times the value's typical size, rounded
// so that the perturbation is exactly representable, one call per unfixed parameter, and one
// call per column of x perturbing every observation at once (each observation depends only on
// its own x). Weighting by the factor sqrt(w_i) of the epsilon weights turns them into the
// Jacobians of the weighted residuals.
#include "jacobian.h"

#include <cmath>

namespace odr {

double forwardStepDefault(int neta) {
  return std::pow(10.0, -static_cast<double>(neta) / 2.0 - 2.0);
}

double centralStepDefault(int neta) {
  return std::pow(10.0, -static_cast<double>(neta) / 3.0);
}

double typicalSize(double value, double scale) {
  return value != 0.0 ? std::fabs(value) : 1.0 / std::fabs(scale);
}

double representableStep(double value, double typ, double h) {
  const double sign = value >= 0.0 ? 1.0 : -1.0;
  return (value + sign * typ * h) - value;
}

namespace {

// Weights the raw matrices by sqrt(w_i), zeroing the x-derivatives of fixed x values, and
// packs the unfixed columns to the front.
void weightAndPack(Fit& fit) {
  const int n = fit.n;
  double* J = fit.fjacb();
  double* v = fit.fjacd();
  for (int i = 0; i < n; ++i) {
    if (fit.fixedX(i)) v[i] = 0.0;
    v[i] *= fit.weightFactor(i);
  }
  int packed = 0;
  for (int k = 0; k < fit.np; ++k) {
    if (fit.fixedBeta(k)) continue;
    double* src = J + static_cast<long>(k) * n;
    double* dst = J + static_cast<long>(packed) * n;
    for (int i = 0; i < n; ++i) dst[i] = src[i] * fit.weightFactor(i);
    ++packed;
  }
}

int userJacobians(Fit& fit) {
  fit.expandBeta(fit.betac());
  double* xd = fit.xplusd();
  for (int i = 0; i < fit.n; ++i) xd[i] = fit.x[i] + fit.delta()[i];
  const int istop = callModel(fit, fit.fullBeta(), xd, 110, fit.scratchN());
  if (istop != 0) return istop;
  ++fit.intAt(fit.ip.njevi);
  return 0;
}

int differenceJacobians(Fit& fit) {
  const int n = fit.n;
  const bool central = fit.job.derivatives == 1;
  const double hDefault = central ? centralStepDefault(fit.neta) : forwardStepDefault(fit.neta);
  const bool givenB = fit.stpb[0] > 0.0;
  const bool givenD = fit.stpd[0] > 0.0;
  double* full = fit.fullBeta();
  double* f = fit.savedF();
  double* xd = fit.xplusd();
  const double* base = fit.fs();
  double* J = fit.fjacb();
  for (int i = 0; i < n; ++i) xd[i] = fit.x[i] + fit.delta()[i];
  fit.expandBeta(fit.betac());
  for (int k = 0; k < fit.np; ++k) {
    double* col = J + static_cast<long>(k) * n;
    if (fit.fixedBeta(k)) {
      for (int i = 0; i < n; ++i) col[i] = 0.0;
      continue;
    }
    const double b = full[k];
    const double h = givenB ? fit.stpb[k] : hDefault;
    const double st = representableStep(b, typicalSize(b, fit.ssf()[k]), h);
    full[k] = b + st;
    if (callModel(fit, full, xd, 1, f) != 0) return fit.istop;
    ++fit.intAt(fit.ip.nfevi);
    if (central) {
      for (int i = 0; i < n; ++i) col[i] = f[i];
      full[k] = b - st;
      if (callModel(fit, full, xd, 1, f) != 0) return fit.istop;
      ++fit.intAt(fit.ip.nfevi);
      for (int i = 0; i < n; ++i) col[i] = (col[i] - f[i]) / (2.0 * st);
    } else {
      for (int i = 0; i < n; ++i) col[i] = (f[i] - base[i]) / st;
    }
    full[k] = b;
  }
  double* v = fit.fjacd();
  bool allFixed = true;
  for (int i = 0; i < n && allFixed; ++i) allFixed = fit.fixedX(i);
  if (allFixed) {
    for (int i = 0; i < n; ++i) v[i] = 0.0;
    return 0;
  }
  double* st = fit.deltaStep();
  double* moved = fit.scratchN();
  for (int i = 0; i < n; ++i) {
    const double h = givenD ? fit.stpd[fit.ldstpd == 1 ? 0 : i] : hDefault;
    st[i] = representableStep(xd[i], typicalSize(xd[i], fit.deltaScale(i)), h);
    moved[i] = xd[i] + st[i];
  }
  if (callModel(fit, full, moved, 1, f) != 0) return fit.istop;
  ++fit.intAt(fit.ip.nfevi);
  if (central) {
    for (int i = 0; i < n; ++i) v[i] = f[i];
    for (int i = 0; i < n; ++i) moved[i] = xd[i] - st[i];
    if (callModel(fit, full, moved, 1, f) != 0) return fit.istop;
    ++fit.intAt(fit.ip.nfevi);
    for (int i = 0; i < n; ++i) v[i] = (v[i] - f[i]) / (2.0 * st[i]);
  } else {
    for (int i = 0; i < n; ++i) v[i] = (f[i] - base[i]) / st[i];
  }
  return 0;
}

}  // namespace

int evaluateJacobians(Fit& fit) {
  const int istop = fit.job.derivatives >= 2 ? userJacobians(fit) : differenceJacobians(fit);
  if (istop != 0) return istop;
  weightAndPack(fit);
  return 0;
}

}  // namespace odr
