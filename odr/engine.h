// The engine's view of one DODRC call: the caller's data, the blocks of WORK and IWORK it works
// in, and the state of the iteration. Everything lives in the caller's arrays; this record only
// holds pointers into them and a few scalars, so a call allocates nothing.
//
// Scope: explicit orthogonal distance regression with one explanatory variable and one
// response (m = nq = 1), so every observation i carries scalars: the epsilon weight w_i, the
// delta weight d_i, the delta scale TT_i, the weighted residual F_i = sqrt(w_i) eps_i and the
// weighted x-derivative v_i = sqrt(w_i) df_i/dx.
//
// Packed vectors hold only the unfixed parameters, in their original order (npp of them).
#pragma once

#include <Eigen/Dense>
#include <cmath>

#include "odrpack.h"
#include "work_layout.h"

namespace odr {

using Vec = Eigen::Map<Eigen::VectorXd>;
using ConstVec = Eigen::Map<const Eigen::VectorXd>;
using Mat = Eigen::Map<Eigen::MatrixXd, 0, Eigen::OuterStride<>>;

constexpr double kMachineEpsilon = 2.220446049250313e-16;  // 2^-52

// JOB decoded into its digits (JOB <= 0 means 00000).
struct JobDigits {
  int method;       // units: 0 explicit ODR (the only one this engine runs)
  int derivatives;  // tens: 0 forward, 1 central differences, 2 user checked, >= 3 user
  int covariance;   // hundreds: 0 re-evaluated at the solution, 1 last iteration's, >= 2 none
  int deltaStart;   // thousands: 0 zero, >= 1 from WORK
  int restart;      // ten-thousands
};

inline JobDigits decodeJob(int job) {
  if (job < 0) job = 0;
  return {job % 10, (job / 10) % 10, (job / 100) % 10, (job / 1000) % 10, (job / 10000) % 10};
}

// Report selection from IPRINT's digits: 0 none, 1 short, 2 long, per the ODRPACK table of
// which unit gets which form.
struct ReportChoice {
  int onReportUnit;  // form written to LUNRPT
  int onUnit6;       // form also written to unit 6 (when LUNRPT is not 6)
};

inline ReportChoice reportChoice(int digit) {
  switch (digit) {
    case 1:
      return {1, 0};
    case 2:
      return {2, 0};
    case 3:
      return {1, 1};
    case 4:
      return {2, 1};
    case 5:
      return {1, 2};
    case 6:
      return {2, 2};
    default:
      return {0, 0};
  }
}

struct Fit {
  // The caller's problem.
  OdrModelFunction fcn;
  int n, np;
  double* beta;  // the caller's BETA: starting values in, estimates out
  const double* y;
  const double* x;
  const double* we;
  int ldwe;
  const double* wd;  // nullptr: identity delta weights (WD(1,1,1) was 0)
  int ldwd;
  const int* ifixb;
  const int* ifixx;
  int ldifx;
  const double* stpb;
  const double* stpd;
  int ldstpd;
  JobDigits job;

  // Settings after default substitution.
  double taufac, sstol, partol;
  int maxit, iprint, lunerr, lunrpt, ndigit;
  bool etaEstimated;  // NDIGIT < 2: ETA came from the noise estimate
  double eta;         // relative noise of FCN's values
  int neta;           // reliable digits

  WorkPositions wp;
  IntWorkPositions ip;
  double* work;
  int* iwork;

  int npp;
  int ldtt;  // leading dimension of the delta scales: n or 1

  // State of the iteration.
  double r;      // residual norm sqrt(S) at the current point
  double tau;    // trust-region radius in scaled units (negative: not yet set)
  double alpha;  // Levenberg-Marquardt parameter
  double pnorm;  // norm of the scaled current estimates
  int nlmsTotal;
  int istop;

  // The trials of one iteration share its point and Jacobians, so each Levenberg-Marquardt
  // search would repeat the Gauss-Newton step (alpha = 0: the pivoted factorisation and the
  // rank test) and the scaled gradient bit for bit. The first search keeps them; they are
  // forgotten whenever an iteration begins.
  struct IterationMemo {
    bool stepKnown;  // the packed Gauss-Newton step is in gaussNewtonStep()
    int keptColumns;
    double rcond;
    bool gradientKnown;
    double gradientNorm;
  } memo;

