// The engine's own cost on a problem of the project's size: N points, NP = 70 parameters of
// which 30 are fitted, one variable and one response, with a cheap analytic model so that the
// time is the engine's. Each Levenberg-Marquardt trial should cost one dense QR of an
// N x NPP matrix, with nothing quadratic in N: the per-iteration time must grow linearly with N.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "odrpack.h"

namespace {

constexpr int kParams = 70;

constexpr double kRange = 1000.0;
constexpr double kWidth = kRange / (kParams - 2);

// f = b1 + b2 x + sum_k b_k B_k(x): parabolic bumps B_k(x) = max(0, 1 - ((x - c_k) / h)^2)
// centred on an even grid, at most two of them nonzero at any x. Cheap to evaluate, linear in
// beta and nonlinear in x, so the deltas make the problem genuinely nonlinear.
void bumpModel(int n, int, int np, int, int ldn, int, int, const double* beta, const double* xplusd,
               const int*, const int*, int, int ideval, double* f, double* fjacb, double* fjacd,
               int& istop) {
  istop = 0;
  const bool values = ideval % 10 >= 1;
  const bool parameterDerivatives = ideval / 10 % 10 >= 1;
  const bool xDerivatives = ideval / 100 % 10 >= 1;
  for (int i = 0; i < n; ++i) {
    const double x = xplusd[i];
    double value = beta[0] + beta[1] * x;
    double slope = beta[1];
    if (parameterDerivatives) {
      for (int k = 0; k < np; ++k) fjacb[i + k * ldn] = 0.0;
      fjacb[i] = 1.0;
      fjacb[i + ldn] = x;
    }
    const int nearest = static_cast<int>(std::floor(x / kWidth));
    for (int j = nearest - 1; j <= nearest + 1; ++j) {
      const int k = j + 2;
      if (k < 2 || k >= np) continue;
      const double u = (x - j * kWidth) / kWidth;
      if (std::fabs(u) >= 1.0) continue;
      value += beta[k] * (1.0 - u * u);
      slope += beta[k] * (-2.0 * u / kWidth);
      if (parameterDerivatives) fjacb[i + k * ldn] = 1.0 - u * u;
    }
    if (values) f[i] = value;
    if (xDerivatives) fjacd[i] = slope;
  }
}

struct Problem {
  int n;
  std::vector<double> x, y, we, wd, start;
  std::vector<int> ifixb, ifixx;
  std::vector<double> work;
  std::vector<int> iwork;
  int lwork, liwork;

  explicit Problem(int points) : n(points) {
    std::vector<double> truth(kParams, 0.0);
    truth[0] = 2.0;
    truth[1] = 0.01;
    ifixb.assign(kParams, 0);
    ifixb[0] = ifixb[1] = 1;
    for (int k = 2; k < kParams; ++k) {
      truth[k] = std::sin(0.3 * k);
      if (k % 2 == 0 && k < 58) ifixb[k] = 1;  // 28 + 2 = 30 fitted
    }
    unsigned state = 12345;
    auto noise = [&] {
      state = state * 1103515245u + 12345u;
      return (static_cast<int>((state >> 8) % 2001) - 1000) / 1000.0;
    };
    for (int i = 0; i < n; ++i) {
      const double xi = kRange * i / n;
      double value = truth[0] + truth[1] * xi;
      for (int k = 2; k < kParams; ++k) {
        const double u = (xi - (k - 2) * kWidth) / kWidth;
        if (std::fabs(u) < 1.0) value += truth[k] * (1.0 - u * u);
      }
      x.push_back(xi + 0.01 * noise());
      y.push_back(value + 0.001 * noise());
    }
    we.assign(n, 1e6);
    wd.assign(n, 1e4);
    ifixx.assign(n, 1);
    start = truth;
    for (int k = 0; k < kParams; ++k) {
      if (ifixb[k] != 0) start[k] *= 1.05;
    }
    lwork = 27 + 12 * kParams + kParams * kParams + 12 * n + 2 * n * kParams + n;
    liwork = 21 + 2 * kParams;
    work.assign(lwork, 0.0);
    iwork.assign(liwork, 0);
  }

  int fit(std::vector<double>& beta) {
    const double minus1[1] = {-1.0};
    int info = 0;
    DODRC(bumpModel, n, 1, kParams, 1, beta.data(), y.data(), n, x.data(), n, we.data(), n, 1,
          wd.data(), n, 1, ifixb.data(), ifixx.data(), n, 20, 14, -1.0, -1.0, -1.0, 400, 0, 0, 0,
          minus1, minus1, 1, minus1, minus1, 1, work.data(), lwork, iwork.data(), liwork, info);
    return info;
  }
  int iterations() const { return iwork[2 * kParams + 16 - 1]; }
  // Average number of step solves (QR factorisations) per iteration, WORK(OLMAVI).
  double solvesPerIteration() const { return work[4 * n + kParams + kParams * kParams + 6]; }
};

void BM_FitCapacity(benchmark::State& state) {
  Problem problem(static_cast<int>(state.range(0)));
  long iterations = 0;
  int info = 0;
  for (auto _ : state) {
    std::vector<double> beta = problem.start;
    info = problem.fit(beta);
    iterations += problem.iterations();
    benchmark::DoNotOptimize(beta.data());
  }
  state.counters["info"] = info;
  state.counters["solves_per_iteration"] = problem.solvesPerIteration();
  state.counters["iterations_per_fit"] =
      static_cast<double>(iterations) / static_cast<double>(state.iterations());
  state.counters["time_per_iteration"] = benchmark::Counter(
      static_cast<double>(iterations), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_FitCapacity)->Arg(2500)->Arg(5000)->Arg(9990)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
