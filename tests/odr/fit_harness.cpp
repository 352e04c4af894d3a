/*
 * Supplies the shared fitting harness: runFit asks DWINF and DIWINF for the workspace layout, runs
 * DODRC on a FitSetup, then copies the results out of work and iwork into a FitRun. The layouts
 * are 1-based positions, with the total lengths in p[49] and q[21]. The three models share DODRC's
 * callback form: the ones, tens and hundreds digits of ideval ask for F, the parameter Jacobian
 * (columns at stride ldn) and dF/dx, and each model sets istop to 0. The three setup functions
 * pair each model with its data and starting values.
 */
#include "fit_harness.h"

#include <cmath>

namespace odrtest {

FitRun runFit(const FitSetup& s) {
  const int n = static_cast<int>(s.x.size());
  const int np = static_cast<int>(s.beta.size());
  // Receives 50 outputs: 1-based positions within work, ending with its required length in p[49].
  int p[50];
  DWINF(n, 1, np, 1, s.ldwe, 1, true, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9],
        p[10], p[11], p[12], p[13], p[14], p[15], p[16], p[17], p[18], p[19], p[20], p[21], p[22],
        p[23], p[24], p[25], p[26], p[27], p[28], p[29], p[30], p[31], p[32], p[33], p[34], p[35],
        p[36], p[37], p[38], p[39], p[40], p[41], p[42], p[43], p[44], p[45], p[46], p[47], p[48],
        p[49]);
  int q[22];
  DIWINF(1, np, 1, q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], q[8], q[9], q[10], q[11], q[12],
         q[13], q[14], q[15], q[16], q[17], q[18], q[19], q[20], q[21]);
  const int lwork = p[49];
  const int liwork = q[21];
  std::vector<double> work(lwork, 0.0);
  std::vector<int> iwork(liwork, 0);
  // DODRC works on a writable copy, so the setup's starting values stay intact, and r.beta is read
  // from the copy afterwards.
  std::vector<double> beta = s.beta;
  const double stpb[1] = {-1.0}, stpd[1] = {-1.0}, sclb[1] = {-1.0}, scld[1] = {-1.0};
  FitRun r;
  // Both y and x are passed with leading dimension n, since each vector holds exactly n values.
  DODRC(s.fcn, n, 1, np, 1, beta.data(), s.y.data(), n, s.x.data(), n, s.we.data(), s.ldwe, 1,
        s.wd.data(), s.ldwd, 1, s.ifixb.data(), s.ifixx.data(), s.ldifx, s.job, s.ndigit, s.taufac,
        s.sstol, s.partol, s.maxit, s.iprint, s.lunerr, s.lunrpt, stpb, stpd, 1, sclb, scld, 1,
        work.data(), lwork, iwork.data(), liwork, r.info);
  // Converts a 1-based position to a 0-based iterator. For example, position 1 with length n
  // copies work[0] through work[n-1].
  auto W = [&](int pos, int len) {
    return std::vector<double>(work.begin() + (pos - 1), work.begin() + (pos - 1) + len);
  };
  auto I = [&](int pos, int len) {
    return std::vector<int>(iwork.begin() + (pos - 1), iwork.begin() + (pos - 1) + len);
  };
  r.beta = beta;
  r.delta = W(p[0], n);
  r.eps = W(p[1], n);
  r.xplusd = W(p[2], n);
  r.fn = W(p[3], n);
  r.sd = W(p[4], np);
  r.vcv = W(p[5], np * np);
  // Scalars use the same 1-based positions, hence the -1.
  r.rvar = work[p[6] - 1];
  r.wss = work[p[7] - 1];
  r.wssde = work[p[8] - 1];
  r.wssep = work[p[9] - 1];
  r.rcond = work[p[10] - 1];
  r.olmavg = work[p[12] - 1];
  r.tau = work[p[13] - 1];
  r.pnorm = work[p[16] - 1];
  r.beta0 = W(p[23], np);
  r.msgb = I(q[0], np + 1);
  r.msgd = I(q[1], 2);
  r.ifix2 = I(q[2], np);
  r.nnzw = iwork[q[4] - 1];
  r.npp = iwork[q[5] - 1];
  r.idf = iwork[q[6] - 1];
  r.nrow = iwork[q[11] - 1];
  r.ntol = iwork[q[12] - 1];
  r.neta = iwork[q[13] - 1];
  r.niter = iwork[q[15] - 1];
  r.nfev = iwork[q[16] - 1];
  r.njev = iwork[q[17] - 1];
  r.int2 = iwork[q[18] - 1];
  r.irank = iwork[q[19] - 1];
  return r;
}

// f = b1 + b2 x, evaluated at x + delta. dF/dx is the slope.
void lineModel(int n, int, int, int, int ldn, int, int, const double* beta, const double* xplusd,
               const int*, const int*, int, int ideval, double* f, double* fjacb, double* fjacd,
               int& istop) {
  istop = 0;
  for (int i = 0; i < n; ++i) {
    if (ideval % 10 >= 1) f[i] = beta[0] + beta[1] * xplusd[i];
    if (ideval / 10 % 10 >= 1) {
      fjacb[i] = 1.0;
      fjacb[i + ldn] = xplusd[i];
    }
    if (ideval / 100 % 10 >= 1) fjacd[i] = beta[1];
  }
}

