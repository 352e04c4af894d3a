// Test harness: the validation problems as model routines and a helper that runs DODRC with
// work arrays of the minimum size and collects what it returns.
#pragma once

#include <vector>

#include "odrpack.h"

namespace odrtest {

struct FitSetup {
  OdrModelFunction fcn = nullptr;
  std::vector<double> x, y;
  std::vector<double> beta;
  std::vector<double> we = {-1.0};
  int ldwe = 1;
  std::vector<double> wd = {-1.0};
  int ldwd = 1;
  std::vector<int> ifixb = {-1};
  std::vector<int> ifixx = {-1};
  int ldifx = 1;
  int job = 20;
  int ndigit = 14;
  double taufac = -1.0;
  double sstol = -1.0;
  double partol = -1.0;
  int maxit = 400;
  int iprint = 0;
  int lunerr = 0;
  int lunrpt = 0;
};

struct FitRun {
  int info = 0;
  std::vector<double> beta, sd, delta, eps, xplusd, fn, vcv, beta0;
  int niter = 0, nfev = 0, njev = 0, int2 = 0, irank = 0, npp = 0, idf = 0, nnzw = 0, nrow = 0;
  int ntol = 0, neta = 0;
  double wss = 0, wssde = 0, wssep = 0, rvar = 0, rcond = 0, tau = 0, pnorm = 0, olmavg = 0;
  std::vector<int> ifix2, msgb, msgd;
};

FitRun runFit(const FitSetup& setup);

// Straight line f = b1 + b2 x.
void lineModel(int n, int m, int np, int nq, int ldn, int ldm, int ldnp, const double* beta,
               const double* xplusd, const int* ifixb, const int* ifixx, int ldifx, int ideval,
               double* f, double* fjacb, double* fjacd, int& istop);
// Fuller's sandstone curve f = b1 + b2 (exp(b3 x) - 1)^2.
void fullerModel(int n, int m, int np, int nq, int ldn, int ldm, int ldnp, const double* beta,
                 const double* xplusd, const int* ifixb, const int* ifixx, int ldifx, int ideval,
                 double* f, double* fjacb, double* fjacd, int& istop);
// Titration-like sigmoid f = b1 + b2 / (1 + exp((x - b3) / b4)).
void sigmoidModel(int n, int m, int np, int nq, int ldn, int ldm, int ldnp, const double* beta,
                  const double* xplusd, const int* ifixb, const int* ifixx, int ldifx, int ideval,
                  double* f, double* fjacb, double* fjacd, int& istop);

// The validation data sets.
FitSetup pearsonYork();
FitSetup fullerSandstone();
FitSetup titrationSigmoid();

}  // namespace odrtest
