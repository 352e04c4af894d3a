// The fit stage on a small task whose chemistry has a closed form: one curve of strong acid
// titrated with a carbonate-free base, where [H] solves h^2 - THt*h - Kw = 0. The initial
// readings, the corrections, the adjusted volumes, the start values and the counts are checked
// against that closed form and against each other, so a result read from the wrong place of the
// work arrays shows.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "model/calibration_data.h"
#include "run/fit.h"
#include "run/run_state.h"

namespace {

struct Electrode {
  double pKw, e0, slope, cBase;
};

constexpr double kStartVolume = 20.0;
constexpr double kAcid = 0.01;
constexpr Electrode kTrue = {13.75, 401.0, 59.16, 0.101};
constexpr Electrode kStart = {13.9, 395.0, 59.16, 0.1};
constexpr int kPoints = 40;

// The reading of the strong-acid titration at volume v, from the closed form.
double closedFormReading(const Electrode& el, double v) {
  const double kw = std::pow(10.0, -el.pKw);
  const double tht = (kAcid * kStartVolume - el.cBase * v) / (kStartVolume + v);
  // The root without cancellation where the base is in excess (THt < 0).
  const double r = std::sqrt(tht * tht + 4.0 * kw);
  const double h = tht >= 0.0 ? 0.5 * (tht + r) : 2.0 * kw / (r - tht);
  return el.e0 + el.slope * std::log10(h);
}

double volumeOf(int i) {
  return 0.075 * (i - 1);
}

// One curve: pKw, E0 and C_base fitted, everything else fixed; readings from the true values
// with a small alternating error so the fit has residuals to weigh.
void setUpStrongAcidTask() {
  CalibrationData& d = calibrationData;
  d.paramName = kMillivoltParamNames;
  d.curveRatioHA[0] = 0.0;
  for (int p = 1; p <= kParameterCount; ++p) {
    d.paramValue[p - 1] = 0.0;
    d.paramFitted[p - 1] = 0;
  }
  d.paramValue[kParamPKw - 1] = kStart.pKw;
  d.paramValue[kParamE0 - 1] = kStart.e0;
  d.paramValue[kParamSlope - 1] = kStart.slope;
  d.paramValue[kParamXJH - 1] = 1.0;
  d.paramValue[kParamYJOH - 1] = 1.0;
  d.paramValue[kParamCBase - 1] = kStart.cBase;
  d.paramValue[kParamLgB1CO3 - 1] = 9.9;
  d.paramValue[kParamLgB2CO3 - 1] = 16.0;
  d.paramValue[curveV0Param(1) - 1] = kStartVolume;
  d.paramValue[curveTH0Param(1) - 1] = kAcid;
  for (int p : {kParamPKw, kParamE0, kParamCBase}) d.paramFitted[p - 1] = 1;
  d.readingUncertainty = 0.1;
  d.volumeUncertaintyAbs = 0.001;
  d.volumeUncertaintyRel = 0.001;
  d.protonationStepCount = 0;
  d.curveCount = 1;
  d.pointCount = kPoints;
  d.curveLastPoint[0] = kPoints;
  d.relativeStep = 1e-9;
  for (int i = 1; i <= kPoints; ++i) {
    d.pointVolume[i - 1] = volumeOf(i);
    d.pointReading[i - 1] = closedFormReading(kTrue, volumeOf(i)) + (i % 2 == 0 ? 0.05 : -0.05);
    d.pointCurve[i - 1] = 1;
    d.pointWeightE[i - 1] = 100.0;
    d.pointWeightV[i - 1] = 1e6;
    d.volumeFree[i - 1] = 1;
    d.pointInputIndex[i - 1] = i;
    d.pointUsedFlag[i - 1] = '1';
  }
  runState.odrReportFile = nullptr;
  runState.task.runMode = taskText("-");
}

TEST(Fit, initial_readings_are_the_model_at_the_measured_volumes_and_starting_values) {
  setUpStrongAcidTask();
  testing::internal::CaptureStdout();
  fitTask();
  const std::string messages = testing::internal::GetCapturedStdout();
  EXPECT_NE(messages.find(": Starting the computation ..."), std::string::npos) << messages;
  for (int i = 1; i <= kPoints; ++i) {
    EXPECT_NEAR(calibrationData.initialPrediction[i - 1], closedFormReading(kStart, volumeOf(i)),
                1e-9)
        << "point " << i;
  }
}

TEST(Fit, results_are_found_where_the_library_left_them) {
  setUpStrongAcidTask();
  testing::internal::CaptureStdout();
  fitTask();
  testing::internal::GetCapturedStdout();
  collectFitResults();
  const CalibrationData& d = calibrationData;

  EXPECT_NEAR(d.paramValue[kParamE0 - 1], kTrue.e0, 0.5);
  EXPECT_NEAR(d.paramValue[kParamPKw - 1], kTrue.pKw, 0.02);
  EXPECT_NEAR(d.paramValue[kParamCBase - 1], kTrue.cBase, 2e-4);

  for (int p = 1; p <= kParameterCount; ++p) {
    const bool fitted = d.paramFitted[p - 1] != 0;
    EXPECT_EQ(fitResults.paramStdDev[p - 1] > 0.0, fitted) << "parameter " << p;
  }
  // The start values are those of the task, not the fitted ones.
  EXPECT_EQ(fitResults.paramStartValue[kParamPKw - 1], kStart.pKw);
  EXPECT_EQ(fitResults.paramStartValue[kParamE0 - 1], kStart.e0);
  EXPECT_EQ(fitResults.paramStartValue[kParamCBase - 1], kStart.cBase);
  EXPECT_EQ(fitResults.paramStartValue[curveV0Param(1) - 1], kStartVolume);

  Electrode fitted = {d.paramValue[kParamPKw - 1], d.paramValue[kParamE0 - 1],
                      d.paramValue[kParamSlope - 1], d.paramValue[kParamCBase - 1]};
  for (int i = 1; i <= kPoints; ++i) {
    const double adjusted = fitResults.adjustedVolume[i - 1];
    EXPECT_NEAR(adjusted, d.pointVolume[i - 1] + fitResults.volumeCorrection[i - 1], 1e-14)
        << "point " << i;
    EXPECT_LT(std::fabs(fitResults.volumeCorrection[i - 1]), 0.01) << "point " << i;
    // The reading correction is the model at the adjusted volume minus the measured reading.
    EXPECT_NEAR(fitResults.readingCorrection[i - 1],
                closedFormReading(fitted, adjusted) - d.pointReading[i - 1], 1e-6)
        << "point " << i;
    EXPECT_NEAR(fitResults.fittedReading[i - 1], closedFormReading(fitted, adjusted), 1e-6)
        << "point " << i;
  }
  EXPECT_EQ(fitResults.estimatedParamCount, 3);
  EXPECT_EQ(fitResults.rankDeficiency, 0);
  EXPECT_GE(fitResults.iterationCount, 1);
  EXPECT_GE(fitResults.functionEvaluationCount, fitResults.iterationCount);
  // One Jacobian for the derivative check, one per iteration and one for the covariance.
  EXPECT_EQ(fitResults.jacobianEvaluationCount, fitResults.iterationCount + 2);
}

TEST(Fit, a_second_fit_starts_from_the_fitted_values) {
  setUpStrongAcidTask();
  testing::internal::CaptureStdout();
  fitTask();
  testing::internal::GetCapturedStdout();
  const double fittedE0 = calibrationData.paramValue[kParamE0 - 1];
  fitParameters();
  collectFitResults();
  EXPECT_EQ(fitResults.paramStartValue[kParamE0 - 1], fittedE0);
  // The initial readings stay those of the cycle's start.
  EXPECT_NEAR(calibrationData.initialPrediction[0], closedFormReading(kStart, 0.0), 1e-9);
}

TEST(Fit, a_fit_stopped_by_its_iteration_limit_says_so_in_one_line) {
  const std::string line =
      " The fit stopped without convergence: the iteration limit was reached.\n";
  struct Case {
    const char* what;
    int maxit;
    bool unconverged;
  };
  const Case cases[] = {{"two iterations are not enough", 2, true},
                        {"the run's own limit", fitOptions.maxit, false}};
  for (const Case& c : cases) {
    setUpStrongAcidTask();
    FitOptions options = fitOptions;
    options.maxit = c.maxit;
    testing::internal::CaptureStdout();
    fitParameters(options);
    const std::string messages = testing::internal::GetCapturedStdout();
    collectFitResults();
    EXPECT_EQ(fitResults.iterationCount == c.maxit, c.unconverged) << c.what;
    EXPECT_EQ(messages, c.unconverged ? line : "") << c.what;
  }
}

TEST(Fit, only_a_fit_that_did_not_converge_has_a_message) {
  struct Case {
    int info;
    std::string_view ending;  // of the message line; empty: no line
  };
  const Case cases[] = {
      // Convergence, whatever the warnings: a questionable derivative (1000), rank deficiency
      // (10, 20).
      {1, ""},
      {2, ""},
      {3, ""},
      {1001, ""},
      {1012, ""},
      {1023, ""},
      // Convergence with the last trial point refused: no covariance matrix.
      {101, "no covariance matrix could be computed."},
      {102, "no covariance matrix could be computed."},
      {103, "no covariance matrix could be computed."},
      // The iteration limit, with or without warnings.
      {4, "the iteration limit was reached."},
      {1014, "the iteration limit was reached."},
      {104, "the iteration limit was reached."},
      // Errors that stopped the library.
      {10010, "the fitting library refused its input."},
      {20001, "the fitting library refused its input."},
      {30001, "the fitting library refused its input."},
      {41100, "the derivative check failed."},
      {51000, "the model refused a Jacobian evaluation."},
      {52000, "the model refused the starting values."},
      {53000, "the model refused the noise estimate."},
      {54000, "the model refused the derivative check."},
      {60000, "no acceptable step was found."},
      {61010, "no acceptable step was found."},
      {50300, "the fitting library gave up."},
  };
  for (const Case& c : cases) {
    const std::string_view message = unconvergedFitMessage(c.info);
    if (c.ending.empty()) {
      EXPECT_TRUE(message.empty()) << c.info << ": " << message;
    } else {
      EXPECT_TRUE(message.starts_with("The fit stopped without convergence: ")) << c.info;
      EXPECT_TRUE(message.ends_with(c.ending)) << c.info << ": " << message;
    }
  }
}

// A blank titration with carbonate-free base up to p[H] 11.5: pKw, E0, the slope, C_base and the
// proton excess fitted, readings with a normal error of 0.1 mV. Every point is solved in closed
// form, most of them on the alkaline side of neutrality.
struct BlankStart {
  double pKw, e0, slope, cBase, th0;
};

void setUpCarbonateFreeBlank(const BlankStart& start) {
  constexpr int kBlankPoints = 65;
  constexpr BlankStart truth = {13.78, 401.3, 59.05, 0.1012, 0.01};
  const Electrode trueElectrode = {truth.pKw, truth.e0, truth.slope, truth.cBase};
  setUpStrongAcidTask();
  CalibrationData& d = calibrationData;
  d.pointCount = kBlankPoints;
  d.curveLastPoint[0] = kBlankPoints;
  d.paramValue[kParamPKw - 1] = start.pKw;
  d.paramValue[kParamE0 - 1] = start.e0;
  d.paramValue[kParamSlope - 1] = start.slope;
  d.paramValue[kParamCBase - 1] = start.cBase;
  d.paramValue[curveTH0Param(1) - 1] = start.th0;
  for (int p : {kParamSlope, curveTH0Param(1)}) d.paramFitted[p - 1] = 1;
  // A fixed sequence of normal errors (Box-Muller on a standard generator).
  std::mt19937 random(20261214);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  for (int i = 1; i <= kBlankPoints; ++i) {
    const double v = 0.05 * (i - 1);
    const double noise = 0.1 * std::sqrt(-2.0 * std::log(1.0 - uniform(random))) *
                         std::cos(2 * M_PI * uniform(random));
    d.pointVolume[i - 1] = v;
    d.pointReading[i - 1] = closedFormReading(trueElectrode, v) + noise;
    d.pointCurve[i - 1] = 1;
    d.pointWeightE[i - 1] = 100.0;
    d.pointWeightV[i - 1] = 1e6;
    d.volumeFree[i - 1] = 1;
    d.pointInputIndex[i - 1] = i;
    d.pointUsedFlag[i - 1] = '1';
  }
}

// The blank's reading at volume v for fitted values, by the closed form of setUpCarbonateFreeBlank.
double blankReading(const CalibrationData& d, double v) {
  const double* p = d.paramValue;
  const double kw = std::pow(10.0, -p[kParamPKw - 1]);
  const double v0 = p[curveV0Param(1) - 1];
  const double tht = (p[curveTH0Param(1) - 1] * v0 - p[kParamCBase - 1] * v) / (v0 + v);
  const double r = std::sqrt(tht * tht + 4.0 * kw);
  const double h = tht >= 0.0 ? 0.5 * (tht + r) : 2.0 * kw / (r - tht);
  return p[kParamE0 - 1] + p[kParamSlope - 1] * std::log10(h);
}

TEST(Fit, the_correction_of_a_point_measured_at_volume_0_is_fitted_too) {
  // At the optimum every volume correction balances its reading's residual:
  // wd*delta + we*eps*dF/dV = 0. A correction frozen at a tiny value breaks the balance.
  const BlankStart starts[] = {{13.78, 401.3, 59.05, 0.1012, 0.01},
                               {13.9, 395.0, 59.16, 0.1, 0.01},
                               {13.5, 410.0, 57.0, 0.105, 0.011},
                               {14.2, 390.0, 61.0, 0.095, 0.009}};
  for (const BlankStart& start : starts) {
    setUpCarbonateFreeBlank(start);
    testing::internal::CaptureStdout();
    fitParameters();
    testing::internal::GetCapturedStdout();
    collectFitResults();
    const CalibrationData& d = calibrationData;
    for (int i : {1, 2, 40}) {
      const double adjusted = fitResults.adjustedVolume[i - 1];
      const double slope =
          (blankReading(d, adjusted + 1e-6) - blankReading(d, adjusted - 1e-6)) / 2e-6;
      const double eps = blankReading(d, adjusted) - d.pointReading[i - 1];
      const double balanced = -d.pointWeightE[i - 1] * eps * slope / d.pointWeightV[i - 1];
      EXPECT_NEAR(fitResults.volumeCorrection[i - 1], balanced, 1e-3 * std::fabs(balanced))
          << "point " << i << " from the start with pKw " << start.pKw;
    }
  }
}

TEST(Fit, a_carbonate_free_blank_reaches_one_optimum_from_every_start) {
  const BlankStart starts[] = {
      {13.78, 401.3, 59.05, 0.1012, 0.01}, {13.9, 395.0, 59.16, 0.1, 0.01},
      {13.5, 410.0, 57.0, 0.105, 0.011},   {14.2, 390.0, 61.0, 0.095, 0.009},
      {13.6, 405.0, 60.0, 0.098, 0.0105},  {14.0, 398.0, 58.0, 0.103, 0.0095},
      {13.7, 400.0, 59.5, 0.1, 0.01},
  };
  const int fitted[] = {kParamPKw, kParamE0, kParamSlope, kParamCBase, curveTH0Param(1)};
  std::vector<double> optimum, stdDev;
  for (const BlankStart& start : starts) {
    setUpCarbonateFreeBlank(start);
    testing::internal::CaptureStdout();
    fitParameters();
    const std::string messages = testing::internal::GetCapturedStdout();
    EXPECT_EQ(messages, "") << "from pKw " << start.pKw;
    collectFitResults();
    if (optimum.empty()) {
      for (int p : fitted) {
        optimum.push_back(calibrationData.paramValue[p - 1]);
        stdDev.push_back(fitResults.paramStdDev[p - 1]);
      }
      continue;
    }
    for (std::size_t k = 0; k < optimum.size(); ++k) {
      const double value = calibrationData.paramValue[fitted[k] - 1];
      EXPECT_NEAR(value, optimum[k], 0.01 * stdDev[k])
          << "parameter " << fitted[k] << " from the start with pKw " << start.pKw;
    }
  }
}

struct CycleCase {
  const char* mode;
  bool returnToDialog;
};

TEST(Fit, batch_and_colon_modes_and_a_false_line_35_end_the_task_without_a_message) {
  const CycleCase cases[] = {{"-", true}, {"-x", true}, {":", true}, {"+", false}, {"-", false}};
  for (const CycleCase& c : cases) {
    runState.task.runMode = taskText(c.mode);
    runState.returnToDialog = c.returnToDialog;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(decideNextCycle()) << c.mode;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.mode;
  }
  runState.returnToDialog = false;
}

}  // namespace
