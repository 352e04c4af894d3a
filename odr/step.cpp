// The step of one trust-region trial with the deltas eliminated (Boggs, Byrd & Schnabel, SIAM J.
// Sci. Stat. Comput. 8 (1987) 1052-1078). The damped, linearised problem
//
//   min  sum_i (F_i + J_i s + v_i t_i)^2 + sum_i d_i (delta_i + t_i)^2
//        + alpha (|SS .* s|^2 + sum_i (TT_i t_i)^2)
//
// is separable in the t_i, so each t_i is eliminated in closed form and what remains is an
// npp-column least-squares problem in the scaled parameter step z = SS .* s:
//
//   E_i = d_i + alpha TT_i^2,  omega_i^2 = 1 + v_i^2 / E_i,
//   A_ik = J_ik / (omega_i SS_k),  b_i = (v_i d_i delta_i / E_i - F_i) / omega_i,
//   min |A z - b|^2 + alpha |z|^2,
//   t_i = -(v_i r_i / omega_i^2 + d_i delta_i) / E_i,  r_i = F_i + J_i s - v_i d_i delta_i / E_i.
//
// The cost is one QR of an n x npp matrix per alpha, linear in n.
#include "step.h"

#include <algorithm>
#include <cmath>

#include "linear_algebra.h"

namespace odr {

namespace {

// omega_i into deltaStep() and b_i into scratchN().
void weighObservations(Fit& fit, double alpha) {
  const int n = fit.n;
  const double* F = fit.eps();
  const double* v = fit.fjacd();
  const double* delta = fit.delta();
  double* omega = fit.deltaStep();
  double* b = fit.scratchN();
  for (int i = 0; i < n; ++i) {
    if (fit.frozenDelta(i) || v[i] == 0.0) {
      omega[i] = 1.0;
      b[i] = -F[i];
      continue;
    }
    const double d = fit.deltaWeight(i);
    const double tti = fit.deltaScale(i);
    const double e = d + alpha * tti * tti;
    omega[i] = std::sqrt(1.0 + v[i] * v[i] / e);
    b[i] = (v[i] * d * delta[i] / e - F[i]) / omega[i];
  }
}

}  // namespace

void buildReducedProblem(Fit& fit, double alpha, const int* order, int cols) {
  const int n = fit.n;
  const double* J = fit.fjacb();
  const double* ss = fit.ss();
  const double* omega = fit.deltaStep();
  weighObservations(fit, alpha);
  // Two divisions per element, rounded one after the other as written; element-wise array
  // division lets them run two to an instruction.
  double* a = fit.reduced();
  const ConstVec omegaVec(omega, n);
  for (int j = 0; j < cols; ++j) {
    const int k = order != nullptr ? order[j] : j;
    Vec(a + static_cast<long>(j) * n, n).array() =
        ConstVec(J + static_cast<long>(k) * n, n).array() / omegaVec.array() / ss[k];
  }
}

int factorWithRankTest(Fit& fit, double& rcond) {
  const int n = fit.n;
  const int npp = fit.npp;
  double* a = fit.reduced();
  double* qraux = fit.block(fit.wp.qrauxi);
  double* colnorm = fit.block(fit.wp.sdi);  // scratch until the standard deviations are set
  int* jpvt = &fit.intAt(fit.ip.ifix2i);
  double* u = fit.block(fit.wp.ui);
  double* b = fit.scratchN();
  householderQr(a, n, n, npp, qraux, jpvt, colnorm);
  applyQTranspose(a, n, n, npp, qraux, b);
  int kp = std::min(npp, n);
  rcond = conditionEstimate(a, n, kp, u);
  while (rcond <= fit.eta && kp >= 1) {
    int worst = 0;
    for (int j = 1; j < kp; ++j) {
      if (std::fabs(u[j]) > std::fabs(u[worst])) worst = j;
    }
    moveColumnToEnd(a, n, kp, worst, b, jpvt);
    --kp;
    rcond = conditionEstimate(a, n, kp, u);
  }
  return kp;
}

double computeStep(Fit& fit, double alpha, int& keptColumns, double& rcond) {
  const int n = fit.n;
  const int npp = fit.npp;
  int* jpvt = &fit.intAt(fit.ip.ifix2i);
  double* a = fit.reduced();
  double* b = fit.scratchN();
  const double* ss = fit.ss();
  double* s = fit.step();
  double* known = fit.gaussNewtonStep();
  int kp;
  if (alpha == 0.0 && fit.memo.stepKnown) {
    // The pivot order is still in IFIX2: the damped solves only read it.
    weighObservations(fit, 0.0);
    kp = keptColumns = fit.memo.keptColumns;
    rcond = fit.memo.rcond;
    std::copy(known, known + npp, s);
  } else if (alpha == 0.0) {
    buildReducedProblem(fit, 0.0, nullptr, npp);
    kp = factorWithRankTest(fit, rcond);
    keptColumns = kp;
    backSubstitute(a, n, kp, b);
    for (int k = 0; k < npp; ++k) s[k] = 0.0;
    for (int j = 0; j < kp; ++j) s[jpvt[j]] = b[j] / ss[jpvt[j]];
    if (known != nullptr) {
      std::copy(s, s + npp, known);
      fit.memo.stepKnown = true;
      fit.memo.keptColumns = kp;
      fit.memo.rcond = rcond;
    }
  } else {
    kp = keptColumns;
    buildReducedProblem(fit, alpha, jpvt, kp);
    double* qraux = fit.block(fit.wp.qrauxi);
    householderQr(a, n, n, kp, qraux, nullptr, nullptr);
    applyQTranspose(a, n, n, kp, qraux, b);
    dampedSolve(a, n, kp, alpha, b, fit.block(fit.wp.sdi));
    for (int k = 0; k < npp; ++k) s[k] = 0.0;
    for (int j = 0; j < kp; ++j) s[jpvt[j]] = b[j] / ss[jpvt[j]];
  }

  // Back to the delta step, observation by observation. J s is accumulated column by column
  // into the right-hand side's storage, free once z has been read out of it.
  const double* F = fit.eps();
  const double* v = fit.fjacd();
  const double* delta = fit.delta();
  double* js = fit.scratchN();
  Vec jsVec(js, n);
  jsVec.setZero();
  for (int k = 0; k < npp; ++k) {
    if (s[k] != 0.0) jsVec += s[k] * ConstVec(fit.fjacb() + static_cast<long>(k) * n, n);
  }
  double* t = fit.deltaStep();  // holds omega_i on entry
  double sum = 0.0;
  for (int k = 0; k < npp; ++k) sum += (ss[k] * s[k]) * (ss[k] * s[k]);
  for (int i = 0; i < n; ++i) {
    if (fit.frozenDelta(i)) {
      t[i] = 0.0;
      continue;
    }
    const double d = fit.deltaWeight(i);
    const double tti = fit.deltaScale(i);
    const double e = d + alpha * tti * tti;
    const double omega = t[i];
    const double ri = F[i] + js[i] - v[i] * d * delta[i] / e;
    t[i] = -(v[i] * ri / (omega * omega) + d * delta[i]) / e;
    sum += (tti * t[i]) * (tti * t[i]);
  }
  return std::sqrt(sum);
}

}  // namespace odr
