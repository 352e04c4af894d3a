// Covariance of the estimated parameters (Boggs & Rogers, "The computation and use of the
// asymptotic covariance matrix for measurement error models", 1990). For the explicit problem
// the beta block of sigma^2 (G^T Omega G)^-1 of the full (beta, delta) least-squares problem
// equals, through the Schur complement with the delta block, sigma^2 (A^T A)^-1 with A the
// reduced matrix of the step at alpha = 0: A_ik = J_ik / (SS_k sqrt(1 + v_i^2 / d_i)), in
// scaled, pivoted coordinates. With A = QR the inverse is R^-1 R^-T; it is mapped back to the
// original parameters and scales. Dropped and fixed parameters get zero rows and columns.
#include "covariance.h"

#include <cmath>

#include "linear_algebra.h"
#include "step.h"

namespace odr {
namespace {

// R^-1 in place for the k x k upper triangle of r (leading dimension ldr).
void invertTriangle(double* r, int ldr, int k) {
  auto R = [&](int i, int j) -> double& { return r[i + static_cast<long>(j) * ldr]; };
  for (int c = 0; c < k; ++c) {
    R(c, c) = 1.0 / R(c, c);
    const double t = -R(c, c);
    for (int i = 0; i < c; ++i) R(i, c) *= t;
    for (int j = c + 1; j < k; ++j) {
      const double rcj = R(c, j);
      R(c, j) = 0.0;
      for (int i = 0; i <= c; ++i) R(i, j) += rcj * R(i, c);
    }
  }
}

// T T^T in place into the upper triangle, for T upper triangular.
void multiplyByTranspose(double* r, int ldr, int k) {
  auto T = [&](int i, int j) -> double& { return r[i + static_cast<long>(j) * ldr]; };
  for (int j = 0; j < k; ++j) {
    for (int i = 0; i <= j; ++i) {
      double sum = 0.0;
      for (int l = j; l < k; ++l) sum += T(i, l) * T(j, l);
      T(i, j) = sum;
    }
  }
}

}  // namespace

int computeCovariance(Fit& fit, double s, double& rcond) {
  const int n = fit.n;
  const int np = fit.np;
  const int npp = fit.npp;
  buildReducedProblem(fit, 0.0, nullptr, npp);
  const int kp = factorWithRankTest(fit, rcond);
  double* a = fit.reduced();
  bool singular = false;
  for (int j = 0; j < kp; ++j) singular = singular || a[j + static_cast<long>(j) * n] == 0.0;
  if (!singular) {
    invertTriangle(a, n, kp);
    multiplyByTranspose(a, n, kp);
  }

  // Observations that carry information: a nonzero weighted derivative.
  const double* J = fit.fjacb();
  const double* v = fit.fjacd();
  int informative = 0;
  for (int i = 0; i < n; ++i) {
    bool any = v[i] != 0.0;
    for (int k = 0; k < npp && !any; ++k) any = J[i + static_cast<long>(k) * n] != 0.0;
    if (any) ++informative;
  }
  const int idf = informative - kp > 0 ? informative - kp : 0;
  const double rvar = idf > 0 ? s / idf : s;

  // Original index of every packed parameter, in the pivot order.
  const int* jpvt = &fit.intAt(fit.ip.ifix2i);
  double* original = fit.block(fit.wp.qrauxi);  // scratch: indices as doubles
  for (int j = 0; j < kp; ++j) {
    int packed = 0;
    for (int k = 0; k < np; ++k) {
      if (fit.fixedBeta(k)) continue;
      if (packed == jpvt[j]) {
        original[j] = k;
        break;
      }
      ++packed;
    }
  }
  double* vcv = fit.block(fit.wp.vcvi);
  double* sd = fit.block(fit.wp.sdi);
  for (int k = 0; k < np * np; ++k) vcv[k] = 0.0;
  for (int k = 0; k < np; ++k) sd[k] = 0.0;
  const double* ssf = fit.ssf();
  if (!singular) {
    for (int b = 0; b < kp; ++b) {
      const int kb = static_cast<int>(original[b]);
      for (int c = 0; c <= b; ++c) {
        const int kc = static_cast<int>(original[c]);
        const double value = a[c + static_cast<long>(b) * n] / (ssf[kb] * ssf[kc]);
        vcv[kb + kc * np] = value;
        vcv[kc + kb * np] = value;
      }
      sd[kb] = std::sqrt(rvar * a[b + static_cast<long>(b) * n]) / ssf[kb];
    }
  }
  fit.block(fit.wp.rvari)[0] = rvar;
  fit.intAt(fit.ip.idfi) = idf;
  return kp;
}

}  // namespace odr
