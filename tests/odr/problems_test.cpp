// The published validation problems fitted under several options: estimates, standard
// deviations, sums of squares and the iteration and evaluation counts must be those of the
// reference runs (ODRPACK 2.01). With user derivatives the path is reproduced exactly, so the
// counts must match and the numbers agree to 1e-10; finite differences react to rounding, so
// there the numbers agree to about 1e-6 and the counts within one iteration.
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
     7,
     24,
     8,
     5,
     {5.479911718251, -0.4805337010797},
     {0.35924656994, 0.070620283967},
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
     8,
     0,
     {1264.654805065, -54.01840995668, -0.08784971216525},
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
     6,
     30,
     7,
     5,
     {2.500876437058, 8.0, 10.00226137053, 0.6008287457884},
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
     10,
     41,
     11,
     17,
     {2.500876437061, 8.0, 10.00226137051, 0.6008287457837},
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
      -2.0181785854e-4, -3.0482808507e-4, 8.2479751611e-4,  -1.7713474019e-3, 1.8512586955e-2,
      -3.7983872949e-2, 7.9997262154e-2,  -2.3378281049e-1, -8.4088753190e-2, 8.7469778846e-1};
  const std::vector<double> eps = {-0.41999130147,   -0.35242213255, 0.21455471330, -0.36862471243,
                                   0.38525458276,    -0.31618403545, 0.14269509218, -0.13900333916,
                                   -3.1498589775e-3, 3.6405646457e-3};
  const std::vector<double> fn = {5.480008698534, 5.047577867447, 4.614554713304, 4.231375287567,
                                  3.885254582762, 3.383815964550, 2.942695092177, 2.660996660841,
                                  2.396850141023, 1.503640564646};
  const std::vector<double> x = pearsonYork().x;
  for (int i = 0; i < 10; ++i) {
    expectClose(r.delta[i], delta[i], 1e-8, "delta " + std::to_string(i + 1));
    expectClose(r.eps[i], eps[i], 1e-8, "eps " + std::to_string(i + 1));
    expectClose(r.fn[i], fn[i], 1e-11, "fn " + std::to_string(i + 1));
    EXPECT_DOUBLE_EQ(r.xplusd[i], x[i] + r.delta[i]);
  }
  expectClose(r.vcv[0], 8.7007757750e-2, 1e-9, "vcv 1,1");
  expectClose(r.vcv[1], -1.6472550163e-2, 1e-9, "vcv 2,1");
  expectClose(r.vcv[2], -1.6472550163e-2, 1e-9, "vcv 1,2");
  expectClose(r.vcv[3], 3.3622626436e-3, 1e-9, "vcv 2,2");
  expectClose(r.wssde, 2.441834717936, 1e-10, "S_delta");
  expectClose(r.wssep, 9.424518476272, 1e-10, "S_eps");
  expectClose(r.rvar, 1.483294149276, 1e-11, "residual variance");
  expectClose(r.rcond, 0.0995141, 1e-5, "rcond");
  expectClose(r.tau, 2.469564e-5, 1e-6, "tau");
  expectClose(r.pnorm, 1.4629017143, 1e-9, "pnorm");
  expectClose(r.olmavg, 3.714286, 1e-6, "average step solves");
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
  expectClose(r.delta[5], 9.7403540994e-4, 1e-7, "delta 6");
  expectClose(r.delta[6], -1.3912413530e-3, 1e-7, "delta 7");
  expectClose(r.eps[0], -1.1124034134e-2, 1e-8, "eps 1");
  expectClose(r.fn[13], 2.500876911811, 1e-11, "fn 14");
  EXPECT_EQ(r.beta[1], 8.0);
  EXPECT_EQ(r.npp, 3);
  EXPECT_EQ(r.idf, 11);
  EXPECT_EQ(r.ifix2, (std::vector<int>{1, 0, 1, 1}));
  EXPECT_EQ(r.msgb, (std::vector<int>{0, 0, -1, 0, 0}));
  expectClose(r.rcond, 0.1212076, 1e-5, "rcond");
  expectClose(r.olmavg, 5.333333, 1e-6, "average step solves");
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
