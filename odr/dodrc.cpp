// The driver: input checks, initialisation of the work arrays, the trust-region iteration of
// Boggs, Byrd & Schnabel (1987) and the end processing (covariance, stopping code, reports),
// in the order of operations of ODRPACK 2.01 so that the iteration path, the counts and the
// numbers agree with it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "covariance.h"
#include "engine.h"
#include "jacobian.h"
#include "lm_search.h"
#include "odrpack.h"
#include "report.h"
#include "setup.h"
#include "trust_region.h"
#include "units.h"

namespace odr {
namespace {

// With ratio = actred / prered, a trial with actred 1e-5 against prered 0.2 has ratio 5e-5 and is
// not accepted; the inner loop then makes another trial, unless a convergence test already holds.
constexpr double kAcceptRatio = 0.0001;  // a trial is accepted when ratio >= this
constexpr int kMaxTrials = 100;          // trials within one iteration before giving up
// Set as info when one iteration exceeds kMaxTrials trials; the end processing still adds the
// derivative-check and rank digits to it.
constexpr int kFailure = 60000;

// Which streams get which form of a report: the report unit, and unit 6 besides.
struct ReportTargets {
  std::FILE* primary = nullptr;
  int primaryForm = 0;
  std::FILE* secondary = nullptr;
  int secondaryForm = 0;
};

// `digit` is one decimal digit of iprint. lunrpt 0 yields no streams at all. When the report unit
// is 6 itself, no second copy goes to unit 6, so nothing prints twice on one stream.
ReportTargets targetsFor(const Fit& fit, int digit) {
  ReportTargets t;
  if (fit.lunrpt == 0) return t;
  const ReportChoice choice = reportChoice(digit);
  t.primary = choice.onReportUnit > 0 ? unitStream(fit.lunrpt) : nullptr;
  t.primaryForm = choice.onReportUnit;
  if (fit.lunrpt != 6 && choice.onUnit6 > 0) {
    t.secondary = unitStream(6);
    t.secondaryForm = choice.onUnit6;
  }
  return t;
}

// A null stream silences refuse, stopWith and the final fatal-error report; lunerr 0 or iprint 0
// both give it.
std::FILE* errorStream(int lunerr, int iprint) {
  if (lunerr == 0 || iprint == 0) return nullptr;
  return unitStream(lunerr);
}

// A negative first ifixb entry means every parameter is fitted; otherwise each nonzero entry
// counts. np < 1 gives 0, which the size test then rejects through npp < 1.
int countFitted(int np, const int* ifixb) {
  if (np < 1) return 0;
  if (ifixb[0] < 0) return np;
  int count = 0;
  for (int k = 0; k < np; ++k) count += ifixb[k] != 0 ? 1 : 0;
  return count;
}

// A leading dimension of 1 means one value shared by all rows; any other value must cover every
// row.
bool validLeading(int ld, int required) {
  return ld == 1 || ld >= required;
}

// The banner precedes every error or derivative-check report, and the first computation report
// of a call on each stream.
struct BannerState {
  // Two slots suffice because targetsFor yields at most two streams. Error reports bypass this and
  // write their own banner each time.
  std::FILE* written[2] = {nullptr, nullptr};
  void ensure(std::FILE* out) {
    if (out == nullptr || out == written[0] || out == written[1]) return;
    writeBanner(out);
    (written[0] == nullptr ? written[0] : written[1]) = out;
  }
};

// Factors the epsilon weights into WE1 and checks both weight sets; returns the 3xxxx digits.
int prepareWeights(Fit& fit) {
  // The returned flags: 10 for any negative per-row weight, 20 when fewer nonzero weights than
  // fitted parameters (only without the 10), plus 1 for a bad delta weight; e.g. 10 + 1 gives
  // 30011 in the caller.
  const int n = fit.n;
  double* we1 = fit.block(fit.wp.we1i);
  int flags = 0;
  int nonzero = 0;
  // A negative first weight stands for all rows; its sign is kept in WE1 and every row counts as
  // weighted.
  if (fit.we[0] < 0.0) {
    we1[0] = -std::sqrt(-fit.we[0]);
    nonzero = n;
  } else if (fit.ldwe == 1) {
    we1[0] = std::sqrt(fit.we[0]);
    nonzero = fit.we[0] != 0.0 ? n : 0;
  } else {
    for (int i = 0; i < n; ++i) {
      if (fit.we[i] < 0.0) {
        flags |= 10;
        we1[i] = 0.0;
        continue;
      }
      we1[i] = std::sqrt(fit.we[i]);
      if (we1[i] != 0.0) ++nonzero;
    }
  }
  fit.intAt(fit.ip.nnzwi) = nonzero;
  // With n = 5 rows of which only 2 weighted and npp = 3, the fit cannot determine its parameters
  // and flags 20.
  if (flags == 0 && nonzero < fit.npp) flags = 20;
  // Delta weights must be positive where a delta is estimated; a held x never uses its weight.
  bool badDeltaWeight = false;
  // A null wd (identity weights) or a negative first element skips this test.
  if (fit.wd != nullptr && fit.wd[0] >= 0.0) {
    const int rows = fit.ldwd == 1 ? 1 : n;
    for (int i = 0; i < rows && !badDeltaWeight; ++i) {
      // With one shared delta weight (ldwd 1) the held rows are not consulted, so that weight must
      // be positive.
      const bool held = fit.ldwd != 1 && fit.fixedX(i);
      badDeltaWeight = !held && !(fit.wd[i] > 0.0);
    }
  }
  return flags + (badDeltaWeight ? 1 : 0);
}

}  // namespace
}  // namespace odr

