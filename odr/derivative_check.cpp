// Check of user-supplied derivatives at one row, after the ODRPACK guide (Boggs, Byrd, Rogers
// & Schnabel 1992, "checking derivatives"). Each derivative d is compared with forward
// differences at up to three step sizes; when they disagree, the cause is analysed: a zero on
// one side (central difference), or curvature and finite precision (a step chosen from the
// estimated second derivative). The codes:
//   0 verified, 1 both exactly zero, 2 one zero and the other only approximately zero,
//   3 one zero and the other clearly not, 4 questionable (step capped at the typical size),
//   5 questionable (high curvature), 6 disagreement in fewer than TOL digits but at least 2,
//   7 fewer than 2 digits in common (the fit stops).
#include <algorithm>
#include <cmath>

#include "jacobian.h"
#include "setup.h"

namespace odr {
namespace {

// One derivative under test: its value, the model value at the start and how to evaluate the
// model with the variable moved.
struct CheckedDerivative {
  double value;  // the variable (a parameter or x + delta at the checked row)
  double typ;    // its typical size
  double d;      // the user's derivative
  double h0;     // first relative forward step
  double hc0;    // first relative step for the curvature estimate
};

class Checker {
 public:
  Checker(Fit& fit, int nrow, bool isDelta, int k)
      : fit_(fit), nrow_(nrow), isDelta_(isDelta), k_(k) {}

  // Model value at row nrow with the variable at value + step; false when FCN refused.
  bool evaluate(double value, double step, double& out) {
    double* f = fit_.savedF();
    if (isDelta_) {
      double* moved = fit_.scratchN();
      for (int i = 0; i < fit_.n; ++i) moved[i] = fit_.xplusd()[i];
      moved[nrow_] = value + step;
      if (callModel(fit_, fit_.fullBeta(), moved, 3, f) != 0) return false;
    } else {
      double* full = fit_.fullBeta();
      full[k_] = value + step;
      const int istop = callModel(fit_, full, fit_.xplusd(), 3, f);
      full[k_] = value;
      if (istop != 0) return false;
    }
    ++fit_.intAt(fit_.ip.nfevi);
    out = f[nrow_];
    return true;
  }

