// Edge cases of the engine: refused trial vectors and stop requests, a single free parameter,
// held x values with zero weight, tiny weights, rank deficiency, flag conventions, the
// iteration limit and invalid arguments. Expected numbers come from independent arithmetic
// (closed-form reductions of the straight-line problem) or from invariances of the problem.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "fit_harness.h"

namespace odrtest {
namespace {

// Calls seen by the wrapping models below.
struct ModelLog {
  int valueCalls = 0;        // calls that computed F and were not refused
  int refusals = 0;          // calls refused with ISTOP > 0
  int totalCalls = 0;        // every call
  double b4Limit = 1e300;    // sigmoid trial vectors with b4 above this are refused
  // The target is compared with valueCalls + 1 before counting, so the value 19 lets 18
  // evaluations through and stops the 19th.
  int stopAtValueCall = -1;  // ISTOP = -1 at this F call (1-based); -1: never
};
// A global, because the model callbacks have a fixed signature with nothing to carry state. Every
// test that reads it resets it with ModelLog{} first, or the counts of earlier fits would carry
// over.
ModelLog gLog;

// Only calls whose ideval ones digit asks for F are screened. Calls asking only for derivatives go
// straight to sigmoidModel. The refusal check runs before the stop check, so a trial vector that
// is both over the limit and at the stop count is refused, not stopped.
void guardedSigmoid(int n, int m, int np, int nq, int ldn, int ldm, int ldnp, const double* b,
                    const double* x, const int* fb, const int* fx, int ldifx, int ideval, double* f,
                    double* fjacb, double* fjacd, int& istop) {
  ++gLog.totalCalls;
  // b[3] is b4 with 0-based indexing.
  if (ideval % 10 >= 1 && b[3] > gLog.b4Limit) {
    istop = 1;
    ++gLog.refusals;
    return;
  }
  if (ideval % 10 >= 1 && gLog.valueCalls + 1 == gLog.stopAtValueCall) {
    istop = -1;
    return;
  }
  sigmoidModel(n, m, np, nq, ldn, ldm, ldnp, b, x, fb, fx, ldifx, ideval, f, fjacb, fjacd, istop);
  // Counting only after sigmoidModel returns keeps refused and stopped calls out of valueCalls,
  // which the tests compare with nfev.
  if (ideval % 10 >= 1) ++gLog.valueCalls;
}

// The model is unchanged; the counter lets InvalidArguments prove that the input checks ran before
// any model call.
void countedLine(int n, int m, int np, int nq, int ldn, int ldm, int ldnp, const double* b,
                 const double* x, const int* fb, const int* fx, int ldifx, int ideval, double* f,
                 double* fjacb, double* fjacd, int& istop) {
  ++gLog.totalCalls;
  lineModel(n, m, np, nq, ldn, ldm, ldnp, b, x, fb, fx, ldifx, ideval, f, fjacb, fjacd, istop);
}

// Refuses every call without writing f or any Jacobian. The fit using it expects exactly one call
// and code 52000.
void refusingLine(int, int, int, int, int, int, int, const double*, const double*, const int*,
                  const int*, int, int, double*, double*, double*, int& istop) {
  ++gLog.totalCalls;
  istop = 1;
}

// f = b1 + b2 x + b3 x: only the sum b2 + b3 is determined.
void sumModel(int n, int, int, int, int ldn, int, int, const double* b, const double* x, const int*,
              const int*, int, int ideval, double* f, double* fjacb, double* fjacd, int& istop) {
  istop = 0;
  for (int i = 0; i < n; ++i) {
    if (ideval % 10 >= 1) f[i] = b[0] + b[1] * x[i] + b[2] * x[i];
    // The tens digit asks for the parameter Jacobian, stored column by column with stride ldn.
    // Columns 2 and 3 are identical, which makes the Jacobian rank-deficient.
    if (ideval / 10 % 10 >= 1) {
      fjacb[i] = 1.0;
      fjacb[i + ldn] = x[i];
      fjacb[i + 2 * ldn] = x[i];
    }
    // The hundreds digit asks for dF/dx, which here is the same b2 + b3 for every row.
    if (ideval / 100 % 10 >= 1) fjacd[i] = b[1] + b[2];
  }
}

// The straight line with a wrong derivative: slopeFactor scales dF/db2, xFactor scales dF/dx.
double gSlopeFactor = 1.0, gXFactor = 1.0;
// F is the correct line, but dF/db2 and dF/dx are multiplied by the globals. Any factor other than
// 1 makes the returned derivatives disagree with F.
void wrongLine(int n, int, int, int, int ldn, int, int, const double* b, const double* x,
               const int*, const int*, int, int ideval, double* f, double* fjacb, double* fjacd,
               int& istop) {
  istop = 0;
  for (int i = 0; i < n; ++i) {
    if (ideval % 10 >= 1) f[i] = b[0] + b[1] * x[i];
    if (ideval / 10 % 10 >= 1) {
      fjacb[i] = 1.0;
      fjacb[i + ldn] = gSlopeFactor * x[i];
    }
    if (ideval / 100 % 10 >= 1) fjacd[i] = gXFactor * b[1];
  }
}

// Independent arithmetic for the straight line: with the deltas minimised out, observation i
// contributes c_i r_i^2 with r_i = b1 + b2 x_i - y_i and c_i = w_i d_i / (d_i + w_i b2^2)
// (c_i = w_i when x_i is held). For a given slope the best intercept is a weighted mean.
struct LineProblem {
  // Filled with w = we (epsilon weights) and d = wd (delta weights). held marks rows whose x may
  // not move, so their delta is zero.
  std::vector<double> x, y, w, d;
  std::vector<bool> held;
  double weight(int i, double b2) const {
    // Example for row 0 of pearsonYork at b2 = -0.5: w = 1 and d = 1000 give 1000 / (1000 + 0.25)
    // = 0.99975.
    return held[i] ? w[i] : w[i] * d[i] / (d[i] + w[i] * b2 * b2);
  }
  // The reduced weighted sum of squares for a given intercept and slope.
  double objective(double b1, double b2) const {
    double s = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
      const double r = b1 + b2 * x[i] - y[i];
      s += weight(static_cast<int>(i), b2) * r * r;
    }
    return s;
  }
  // The c_i do not depend on b1, so setting dS/db1 to zero gives b1 = sum c_i (y_i - b2 x_i) / sum
  // c_i.
  double bestIntercept(double b2) const {
    double num = 0.0, den = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
      const double c = weight(static_cast<int>(i), b2);
      num += c * (y[i] - b2 * x[i]);
      den += c;
    }
    return num / den;
  }
};

