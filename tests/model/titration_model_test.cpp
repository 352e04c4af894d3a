// titrationModel in the fitting library's calling convention: refusals, what each IDEVAL
// computes, the Jacobians against central differences of F and against the plain difference
// quotients, and the point results that only F evaluations may change.
#include "model/titration_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

#include "model/calibration_data.h"
#include "model_test_support.h"

namespace {

using model_test::bitsOf;
using model_test::CurveSetup;
using model_test::loadTask;
using model_test::TaskSetup;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kSentinel = -12345.0;

// Buffers of one call, laid out as the fitting library passes them (LDN = N).
struct Call {
  std::vector<double> f, fjacb, fjacd;
  int istop = -7;
};

Call callModel(int ideval, const double* beta, const double* volumes) {
  const CalibrationData& d = calibrationData;
  const int n = d.pointCount;
  Call c;
  c.f.assign(n, kSentinel);
  c.fjacb.assign(n * kParameterCount, kSentinel);
  c.fjacd.assign(n, kSentinel);
  titrationModel(n, 1, kParameterCount, 1, n, 1, kParameterCount, beta, volumes, d.paramFitted,
                 d.volumeFree, kPointCapacity, ideval, c.f.data(), c.fjacb.data(), c.fjacd.data(),
                 c.istop);
  return c;
}

Call callModel(int ideval) {
  return callModel(ideval, calibrationData.paramValue, calibrationData.pointVolume);
}

std::vector<double> predictionsAt(const std::vector<double>& beta, const double* volumes) {
  Call c = callModel(2, beta.data(), volumes);
  EXPECT_EQ(c.istop, 0);
  return c.f;
}

std::vector<double> currentBeta() {
  return std::vector<double>(calibrationData.paramValue,
                             calibrationData.paramValue + kParameterCount);
}

// Two curves, a two-step weak acid, carbonate and both junction terms; points away from the
// equivalence points so that central differences are accurate.
TaskSetup twoCurveTask() {
  TaskSetup task;
  task.pKw = 13.78;
  task.e0 = 402.5;
  task.slope = 59.12;
  task.jh = 180.0;
  task.joh = -95.0;
  task.cBase = 0.1;
  task.cCO3 = 0.0015;
  task.acidLgBeta = {9.5, 15.8};
  task.curves = {CurveSetup{20.0, 0.005, 0.004, 0.8, 1.0, {0.3, 0.9, 1.3}},
                 CurveSetup{25.0, 0.01, 0.0, -1.1, 0.0, {0.0, 0.5, 1.0, 2.0, 3.2}}};
  return task;
}

void fitParameters(std::initializer_list<int> numbers) {
  for (int j : numbers) calibrationData.paramFitted[j - 1] = 1;
}

// Three curves of 23 points from acidic to alkaline, more than one block of points.
TaskSetup denseTask() {
  TaskSetup task = twoCurveTask();
  task.acidLgBeta = {9.8, 16.1, 19.0};
  task.curves.clear();
  for (int k = 1; k <= 3; ++k) {
    CurveSetup curve{18.0 + k, 0.004 + 0.001 * k, 0.002 * (k - 1), 0.2 * k, k % 2 * 1.0, {}};
    for (int i = 0; i < 23; ++i) curve.volumes.push_back(0.15 * i);
    task.curves.push_back(curve);
  }
  return task;
}

TEST(TitrationModel, PredictedReadingsAreThoseOfPredictReadingPointByPoint) {
  for (const TaskSetup& task : {twoCurveTask(), denseTask()}) {
    loadTask(task);
    CalibrationData& d = calibrationData;
    Call call = callModel(2);
    const int n = d.pointCount;
    const std::vector<double> h(d.pointH, d.pointH + n);
    const std::vector<double> lgH(d.pointLgH, d.pointLgH + n);
    for (int i = 1; i <= n; ++i) {
      const double alone = predictReading(d.pointVolume[i - 1], d.pointCurve[i - 1], i);
      EXPECT_EQ(bitsOf(call.f[i - 1]), bitsOf(alone)) << "point " << i;
      EXPECT_EQ(bitsOf(h[i - 1]), bitsOf(d.pointH[i - 1])) << "point " << i;
      EXPECT_EQ(bitsOf(lgH[i - 1]), bitsOf(d.pointLgH[i - 1])) << "point " << i;
    }
  }
}

TEST(TitrationModel, RefusesNegativePKwConcentrationsStartVolumesAndWeakAcid) {
  struct Case {
    const char* what;
    int param;
    double value;
    bool refused;
  };
  const Case cases[] = {
      {"negative pKw", kParamPKw, -1e-300, true},
      {"negative C_base", kParamCBase, -0.1, true},
      {"negative C_CO3", kParamCCO3, -1e-9, true},
      {"negative V0 of curve 1", curveV0Param(1), -20.0, true},
      {"negative TA0 of curve 2", curveTA0Param(2), -1e-12, true},
      {"negative V0 of curve 10 in a two-curve task", curveV0Param(10), -1.0, true},
      {"negative TA0 of curve 10 in a two-curve task", curveTA0Param(10), -1e-3, true},
      {"negative zero pKw passes", kParamPKw, -0.0, false},
      {"pKw 0 passes", kParamPKw, 0.0, false},
      {"NaN pKw passes", kParamPKw, kNaN, false},
      {"negative zero C_base passes", kParamCBase, -0.0, false},
      {"NaN TA0 passes", curveTA0Param(1), kNaN, false},
      {"negative +TH0 passes", curveTH0Param(1), -0.02, false},
      {"negative shift passes", curveShiftParam(2), -30.0, false},
      {"negative E0 passes", kParamE0, -400.0, false},
      {"negative protonation constant passes", acidConstantParam(1), -2.0, false},
      {"negative reserved entry passes", 8, -1.0, false},
  };
  for (const Case& c : cases) {
    loadTask(twoCurveTask());
    CalibrationData& d = calibrationData;
    d.paramValue[c.param - 1] = c.value;
    d.waterIonProduct = kSentinel;
    d.modelParam[0] = kSentinel;
    d.pointH[0] = kSentinel;
    Call call = callModel(111);
    EXPECT_EQ(call.istop, c.refused ? 1 : 0) << c.what;
    if (c.refused) {
      // Nothing computed, and the working values keep those of the previous call.
      EXPECT_EQ(call.f[0], kSentinel) << c.what;
      EXPECT_EQ(call.fjacb[0], kSentinel) << c.what;
      EXPECT_EQ(call.fjacd[0], kSentinel) << c.what;
      EXPECT_EQ(d.waterIonProduct, kSentinel) << c.what;
      EXPECT_EQ(d.modelParam[0], kSentinel) << c.what;
      EXPECT_EQ(d.pointH[0], kSentinel) << c.what;
    } else {
      EXPECT_NE(bitsOf(call.f[0]), bitsOf(kSentinel)) << c.what;
      EXPECT_EQ(bitsOf(d.modelParam[0]), bitsOf(d.paramValue[0])) << c.what;
    }
  }
}

TEST(TitrationModel, EachDigitOfIdevalSelectsOneOutput) {
  struct Case {
    int ideval;
    bool f, jacobianB, jacobianD;
  };
  const Case cases[] = {
      {0, false, false, false},    {1, true, false, false},    {2, true, false, false},
      {3, true, false, false},     {10, false, true, false},   {100, false, false, true},
      {110, false, true, true},    {111, true, true, true},    {-3, false, false, false},
      {-110, false, false, false}, {1010, false, true, false},
  };
  for (const Case& c : cases) {
    loadTask(twoCurveTask());
    fitParameters({kParamPKw, kParamE0});
    CalibrationData& d = calibrationData;
    for (int i = 0; i < d.pointCount; ++i) d.pointH[i] = d.pointLgH[i] = kSentinel;
    d.modelParam[kParamE0 - 1] = kSentinel;
    Call call = callModel(c.ideval);
    EXPECT_EQ(call.istop, 0);
    // Every accepted call refreshes the working values, whatever it computes.
    EXPECT_EQ(d.modelParam[kParamE0 - 1], d.paramValue[kParamE0 - 1]) << c.ideval;
    EXPECT_EQ(d.waterIonProduct, std::pow(10.0, -d.paramValue[kParamPKw - 1])) << c.ideval;
    for (int i = 0; i < d.pointCount; ++i) {
      EXPECT_EQ(call.f[i] != kSentinel, c.f) << c.ideval << " point " << i + 1;
      EXPECT_EQ(call.fjacb[i + (kParamE0 - 1) * d.pointCount] != kSentinel, c.jacobianB)
          << c.ideval;
      EXPECT_EQ(call.fjacd[i] != kSentinel, c.jacobianD) << c.ideval;
      // Only an evaluation of predicted readings stores [H] and lg[H].
      EXPECT_EQ(d.pointH[i] != kSentinel, c.f) << c.ideval;
      EXPECT_EQ(d.pointLgH[i] != kSentinel, c.f) << c.ideval;
    }
  }
}

TEST(TitrationModel, DerivativeCallsKeepThePointResultsOfTheLastPrediction) {
  loadTask(twoCurveTask());
  fitParameters({kParamPKw, kParamE0, kParamSlope, kParamCBase, curveTH0Param(1)});
  CalibrationData& d = calibrationData;
  callModel(2);
  const std::vector<double> h(d.pointH, d.pointH + d.pointCount);
  const std::vector<double> lgH(d.pointLgH, d.pointLgH + d.pointCount);
  // Derivatives at another vector, as during the fit, then a derivative-only call again.
  std::vector<double> moved = currentBeta();
  moved[kParamCBase - 1] *= 1.01;
  moved[kParamPKw - 1] += 0.05;
  for (int ideval : {110, 10, 100}) {
    callModel(ideval, moved.data(), d.pointVolume);
    for (int i = 0; i < d.pointCount; ++i) {
      EXPECT_EQ(bitsOf(d.pointH[i]), bitsOf(h[i])) << ideval;
      EXPECT_EQ(bitsOf(d.pointLgH[i]), bitsOf(lgH[i])) << ideval;
    }
  }
  // A prediction at the moved vector does replace them.
  callModel(2, moved.data(), d.pointVolume);
  for (int i = 0; i < d.pointCount; ++i) EXPECT_NE(d.pointH[i], h[i]);
}

TEST(TitrationModel, ParameterJacobianMatchesCentralDifferencesOfF) {
  loadTask(twoCurveTask());
  const int fitted[] = {kParamPKw,
                        kParamE0,
                        kParamSlope,
                        kParamJH,
                        kParamXJH,
                        kParamJOH,
                        kParamYJOH,
                        kParamCBase,
                        kParamCCO3,
                        kParamLgB1CO3,
                        kParamLgB2CO3,
                        acidConstantParam(1),
                        acidConstantParam(2),
                        curveV0Param(1),
                        curveTH0Param(1),
                        curveTA0Param(1),
                        curveShiftParam(1),
                        curveV0Param(2),
                        curveTH0Param(2),
                        curveShiftParam(2)};
  for (int j : fitted) calibrationData.paramFitted[j - 1] = 1;
  const CalibrationData& d = calibrationData;
  const int n = d.pointCount;
  Call call = callModel(110);
  ASSERT_EQ(call.istop, 0);
  const std::vector<double> f0 = predictionsAt(currentBeta(), d.pointVolume);
  for (int j : fitted) {
    const double p = d.paramValue[j - 1];
    const double coarse = 1e-5 * std::fabs(p);
    std::vector<double> up = currentBeta(), down = currentBeta();
    up[j - 1] = p + coarse;
    down[j - 1] = p - coarse;
    const std::vector<double> fUp = predictionsAt(up, d.pointVolume);
    const std::vector<double> fDown = predictionsAt(down, d.pointVolume);
    // The forward quotient carries the rounding of F (bisection included) over a 1e-9 step.
    const double forwardStep = std::fabs(p) * 1e-9;
    for (int i = 0; i < n; ++i) {
      const double central = (fUp[i] - fDown[i]) / (2 * coarse);
      const double tolerance = 2e-12 * std::fabs(f0[i]) / forwardStep + 1e-5 * std::fabs(central);
      EXPECT_NEAR(call.fjacb[i + (j - 1) * n], central, tolerance)
          << "parameter " << j << " point " << i + 1;
    }
  }
}

// The junction columns against central differences of predictReading, each point on its own.
// The reading is linear in JH and JOH, so their central differences are exact but for the
// rounding of the readings (1e-13 here over a step of 1), and the analytic columns must agree to
// that: a wrong sign or a wrong power of h, which changes a column by its own size (1e-4 to
// 1e-2 at these points), fails by nine orders of magnitude. The exponents' columns are forward
// differences of relative step 1e-9 and carry the readings' rounding over that step.
TEST(TitrationModel, JunctionColumnsMatchCentralDifferencesOfPredictReading) {
  TaskSetup task;
  task.pKw = 13.78;
  task.jh = 180.0;
  task.joh = -95.0;
  task.acidLgBeta = {4.76};
  // A strong acid through its equivalence at 2 cm3 (closed form) and a weak acid with strong
  // acid (bisection), both into the alkaline region where the JOH term is some mV.
  task.curves = {CurveSetup{20.0, 0.01, 0.0, 0.0, 0.0, {0.5, 1.5, 2.5, 3.5}},
                 CurveSetup{20.0, 0.002, 0.008, 0.4, 0.0, {0.5, 1.5, 2.6, 3.5}}};
  loadTask(task);
  CalibrationData& d = calibrationData;
  d.paramValue[kParamXJH - 1] = 0.9;
  d.paramValue[kParamYJOH - 1] = 1.1;
  const int junction[] = {kParamJH, kParamXJH, kParamJOH, kParamYJOH};
  for (int j : junction) d.paramFitted[j - 1] = 1;
  const int n = d.pointCount;
  const Call call = callModel(110);
  ASSERT_EQ(call.istop, 0);
  // predictReading works on the model's copy of the parameters, which the call has filled.
  auto readingWith = [&d](int j, double value, int i) {
    const double kept = d.modelParam[j - 1];
    d.modelParam[j - 1] = value;
    const double reading = predictReading(d.pointVolume[i], d.pointCurve[i], i + 1);
    d.modelParam[j - 1] = kept;
    return reading;
  };
  for (int j : junction) {
    const double p = d.paramValue[j - 1];
    const bool linear = j == kParamJH || j == kParamJOH;
    const double step = linear ? 1.0 : 1e-4;
    for (int i = 0; i < n; ++i) {
      const double f0 = readingWith(j, p, i);
      const double central =
          (readingWith(j, p + step, i) - readingWith(j, p - step, i)) / (2 * step);
      const double column = call.fjacb[i + (j - 1) * n];
      const double tolerance =
          linear ? 1e-12 + 1e-9 * std::fabs(central)
                 : 4.0 * DBL_EPSILON * std::fabs(f0) / (1e-9 * p) + 1e-6 * std::fabs(central);
      EXPECT_NEAR(column, central, tolerance) << "parameter " << j << " point " << i + 1;
      if (j == kParamJOH && d.pointLgH[i] < -10.0) {
        EXPECT_GT(std::fabs(central), 1e-4) << "point " << i + 1;  // the term is felt
      }
    }
  }
}

TEST(TitrationModel, VolumeJacobianMatchesCentralDifferencesOfF) {
  loadTask(twoCurveTask());
  CalibrationData& d = calibrationData;
  // The free-volume flag does not matter: every point gets its derivative.
  d.volumeFree[1] = 0;
  const int n = d.pointCount;
  Call call = callModel(100);
  ASSERT_EQ(call.istop, 0);
  for (int i = 0; i < n; ++i) {
    const double v = d.pointVolume[i];
    const double coarse = v == 0.0 ? 1e-6 : 1e-5 * v;
    std::vector<double> up(d.pointVolume, d.pointVolume + n), down = up;
    up[i] += coarse;
    down[i] -= coarse;
    const double central = (predictionsAt(currentBeta(), up.data())[i] -
                            predictionsAt(currentBeta(), down.data())[i]) /
                           (2 * coarse);
    const double forwardStep = v == 0.0 ? 0.03 * 1e-9 : v * 1e-9;
    EXPECT_NEAR(call.fjacd[i], central, 1e-9 / forwardStep + 1e-5 * std::fabs(central))
        << "point " << i + 1;
  }
}

TEST(TitrationModel, ColumnsOfFixedAndUnrelatedParametersArePositiveZero) {
  loadTask(twoCurveTask());
  CalibrationData& d = calibrationData;
  // Fitted but without influence on a point: the other curve's parameters, a reserved entry,
  // a protonation constant beyond the acid's two steps.
  fitParameters({curveV0Param(1), curveTH0Param(1), curveTA0Param(1), curveShiftParam(1),
                 curveV0Param(2), curveTH0Param(2), curveShiftParam(2), 9, acidConstantParam(3),
                 curveV0Param(3)});
  d.paramValue[acidConstantParam(3) - 1] = 20.0;
  d.paramValue[curveV0Param(3) - 1] = 10.0;
  const int n = d.pointCount;
  Call call = callModel(110);
  for (int i = 0; i < n; ++i) {
    const int curve = d.pointCurve[i];
    for (int j = 1; j <= kParameterCount; ++j) {
      const bool ownCurve = j >= curveV0Param(curve) && j <= curveShiftParam(curve);
      const bool influences = d.paramFitted[j - 1] != 0 && ownCurve;
      if (influences) continue;
      EXPECT_EQ(bitsOf(call.fjacb[i + (j - 1) * n]), bitsOf(0.0))
          << "parameter " << j << " point " << i + 1;
    }
  }
  // The curve's own fitted parameters do move its readings.
  EXPECT_NE(call.fjacb[0 + (curveTH0Param(1) - 1) * n], 0.0);
  EXPECT_NE(call.fjacb[4 + (curveTH0Param(2) - 1) * n], 0.0);
  EXPECT_NEAR(call.fjacb[0 + (curveShiftParam(1) - 1) * n], 1.0, 1e-4);
}

// The plain difference quotients, one solve per fitted parameter and point, written from the
// model's definition with the public routines only.
std::vector<double> plainParameterJacobian(const std::vector<double>& beta) {
  CalibrationData& d = calibrationData;
  const int n = d.pointCount;
  std::vector<double> jacobian(n * kParameterCount);
  callModel(0, beta.data(), d.pointVolume);  // working values at beta
  double smallest = 0.0;
  for (double b : beta) {
    if (std::fabs(b) > 0.0 && (smallest == 0.0 || std::fabs(b) < smallest)) smallest = std::fabs(b);
  }
  const double zeroParamScale = smallest / 10.0;
  const int steps = d.protonationStepCount;
  for (int i = 1; i <= n; ++i) {
    const int k = d.pointCurve[i - 1];
    const double v = d.pointVolume[i - 1];
    const double f0 = predictReading(v, k, i);
    const double h0 = d.pointH[i - 1];
    const double lgH0 = d.pointLgH[i - 1];
    for (int j = 1; j <= kParameterCount; ++j) {
      double& out = jacobian[(i - 1) + (j - 1) * n];
      if (d.paramFitted[j - 1] == 0) {
        out = 0.0;
      } else if (j == kParamE0) {
        out = 1.0;
      } else if (j == kParamSlope) {
        out = lgH0;
      } else if (j == kParamJH) {
        out = std::pow(h0, d.modelParam[kParamXJH - 1]);
      } else if (j == kParamJOH) {
        out = std::pow(d.waterIonProduct / h0, d.modelParam[kParamYJOH - 1]);
      } else {
        const double p = d.modelParam[j - 1];
        const double step = (p == 0.0 ? zeroParamScale : std::fabs(p)) * d.relativeStep;
        d.modelParam[j - 1] = p + step;
        double* derived = nullptr;
        double value = 0.0;
        if (j == kParamPKw) {
          derived = &d.waterIonProduct;
          value = std::pow(10.0, -(p + step));
        } else if (j == kParamLgB1CO3 || j == kParamLgB2CO3) {
          derived = &d.carbonateBeta[j - kParamLgB1CO3];
          value = std::pow(10.0, p + step);
        } else if (j >= acidConstantParam(1) && j <= acidConstantParam(steps)) {
          derived = &d.acidBeta[j - acidConstantParam(1)];
          value = std::pow(10.0, p + step);
        }
        double saved = 0.0;
        if (derived) {
          saved = *derived;
          *derived = value;
        }
        out = (predictReading(v, k, i) - f0) / step;
        if (derived) *derived = saved;
        d.modelParam[j - 1] = p;
      }
    }
  }
  return jacobian;
}

TEST(TitrationModel, ShortcutJacobianIsBitIdenticalToThePlainQuotients) {
  struct Case {
    const char* what;
    TaskSetup task;
  };
  TaskSetup noCarbonate = twoCurveTask();
  noCarbonate.cCO3 = 0.0;
  // Curve 2 then has neither acid nor carbonate: every point of it is solved in closed form.
  TaskSetup threeSteps = twoCurveTask();
  threeSteps.acidLgBeta = {10.2, 16.5, 19.8};
  threeSteps.curves.push_back(CurveSetup{15.0, 0.002, 0.001, 0.0, 2.0, {0.0, 0.4, 0.8}});
  TaskSetup degenerate = twoCurveTask();
  // A curve of start volume 0 measured at volume 0 gives predictions that are not numbers.
  degenerate.curves.push_back(CurveSetup{0.0, 0.002, 0.0, 0.0, 0.0, {0.0, 0.5}});
  const Case cases[] = {{"carbonate and acid", twoCurveTask()},
                        {"many points per curve", denseTask()},
                        {"closed-form curve", noCarbonate},
                        {"three curves, three steps", threeSteps},
                        {"predictions that are not numbers", degenerate}};
  for (const Case& c : cases) {
    loadTask(c.task);
    CalibrationData& d = calibrationData;
    // Every kind of column: all parameters fitted, including a negative and a large flag, the
    // reserved entries and protonation constants beyond the step count; one fitted value is 0.
    for (int j = 1; j <= kParameterCount; ++j) d.paramFitted[j - 1] = 1;
    d.paramFitted[0] = -1;
    d.paramFitted[kParamCBase - 1] = 2;
    d.paramFitted[12] = 0;
    d.paramValue[kParamXJH - 1] = 0.9;
    d.paramValue[kParamYJOH - 1] = 1.1;
    d.paramValue[acidConstantParam(5) - 1] = 3.0;
    const std::vector<double> beta = currentBeta();
    const std::vector<double> plain = plainParameterJacobian(beta);
    Call call = callModel(110, beta.data(), d.pointVolume);
    ASSERT_EQ(call.istop, 0);
    const int n = d.pointCount;
    for (int i = 0; i < n; ++i) {
      for (int j = 1; j <= kParameterCount; ++j) {
        const double expected = plain[i + (j - 1) * n];
        const double actual = call.fjacb[i + (j - 1) * n];
        EXPECT_EQ(bitsOf(actual), bitsOf(expected))
            << c.what << ": parameter " << j << " point " << i + 1 << " got " << actual
            << " expected " << expected;
      }
    }
    // FJACB alone and together with FJACD give the same columns, and FJACD the same values.
    Call alone = callModel(10, beta.data(), d.pointVolume);
    Call volumeOnly = callModel(100, beta.data(), d.pointVolume);
    for (int i = 0; i < n * kParameterCount; ++i) {
      EXPECT_EQ(bitsOf(alone.fjacb[i]), bitsOf(call.fjacb[i])) << c.what;
    }
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(bitsOf(volumeOnly.fjacd[i]), bitsOf(call.fjacd[i])) << c.what;
    }
  }
}

