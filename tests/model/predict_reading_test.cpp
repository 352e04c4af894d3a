// predictReading and protonationDegree against independent arithmetic: the quadratic root where
// neither weak acid nor carbonate is present, the proton balance in long double elsewhere.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "model/calibration_data.h"
#include "model/titration_model.h"
#include "model_test_support.h"

namespace {

using model_test::CurveSetup;
using model_test::loadTask;
using model_test::TaskSetup;

// Fills the model's working values as a model call would, without computing anything.
void refreshWorkingValues() {
  CalibrationData& d = calibrationData;
  int istop = -1;
  double scratch[1];
  titrationModel(0, 1, kParameterCount, 1, 1, 1, kParameterCount, d.paramValue, d.pointVolume,
                 d.paramFitted, d.volumeFree, kPointCapacity, 0, scratch, scratch, scratch, istop);
  ASSERT_EQ(istop, 0);
}

struct Totals {
  long double protons, acid, carbonate, kw;
};

Totals totalsAt(double volume, int curve) {
  const CalibrationData& d = calibrationData;
  const double* p = d.paramValue;
  const long double v0 = p[curveV0Param(curve) - 1];
  const long double th = p[curveTH0Param(curve) - 1] +
                         (long double)d.curveRatioHA[curve - 1] * p[curveTA0Param(curve) - 1];
  const long double vt = v0 + volume;
  return {(th * v0 - (long double)p[kParamCBase - 1] * volume) / vt,
          p[curveTA0Param(curve) - 1] * v0 / vt, p[kParamCCO3 - 1] * volume / vt,
          powl(10.0L, -(long double)p[kParamPKw - 1])};
}

// h + TC*nC + TA*nA - THt - Kw/h with the degrees of protonation as plain sums.
long double protonBalance(long double h, const Totals& t) {
  const CalibrationData& d = calibrationData;
  const long double b1 = powl(10.0L, d.paramValue[kParamLgB1CO3 - 1]);
  const long double b2 = powl(10.0L, d.paramValue[kParamLgB2CO3 - 1]);
  const long double nC = (b1 * h + 2 * b2 * h * h) / (1 + b1 * h + b2 * h * h);
  long double bound = 0, free = 1;
  for (int j = 1; j <= d.protonationStepCount; ++j) {
    const long double term = powl(10.0L, d.paramValue[acidConstantParam(j) - 1]) * powl(h, j);
    bound += j * term;
    free += term;
  }
  return h + t.carbonate * nC + t.acid * (bound / free) - t.protons - t.kw / h;
}

long double expectedReading(long double h, int curve) {
  const double* p = calibrationData.paramValue;
  const long double kw = powl(10.0L, -(long double)p[kParamPKw - 1]);
  return p[kParamE0 - 1] + p[curveShiftParam(curve) - 1] + p[kParamSlope - 1] * log10l(h) +
         p[kParamJH - 1] * h + p[kParamJOH - 1] * kw / h;
}

TEST(PredictReading, WithoutWeakAcidOrCarbonateSolvesTheWaterQuadratic) {
  struct Case {
    const char* what;
    double pKw, cBase, cCO3, v0, th0, ta0, ratioHA, volume;
  };
  const Case cases[] = {
      {"acidic start", 13.8, 0.1, 0.0, 20.0, 0.01, 0.0, 0.0, 0.0},
      {"acidic, diluted", 13.8, 0.1, 0.0, 20.0, 0.01, 0.0, 0.0, 1.3},
      {"equivalence: THt exactly 0 gives sqrt(Kw)", 14.0, 0.125, 0.0, 16.0, 0.0078125, 0.0, 0.0,
       1.0},
      {"alkaline", 13.8, 0.1, 0.0, 20.0, 0.01, 0.0, 0.0, 2.5},
      {"strongly alkaline", 13.8, 0.1, 0.0, 20.0, 0.001, 0.0, 0.0, 15.0},
      {"pKw 0 passes: Kw is 1", 0.0, 0.1, 0.0, 20.0, 0.01, 0.0, 0.0, 0.5},
      {"carbonate but volume 0: TC is 0", 13.8, 0.1, 0.002, 20.0, 0.01, 0.0, 0.0, 0.0},
      {"weak acid below 1e-20 still adds R*TA0 protons", 13.8, 0.1, 0.0, 20.0, 0.001, 1e-22, 1e19,
       0.3},
  };
  for (const Case& c : cases) {
    CurveSetup curve{c.v0, c.th0, c.ta0, 1.5, c.ratioHA, {c.volume}};
    TaskSetup task;
    task.pKw = c.pKw;
    task.cBase = c.cBase;
    task.cCO3 = c.cCO3;
    task.jh = 2.0;
    task.joh = -3.0;
    task.curves = {curve};
    loadTask(task);
    refreshWorkingValues();

    const Totals t = totalsAt(c.volume, 1);
    const long double disc = sqrtl(t.protons * t.protons + 4 * t.kw);
    // The root without cancellation on either side of neutrality.
    const long double h = t.protons >= 0 ? (t.protons + disc) / 2 : 2 * t.kw / (disc - t.protons);
    const double reading = predictReading(c.volume, 1, 1);
    // THt itself is rounded in double by the model, which moves the root by a few ulps.
    const long double tolerance = 8 * DBL_EPSILON;
    EXPECT_NEAR(calibrationData.pointH[0] / h, 1.0L, tolerance) << c.what;
    EXPECT_NEAR(calibrationData.pointLgH[0], log10l(h), 1e-15 + tolerance) << c.what;
    EXPECT_NEAR(reading, expectedReading(h, 1), 1e-12 + 60 * tolerance) << c.what;
  }
}

TEST(PredictReading, WaterQuadraticRootIsExactToAFewUlpsOnBothSidesOfNeutrality) {
  // A curve of start volume 1 at volume 0 has THt = TH0 exactly, so the root can be checked
  // against the long-double root of the very same quadratic. On the alkaline side the root is
  // about Kw/|THt|, far below THt, which a sum THt + sqrt(THt^2 + 4 Kw) would lose to
  // cancellation.
  std::vector<double> totals = {0.0};
  for (int k = 0; k <= 40; ++k) {
    totals.push_back(1e-2 * std::pow(10.0, -k / 5.0));
    totals.push_back(-1e-1 * std::pow(10.0, -k / 5.0));
  }
  for (double pKw : {13.8, 14.0}) {
    for (double tht : totals) {
      TaskSetup task;
      task.pKw = pKw;
      task.curves = {CurveSetup{1.0, tht, 0.0, 0.0, 0.0, {0.0}}};
      loadTask(task);
      refreshWorkingValues();
      predictReading(0.0, 1, 1);
      const long double t = tht;
      const long double kw = calibrationData.waterIonProduct;
      const long double r = sqrtl(t * t + 4 * kw);
      const long double h = t >= 0 ? (t + r) / 2 : 2 * kw / (r - t);
      EXPECT_NEAR(calibrationData.pointH[0] / h, 1.0L, 3 * DBL_EPSILON)
          << "THt " << tht << " pKw " << pKw;
    }
  }
}

TEST(PredictReading, WeakAcidAndCarbonateRootLiesWithinTheBisectionTolerance) {
  struct Case {
    const char* what;
    std::vector<double> acidLgBeta;
    double cCO3, ta0, ratioHA, th0, volume;
  };
  const Case cases[] = {
      {"one-step acid, start", {4.76}, 0.0, 0.01, 0.0, 0.002, 0.0},
      {"one-step acid, buffer region", {4.76}, 0.0, 0.01, 0.0, 0.002, 1.2},
      {"two-step acid with carbonate", {9.5, 15.8}, 0.003, 0.005, 2.0, 0.001, 1.7},
      {"three steps, alkaline end", {10.2, 16.5, 19.8}, 0.002, 0.003, 3.0, 0.004, 4.0},
      {"carbonate only (TA0 0)", {}, 0.004, 0.0, 0.0, 0.01, 2.2},
      {"nine steps", {9, 17, 24, 30, 35, 39, 42, 44, 45}, 0.0, 0.001, 0.0, 0.02, 0.8},
  };
  for (const Case& c : cases) {
    TaskSetup task;
    task.acidLgBeta = c.acidLgBeta;
    task.cCO3 = c.cCO3;
    task.jh = 1.0;
    task.joh = -2.0;
    task.curves = {CurveSetup{20.0, c.th0, c.ta0, -0.7, c.ratioHA, {c.volume}}};
    loadTask(task);
    refreshWorkingValues();

    const double reading = predictReading(c.volume, 1, 1);
    const long double h = calibrationData.pointH[0];
    const Totals t = totalsAt(c.volume, 1);
    EXPECT_LT(protonBalance(h * (1 - 3e-14L), t), 0) << c.what;
    EXPECT_GT(protonBalance(h * (1 + 3e-14L), t), 0) << c.what;
    EXPECT_NEAR(reading, expectedReading(h, 1), 1e-11) << c.what;
  }
}

TEST(PredictReading, WeakAcidWithoutConstantsIsBisectedToTheQuadraticRoot) {
  // n = 0: the acid binds nothing, but TA above 1e-20 still sends the point to the bisection.
  for (double volume : {0.0, 0.9, 1.6}) {
    TaskSetup task;
    task.curves = {CurveSetup{20.0, 0.005, 0.01, 0.0, 0.0, {volume}}};
    loadTask(task);
    refreshWorkingValues();
    predictReading(volume, 1, 1);
    const Totals t = totalsAt(volume, 1);
    const long double disc = sqrtl(t.protons * t.protons + 4 * t.kw);
    const long double h = t.protons >= 0 ? (t.protons + disc) / 2 : 2 * t.kw / (disc - t.protons);
    EXPECT_NEAR(calibrationData.pointH[0] / h, 1.0L, 1e-14) << volume;
  }
}

TEST(PredictReading, SubnormalRootEndsTheBisection) {
  // An absurd trial titrant (1e301 mol/dm3) puts [H] = Kw/|THt| near 5e-311, where neighbouring
  // doubles lie further apart than the relative tolerance of the bracket.
  TaskSetup task;
  task.pKw = 10.0;
  task.cBase = 1e301;
  task.curves = {CurveSetup{20.0, 0.0, 1e-3, 0.0, 0.0, {5.0}}};
  loadTask(task);
  refreshWorkingValues();
  predictReading(5.0, 1, 1);
  const Totals t = totalsAt(5.0, 1);
  const long double expected = t.kw / -t.protons;
  EXPECT_LT(calibrationData.pointH[0], DBL_MIN);
  EXPECT_NEAR(calibrationData.pointH[0] / expected, 1.0L, 1e-11);
}

TEST(PredictReading, ZeroSignProductMovesTheLowerEndOfTheBracket) {
  // With pKw = 400, Kw underflows to 0 and G(0) is -0: the first sign product is zero, which
  // must move the lower end (moving the upper one would cut the root out of the bracket).
  TaskSetup task;
  task.pKw = 400.0;
  task.acidLgBeta = {4.76};
  task.curves = {CurveSetup{20.0, 0.01, 0.005, 0.0, 0.0, {0.0}}};
  loadTask(task);
  refreshWorkingValues();
  ASSERT_EQ(calibrationData.waterIonProduct, 0.0);
  predictReading(0.0, 1, 1);
  const long double h = calibrationData.pointH[0];
  const Totals t = totalsAt(0.0, 1);
  EXPECT_GT(h, 0.005L);  // above the first midpoint
  EXPECT_LT(protonBalance(h * (1 - 3e-14L), t), 0);
  EXPECT_GT(protonBalance(h * (1 + 3e-14L), t), 0);
}

// The bisection exactly as defined, one pass after the other, in plain double arithmetic.
double plainBisection(double volume, int curve) {
  const CalibrationData& d = calibrationData;
  const double* p = d.modelParam;
  const double v0 = p[curveV0Param(curve) - 1];
  const double ta0 = p[curveTA0Param(curve) - 1];
  const double th = p[curveTH0Param(curve) - 1] + d.curveRatioHA[curve - 1] * ta0;
  const double vt = v0 + volume;
  const double tht = (th * v0 - p[kParamCBase - 1] * volume) / vt;
  const double ta = ta0 * v0 / vt;
  const double tc = p[kParamCCO3 - 1] * volume / vt;
  const double kw = d.waterIonProduct;
  const double b1 = d.carbonateBeta[0], b2 = d.carbonateBeta[1];
  if (!(ta > 1e-20 || tc > 1e-20)) {
    const double r = std::sqrt(tht * tht + 4.0 * kw);
    return tht >= 0.0 ? (tht + r) * 0.5 : (2.0 * kw) / (r - tht);
  }
  auto balance = [&](double h) {
    const double nC = h * (b1 + 2.0 * b2 * h) / (1.0 + h * (b1 + b2 * h));
    const double nA = protonationDegree(h, d.acidBeta, d.protonationStepCount);
    return h * (tc * nC + ta * nA + h - tht) - kw;
  };
  double lo = 0.0, gLo = -kw, hi = tht > 0.0 ? tht + std::sqrt(kw) : std::sqrt(kw), mid = hi;
  for (int pass = 0; pass < 5000; ++pass) {
    mid = (lo + hi) * 0.5;
    const double gMid = balance(mid);
    if (gMid == 0.0) break;
    if (gLo * gMid < 0.0) {
      hi = mid;
    } else {
      lo = mid;
      gLo = gMid;
    }
    if (!((hi - lo) / hi > 1e-14)) break;
  }
  return mid;
}

TEST(PredictReading, RootIsBitForBitThatOfThePlainBisection) {
  struct Case {
    const char* what;
    std::vector<double> acidLgBeta;
    double pKw, cCO3, ta0, th0;
  };
  const Case cases[] = {
      {"three-step acid and carbonate", {9.8, 16.1, 19.0}, 13.78, 0.0012, 0.003, 0.005},
      {"carbonate only", {}, 14.0, 0.002, 0.0, 0.01},
      {"acid without constants", {}, 13.9, 0.0, 0.004, 0.004},
      {"nine steps", {9, 17, 24, 30, 35, 39, 42, 44, 45}, 13.7, 0.0005, 0.001, 0.02},
      {"Kw underflowing to 0", {4.76}, 400.0, 0.0, 0.005, 0.01},
      {"Kw 1", {4.76}, 0.0, 0.001, 0.005, 0.01},
  };
  for (const Case& c : cases) {
    TaskSetup task;
    task.pKw = c.pKw;
    task.cCO3 = c.cCO3;
    task.acidLgBeta = c.acidLgBeta;
    CurveSetup curve{20.0, c.th0, c.ta0, 0.0, 1.0, {}};
    // From the acidic start through the equivalence points into the alkaline region.
    for (int i = 0; i <= 200; ++i) curve.volumes.push_back(0.025 * i);
    task.curves = {curve};
    loadTask(task);
    refreshWorkingValues();
    for (int i = 1; i <= calibrationData.pointCount; ++i) {
      const double volume = calibrationData.pointVolume[i - 1];
      predictReading(volume, 1, i);
      EXPECT_EQ(model_test::bitsOf(calibrationData.pointH[i - 1]),
                model_test::bitsOf(plainBisection(volume, 1)))
          << c.what << " at volume " << volume;
    }
  }
}

// A midpoint where the balance is exactly zero ends the search there; going on from it would
// return the bracket's upper end, here 1e-12 to 1e-11 above the root. Each case puts such a
// balance into every lane of the side-by-side bisection (one point per lane at the start), in
// every vector width the processor has: curves of an acetic-like acid, some with strong acid,
// whose plain bisection meets an exact zero at passes 53 to 57; and the first midpoint of a
// balance built for it (Kw underflowing to 0, THt = TA = 0.02, beta1 = 100: G(0.01) = 0).
TEST(PredictReading, ExactRootAtAMidpointIsTheResult) {
  struct Case {
    const char* what;
    double pKw, lgB;
    std::vector<CurveSetup> curves;
  };
  const Case cases[] = {
      {"acid curves",
       13.78,
       4.76,
       {CurveSetup{20.0, 0.0, 0.005, 0.0, 0.0, {3.018, 4.284}},
        CurveSetup{20.0, 0.0, 0.01, 0.0, 0.0, {5.786}},
        CurveSetup{20.0, 0.0, 0.02, 0.0, 0.0, {2.037, 5.391, 5.508}},
        CurveSetup{20.0, 0.001, 0.001, 0.0, 0.0, {5.711, 5.820}}}},
      {"root at the first midpoint",
       400.0,
       2.0,
       {CurveSetup{16.0, 0.02, 0.02, 0.0, 0.0, std::vector<double>(8, 0.0)}}},
  };
  std::vector<int> widths = {2};
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) widths.push_back(4);
  auto evaluate = [](const TaskSetup& task) {
    loadTask(task);
    CalibrationData& d = calibrationData;
    const int n = d.pointCount;
    std::vector<double> f(n);
    int istop = -1;
    titrationModel(n, 1, kParameterCount, 1, n, 1, kParameterCount, d.paramValue, d.pointVolume,
                   d.paramFitted, d.volumeFree, n, 1, f.data(), nullptr, nullptr, istop);
    return istop;
  };
  for (const Case& c : cases) {
    for (int width : widths) {
      TaskSetup task;
      task.pKw = c.pKw;
      task.acidLgBeta = {c.lgB};
      task.curves = c.curves;
      // Another balance first, so that no point remembers this one's root.
      TaskSetup other = task;
      for (CurveSetup& curve : other.curves) curve.th0 += 0.001;
      forceBisectionLanes(width);
      evaluate(other);
      const int istop = evaluate(task);
      forceBisectionLanes(0);
      ASSERT_EQ(istop, 0);
      const CalibrationData& d = calibrationData;
      for (int i = 1; i <= d.pointCount; ++i) {
        const long double h = d.pointH[i - 1];
        const Totals t = totalsAt(d.pointVolume[i - 1], d.pointCurve[i - 1]);
        EXPECT_LT(protonBalance(h * (1 - 3e-14L), t), 0)
            << c.what << ", width " << width << ", lane " << i - 1;
        EXPECT_GT(protonBalance(h * (1 + 3e-14L), t), 0)
            << c.what << ", width " << width << ", lane " << i - 1;
      }
    }
  }
}