// Golden-section minimum of a unimodal function on [a, b].
double goldenMinimum(const std::function<double(double)>& f, double a, double b) {
  // g is about 0.618. Each pass shrinks the bracket by g, so 200 passes shrink it by roughly
  // 1e-42, far below double resolution. There is no tolerance; the count alone ends the search.
  const double g = (std::sqrt(5.0) - 1.0) / 2.0;
  double c = b - g * (b - a), d = a + g * (b - a);
  for (int it = 0; it < 200; ++it) {
    // Keeps the part of the bracket holding the smaller of f(c) and f(d). Both points are
    // recomputed from the new bracket, so f runs twice per pass.
    if (f(c) < f(d)) {
      b = d;
    } else {
      a = c;
    }
    c = b - g * (b - a);
    d = a + g * (b - a);
  }
  // The midpoint of the final bracket.
  return (a + b) / 2.0;
}

// Every row is free, matching pearsonYork, which sets no ifixx.
LineProblem pearsonYorkLine() {
  const FitSetup s = pearsonYork();
  return {s.x, s.y, s.we, s.wd, std::vector<bool>(s.x.size(), false)};
}

TEST(RefusedTrials, a_refused_trial_vector_shortens_the_step_and_the_fit_still_converges) {
  // Reset because gLog persists across tests.
  gLog = ModelLog{};
  gLog.b4Limit = 0.62;  // the optimum lies at b4 = 0.6008, the first steps overshoot it
  FitSetup s = titrationSigmoid();
  s.fcn = guardedSigmoid;
  const FitRun r = runFit(s);
  EXPECT_GT(gLog.refusals, 0);
  EXPECT_EQ(r.info, 1);
  EXPECT_EQ(r.nfev, gLog.valueCalls);  // refused calls are not evaluations
  EXPECT_NEAR(r.beta[0], 2.500876437058, 1e-8);
  EXPECT_NEAR(r.beta[2], 10.00226137053, 1e-8);
  EXPECT_NEAR(r.beta[3], 0.6008287457884, 1e-8);
}