  // 0-based views of WORK blocks (length n unless noted).
  double* block(int position) { return work + (position - 1); }
  int& intAt(int position) { return iwork[position - 1]; }

  double* delta() { return block(wp.deltai); }
  double* eps() { return block(wp.epsi); }  // weighted residuals F while iterating
  double* xplusd() { return block(wp.xplusi); }
  double* fn() { return block(wp.fni); }
  double* fs() { return block(wp.fsi); }
  double* betac() { return block(wp.betaci); }  // packed, np
  double* betan() { return block(wp.betani); }  // packed, np
  double* betas() { return block(wp.betasi); }  // packed, np
  double* step() { return block(wp.si); }       // packed, np
  double* ss() { return block(wp.ssi); }        // packed scales, np
  double* ssf() { return block(wp.ssfi); }      // scales of all np parameters
  double* tt() { return block(wp.tti); }
  double* deltan() { return block(wp.deltni); }
  double* deltas() { return block(wp.deltsi); }
  double* deltaStep() { return block(wp.ti); }
  double* fjacb() { return block(wp.fjacbi); }  // n x np, leading dimension n
  double* fjacd() { return block(wp.fjacdi); }
  double* savedF() { return block(wp.wrk1i); }    // f at the saved (doubled) point
  double* scratchN() { return block(wp.wrk2i); }  // right-hand sides, perturbed x
  double* fullBeta() { return block(wp.wrk3i); }  // np, the full vector handed to FCN
  double* reduced() { return block(wp.wrk6i); }   // n x np: the reduced matrix and its R
  // The last npp entries of the reduced matrix's block, beyond the n x npp that the steps use;
  // nullptr when the block has no room (every parameter estimated).
  double* gaussNewtonStep() {
    const long size = static_cast<long>(n) * np;
    if (static_cast<long>(n) * npp + npp > size) return nullptr;
    return reduced() + (size - npp);
  }

  bool fixedBeta(int k) const { return ifixb[0] >= 0 && ifixb[k] == 0; }
  bool fixedX(int i) const { return ifixx[0] >= 0 && ifixx[ldifx == 1 ? 0 : i] == 0; }
  double epsWeight(int i) const {
    if (we[0] < 0) return -we[0];
    return we[ldwe == 1 ? 0 : i];
  }
  double deltaWeight(int i) const {
    if (wd == nullptr) return 1.0;
    if (wd[0] < 0) return -wd[0];
    return wd[ldwd == 1 ? 0 : i];
  }
  // sqrt(w_i), from the factored weights in WE1 (a negative stored value marks a scalar).
  double weightFactor(int i) {
    const double* we1 = block(wp.we1i);
    return we[0] < 0 || ldwe == 1 ? std::fabs(we1[0]) : we1[i];
  }
  double deltaScale(int i) { return tt()[ldtt == 1 ? 0 : i]; }
  // A fixed x whose delta weight is not positive: its delta is held at zero in every step
  // (its weight is never used, and the step formulas would divide by it).
  bool frozenDelta(int i) const { return fixedX(i) && deltaWeight(i) <= 0; }

  // Expands the packed vector into fullBeta(), fixed parameters at the caller's values.
  void expandBeta(const double* packed);
};

// Calls FCN, keeps ISTOP in IWORK(ISTOPI) and in fit.istop, and returns it.
int callModel(Fit& fit, const double* fullBeta, const double* xplusd, int ideval, double* f);

// Weighted residuals F_i = sqrt(w_i)(f_i - y_i) into out; returns the sum of their squares.
double weightedResiduals(Fit& fit, const double* f, double* out);
// Sum of d_i delta_i^2.
double deltaSumOfSquares(Fit& fit, const double* delta);
// || [SS .* packed beta ; TT .* delta] ||.
double scaledNorm(Fit& fit, const double* packedBeta, const double* delta);

}  // namespace odr