TEST(PredictReading, StoresOnlyTheNamedPoint) {
  TaskSetup task;
  task.curves = {CurveSetup{20.0, 0.01, 0.0, 0.0, 0.0, {0.0, 1.0, 2.0}}};
  loadTask(task);
  refreshWorkingValues();
  calibrationData.pointH[0] = calibrationData.pointH[2] = -7.0;
  calibrationData.pointLgH[0] = calibrationData.pointLgH[2] = -8.0;
  predictReading(1.0, 1, 2);
  EXPECT_GT(calibrationData.pointH[1], 0.0);
  EXPECT_EQ(calibrationData.pointH[0], -7.0);
  EXPECT_EQ(calibrationData.pointH[2], -7.0);
  EXPECT_EQ(calibrationData.pointLgH[0], -8.0);
  EXPECT_EQ(calibrationData.pointLgH[2], -8.0);
}

TEST(ProtonationDegree, MatchesTheRatioOfBoundToFreeSums) {
  struct Case {
    double h;
    std::vector<double> lgBeta;
  };
  const Case cases[] = {
      {1e-5, {4.76}},
      {1e-9, {9.5, 15.8}},
      {3e-3, {10.2, 16.5, 19.8}},
      {1e-7, {9, 17, 24, 30, 35, 39, 42, 44, 45}},
      {1e2, {1, 2}},
  };
  for (const Case& c : cases) {
    double beta[kMaxProtonationSteps] = {};
    long double bound = 0, total = 1;
    const int n = static_cast<int>(c.lgBeta.size());
    for (int j = 1; j <= n; ++j) {
      beta[j - 1] = std::pow(10.0, c.lgBeta[j - 1]);
      const long double term = beta[j - 1] * powl(c.h, j);
      bound += j * term;
      total += term;
    }
    EXPECT_NEAR(protonationDegree(c.h, beta, n) / (bound / total), 1.0L, 1e-14) << c.h;
  }
}

TEST(ProtonationDegree, EdgeValues) {
  const double beta[] = {1e5, 1e9};
  struct Case {
    const char* what;
    double h;
    int n;
    double expected;
  };
  const Case cases[] = {
      {"no constants bind nothing", 1e-3, 0, 0.0},
      {"negative count binds nothing", 1e-3, -1, 0.0},
      {"half protonated at h = 1/beta1", 1e-5, 1, 0.5},
      {"no protons: nothing bound", 0.0, 2, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(protonationDegree(c.h, beta, c.n), c.expected) << c.what;
  }
}

}  // namespace