TEST(RefusedTrials, a_stop_request_from_the_model_ends_the_fit_with_its_code) {
  gLog = ModelLog{};
  // Comparing nfev with 18 below shows that the stopped 19th call is not counted as an evaluation.
  gLog.stopAtValueCall = 19;  // inside the iteration (the whole fit takes 21)
  FitSetup s = titrationSigmoid();
  s.fcn = guardedSigmoid;
  const FitRun r = runFit(s);
  EXPECT_EQ(r.info, 51000);
  EXPECT_EQ(r.nfev, 18);
  EXPECT_GT(r.niter, 0);
}

TEST(RefusedTrials, refused_starting_values_stop_before_anything_else_is_evaluated) {
  gLog = ModelLog{};
  FitSetup s = pearsonYork();
  s.fcn = refusingLine;
  const FitRun r = runFit(s);
  EXPECT_EQ(r.info, 52000);
  // The refusal at the starting point must be the only model call, and beta must still hold
  // pearsonYork's start (5, -0.5).
  EXPECT_EQ(gLog.totalCalls, 1);
  EXPECT_EQ(r.beta, (std::vector<double>{5.0, -0.5}));
}

TEST(SingleFreeParameter, slope_alone_matches_the_minimum_of_the_reduced_objective) {
  struct Case {
    double intercept;
    int job;
  };
  for (const Case c : {Case{5.5, 20}, Case{6.0, 20}, Case{5.5, 30}}) {
    FitSetup s = pearsonYork();
    s.beta = {c.intercept, -0.5};
    // Fixes the intercept and frees the slope, so beta[0] must come back bit-for-bit unchanged.
    s.ifixb = {0, 1};
    s.job = c.job;
    const FitRun r = runFit(s);
    const LineProblem p = pearsonYorkLine();
    // With b1 fixed, the objective depends on the slope alone. The bracket [-1, 0] contains the
    // start slope -0.5.
    const double b2 =
        goldenMinimum([&](double b) { return p.objective(c.intercept, b); }, -1.0, 0.0);
    EXPECT_EQ(r.info % 10, 1) << c.intercept;
    EXPECT_EQ(r.beta[0], c.intercept);
    // Sum-of-squares convergence leaves the estimate accurate to about sqrt(SSTOL) relative.
    EXPECT_NEAR(r.beta[1], b2, 2e-6) << c.intercept;
    EXPECT_NEAR(r.wss, p.objective(c.intercept, b2), 1e-9 * r.wss);
    // SD^2 = RVAR / sum_i A_i^2, A_i = sqrt(w_i)(x_i + delta_i) / sqrt(1 + w_i b2^2 / d_i),
    // with the optimal delta_i = -w_i b2 r_i / (d_i + w_i b2^2).
    double sumA2 = 0.0;
    for (size_t i = 0; i < p.x.size(); ++i) {
      const double ri = c.intercept + b2 * p.x[i] - p.y[i];
      const double delta = -p.w[i] * b2 * ri / (p.d[i] + p.w[i] * b2 * b2);
      const double xi = p.x[i] + delta;
      sumA2 += p.w[i] * xi * xi / (1.0 + p.w[i] * b2 * b2 / p.d[i]);
    }
    // 9 is the degrees of freedom: 10 observations minus 1 free parameter.
    const double sd = std::sqrt(p.objective(c.intercept, b2) / 9.0 / sumA2);
    EXPECT_NEAR(r.sd[1], sd, 1e-5 * sd) << c.intercept;
    // The fixed intercept gets a standard deviation of exactly zero.
    EXPECT_EQ(r.sd[0], 0.0);
    EXPECT_EQ(r.ifix2, (std::vector<int>{0, 1}));
    EXPECT_EQ(r.npp, 1);
  }
}

