// The published validation problems fitted under several options: estimates, standard
// deviations, sums of squares and the iteration and evaluation counts must be those of the
// reference runs (ODRPACK 2.01). With user derivatives the path is reproduced exactly, so the
// counts must match and the numbers agree to 1e-10; finite differences react to rounding, so
// there the numbers agree to about 1e-6 and the counts within one iteration.
//
// Checked derivatives (JOB 20) take the library's path for unchecked ones (JOB 30) plus the
// check's own evaluations and its verdict; reference_runs.py measures them that way with SciPy.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fit_harness.h"

namespace odrtest {
namespace {

struct ValidationCase {
  std::string name;
  FitSetup (*data)();
  std::vector<double> start;  // empty: the data set's own start
  int job;
  int ndigit;
  double taufac;
  bool exactPath;  // user derivatives: counts exact, numbers to 1e-10
  double sdTol;    // relative; the optimum's SDs stand in where a run's own are not published
  int info, niter, nfev, njev, int2;
  std::vector<double> beta, sd;
  double wss;
  double partol = -1.0;
  double tau = 0.0;  // the final trust-region radius, checked to 5 % when given
};

std::ostream& operator<<(std::ostream& os, const ValidationCase& c) {
  return os << c.name;
}

class ValidationProblem : public ::testing::TestWithParam<ValidationCase> {};

void expectClose(double actual, double expected, double rel, const std::string& what) {
  const double scale = std::max(std::fabs(expected), 1e-300);
  EXPECT_LE(std::fabs(actual - expected) / scale, rel)
      << what << ": got " << actual << ", expected " << expected;
}

TEST_P(ValidationProblem, reproduces_reference_estimates_and_counts) {
  const ValidationCase& c = GetParam();
  FitSetup s = c.data();
  if (!c.start.empty()) s.beta = c.start;
  s.job = c.job;
  s.ndigit = c.ndigit;
  s.taufac = c.taufac;
  s.partol = c.partol;
  const FitRun r = runFit(s);
  // A forward-difference path carries the Jacobian's rounding noise (about 1e-6 relative) into
  // the flat directions of the sum of squares.
  const double betaTol = c.exactPath ? 1e-10 : 1e-5;
  const double sdTol = c.sdTol;
  EXPECT_EQ(r.info, c.info);
  for (size_t k = 0; k < c.beta.size(); ++k) {
    expectClose(r.beta[k], c.beta[k], betaTol, "beta " + std::to_string(k + 1));
    if (c.sd[k] == 0.0) {
      EXPECT_EQ(r.sd[k], 0.0);
    } else {
      expectClose(r.sd[k], c.sd[k], sdTol, "sd " + std::to_string(k + 1));
    }
  }
  expectClose(r.wss, c.wss, c.exactPath ? 1e-11 : 1e-8, "weighted sum of squares");
  if (c.exactPath) {
    EXPECT_EQ(r.niter, c.niter);
    EXPECT_EQ(r.nfev, c.nfev);
    EXPECT_EQ(r.njev, c.njev);
    EXPECT_EQ(r.int2, c.int2);
  } else {
    EXPECT_NEAR(r.niter, c.niter, 1);
  }
  // The last radius comes from a rejected step at the rounding level of the sum of squares, so
  // it is reproduced only to a few digits; a radius not cut back to the step is 20 times larger.
  if (c.tau != 0.0) expectClose(r.tau, c.tau, 0.05, "tau");
}

const ValidationCase kCases[] = {
    {"PearsonYork_checked",
     pearsonYork,
     {},
     20,
     14,
     -1.0,
     true,
     1e-9,
     1,
     6,
     16,
     8,
     0,
     {5.479911667640, -0.4805336905097},
     {0.35924656618, 0.070620282890},
     11.86635319421},
    {"PearsonYork_unchecked_estimated_digits",
     pearsonYork,
     {},
     30,
     0,
     -1.0,
     true,
     1e-9,
     1,
     6,
     11,
     7,
     0,
     {5.479911667640, -0.4805336905097},
     {0.35924656618, 0.070620282890},
     11.86635319421},
    {"PearsonYork_forward_differences",
     pearsonYork,
     {},
     0,
     0,
     -1.0,
     false,
     1e-4,
     1,
     6,
     32,
     0,
     0,
     {5.479885592026, -0.4805283991020},
     {0.35924476178, 0.070619837569},
     11.86635319421},
    {"PearsonYork_central_differences",
     pearsonYork,
     {},
     10,
     0,
     -1.0,
     false,
     1e-4,
     1,
     6,
     53,
     0,
     0,
     {5.479911667611, -0.4805336905038},
     {0.35924656618, 0.070620282890},
     11.86635319421},
    {"Fuller_checked",
     fullerSandstone,
     {},
     20,
     14,
     -1.0,
     true,
     1e-9,
     1,
     7,
     20,
     9,
     0,
     {1264.654805065, -54.01840995683, -0.08784971216432},
     {1.0349270281, 1.5839977853, 0.0063321988657},
     21.44550166172},
    {"Fuller_unchecked",
     fullerSandstone,
     {},
     30,
     0,
     -1.0,
     true,
     1e-8,
     1,
     7,
     12,
     8,
     0,
     {1264.654805065, -54.01840995683, -0.08784971216432},
     {1.0349270281, 1.5839977853, 0.0063321988657},
     21.44550166172},
    {"Fuller_forward_differences",
     fullerSandstone,
     {},
     0,
     0,
     -1.0,
     false,
     1e-4,
     1,
     7,
     44,
     0,
     0,
     {1264.654777144, -54.01837472907, -0.08784965663983},
     {1.0349270281, 1.5839977853, 0.0063321988657},
     21.44550166172},
    {"Sigmoid_checked",
     titrationSigmoid,
     {},
     20,
     14,
     -1.0,
     true,
     1e-9,
     1,
     5,
     21,
     7,
     0,
     {2.500876437062, 8.0, 10.00226137050, 0.6008287457873},
     {0.0028836613537, 0.0, 0.0073946245723, 0.0037559527839},
     7.138601275809},
    {"Sigmoid_unchecked",
     titrationSigmoid,
     {},
     30,
     0,
     -1.0,
     true,
     1e-9,
     1,
     5,
     10,
     6,
     0,
     {2.500876437062, 8.0, 10.00226137050, 0.6008287457873},
     {0.0028836613537, 0.0, 0.0073946245723, 0.0037559527839},
     7.138601275809},
    {"Sigmoid_hard_start_doubling",
     titrationSigmoid,
     {5, 8, 6, 0.1},
     30,
     0,
     -1.0,
     true,
     1e-8,
     1,
     13,
     42,
     14,
     12,
     {2.500876437257, 8.0, 10.00226136968, 0.6008287480776},
     {0.0028836613537, 0.0, 0.0073946245723, 0.0037559527839},
     7.138601275809},
    {"Sigmoid_small_taufac",
     titrationSigmoid,
     {0, 8, 9, 3},
     30,
     0,
     0.1,
     true,
     1e-8,
     1,
     14,
     29,
     15,
     8,
     {2.500876437086, 8.0, 10.00226137041, 0.6008287461003},
     {0.0028836613537, 0.0, 0.0073946245723, 0.0037559527839},
     7.138601275809},
    {"Sigmoid_hard_start_checked_questionable",
     titrationSigmoid,
     {5, 8, 6, 0.1},
     20,
     14,
     -1.0,
     true,
     1e-8,
     1001,
     13,
     47,
     15,
     12,
     {2.500876437257, 8.0, 10.00226136968, 0.6008287480776},
     {0.0028836613537, 0.0, 0.0073946245723, 0.0037559527839},
     7.138601275809},
    {"Sigmoid_central_differences",
     titrationSigmoid,
     {},
     10,
     0,
     -1.0,
     false,
     1e-4,
     1,
     5,
     58,
     0,
     0,
     {2.500876437062, 8.0, 10.00226137050, 0.6008287457885},
     {0.0028836613537, 0.0, 0.0073946245723, 0.0037559527839},
     7.138601275809},
    {"Sigmoid_covariance_from_last_iteration",
     titrationSigmoid,
     {},
     130,
     0,
     -1.0,
     true,
     1e-9,
     1,
     5,
     10,
     5,
     0,
     {2.500876437062, 8.0, 10.00226137050, 0.6008287457873},
     {0.0028836613600, 0.0, 0.0073946245843, 0.0037559527689},
     7.138601275809},
    // PARTOL 1e-3 stops on the parameters (INFO 2) before the sums of squares settle.
    {"PearsonYork_parameter_convergence",
     pearsonYork,
     {},
     20,
     14,
     -1.0,
     true,
     1e-9,
     2,
     4,
     14,
     6,
     0,
     {5.479955225503, -0.4805418978052},
     {0.35924678607, 0.070620386286},
     11.86635363061,
     1e-3},
    {"Sigmoid_parameter_convergence",
     titrationSigmoid,
     {},
     30,
     14,
     -1.0,
     true,
     1e-9,
     2,
     4,
     5,
     5,
     0,
     {2.500876437699, 8.0, 10.00226136801, 0.6008287543544},
     {0.00288366136, 0.0, 0.0073946245843, 0.0037559527689},
     7.138601275812,
     1e-3},
    // The last trial is a Gauss-Newton step far inside the radius that fails: the radius is cut
    // from the step's length, not from the radius.
    {"Sigmoid_rejected_short_step",
     titrationSigmoid,
     {2.0, 8.0, 11.4, 0.375},
     20,
     14,
     -1.0,
     true,
     1e-9,
     1001,
     6,
     16,
     8,
     0,
     {2.500876437049, 8.0, 10.00226137156, 0.6008287496006},
     {0.0028836613565, 0.0, 0.0073946245787, 0.0037559527789},
     7.138601275809,
     -1.0,
     3.94086e-8},
};

INSTANTIATE_TEST_SUITE_P(Reference, ValidationProblem, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

// The path-independent optimum of the Pearson-York problem (a 40-digit minimisation of the
// reduced objective sum w_i d_i r_i^2 / (d_i + w_i b2^2)).
TEST(ValidationOptimum, pearson_york_reaches_the_independent_optimum) {
  const FitRun r = runFit(pearsonYork());
  EXPECT_NEAR(r.beta[0], 5.479910224033, 1e-5);
  EXPECT_NEAR(r.beta[1], -0.480533407446, 1e-6);
  EXPECT_NEAR(r.wss, 11.866353194061445, 1e-9);
}

// Everything the project reads back from the work arrays, on the project's profile.
TEST(ValidationBlocks, pearson_york_returns_every_block_of_the_reference_run) {
  const FitRun r = runFit(pearsonYork());
  const std::vector<double> delta = {
      -2.0181784083e-4, -3.0482805713e-4, 8.2479722345e-4,  -1.7713471448e-3, 1.8512582456e-2,
      -3.7983865980e-2, 7.9997251323e-2,  -2.3378277297e-1, -8.4088718714e-2, 8.7469786292e-1};
  const std::vector<double> eps = {-0.41999135209,   -0.35242217367, 0.21455468187, -0.36862473570,
                                   0.38525456939,    -0.31618404330, 0.14269510258, -0.13900334580,
                                   -3.1498583394e-3, 3.6405657203e-3};
  const std::vector<double> fn = {5.480008647912, 5.047577826333, 4.614554681869, 4.231375264295,
                                  3.885254569389, 3.383815956697, 2.942695102580, 2.660996654202,
                                  2.396850141661, 1.503640565720};
  const std::vector<double> x = pearsonYork().x;
  for (int i = 0; i < 10; ++i) {
    expectClose(r.delta[i], delta[i], 1e-8, "delta " + std::to_string(i + 1));
    expectClose(r.eps[i], eps[i], 1e-8, "eps " + std::to_string(i + 1));
    expectClose(r.fn[i], fn[i], 1e-11, "fn " + std::to_string(i + 1));
    EXPECT_DOUBLE_EQ(r.xplusd[i], x[i] + r.delta[i]);
  }
  expectClose(r.vcv[0], 8.7007755927e-2, 1e-9, "vcv 1,1");
  expectClose(r.vcv[1], -1.6472549733e-2, 1e-9, "vcv 2,1");
  expectClose(r.vcv[2], -1.6472549733e-2, 1e-9, "vcv 1,2");
  expectClose(r.vcv[3], 3.3622625411e-3, 1e-9, "vcv 2,2");
  expectClose(r.wssde, 2.441834306168, 1e-10, "S_delta");
  expectClose(r.wssep, 9.424518888042, 1e-10, "S_eps");
  expectClose(r.rvar, 1.483294149276, 1e-11, "residual variance");
  expectClose(r.rcond, 0.09951410025, 1e-8, "rcond");
  expectClose(r.tau, 2.5134176e-5, 1e-6, "tau");
  expectClose(r.pnorm, 1.462901694, 1e-9, "pnorm");
  expectClose(r.olmavg, 1.0, 1e-12, "average step solves");
  EXPECT_EQ(r.beta0, (std::vector<double>{5.0, -0.5}));
  EXPECT_EQ(r.idf, 8);
  EXPECT_EQ(r.npp, 2);
  EXPECT_EQ(r.nnzw, 10);
  EXPECT_EQ(r.nrow, 2);
  EXPECT_EQ(r.neta, 14);
  EXPECT_EQ(r.ntol, 4);
  EXPECT_EQ(r.irank, 0);
  EXPECT_EQ(r.msgb, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(r.msgd, (std::vector<int>{0, 0}));
  EXPECT_EQ(r.ifix2, (std::vector<int>{1, 1}));
}

TEST(ValidationBlocks, sigmoid_keeps_fixed_deltas_at_zero_and_reports_the_fixed_parameter) {
  const FitRun r = runFit(titrationSigmoid());
  EXPECT_EQ(r.delta[0], 0.0);
  EXPECT_EQ(r.delta[13], 0.0);
  expectClose(r.delta[5], 9.7403540373e-4, 1e-7, "delta 6");
  expectClose(r.delta[6], -1.3912413444e-3, 1e-7, "delta 7");
  expectClose(r.eps[0], -1.1124034130e-2, 1e-8, "eps 1");
  expectClose(r.fn[13], 2.500876911814, 1e-11, "fn 14");
  EXPECT_EQ(r.beta[1], 8.0);
  EXPECT_EQ(r.npp, 3);
  EXPECT_EQ(r.idf, 11);
  EXPECT_EQ(r.ifix2, (std::vector<int>{1, 0, 1, 1}));
  EXPECT_EQ(r.msgb, (std::vector<int>{0, 0, -1, 0, 0}));
  expectClose(r.rcond, 0.1212076116, 1e-8, "rcond");
  expectClose(r.olmavg, 1.0, 1e-12, "average step solves");
}

TEST(ValidationBlocks, fuller_holds_the_deltas_of_fixed_rows_at_zero) {
  const FitRun r = runFit(fullerSandstone());
  EXPECT_EQ(r.delta[0], 0.0);
  EXPECT_EQ(r.delta[1], 0.0);
  EXPECT_EQ(r.delta[11], 0.0);
  EXPECT_EQ(r.nrow, 3);
  EXPECT_EQ(r.idf, 9);
  expectClose(r.rcond, 6.118669e-3, 1e-5, "rcond");
}

}  // namespace
}  // namespace odrtest
