// Cost of the model on a full task: 10 curves of 999 points, a three-step weak acid, carbonate
// and 30 fitted parameters. One evaluation of the predicted readings, and one of both Jacobians
// as the fit asks for them at every iteration. The model must allocate nothing: every
// allocation made while the model runs is counted and reported.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "model/calibration_data.h"
#include "model/titration_model.h"

namespace {
std::atomic<long> allocationCount{0};
}

// Replaces the global allocation functions; the matching deallocation functions use free().
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  allocationCount.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

constexpr int kCurves = 10;
constexpr int kPointsPerCurve = 999;

void loadFullTask() {
  CalibrationData& d = calibrationData;
  d.relativeStep = 1e-9;
  double* p = d.paramValue;
  p[kParamPKw - 1] = 13.78;
  p[kParamE0 - 1] = 401.3;
  p[kParamSlope - 1] = 59.1;
  p[kParamJH - 1] = 150.0;
  p[kParamXJH - 1] = 1.0;
  p[kParamJOH - 1] = -80.0;
  p[kParamYJOH - 1] = 1.0;
  p[kParamCBase - 1] = 0.1;
  p[kParamCCO3 - 1] = 0.0012;
  p[kParamLgB1CO3 - 1] = 10.0;
  p[kParamLgB2CO3 - 1] = 16.1;
  const double acid[] = {9.8, 16.1, 19.0};
  d.protonationStepCount = 3;
  for (int j = 1; j <= 3; ++j) p[acidConstantParam(j) - 1] = acid[j - 1];
  for (int j = 4; j <= kMaxProtonationSteps; ++j) p[acidConstantParam(j) - 1] = 0.0;
  const int fitted[] = {kParamPKw,
                        kParamE0,
                        kParamSlope,
                        kParamJH,
                        kParamJOH,
                        kParamCBase,
                        kParamCCO3,
                        acidConstantParam(1),
                        acidConstantParam(2),
                        acidConstantParam(3)};
  for (int j : fitted) d.paramFitted[j - 1] = 1;
  d.curveCount = kCurves;
  int point = 0;
  for (int k = 1; k <= kCurves; ++k) {
    p[curveV0Param(k) - 1] = 20.0 + k;
    p[curveTH0Param(k) - 1] = 0.004 + 0.0005 * k;
    p[curveTA0Param(k) - 1] = 0.002 + 0.0002 * k;
    p[curveShiftParam(k) - 1] = 0.1 * k;
    d.paramFitted[curveTH0Param(k) - 1] = 1;
    d.paramFitted[curveTA0Param(k) - 1] = 1;
    d.curveRatioHA[k - 1] = k % 2;
    for (int i = 0; i < kPointsPerCurve; ++i) {
      d.pointVolume[point] = 3.0 * i / (kPointsPerCurve - 1);
      d.pointCurve[point] = k;
      d.volumeFree[point] = 1;
      ++point;
    }
    d.curveLastPoint[k - 1] = point;
  }
  d.pointCount = point;
}

struct Buffers {
  std::vector<double> f, fjacb, fjacd;
  explicit Buffers(int n) : f(n), fjacb(static_cast<std::size_t>(n) * kParameterCount), fjacd(n) {}
};

// Every call gets a vector of its own (the titrant concentration alternates in its last
// digits), so that no root can be reused from the call before.
void runModel(benchmark::State& state, int ideval) {
  loadFullTask();
  const CalibrationData& d = calibrationData;
  const int n = d.pointCount;
  Buffers buffers(n);
  double vectors[2][kParameterCount];
  for (int j = 0; j < kParameterCount; ++j) vectors[0][j] = vectors[1][j] = d.paramValue[j];
  vectors[1][kParamCBase - 1] *= 1.000001;
  long calls = 0;
  long allocations = 0;
  for (auto _ : state) {
    const long before = allocationCount.load();
    int istop = 0;
    titrationModel(n, 1, kParameterCount, 1, n, 1, kParameterCount, vectors[calls++ % 2],
                   d.pointVolume, d.paramFitted, d.volumeFree, kPointCapacity, ideval,
                   buffers.f.data(), buffers.fjacb.data(), buffers.fjacd.data(), istop);
    allocations += allocationCount.load() - before;
    if (istop != 0) state.SkipWithError("parameter vector refused");
    benchmark::DoNotOptimize(buffers.f.data());
    benchmark::DoNotOptimize(buffers.fjacb.data());
    benchmark::ClobberMemory();
  }
  state.counters["points"] = n;
  state.counters["allocations"] = static_cast<double>(allocations);
  if (allocations != 0) state.SkipWithError("the model allocated memory");
}

void predictedReadings(benchmark::State& state) {
  runModel(state, 2);
}
void bothJacobians(benchmark::State& state) {
  runModel(state, 110);
}

BENCHMARK(predictedReadings)->Unit(benchmark::kMillisecond);
BENCHMARK(bothJacobians)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