TEST(HeldPoints, zero_volume_weight_on_a_held_point_keeps_its_delta_at_zero) {
  struct Case {
    std::string name;
    int row;  // 0-based
    int job;
  };
  const Case cases[] = {{"middle", 3, 20}, {"last", 9, 20}, {"middle_unchecked", 3, 30}};
  for (const Case& c : cases) {
    FitSetup s = pearsonYork();
    // A zero delta weight is accepted here only because the next lines hold this row's x.
    // HeldPoints.zero_delta_weight_on_a_free_point_is_refused expects 30001 for the same weight on
    // a free row.
    s.wd[c.row] = 0.0;
    s.ifixx = std::vector<int>(10, 1);
    s.ifixx[c.row] = 0;
    // ldifx equal to the row count makes the ifixx flags per observation.
    s.ldifx = 10;
    s.job = c.job;
    const FitRun r = runFit(s);
    LineProblem p = pearsonYorkLine();
    // Mirrors the held row in the reference arithmetic, where c_i becomes w_i.
    p.held[c.row] = true;
    const double b2 =
        goldenMinimum([&](double b) { return p.objective(p.bestIntercept(b), b); }, -1.0, 0.0);
    const double b1 = p.bestIntercept(b2);
    EXPECT_LT(r.info, 10) << c.name;
    // Exact equality: a held row's delta must not move at all.
    EXPECT_EQ(r.delta[c.row], 0.0) << c.name;
    EXPECT_NEAR(r.beta[0], b1, 1e-5) << c.name;
    EXPECT_NEAR(r.beta[1], b2, 1e-6) << c.name;
    EXPECT_NEAR(r.wss, p.objective(b1, b2), 1e-9 * r.wss) << c.name;
    EXPECT_GT(r.sd[0], 0.0) << c.name;
  }
}

TEST(HeldPoints, zero_first_delta_weight_selects_identity_weights) {
  FitSetup zeroFirst = pearsonYork();
  // The test asks for bitwise equality with the identity run, so the 5.0 entries after a zero
  // first weight must have no effect whatever.
  zeroFirst.wd = {0.0, 5.0, 5.0, 5.0, 5.0, 5.0, 5.0, 5.0, 5.0, 5.0};
  FitSetup identity = pearsonYork();
  // A single negative entry with leading dimension 1 is the identity-weight form, also used in
  // IterationLimit.
  identity.wd = {-1.0};
  identity.ldwd = 1;
  const FitRun a = runFit(zeroFirst);
  const FitRun b = runFit(identity);
  EXPECT_EQ(a.info, b.info);
  EXPECT_EQ(a.beta, b.beta);
  EXPECT_EQ(a.sd, b.sd);
  EXPECT_EQ(a.nfev, b.nfev);
}

TEST(HeldPoints, zero_delta_weight_on_a_free_point_is_refused) {
  FitSetup s = pearsonYork();
  s.wd[4] = 0.0;
  EXPECT_EQ(runFit(s).info, 30001);
}

