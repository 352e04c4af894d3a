// The printed reports of a fit: error reports, the derivative check, the initial summary, the
// iteration lines and the final summary. Numbers are written with Fortran D exponents
// (1.49625500D+02) as ODRPACK's reports show them.
#pragma once

#include <cstdio>

#include "engine.h"

namespace odr {

// Sizes and dimensions of a call, for the report of invalid input.
struct InputSummary {
  int info;
  int n, m, np, nq, npp;
  int ldy, ldx, ldwe, ld2we, ldwd, ld2wd, ldifx, ldstpd, ldscld;
  int lwork, lwkmn, liwork, liwkmn;
  int job;
};

void writeBanner(std::FILE* out);
void writeInputErrors(std::FILE* out, const InputSummary& input);
// A fit stopped by the model (ISTOP) or by a numerical failure.
void writeStopError(std::FILE* out, int info);
// The outcome of the derivative check at row nrow (0-based); reads the user's derivatives from
// the raw Jacobians the check left in fjacb() and fjacd().
void writeDerivativeCheck(std::FILE* out, Fit& fit, int nrow);

// form: 1 short, 2 long. The sums are those at the starting point.
void writeInitialSummary(std::FILE* out, Fit& fit, int form, double s, double sDelta, double sEps);

struct IterationLine {
  int iteration;
  int nfev;
  double s;
  double actred;
  double prered;
  double tauOverPnorm;
  bool gaussNewton;
};
void writeIterationHeader(std::FILE* out, int form);
// The current full parameter vector is fit.fullBeta().
void writeIterationLine(std::FILE* out, Fit& fit, int form, const IterationLine& line);

struct FinalState {
  int info;
  int niter, nfev, njev, irank, istop;
  double rcond;
  double s, sDelta, sEps;
  bool covarianceComputed;
  bool covarianceFromLastIteration;
  bool noJacobian;  // no iteration and no re-evaluation: no information about the rank
};
void writeFinalSummary(std::FILE* out, Fit& fit, int form, const FinalState& state);

// Approximate Student t quantile used for the 95% limits.
double studentTQuantile(double p, int dof);

}  // namespace odr