TEST(TitrationModel, ZeroParameterStepsByATenthOfTheSmallestNonzeroMagnitude) {
  TaskSetup task = twoCurveTask();
  task.cCO3 = 1e-4;  // the smallest nonzero magnitude of the vector, and a fixed parameter
  loadTask(task);
  CalibrationData& d = calibrationData;
  fitParameters({curveTA0Param(2)});  // TA0 of curve 2 is exactly 0
  const int n = d.pointCount;
  Call call = callModel(10);
  const double step = 1e-4 / 10 * 1e-9;
  std::vector<double> moved = currentBeta();
  moved[curveTA0Param(2) - 1] = step;
  const std::vector<double> f0 = predictionsAt(currentBeta(), d.pointVolume);
  const std::vector<double> f1 = predictionsAt(moved, d.pointVolume);
  for (int i = 3; i < n; ++i) {
    EXPECT_EQ(bitsOf(call.fjacb[i + (curveTA0Param(2) - 1) * n]), bitsOf((f1[i] - f0[i]) / step))
        << "point " << i + 1;
  }
}

TEST(TitrationModel, ZeroVolumeStepsByATenthOfTheSmallestFreeVolume) {
  struct Case {
    const char* what;
    std::vector<int> volumeFree;
    double scale;
  };
  // Volumes of curve 2: 0, 0.5, 1.0, 2.0, 3.2; curve 1: 0.3, 0.9, 1.3.
  const Case cases[] = {
      {"all free: 0.3 is the smallest", {1, 1, 1, 1, 1, 1, 1, 1}, 0.3},
      {"0.3 held: 0.5 is the smallest free", {0, 1, 1, 1, 1, 1, 1, 1}, 0.5},
      {"only 2.0 free", {0, 0, 0, 0, 0, 0, 1, 0}, 2.0},
      {"no free volume: the smallest of all", {0, 0, 0, 0, 0, 0, 0, 0}, 0.3},
  };
  for (const Case& c : cases) {
    loadTask(twoCurveTask());
    CalibrationData& d = calibrationData;
    for (int i = 0; i < d.pointCount; ++i) d.volumeFree[i] = c.volumeFree[i];
    Call call = callModel(100);
    const int zeroPoint = 3;  // point 4, curve 2 at volume 0
    const double step = c.scale / 10 * 1e-9;
    std::vector<double> moved(d.pointVolume, d.pointVolume + d.pointCount);
    moved[zeroPoint] = step;
    const double f0 = predictionsAt(currentBeta(), d.pointVolume)[zeroPoint];
    const double f1 = predictionsAt(currentBeta(), moved.data())[zeroPoint];
    EXPECT_EQ(bitsOf(call.fjacd[zeroPoint]), bitsOf((f1 - f0) / step)) << c.what;
  }
}

}  // namespace