 private:
  Fit& fit_;
  int nrow_;
  bool isDelta_;
  int k_;
};

// Runs the attempts for one derivative; returns false when FCN refused an evaluation.
bool checkOne(Fit& fit, Checker& checker, const CheckedDerivative& c, double pv, double tol,
              int& code, double& difference) {
  const double eps = kMachineEpsilon;
  const double eta = fit.eta;
  const double h1 = std::sqrt(eta);
  const double hc1 = std::cbrt(eta);
  const double v = c.value;
  const double d = c.d;
  const double typ = c.typ;
  auto exact = [&](double st) { return (v + (v >= 0.0 ? 1.0 : -1.0) * st) - v; };
  code = 7;
  difference = 1e19;
  double h = c.h0;
  double hc = c.hc0;
  for (int attempt = 1; attempt <= 3; ++attempt) {
    if (attempt == 2) {
      h = std::max(10.0 * h1, std::min(100.0 * h, 1.0));
      hc = std::max(10.0 * hc1, std::min(100.0 * hc, 1.0));
    } else if (attempt == 3) {
      h = std::min(0.1 * h1, std::max(0.01 * h, 2.0 * eps));
      hc = std::min(0.1 * hc1, std::max(0.01 * hc, 2.0 * eps));
    }
    const double st0 = representableStep(v, typ, h);
    double pvp;
    if (!checker.evaluate(v, st0, pvp)) return false;
    double fd = (pvp - pv) / st0;
    if (std::fabs(fd - d) <= tol * std::fabs(d)) {
      // Agreement; later attempts may still revise the verdict.
      difference = (d == 0.0 || fd == 0.0) ? std::fabs(fd - d) : std::fabs(fd - d) / std::fabs(d);
      code = d == 0.0 ? 1 : 0;
      continue;
    }
    if (d == 0.0 || fd == 0.0) {
      // One side is exactly zero: is the other zero within rounding?
      double pvm;
      if (!checker.evaluate(v, -st0, pvm)) return false;
      const double cd = (pvp - pvm) / (2.0 * st0);
      difference = std::min(std::fabs(cd - d), std::fabs(fd - d));
      if (difference <= tol * std::fabs(d)) {
        code = d == 0.0 ? 1 : 0;
      } else if (difference * typ <= std::fabs(pv) * std::cbrt(eps)) {
        code = 2;
      } else {
        code = 3;
      }
    } else {
      // Disagreement: estimate the curvature and retry with steps it suggests.
      difference = std::min(difference, std::fabs(fd - d) / std::fabs(d));
      const double stc = representableStep(v, typ, hc);
      double pvpc, pvmc;
      if (!checker.evaluate(v, stc, pvpc)) return false;
      if (!checker.evaluate(v, -stc, pvmc)) return false;
      const double curve =
          std::fabs((pvpc - pv) + (pvmc - pv)) / (stc * stc) +
          eta * (std::fabs(pvpc) + std::fabs(pvmc) + 2.0 * std::fabs(pv)) / (stc * stc);
      // Finite precision: the smallest step whose rounding error stays below the tolerance.
      double st = eta * (std::fabs(pv) + std::fabs(pvp)) / (tol * std::fabs(d));
      if (st > 0.1 * std::fabs(st0)) st = std::max(st, 100.0 * std::fabs(st0));
      bool large = false;
      if (st > typ) {
        st = typ;
        large = true;
      }
      st = exact(st);
      double pvs;
      if (!checker.evaluate(v, st, pvs)) return false;
      fd = (pvs - pv) / st;
      difference = std::min(difference, std::fabs(fd - d) / std::fabs(d));
      if (std::fabs(fd - d) <= tol * std::fabs(d)) {
        code = 0;
      } else if (large) {
        code = 4;
      } else if (std::fabs(fd - d) <= 2.0 * curve * std::fabs(st)) {
        code = 5;
      }
      if (code != 0 && curve > 0.0) {
        // Curvature: the step that balances truncation against the tolerance.
        st = 2.0 * std::max(tol * std::fabs(d) / curve, eps);
        if (st < 10.0 * std::fabs(st0)) st = std::min(st, 0.01 * std::fabs(st0));
        st = exact(st);
        if (!checker.evaluate(v, st, pvs)) return false;
        fd = (pvs - pv) / st;
        difference = std::min(difference, std::fabs(fd - d) / std::fabs(d));
        if (std::fabs(fd - d) <= tol * std::fabs(d)) {
          code = 0;
        } else if (std::fabs(st * (fd - d)) < 2.0 * eta * (std::fabs(pv) + std::fabs(pvs)) +
                                                  curve * (eps * typ) * (eps * typ)) {
          code = 5;
        }
      }
    }
    if (code <= 2) break;
  }
  if (code >= 7 && difference <= 0.05) code = 6;
  return true;
}

int summaryOf(int code, int summary) {
  if (code >= 7) return 2;
  if (code >= 1 && summary < 1) return 1;
  return summary;
}

}  // namespace

int checkDerivatives(Fit& fit, int nrow) {
  const int n = fit.n;
  int* msgb = &fit.intAt(fit.ip.msgbi);
  int* msgd = &fit.intAt(fit.ip.msgdi);
  double* diff = fit.block(fit.wp.diffi);
  const double tol = std::pow(fit.eta, 0.25);
  fit.intAt(fit.ip.ntoli) = static_cast<int>(std::max(1.0, 0.5 - std::log10(tol)));

  // The user's derivatives at the start, kept raw for the check's report.
  fit.expandBeta(fit.betac());
  double* xd = fit.xplusd();
  for (int i = 0; i < n; ++i) xd[i] = fit.x[i] + fit.delta()[i];
  if (callModel(fit, fit.fullBeta(), xd, 110, fit.savedF()) != 0) return fit.istop;
  ++fit.intAt(fit.ip.njevi);

  const double pv = fit.fs()[nrow];
  const double hForward = forwardStepDefault(fit.neta);
  const bool givenB = fit.stpb[0] > 0.0;
  const bool givenD = fit.stpd[0] > 0.0;
  msgb[0] = 0;
  for (int k = 0; k < fit.np; ++k) {
    if (fit.fixedBeta(k)) {
      msgb[1 + k] = -1;
      continue;
    }
    const double b = fit.fullBeta()[k];
    const double h = givenB ? fit.stpb[k] : hForward;
    const CheckedDerivative c{b, typicalSize(b, fit.ssf()[k]), fit.fjacb()[nrow + k * n], h, h};
    Checker checker(fit, nrow, false, k);
    int code;
    if (!checkOne(fit, checker, c, pv, tol, code, diff[k])) return fit.istop;
    msgb[1 + k] = code;
    msgb[0] = summaryOf(code, msgb[0]);
  }
  msgd[0] = 0;
  const bool columnFixed = fit.ldifx == 1 && fit.ifixx[0] == 0;
  if (columnFixed) {
    msgd[1] = -1;
  } else {
    const double z = xd[nrow];
    const double h = givenD ? fit.stpd[fit.ldstpd == 1 ? 0 : nrow] : hForward;
    const double hc = givenD ? h : centralStepDefault(fit.neta);
    const CheckedDerivative c{z, typicalSize(z, fit.deltaScale(nrow)), fit.fjacd()[nrow], h, hc};
    Checker checker(fit, nrow, true, 0);
    int code;
    if (!checkOne(fit, checker, c, pv, tol, code, diff[fit.np])) return fit.istop;
    msgd[1] = code;
    msgd[0] = summaryOf(code, msgd[0]);
  }
  return 0;
}

}  // namespace odr