// Scaling every weight by the same factor leaves the problem unchanged: the step, the trust
// region and the tests are all relative, also with checked derivatives (the project's
// profile), whose check must not lend its unweighted derivatives to the first step.
TEST(TinyWeights, all_weights_scaled_by_1e_minus_20_give_the_same_fit) {
  struct Case {
    std::string name;
    FitSetup (*data)();
  };
  for (const Case& c : {Case{"line", pearsonYork}, Case{"sigmoid", titrationSigmoid},
                        Case{"fuller", fullerSandstone}}) {
    FitSetup s = c.data();
    FitSetup tiny = s;
    // Both weight sets share one factor, so their ratio, and with it the problem, is unchanged.
    for (double& w : tiny.we) w *= 1e-20;
    for (double& w : tiny.wd) w *= 1e-20;
    const FitRun a = runFit(s);
    const FitRun b = runFit(tiny);
    EXPECT_EQ(b.info, a.info) << c.name;
    // Equal iteration and evaluation counts are required, not just close estimates.
    EXPECT_EQ(b.niter, a.niter) << c.name;
    EXPECT_EQ(b.nfev, a.nfev) << c.name;
    for (size_t k = 0; k < a.beta.size(); ++k) {
      EXPECT_NEAR(b.beta[k], a.beta[k], 1e-9 * std::fabs(a.beta[k])) << c.name << k;
      EXPECT_NEAR(b.sd[k], a.sd[k], 1e-7 * a.sd[k]) << c.name << k;
    }
    // The weighted sum of squares is linear in the weights, so it must be 1e-20 times the
    // original.
    EXPECT_NEAR(b.wss, 1e-20 * a.wss, 1e-9 * 1e-20 * a.wss) << c.name;
  }
}

// Points whose weights are scaled by 1e-20 (skipped points) all but leave the fit: it equals
// the fit of the other points.
TEST(TinyWeights, points_with_weights_scaled_by_1e_minus_20_drop_out_of_the_fit) {
  struct Case {
    std::string name;
    std::vector<int> skipped;  // 0-based rows
  };
  for (const Case& c : {Case{"first_two", {0, 1}}, Case{"last", {13}}, Case{"middle", {7}}}) {
    FitSetup s = titrationSigmoid();
    FitSetup kept = s;
    // The comma operator chains the clears. kept is rebuilt below from the rows that are not
    // skipped.
    kept.x.clear(), kept.y.clear(), kept.we.clear(), kept.wd.clear(), kept.ifixx.clear();
    for (int i = 0; i < 14; ++i) {
      bool skip = false;
      for (int k : c.skipped) skip = skip || k == i;
      if (skip) {
        // Skipped rows stay in s with shrunken weights, while kept drops them. The two runs differ
        // only in whether those rows exist.
        s.we[i] *= 1e-20;
        s.wd[i] *= 1e-20;
        continue;
      }
      kept.x.push_back(s.x[i]), kept.y.push_back(s.y[i]), kept.we.push_back(s.we[i]);
      // ifixx is copied row by row, so held flags stay with their points.
      kept.wd.push_back(s.wd[i]), kept.ifixx.push_back(s.ifixx[i]);
    }
    // Every per-row array now has fewer rows, so each leading dimension must shrink with it.
    kept.ldwe = kept.ldwd = kept.ldifx = static_cast<int>(kept.x.size());
    const FitRun a = runFit(s);
    const FitRun b = runFit(kept);
    // Excludes the five-digit codes this file expects for input errors, refusals, stops and failed
    // derivative checks.
    EXPECT_LT(a.info, 10000) << c.name;
    for (size_t k = 0; k < a.beta.size(); ++k) {
      EXPECT_NEAR(a.beta[k], b.beta[k], 1e-6 * std::fabs(b.beta[k])) << c.name << k;
    }
    EXPECT_NEAR(a.wss, b.wss, 1e-6 * b.wss) << c.name;
  }
}

TEST(RankDeficiency, parameters_entering_only_as_a_sum_drop_one_column) {
  FitSetup s = pearsonYork();
  s.fcn = sumModel;
  // A third parameter is added. sumModel gives it a Jacobian column equal to the slope's.
  s.beta = {5.0, -0.5, 0.1};
  const FitRun r = runFit(s);
  EXPECT_EQ(r.info, 11);
  EXPECT_EQ(r.irank, 1);
  EXPECT_EQ(r.npp, 3);
  // The test expects the third parameter to be marked -1 and left at its start 0.1 with standard
  // deviation 0. Only the sum b2 + b3 is identified and compared.
  EXPECT_EQ(r.ifix2, (std::vector<int>{1, 1, -1}));
  EXPECT_EQ(r.beta[2], 0.1);
  EXPECT_EQ(r.sd[2], 0.0);
  EXPECT_NEAR(r.beta[1] + r.beta[2], -0.480533407446, 1e-6);
  EXPECT_NEAR(r.beta[0], 5.479910224033, 1e-5);
}

