// Levenberg-Marquardt parameter search (Moré, "The Levenberg-Marquardt algorithm:
// implementation and theory", 1978, as adapted to orthogonal distance regression by Boggs,
// Byrd & Schnabel 1987). phi(alpha) - tau is driven to zero by safeguarded secant steps on
// the bracket [bot, top]; top starts at |g| / tau with g the scaled gradient of S/2.
#include "lm_search.h"

#include <algorithm>
#include <cmath>

#include "step.h"

namespace odr {
namespace {

// |g| for g_k = (sum_i J_ik F_i) / SS_k (packed parameters) and
// g_i = (d_i delta_i + v_i F_i) / TT_i (deltas).
double scaledGradientNorm(Fit& fit) {
  const int n = fit.n;
  const double* F = fit.eps();
  const double* J = fit.fjacb();
  const double* v = fit.fjacd();
  const double* delta = fit.delta();
  const double* ss = fit.ss();
  double sum = 0.0;
  for (int k = 0; k < fit.npp; ++k) {
    const double g = ConstVec(J + static_cast<long>(k) * n, n).dot(ConstVec(F, n)) / ss[k];
    sum += g * g;
  }
  for (int i = 0; i < n; ++i) {
    if (fit.frozenDelta(i)) continue;
    const double g = (fit.deltaWeight(i) * delta[i] + v[i] * F[i]) / fit.deltaScale(i);
    sum += g * g;
  }
  return std::sqrt(sum);
}

}  // namespace

LmOutcome searchLevenbergMarquardt(Fit& fit, double& tau, double previousAlpha) {
  constexpr double kTolerance = 0.1;  // accept |phi - tau| <= 0.1 tau
  constexpr int kMaxTries = 10;
  LmOutcome out{};
  const double phi0 = computeStep(fit, 0.0, out.keptColumns, out.rcond);
  if (tau < 0.0) tau = std::fabs(tau) * phi0;
  if (phi0 - tau <= kTolerance * tau) {
    out.alpha = 0.0;
    out.tsnorm = phi0;
    out.solves = 1;
    return out;
  }
  double phi1 = phi0 - tau;
  double alpha1 = 0.0;
  double bot = 0.0;
  if (!fit.memo.gradientKnown) {
    fit.memo.gradientNorm = scaledGradientNorm(fit);
    fit.memo.gradientKnown = true;
  }
  double top = fit.memo.gradientNorm / tau;
  double alpha2 = previousAlpha;
  if (alpha2 == 0.0 || alpha2 > top) alpha2 = 0.001 * top;
  double phi = phi0;
  for (int c = 1; c <= kMaxTries; ++c) {
    phi = computeStep(fit, alpha2, out.keptColumns, out.rcond);
    const double phi2 = phi - tau;
    if (std::fabs(phi2) <= kTolerance * tau || (alpha2 == bot && phi2 < 0.0)) {
      out.alpha = alpha2;
      out.tsnorm = phi;
      out.solves = c + 1;
      return out;
    }
    if (phi1 == phi2) {
      out.alpha = alpha2;
      out.tsnorm = phi;
      out.solves = 12;
      return out;
    }
    const double sa = phi2 * (alpha1 - alpha2) / (phi1 - phi2);
    if (phi2 < 0.0) {
      top = std::min(top, alpha2);
    } else {
      bot = std::max(bot, alpha2);
    }
    if (phi1 * phi2 > 0.0) {
      bot = std::max(bot, alpha2 - sa);
    } else {
      top = std::min(top, alpha2 - sa);
    }
    double next = alpha2 - sa * (phi1 + tau) / tau;
    if (next >= top || next <= bot) next = std::max(0.001 * top, std::sqrt(top * bot));
    alpha1 = alpha2;
    phi1 = phi2;
    alpha2 = next;
  }
  // No alpha within tolerance: keep the last step and the already-updated alpha.
  out.alpha = alpha2;
  out.tsnorm = phi;
  out.solves = 12;
  return out;
}

}  // namespace odr