namespace {

TEST(TitrationModel, VolumeStepsNeverFallBelowTheFloorOfTheMeasuredFreeVolumes) {
  struct Case {
    const char* what;
    std::vector<int> volumeFree;
    double floor;  // a tenth of the smallest nonzero measured free volume; 0 when none
  };
  // Volumes of curve 2: 0, 0.5, 1.0, 2.0, 3.2; curve 1: 0.3, 0.9, 1.3.
  const Case cases[] = {
      {"all free: 0.3 is the smallest", {1, 1, 1, 1, 1, 1, 1, 1}, 0.03},
      {"0.3 held: 0.5 is the smallest free", {0, 1, 1, 1, 1, 1, 1, 1}, 0.05},
      {"only 2.0 free", {0, 0, 0, 0, 0, 0, 1, 0}, 0.2},
      {"only the point at 0 free: no floor", {0, 0, 0, 1, 0, 0, 0, 0}, 0.0},
  };
  const int zeroPoint = 3;  // point 4, curve 2, measured at volume 0
  for (const Case& c : cases) {
    loadTask(twoCurveTask());
    CalibrationData& d = calibrationData;
    for (int i = 0; i < d.pointCount; ++i) d.volumeFree[i] = c.volumeFree[i];
    settleVolumeStepFloor();
    EXPECT_EQ(d.volumeStepFloor, c.floor) << c.what;
    if (c.floor == 0.0) continue;

    // The fit has moved the point measured at 0 to a tiny volume.
    std::vector<double> adjusted(d.pointVolume, d.pointVolume + d.pointCount);
    adjusted[zeroPoint] = 1e-10;
    Call call = callModel(100, d.paramValue, adjusted.data());
    for (int i = 0; i < d.pointCount; ++i) {
      // Points at or above the floor step from their own volume, as without it.
      const double step = std::max(adjusted[i], c.floor) * 1e-9;
      std::vector<double> moved = adjusted;
      moved[i] += step;
      const double f0 = predictionsAt(currentBeta(), adjusted.data())[i];
      const double f1 = predictionsAt(currentBeta(), moved.data())[i];
      EXPECT_EQ(bitsOf(call.fjacd[i]), bitsOf((f1 - f0) / step)) << c.what << " point " << i + 1;
    }
  }
}

TEST(TitrationModel, VolumeDerivativeOfAPointMovedNearZeroIsNotLost) {
  // From volume 0 the fit moves a point by tiny corrections; the derivative there must still be
  // the slope of the curve, or the point's correction stays frozen where it happens to be.
  // Without carbonate curve 2 is solved in closed form, exact to a few ulps.
  TaskSetup task = twoCurveTask();
  task.cCO3 = 0.0;
  loadTask(task);
  CalibrationData& d = calibrationData;
  settleVolumeStepFloor();
  const int zeroPoint = 3;
  const double coarse = 1e-6;
  std::vector<double> up(d.pointVolume, d.pointVolume + d.pointCount), down = up;
  up[zeroPoint] = coarse;
  down[zeroPoint] = -coarse;
  const double slope = (predictionsAt(currentBeta(), up.data())[zeroPoint] -
                        predictionsAt(currentBeta(), down.data())[zeroPoint]) /
                       (2 * coarse);
  ASSERT_LT(slope, -1.0);  // mV per cm3: the acid start of curve 2 falls as base is added
  for (double tiny : {1e-10, -3e-12, 1e-14, 4e-16}) {
    std::vector<double> adjusted(d.pointVolume, d.pointVolume + d.pointCount);
    adjusted[zeroPoint] = tiny;
    Call call = callModel(100, d.paramValue, adjusted.data());
    EXPECT_NEAR(call.fjacd[zeroPoint], slope, 1e-3 * std::fabs(slope)) << "volume " << tiny;
  }
}

}  // namespace