TEST(FixedFlags, any_nonzero_flag_after_the_first_fits_the_parameter) {
  const FitRun reference = runFit(titrationSigmoid());
  for (const std::vector<int>& flags :
       {std::vector<int>{1, 0, 2, -1}, std::vector<int>{-1 + 3, 0, -5, 7}}) {
    FitSetup s = titrationSigmoid();
    s.ifixb = flags;
    const FitRun r = runFit(s);
    // Bitwise equality: flag values other than 0 and 1 must lead to the very same computation.
    EXPECT_EQ(r.beta, reference.beta);
    EXPECT_EQ(r.sd, reference.sd);
    EXPECT_EQ(r.nfev, reference.nfev);
    EXPECT_EQ(r.ifix2, (std::vector<int>{1, 0, 1, 1}));
  }
}

TEST(FixedFlags, negative_first_flag_fits_every_parameter) {
  FitSetup all = titrationSigmoid();
  // With a negative first flag, the zeros that follow are ignored. The reference sets all four
  // flags to 1 explicitly.
  all.ifixb = {-1, 0, 0, 0};
  FitSetup ones = titrationSigmoid();
  ones.ifixb = {1, 1, 1, 1};
  const FitRun a = runFit(all);
  const FitRun b = runFit(ones);
  EXPECT_EQ(a.npp, 4);
  EXPECT_EQ(a.beta, b.beta);
  EXPECT_EQ(a.ifix2, (std::vector<int>{1, 1, 1, 1}));
}

TEST(IterationLimit, no_iteration_gives_the_covariance_at_the_start) {
  FitSetup s = pearsonYork();
  // Negative first entries with leading dimension 1 give unit weights for both epsilon and delta.
  s.we = {-1.0};
  s.wd = {-1.0};
  s.ldwe = s.ldwd = 1;
  s.maxit = 0;
  const FitRun r = runFit(s);
  EXPECT_EQ(r.info, 4);
  EXPECT_EQ(r.niter, 0);
  EXPECT_EQ(r.beta, (std::vector<double>{5.0, -0.5}));
  EXPECT_EQ(r.njev, 2);  // the check and the covariance
  // Unit weights at b = (5, -0.5) with the deltas still zero: S = sum r_i^2 and the reduced
  // rows A_i = (1, x_i) / sqrt(1 + b2^2).
  double s0 = 0, s1 = 0, s2 = 0, ss = 0;
  for (size_t i = 0; i < s.x.size(); ++i) {
    const double xi = s.x[i];
    const double ri = 5.0 - 0.5 * xi - s.y[i];
    // 1.25 = 1 + b2^2 at b2 = -0.5.
    s0 += 1.0 / 1.25;
    s1 += xi / 1.25;
    s2 += xi * xi / 1.25;
    ss += ri * ri;
  }
  // 8 degrees of freedom: 10 observations minus 2 free parameters.
  const double rvar = ss / 8.0;
  // The determinant of the 2x2 matrix [[s0, s1], [s1, s2]]. Its inverse has diagonal s2/det and
  // s0/det, which scale into the variances of b1 and b2.
  const double det = s0 * s2 - s1 * s1;
  EXPECT_NEAR(r.wss, ss, 1e-12 * ss);
  EXPECT_NEAR(r.sd[0], std::sqrt(rvar * s2 / det), 1e-10);
  EXPECT_NEAR(r.sd[1], std::sqrt(rvar * s0 / det), 1e-10);
}