void fullerModel(int n, int, int, int, int ldn, int, int, const double* beta, const double* xplusd,
                 const int*, const int*, int, int ideval, double* f, double* fjacb, double* fjacd,
                 int& istop) {
  istop = 0;
  for (int i = 0; i < n; ++i) {
    const double x = xplusd[i];
    const double e = std::exp(beta[2] * x);
    // f = b1 + b2 (e^{b3 x} - 1)^2.
    if (ideval % 10 >= 1) f[i] = beta[0] + beta[1] * (e - 1.0) * (e - 1.0);
    if (ideval / 10 % 10 >= 1) {
      fjacb[i] = 1.0;
      fjacb[i + ldn] = (e - 1.0) * (e - 1.0);
      // dF/db3 = 2 b2 (e - 1) e x. dF/dx below has the same form with b3 in place of x.
      fjacb[i + 2 * ldn] = 2.0 * beta[1] * (e - 1.0) * e * x;
    }
    if (ideval / 100 % 10 >= 1) fjacd[i] = 2.0 * beta[1] * (e - 1.0) * e * beta[2];
  }
}

// f = b1 + b2 / (1 + e) with e = exp((x - b3) / b4).
void sigmoidModel(int n, int, int, int, int ldn, int, int, const double* beta, const double* xplusd,
                  const int*, const int*, int, int ideval, double* f, double* fjacb, double* fjacd,
                  int& istop) {
  istop = 0;
  const double b1 = beta[0], b2 = beta[1], b3 = beta[2], b4 = beta[3];
  for (int i = 0; i < n; ++i) {
    const double x = xplusd[i];
    const double e = std::exp((x - b3) / b4);
    const double q = (1.0 + e) * (1.0 + e);
    if (ideval % 10 >= 1) f[i] = b1 + b2 / (1.0 + e);
    if (ideval / 10 % 10 >= 1) {
      fjacb[i] = 1.0;
      fjacb[i + ldn] = 1.0 / (1.0 + e);
      // dF/db3 = b2 e / (b4 (1+e)^2). dF/dx below is its negative, because x and b3 enter only as
      // x - b3.
      fjacb[i + 2 * ldn] = b2 * e / (b4 * q);
      fjacb[i + 3 * ldn] = b2 * e * (x - b3) / (b4 * b4 * q);
    }
    if (ideval / 100 % 10 >= 1) fjacd[i] = -b2 * e / (b4 * q);
  }
}

// Ten points with per-row epsilon and delta weights and start (5, -0.5). Fields not set here keep
// FitSetup's declared values.
FitSetup pearsonYork() {
  FitSetup s;
  s.fcn = lineModel;
  s.x = {0.0, 0.9, 1.8, 2.6, 3.3, 4.4, 5.2, 6.1, 6.5, 7.4};
  s.y = {5.9, 5.4, 4.4, 4.6, 3.5, 3.7, 2.8, 2.8, 2.4, 1.5};
  s.wd = {1000, 1000, 500, 800, 200, 80, 60, 20, 1.8, 1};
  s.we = {1, 1.8, 4, 8, 20, 20, 70, 70, 100, 500};
  s.ldwe = s.ldwd = 10;
  s.beta = {5.0, -0.5};
  return s;
}

FitSetup fullerSandstone() {
  FitSetup s;
  s.fcn = fullerModel;
  s.x = {0, 0, 5, 7, 7.5, 10, 16, 26, 30, 34, 34.5, 100};
  s.y = {1265.0, 1263.6, 1258.0, 1254.0, 1253.0, 1249.8,
         1237.0, 1218.0, 1220.6, 1213.8, 1215.5, 1212.0};
  s.beta = {1500, -50, -0.1};
  // A zero flag holds x for rows 0, 1 and 11. No weights are set here.
  s.ifixx = {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};
  s.ldifx = 12;
  return s;
}

FitSetup titrationSigmoid() {
  FitSetup s;
  s.fcn = sigmoidModel;
  s.x = {0.0,    2.006,  3.996,  6.005,  7.993,  9.004,  9.497,
         10.008, 10.495, 11.003, 11.994, 14.004, 15.998, 20.0};
  s.y = {10.512, 10.492, 10.5146, 10.4788, 10.2284, 9.209,  8.1065,
         6.485,  4.9485, 3.761,   2.7816,  2.5062,  2.5094, 2.493};
  s.beta = {2.0, 8.0, 9.5, 0.5};
  // Fixes b2 at its start 8.0 and fits b1, b3 and b4.
  s.ifixb = {1, 0, 1, 1};
  // Holds x at the first and last rows.
  s.ifixx = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};
  s.ldifx = 14;
  s.we = {10000, 10000, 10000, 10000, 10000, 400, 400, 400, 400, 400, 10000, 10000, 10000, 10000};
  s.ldwe = 14;
  s.wd = {40000, 40000, 40000, 40000, 40000, 10000, 10000,
          10000, 10000, 10000, 5000,  5000,  5000,  5000};
  s.ldwd = 14;
  return s;
}

}  // namespace odrtest