void DODRC(OdrModelFunction fcn, int n, int m, int np, int nq, double* beta, const double* y,
           int ldy, const double* x, int ldx, const double* we, int ldwe, int ld2we,
           const double* wd, int ldwd, int ld2wd, const int* ifixb, const int* ifixx, int ldifx,
           int job, int ndigit, double taufac, double sstol, double partol, int maxit, int iprint,
           int lunerr, int lunrpt, const double* stpb, const double* stpd, int ldstpd,
           const double* sclb, const double* scld, int ldscld, double* work, int lwork, int* iwork,
           int liwork, int& info) {
  using namespace odr;
  info = 0;
  const JobDigits digits = decodeJob(job);
  // A negative iprint becomes 2001: thousands digit 2 for the initial report, no iteration
  // reports, units digit 1 for the final report.
  const int iprintUsed = iprint < 0 ? 2001 : iprint;
  const int lunerrUsed = lunerr < 0 ? 6 : lunerr;
  std::FILE* errors = errorStream(lunerrUsed, iprintUsed);
  BannerState banner;

  // A delta weight whose first element is exactly zero selects identity weights.
  const bool identityDeltaWeights = wd != nullptr && wd[0] == 0.0;
  // Identity weights are read through a single element, so both leading dimensions become 1 before
  // the dimension tests.
  if (identityDeltaWeights) ldwd = ld2wd = 1;

  const int npp = countFitted(np, ifixb);
  const WorkPositions wp = workPositions(n, 1, np, 1, std::max(ldwe, 1), std::max(ld2we, 1), true);
  const IntWorkPositions ip = intWorkPositions(1, np, 1);
  InputSummary input{0,    n,     m,     np,     nq,     npp,   ldy,      ldx,    ldwe,      ld2we,
                     ldwd, ld2wd, ldifx, ldstpd, ldscld, lwork, wp.lwkmn, liwork, ip.liwkmn, job};
  // Both info and the summary receive the code, so the written report names the same value the
  // caller gets back.
  auto refuse = [&](int code) {
    info = code;
    input.info = code;
    if (errors == nullptr) return;
    writeBanner(errors);
    writeInputErrors(errors, input);
  };

  // Sizes; this engine runs one explanatory variable and one response, explicit ODR only.
  int sizeFlags = 0;
  // The flags add up; e.g. m = 2 and nq = 3 give 10101. A nonzero method or restart digit with
  // valid sizes is refused as exactly 10000.
  if (n < 1) sizeFlags += 1000;
  if (m != 1) sizeFlags += 100;
  if (npp < 1 || npp > n) sizeFlags += 10;
  if (nq != 1) sizeFlags += 1;
  if (sizeFlags != 0 || digits.method != 0 || digits.restart != 0) {
    refuse(10000 + sizeFlags);
    return;
  }

  int dimFlags = 0;
  // Dimension flags add too: ldx < n together with a short lwork gives 22001.
  if (ldy < n) dimFlags += 1000;
  if (ldx < n) dimFlags += 2000;
  // A negative first weight is used alone (see prepareWeights), so its leading dimensions are not
  // tested.
  if (we[0] >= 0.0 && !(validLeading(ldwe, n) && validLeading(ld2we, nq))) dimFlags += 100;
  if (!identityDeltaWeights && wd[0] >= 0.0 && !(validLeading(ldwd, n) && validLeading(ld2wd, m)))
    dimFlags += 200;
  if (ifixx[0] >= 0 && !validLeading(ldifx, n)) dimFlags += 10;
  if (stpd[0] > 0.0 && !validLeading(ldstpd, n)) dimFlags += 20;
  if (scld[0] > 0.0 && !validLeading(ldscld, n)) dimFlags += 40;
  if (lwork < wp.lwkmn) dimFlags += 1;
  if (liwork < ip.liwkmn) dimFlags += 2;
  if (dimFlags != 0) {
    refuse(20000 + dimFlags);
    return;
  }

  // Value flags: nonpositive delta scale 200, parameter scale 100; the step sizes are only tested
  // when the derivatives digit is at least 2 (2000 for deltas, 1000 for parameters). Each array
  // stops at its first bad entry.
  int valueFlags = 0;
  if (scld[0] > 0.0) {
    const int rows = ldscld == 1 ? 1 : n;
    for (int i = 0; i < rows; ++i) {
      if (!(scld[i] > 0.0)) {
        valueFlags += 200;
        break;
      }
    }
  }
  if (sclb[0] > 0.0) {
    for (int k = 0; k < np; ++k) {
      if (!(sclb[k] > 0.0)) {
        valueFlags += 100;
        break;
      }
    }
  }
  if (digits.derivatives >= 2) {
    if (stpd[0] > 0.0) {
      const int rows = ldstpd == 1 ? 1 : n;
      for (int i = 0; i < rows; ++i) {
        if (!(stpd[i] > 0.0)) {
          valueFlags += 2000;
          break;
        }
      }
    }
    if (stpb[0] > 0.0) {
      for (int k = 0; k < np; ++k) {
        if (!(stpb[k] > 0.0)) {
          valueFlags += 1000;
          break;
        }
      }
    }
  }
  if (valueFlags != 0) {
    refuse(30000 + valueFlags);
    return;
  }

  // The work arrays: everything after the delta and epsilon blocks starts at zero.
  std::memset(work + 2 * n, 0, sizeof(double) * static_cast<size_t>(lwork - 2 * n));
  std::memset(iwork, 0, sizeof(int) * static_cast<size_t>(liwork));

  Fit fit{};
  fit.fcn = fcn;
  fit.n = n;
  fit.np = np;
  fit.beta = beta;
  fit.y = y;
  fit.x = x;
  fit.we = we;
  fit.ldwe = ldwe;
  fit.wd = identityDeltaWeights ? nullptr : wd;
  fit.ldwd = ldwd;
  fit.ifixb = ifixb;
  fit.ifixx = ifixx;
  fit.ldifx = ldifx;
  fit.stpb = stpb;
  fit.stpd = stpd;
  fit.ldstpd = ldstpd;
  fit.job = digits;
  fit.wp = wp;
  fit.ip = ip;
  fit.work = work;
  fit.iwork = iwork;
  fit.npp = npp;
  // taufac at most 0 becomes 1 and is capped at 1. Negative tolerances take the defaults sqrt(eps)
  // and eps^(2/3); a maxit of 0 is kept, which ends with info 4 before any iteration.
  fit.taufac = taufac <= 0.0 ? 1.0 : std::min(taufac, 1.0);
  fit.sstol = sstol < 0.0 ? std::sqrt(kMachineEpsilon) : std::min(sstol, 1.0);
  fit.partol = partol < 0.0 ? std::pow(kMachineEpsilon, 2.0 / 3.0) : std::min(partol, 1.0);
  fit.maxit = maxit < 0 ? 50 : maxit;
  fit.iprint = iprintUsed;
  fit.lunerr = lunerrUsed;
  fit.lunrpt = lunrpt < 0 ? 6 : lunrpt;
  fit.ndigit = ndigit;

  // These copies let the caller read the settings actually used from the work arrays.
  fit.block(wp.epsmai)[0] = kMachineEpsilon;
  fit.block(wp.partli)[0] = fit.partol;
  fit.block(wp.sstoli)[0] = fit.sstol;
  fit.block(wp.taufci)[0] = fit.taufac;
  fit.intAt(ip.maxiti) = fit.maxit;
  // A negative job is recorded as 0, matching the all-default digits.
  fit.intAt(ip.jobi) = job < 0 ? 0 : job;
  fit.intAt(ip.iprini) = fit.iprint;
  fit.intAt(ip.luneri) = fit.lunerr;
  fit.intAt(ip.lunrpi) = fit.lunrpt;
  fit.intAt(ip.nppi) = npp;

  // Scales of the parameters and of the deltas.
  if (sclb[0] > 0.0) {
    std::copy(sclb, sclb + np, fit.ssf());
  } else {
    defaultScales(beta, np, fit.ssf());
  }
  if (scld[0] > 0.0) {
    // A single caller scale (ldscld 1) is copied once and shared by all rows; defaults are per
    // row.
    fit.ldtt = ldscld == 1 ? 1 : n;
    std::copy(scld, scld + fit.ldtt, fit.tt());
  } else {
    fit.ldtt = n;
    defaultScales(x, n, fit.tt());
  }
  fit.intAt(ip.ldtti) = fit.ldtt;

  // Starting deltas: zero, or the caller's with held x values reset.
  double* delta = fit.delta();
  // With deltaStart 0 every delta starts at zero; otherwise only the held x values are reset,
  // since their deltas never move.
  for (int i = 0; i < n; ++i) {
    if (digits.deltaStart == 0 || fit.fixedX(i)) delta[i] = 0.0;
  }
  fit.intAt(ip.msgbi) = -1;
  fit.intAt(ip.msgdi) = -1;
  fit.tau = -fit.taufac;
  fit.alpha = 0.0;

  // Packs the fitted parameters and their scales in original order; j ends at npp.
  for (int k = 0, j = 0; k < np; ++k) {
    if (fit.fixedBeta(k)) continue;
    fit.betac()[j] = beta[k];
    fit.ss()[j] = fit.ssf()[k];
    ++j;
  }

  const int weightFlags = prepareWeights(fit);
  if (weightFlags != 0) {
    refuse(30000 + weightFlags);
    return;
  }

  auto stopWith = [&](int code) {
    info = code;
    if (errors == nullptr) return;
    writeBanner(errors);
    writeStopError(errors, code);
  };

  // The starting point.
  fit.expandBeta(fit.betac());
  double* xd = fit.xplusd();
  for (int i = 0; i < n; ++i) xd[i] = x[i] + delta[i];
  if (callModel(fit, fit.fullBeta(), xd, 2, fit.fn()) != 0) {
    stopWith(52000);
    return;
  }
  // This evaluation counts as the first.
  fit.intAt(ip.nfevi) = 1;
  double sEps = weightedResiduals(fit, fit.fn(), fit.eps());
  double sDelta = deltaSumOfSquares(fit, delta);
  // r is the root of the full weighted sum of squares; r == 0 ends the fit at once with info 1.
  fit.r = std::sqrt(sEps + sDelta);
  fit.pnorm = scaledNorm(fit, fit.betac(), delta);
  const double sStart = sEps + sDelta;
  const double sDeltaStart = sDelta;
  const double sEpsStart = sEps;
  std::copy(fit.fn(), fit.fn() + n, fit.fs());

  // nrow is the first row with nonzero x + delta, else row 0, stored 1-based; e.g. x + delta = {0,
  // 0, 2.5} gives nrow 2, stored as 3. It is the row for the noise estimate and the derivative
  // check.
  int nrow = 0;
  while (nrow < n && xd[nrow] == 0.0) ++nrow;
  if (nrow == n) nrow = 0;
  fit.intAt(ip.nrowi) = nrow + 1;

  // ndigit 10 gives eta = 1e-10 and neta 10; neta is capped at 16 and eta floored at machine
  // epsilon. Smaller ndigit lets estimateNoise set both from the model at nrow.
  if (ndigit >= 2) {
    fit.neta = std::min(ndigit, 16);
    fit.eta = std::max(kMachineEpsilon, std::pow(10.0, -ndigit));
    fit.etaEstimated = false;
  } else {
    if (estimateNoise(fit, nrow) != 0) {
      stopWith(53000);
      return;
    }
    fit.etaEstimated = true;
  }
  fit.block(wp.etai)[0] = fit.eta;
  // A negative neta in the integer work array marks an estimated noise level.
  fit.intAt(ip.netai) = fit.etaEstimated ? -fit.neta : fit.neta;

  if (digits.derivatives == 2) {
    if (checkDerivatives(fit, nrow) != 0) {
      stopWith(54000);
      return;
    }
    const int msgb = fit.intAt(ip.msgbi);
    const int msgd = fit.intAt(ip.msgdi);
    if (errors != nullptr) {
      writeBanner(errors);
      writeDerivativeCheck(errors, fit, nrow);
    }
    // A summary of 2 means some derivative got code 7; both kinds failing give 41100 and the fit
    // does not start.
    if (msgb == 2 || msgd == 2) {
      info = 40000 + (msgb == 2 ? 1000 : 0) + (msgd == 2 ? 100 : 0);
      return;
    }
    // The check's matrices are unweighted and unpacked, and a held x keeps its derivative
    // there: the first iteration evaluates its own, like every other (the library steps with
    // the check's, which moves held x values and, with a fixed parameter before a fitted one,
    // takes the wrong columns).
  }

  // The starting parameters are kept for the reports.
  std::copy(beta, beta + np, fit.block(wp.beta0i));

  const ReportTargets initial = targetsFor(fit, fit.iprint / 1000 % 10);
  for (auto [out, form] : {std::pair{initial.primary, initial.primaryForm},
                           std::pair{initial.secondary, initial.secondaryForm}}) {
    if (out == nullptr || form == 0) continue;
    banner.ensure(out);
    writeInitialSummary(out, fit, form, sStart, sDeltaStart, sEpsStart);
  }
  // Hundreds digit: iteration-report form; tens digit: spacing. E.g. iprint 1121 reports
  // iterations 1, 3, 5 and so on, since (niter - 1) % 2 == 0 there.
  const ReportTargets iterationReports = targetsFor(fit, fit.iprint / 100 % 10);
  const int reportEvery = fit.iprint / 10 % 10;
  bool iterationHeaderWritten = false;

  // The iteration.
  int niter = 0;
  // Stays -1 when no search ran, which later marks every parameter -2 and leaves irank 0.
  int lastKept = -1;  // kept columns of the latest factorisation; -1: none yet
  double lastRcond = 0.0;
  if (fit.r == 0.0) {
    info = 1;
  } else if (niter >= fit.maxit) {
    info = 4;
  }
  while (info == 0) {
    ++niter;
    fit.memo = {};
    // The residual norm a doubled step must not exceed; it becomes the doubled trial's rnew once
    // one is saved.
    double rSaved = fit.r;
    if (evaluateJacobians(fit) != 0) {
      info = 51000;
      break;
    }
    // True when the previous trial of this iteration doubled the radius and saved its point.
    bool doubled = false;
    int trials = 0;
    double savedActred = 0.0, savedPrered = 0.0, savedRnew = 0.0;
    bool accepted = false;
    while (true) {
      if (++trials > kMaxTrials) {
        info = kFailure;
        break;
      }
      const LmOutcome lm = searchLevenbergMarquardt(fit, fit.tau, fit.alpha);
      fit.alpha = lm.alpha;
      fit.nlmsTotal += lm.solves;
      lastKept = lm.keptColumns;
      lastRcond = lm.rcond;
      // The trial point is the current estimate plus the search's step, for the packed parameters
      // and for every delta.
      for (int k = 0; k < npp; ++k) fit.betan()[k] = fit.betac()[k] + fit.step()[k];
      for (int i = 0; i < n; ++i) fit.deltan()[i] = delta[i] + fit.deltaStep()[i];

      // Predicted reduction of the linearised, damped model, relative to S.
      TrialResult trial{};
      trial.tsnorm = lm.tsnorm;
      trial.solves = lm.solves;
      {
        const double* J = fit.fjacb();
        const double* v = fit.fjacd();
        const double* s = fit.step();
        const double* t = fit.deltaStep();
        double* js = fit.scratchN();
        Vec jsVec(js, n);
        jsVec.setZero();
        for (int k = 0; k < npp; ++k) {
          if (s[k] != 0.0) jsVec += s[k] * ConstVec(J + static_cast<long>(k) * n, n);
        }
        double linear = 0.0;
        for (int i = 0; i < n; ++i) {
          const double li = js[i] + v[i] * t[i];
          linear += li * li;
          // Frozen deltas carry no penalty term, matching deltaSumOfSquares.
          if (!fit.frozenDelta(i)) linear += fit.deltaWeight(i) * t[i] * t[i];
        }
        const double temp1 = linear / (fit.r * fit.r);
        const double temp2 = fit.alpha * lm.tsnorm * lm.tsnorm / (fit.r * fit.r);
        trial.prered = temp1 + 2.0 * temp2;
        trial.dirder = -(temp1 + temp2);
      }

      // The model at the trial point.
      fit.expandBeta(fit.betan());
      for (int i = 0; i < n; ++i) xd[i] = x[i] + fit.deltan()[i];
      // A negative istop is fatal (51000); a positive one refuses only this trial point.
      const int istop = callModel(fit, fit.fullBeta(), xd, 2, fit.fn());
      if (istop < 0) {
        info = 51000;
        break;
      }
      if (istop > 0) {
        // A refused point counts as a very poor step: the radius is cut hard.
        trial.rnew = fit.r / 0.075;
      } else {
        ++fit.intAt(ip.nfevi);
        double sumSq = 0.0;
        for (int i = 0; i < n; ++i) {
          const double e = fit.weightFactor(i) * (fit.fn()[i] - y[i]);
          sumSq += e * e;
        }
        sumSq += deltaSumOfSquares(fit, fit.deltan());
        trial.rnew = std::sqrt(sumSq);
      }
      // actred = 1 - (rnew / r)^2 while rnew < 10 r, else -1; e.g. r = 2, rnew = 1 gives 0.75.
      trial.actred =
          0.1 * trial.rnew < fit.r ? 1.0 - (trial.rnew / fit.r) * (trial.rnew / fit.r) : -1.0;
      trial.ratio = trial.prered != 0.0 ? trial.actred / trial.prered : 0.0;

      bool fromSaved = false;
      // Reverting halves tau and doubles alpha back, restores the saved point and its reductions,
      // and forces ratio 0.5 so that point is accepted below.
      if (doubled && (trial.ratio < kAcceptRatio || trial.rnew > rSaved)) {
        // The doubled step did worse: go back to the step before the doubling.
        fit.tau /= 2.0;
        fit.alpha *= 2.0;
        std::copy(fit.betas(), fit.betas() + npp, fit.betan());
        std::copy(fit.deltas(), fit.deltas() + n, fit.deltan());
        trial.actred = savedActred;
        trial.prered = savedPrered;
        trial.rnew = savedRnew;
        trial.ratio = 0.5;
        fromSaved = true;
        // The point taken was evaluated without refusal: whatever the model said of the trial
        // just made no longer stands against the covariance or the result code.
        fit.istop = 0;
        fit.intAt(ip.istopi) = 0;
      }
      // When updateTrustRegion reports a doubled radius, the trial is saved, and with a positive
      // tau another trial is made at the larger radius without accepting this one; int2i counts
      // those extra trials.
      doubled = updateTrustRegion(trial, fit.r, fit.tau, fit.alpha);
      if (doubled) {
        std::copy(fit.betan(), fit.betan() + npp, fit.betas());
        std::copy(fit.deltan(), fit.deltan() + n, fit.deltas());
        std::copy(fit.fn(), fit.fn() + n, fit.savedF());
        savedActred = trial.actred;
        savedPrered = trial.prered;
        savedRnew = trial.rnew;
        rSaved = trial.rnew;
        fit.block(wp.actrsi)[0] = savedActred;
        fit.block(wp.prersi)[0] = savedPrered;
        fit.block(wp.rnorsi)[0] = savedRnew;
        if (fit.tau > 0.0) {
          ++fit.intAt(ip.int2i);
          continue;
        }
      }

      accepted = trial.ratio >= kAcceptRatio;
      if (accepted) {
        std::copy(fit.betan(), fit.betan() + npp, fit.betac());
        std::copy(fit.deltan(), fit.deltan() + n, delta);
        // After a revert, fn holds the rejected doubled trial, so the saved values at the reverted
        // point are taken.
        const double* f = fromSaved ? fit.savedF() : fit.fn();
        std::copy(f, f + n, fit.fs());
        weightedResiduals(fit, fit.fs(), fit.eps());
        fit.r = trial.rnew;
        fit.pnorm = scaledNorm(fit, fit.betac(), delta);
      }
      // The code is 1 for the sum-of-squares test, 2 for the parameter test, 3 for both, else 0;
      // fit.r changes only on acceptance.
      info = convergenceCode(trial, fit.r, fit.sstol, fit.tau, fit.partol, fit.pnorm);

      const bool due = reportEvery > 0 && (niter - 1) % reportEvery == 0;
      // A rejected trial is reported only when it ends the fit.
      if (due && (accepted || info != 0)) {
        fit.expandBeta(fit.betac());
        const IterationLine line{niter,           fit.intAt(ip.nfevi),
                                 fit.r * fit.r,   trial.actred,
                                 trial.prered,    fit.pnorm != 0.0 ? fit.tau / fit.pnorm : fit.tau,
                                 fit.alpha == 0.0};
        for (auto [out, form] :
             {std::pair{iterationReports.primary, iterationReports.primaryForm},
              std::pair{iterationReports.secondary, iterationReports.secondaryForm}}) {
          if (out == nullptr || form == 0) continue;
          banner.ensure(out);
          if (!iterationHeaderWritten) writeIterationHeader(out, form);
          writeIterationLine(out, fit, form, line);
        }
        // The header goes out once per call, before the first line on each stream.
        iterationHeaderWritten = true;
      }
      if (info != 0) break;
      if (accepted) break;
    }
    if (info != 0) break;
    // maxit is checked after each accepted iteration, so at most maxit Jacobian evaluations happen
    // in the loop.
    if (niter >= fit.maxit) info = 4;
  }

  // End processing: covariance, results, stopping code.
  const bool normalEnd = info >= 1 && info <= 4;
  bool covarianceComputed = false;
  bool haveFactorisation = lastKept >= 0;
  int kept = lastKept;
  double rcond = lastRcond;
  // The final sums come from fs, the values at the last accepted point, not from the last trial.
  fit.expandBeta(fit.betac());
  sEps = 0.0;
  for (int i = 0; i < n; ++i) {
    const double e = fit.weightFactor(i) * (fit.fs()[i] - y[i]);
    sEps += e * e;
  }
  sDelta = deltaSumOfSquares(fit, delta);
  const double sFinal = sEps + sDelta;
  double* sd = fit.block(wp.sdi);
  std::fill(sd, sd + np, 0.0);
  // Covariance needs a normal end, covariance digit 0 or 1, and no standing refusal; digit 1
  // reuses the last iteration's Jacobians and so needs one iteration, while digit 0 evaluates them
  // afresh.
  if (normalEnd && digits.covariance <= 1 && fit.istop == 0 &&
      (niter >= 1 || digits.covariance == 0)) {
    bool jacobiansReady = true;
    if (digits.covariance == 0 && evaluateJacobians(fit) != 0) {
      info = 51000;
      jacobiansReady = false;
    }
    if (jacobiansReady) {
      kept = computeCovariance(fit, sFinal, rcond);
      haveFactorisation = true;
      covarianceComputed = true;
    }
  }
  if (!covarianceComputed) {
    fit.block(wp.rvari)[0] = 0.0;
    fit.intAt(ip.idfi) = 0;
  }
  // irank counts parameters dropped by the rank test; it stays 0 without a factorisation.
  const int irank = haveFactorisation ? npp - kept : 0;

  // Per parameter: 1 estimated, 0 fixed, -1 dropped for rank, -2 no information.
  {
    // ifix2i holds the pivot order, read into keptFlag before being overwritten. E.g. np = 4 with
    // parameter 1 fixed, npp = 3, kept = 2, pivots {2, 0, 1}: keptFlag {1, 0, 1}, status {1, 0,
    // -1, 1}.
    int* status = &fit.intAt(ip.ifix2i);
    double* keptFlag = fit.block(wp.qrauxi);  // scratch: kept flags of the packed parameters
    if (haveFactorisation) {
      for (int j = 0; j < npp; ++j) keptFlag[j] = 0.0;
      for (int j = 0; j < kept; ++j) keptFlag[status[j]] = 1.0;
    }
    for (int k = 0, j = 0; k < np; ++k) {
      if (!haveFactorisation) {
        status[k] = -2;
      } else if (fit.fixedBeta(k)) {
        status[k] = 0;
      } else {
        status[k] = keptFlag[j++] != 0.0 ? 1 : -1;
      }
    }
  }

  // beta returns the expanded parameters; eps becomes the unweighted residuals and xd the final x
  // + delta.
  for (int k = 0; k < np; ++k) beta[k] = fit.fullBeta()[k];
  for (int i = 0; i < n; ++i) {
    fit.eps()[i] = fit.fs()[i] - y[i];
    xd[i] = x[i] + delta[i];
  }
  fit.block(wp.wssi)[0] = sFinal;
  fit.block(wp.wssdei)[0] = sDelta;
  fit.block(wp.wssepi)[0] = sEps;
  fit.block(wp.rcondi)[0] = rcond;
  // The mean number of Levenberg-Marquardt solves per iteration.
  fit.block(wp.olmavi)[0] = niter > 0 ? static_cast<double>(fit.nlmsTotal) / niter : 0.0;
  fit.block(wp.taui)[0] = fit.tau;
  fit.block(wp.alphai)[0] = fit.alpha;
  fit.block(wp.pnormi)[0] = fit.pnorm;
  fit.intAt(ip.niteri) = niter;
  fit.intAt(ip.iranki) = irank;

  // A standing refusal adds 100 to a normal code; otherwise a derivative summary of 1 adds 1000,
  // partial rank deficiency 10 and full deficiency 20, e.g. info 1 with irank 1 of 3 becomes 11.
  // kFailure takes only the second set.
  if (info <= 9 || info == kFailure) {
    if (fit.istop > 0 && info <= 9) {
      info += 100;
    } else {
      if (fit.intAt(ip.msgbi) == 1 || fit.intAt(ip.msgdi) == 1) info += 1000;
      if (irank > 0 && irank < npp) info += 10;
      if (irank == npp && haveFactorisation) info += 20;
    }
  }
  if (info >= 50000 && errors != nullptr) {
    writeBanner(errors);
    writeStopError(errors, info);
  }

  // The units digit of iprint chooses the final report form.
  const ReportTargets final = targetsFor(fit, fit.iprint % 10);
  for (auto [out, form] : {std::pair{final.primary, final.primaryForm},
                           std::pair{final.secondary, final.secondaryForm}}) {
    if (out == nullptr || form == 0) continue;
    banner.ensure(out);
    FinalState state{info,
                     niter,
                     fit.intAt(ip.nfevi),
                     fit.intAt(ip.njevi),
                     irank,
                     fit.istop,
                     rcond,
                     sFinal,
                     sDelta,
                     sEps,
                     covarianceComputed,
                     digits.covariance == 1,
                     !haveFactorisation};
    writeFinalSummary(out, fit, form, state);
  }
}