TEST(DerivativeCheck, a_wrong_derivative_stops_the_fit_with_its_code) {
  struct Case {
    std::string name;
    double slopeFactor, xFactor;
    int info;
  };
  for (const Case& c : {Case{"beta", 2.0, 1.0, 41000}, Case{"delta", 1.0, -3.0, 40100},
                        Case{"both", 0.5, 2.0, 41100}, Case{"none", 1.0, 1.0, 1}}) {
    gSlopeFactor = c.slopeFactor;
    gXFactor = c.xFactor;
    FitSetup s = pearsonYork();
    s.fcn = wrongLine;
    const FitRun r = runFit(s);
    EXPECT_EQ(r.info, c.info) << c.name;
    // A failed check must end the fit before the first iteration.
    if (c.info >= 40000) {
      EXPECT_EQ(r.niter, 0) << c.name;
    }
  }
  // wrongLine reads these globals, so they go back to the correct-derivative value.
  gSlopeFactor = gXFactor = 1.0;
}

// Invalid arguments: the INFO code of the input checks and not a single model call.
struct InvalidCase {
  std::string name;
  // spoil changes the setup or the size arguments, passed by reference, before DODRC sees them.
  std::function<void(FitSetup&, int& n, int& m, int& nq, int& ldx, int& ldy, int& lwork,
                     int& liwork)>
      spoil;
  int info;
};

class InvalidArguments : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(InvalidArguments, are_refused_with_their_code_before_any_evaluation) {
  const InvalidCase& c = GetParam();
  FitSetup s = pearsonYork();
  s.fcn = countedLine;
  // lwork and liwork are filled in below from the workspace sizes of the valid problem.
  int n = 10, m = 1, nq = 1, ldx = 10, ldy = 10, lwork = 0, liwork = 0;
  int np = 2;
  // p and q receive 1-based workspace positions. p[49] and q[21] are the total lengths, as in
  // runFit.
  int p[50], q[22];
  DWINF(n, 1, np, 1, s.ldwe, 1, true, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9],
        p[10], p[11], p[12], p[13], p[14], p[15], p[16], p[17], p[18], p[19], p[20], p[21], p[22],
        p[23], p[24], p[25], p[26], p[27], p[28], p[29], p[30], p[31], p[32], p[33], p[34], p[35],
        p[36], p[37], p[38], p[39], p[40], p[41], p[42], p[43], p[44], p[45], p[46], p[47], p[48],
        p[49]);
  DIWINF(1, np, 1, q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], q[8], q[9], q[10], q[11], q[12],
         q[13], q[14], q[15], q[16], q[17], q[18], q[19], q[20], q[21]);
  lwork = p[49];
  liwork = q[21];
  // Runs after the sizes were computed, so a shrunken n, lwork or liwork disagrees with the
  // unspoiled sizes.
  c.spoil(s, n, m, nq, ldx, ldy, lwork, liwork);
  // Buffers are sized from the unspoiled lengths plus a margin, independent of the lwork and
  // liwork passed. Shrinking those arguments therefore changes only what DODRC is told.
  std::vector<double> work(p[49] + 100, 0.0);
  std::vector<int> iwork(q[21] + 10, 0);
  std::vector<double> beta = s.beta;
  const double minus1[1] = {-1.0};
  // The step and scale cases cannot be expressed through spoil's arguments, so they are selected
  // by name here. The other cases keep these one-entry defaults.
  std::vector<double> stpb = {-1.0}, sclb = {-1.0, 1.0}, scld = {-1.0};
  if (c.name == "bad_parameter_scale") sclb = {1.0, -2.0};
  if (c.name == "bad_delta_scale") {
    scld = std::vector<double>(10, 1.0);
    // Ten delta scales with one zero, passed with leading dimension scld.size() = 10.
    scld[6] = 0.0;
  }
  if (c.name == "bad_parameter_step") stpb = {1e-8, 0.0};
  gLog = ModelLog{};
  // Preset to a value no case expects, so a call that never writes info fails the test.
  int info = -7;
  // The literals 14, -1.0, -1.0, -1.0, 400, 0, 0, 0 take the places of ndigit, taufac, sstol,
  // partol, maxit, iprint, lunerr and lunrpt in runFit's call.
  DODRC(s.fcn, n, m, static_cast<int>(beta.size()), nq, beta.data(), s.y.data(), ldy, s.x.data(),
        ldx, s.we.data(), s.ldwe, 1, s.wd.data(), s.ldwd, 1, s.ifixb.data(), s.ifixx.data(),
        s.ldifx, s.job, 14, -1.0, -1.0, -1.0, 400, 0, 0, 0, stpb.data(), minus1, 1, sclb.data(),
        scld.data(), static_cast<int>(scld.size()), work.data(), lwork, iwork.data(), liwork, info);
  EXPECT_EQ(info, c.info);
  // The input checks must end the call before the model is ever called.
  EXPECT_EQ(gLog.totalCalls, 0);
  EXPECT_EQ(beta, s.beta);
}

