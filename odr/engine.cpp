// Small helpers shared by the engine's stages: the model call with its bookkeeping, and the
// sums of squares and norms that several stages need.
#include "engine.h"

namespace odr {

void Fit::expandBeta(const double* packed) {
  double* full = fullBeta();
  int j = 0;
  for (int k = 0; k < np; ++k) full[k] = fixedBeta(k) ? beta[k] : packed[j++];
}

int callModel(Fit& fit, const double* fullBeta, const double* xplusd, int ideval, double* f) {
  int istop = 0;
  // ODRPACK hands FCN its derivative blocks with leading dimension n; they are only written
  // when IDEVAL asks for them.
  fit.fcn(fit.n, 1, fit.np, 1, fit.n, 1, fit.np, fullBeta, xplusd, fit.ifixb, fit.ifixx, fit.ldifx,
          ideval, f, fit.fjacb(), fit.fjacd(), istop);
  fit.istop = istop;
  fit.intAt(fit.ip.istopi) = istop;
  return istop;
}

double weightedResiduals(Fit& fit, const double* f, double* out) {
  double sum = 0.0;
  for (int i = 0; i < fit.n; ++i) {
    out[i] = fit.weightFactor(i) * (f[i] - fit.y[i]);
    sum += out[i] * out[i];
  }
  return sum;
}

double deltaSumOfSquares(Fit& fit, const double* delta) {
  double sum = 0.0;
  for (int i = 0; i < fit.n; ++i) {
    if (fit.frozenDelta(i)) continue;
    sum += fit.deltaWeight(i) * delta[i] * delta[i];
  }
  return sum;
}

double scaledNorm(Fit& fit, const double* packedBeta, const double* delta) {
  double sum = 0.0;
  const double* ss = fit.ss();
  for (int k = 0; k < fit.npp; ++k) sum += (ss[k] * packedBeta[k]) * (ss[k] * packedBeta[k]);
  for (int i = 0; i < fit.n; ++i) {
    const double t = fit.deltaScale(i) * delta[i];
    sum += t * t;
  }
  return std::sqrt(sum);
}

}  // namespace odr