using Spoil = InvalidCase;
// Each name becomes the test-name suffix through the generator below, so names must be unique and
// valid as identifiers.
const InvalidCase kInvalid[] = {
    {"no_observations", [](FitSetup&, int& n, int&, int&, int&, int&, int&, int&) { n = 0; },
     11010},
    {"two_explanatory_variables",
     [](FitSetup&, int&, int& m, int&, int&, int&, int&, int&) { m = 2; }, 10100},
    {"two_responses", [](FitSetup&, int&, int&, int& nq, int&, int&, int&, int&) { nq = 2; },
     10001},
    {"all_parameters_fixed",
     [](FitSetup& s, int&, int&, int&, int&, int&, int&, int&) {
       // Both parameters are fixed, so nothing is left to fit.
       s.ifixb = {0, 0};
     },
     10010},
    {"implicit_model", [](FitSetup& s, int&, int&, int&, int&, int&, int&, int&) { s.job = 21; },
     10000},
    {"ordinary_least_squares",
     [](FitSetup& s, int&, int&, int&, int&, int&, int&, int&) { s.job = 22; }, 10000},
    {"restart", [](FitSetup& s, int&, int&, int&, int&, int&, int&, int&) { s.job = 10020; },
     10000},
    {"short_x", [](FitSetup&, int&, int&, int&, int& ldx, int&, int&, int&) { ldx = 9; }, 22000},
    {"short_y", [](FitSetup&, int&, int&, int&, int&, int& ldy, int&, int&) { ldy = 9; }, 21000},
    {"short_work", [](FitSetup&, int&, int&, int&, int&, int&, int& lwork, int&) { lwork -= 1; },
     20001},
    {"short_int_work",
     [](FitSetup&, int&, int&, int&, int&, int&, int&, int& liwork) { liwork -= 1; }, 20002},
    {"bad_fixed_x_dimension",
     [](FitSetup& s, int&, int&, int&, int&, int&, int&, int&) {
       s.ifixx = std::vector<int>(10, 1);
       // Ten flags against a leading dimension of 5, which matches neither 1 nor the 10 rows.
       s.ldifx = 5;
     },
     20010},
    {"negative_epsilon_weight",
     [](FitSetup& s, int&, int&, int&, int&, int&, int&, int&) { s.we[3] = -1.0; }, 30010},
    {"all_epsilon_weights_zero",
     [](FitSetup& s, int&, int&, int&, int&, int&, int&, int&) {
       // Every observation is weighted out.
       s.we = std::vector<double>(10, 0.0);
     },
     30020},
    {"negative_delta_weight",
     [](FitSetup& s, int&, int&, int&, int&, int&, int&, int&) { s.wd[2] = -4.0; }, 30001},
    {"bad_parameter_scale", [](FitSetup&, int&, int&, int&, int&, int&, int&, int&) {}, 30100},
    {"bad_delta_scale", [](FitSetup&, int&, int&, int&, int&, int&, int&, int&) {}, 30200},
    {"bad_parameter_step", [](FitSetup&, int&, int&, int&, int&, int&, int&, int&) {}, 31000},
};

INSTANTIATE_TEST_SUITE_P(Checks, InvalidArguments, ::testing::ValuesIn(kInvalid),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace odrtest
