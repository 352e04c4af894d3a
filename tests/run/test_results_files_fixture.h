// A small hand-made task for the writer tests: two curves in mV, one weak-acid constant, six
// points (curve 1 sorted out of its task-file order, the first point of curve 2 omitted), and a
// fit result of hand-picked corrections, standard deviations, start values and counts. The
// expected files under fixtures/batch/ were written from the record layouts by hand for exactly
// these values.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "model/calibration_data.h"
#include "run/fit_results.h"
#include "run/run_state.h"

namespace batch_fixture {

struct PointRow {
  double volume, reading;
  int curve;
  double weightV, weightE;
  char used;
  int inputIndex;
  double lgH, initial, adjustedVolume, fitted, volumeCorrection, readingCorrection;
};

// Curve 1: sorted by volume, task-file order 2, 1, 3. Curve 2: task-file order 4, 6, 5; its
// first point carries the task-file weight 1e-6 (omitted) and a volume weight of exactly 1.
inline const PointRow kPoints[] = {
    {0.0, 283.6, 1, 1e6, 100.0, '1', 2, -2.0, 280.0, 0.003, 283.7, 0.003, 0.1},
    {0.5, 270.3, 1, 1e6, 100.0, '1', 1, -2.5, 268.0, 0.503, 270.1, 0.003, -0.2},
    {1.0, 250.0, 1, 1e6, 100.0, '1', 3, -3.0, 247.5, 1.003, 250.2, 0.003, 0.2},
    {0.0, 290.0, 2, 1.0, 1e-4, '0', 4, -2.6, 289.0, 0.5, 295.0, 0.5, 5.0},
    {0.4, 230.2, 2, 1e6, 100.0, '1', 6, -4.0, 231.0, 0.4, 230.3, 0.0, 0.1},
    {0.8, -248.0, 2, 1e6, 100.0, '1', 5, -11.0, -245.0, 0.8, -248.1, 0.0, -0.1},
};
inline constexpr int kPointTotal = 6;

struct ParamRow {
  int p;
  double value;
  int flag;
  double stdDev, start;
};

inline const ParamRow kParams[] = {
    {1, 13.78, 1, 0.012, 13.9},
    {2, 401.7, 1, 0.35, 395.0},
    {3, 59.05, 0, 0, 0},
    {4, 0.0, 0, 0, 0},
    {5, 1.0, 0, 0, 0},
    {6, 25.0, 1, 3.0, 20.0},
    {7, 1.0, 0, 0, 0},
    {18, 0.1012, 1, 0.0003, 0.1},
    {19, 0.0004, 0, 0, 0},
    {20, 9.9, 0, 0, 0},
    {21, 16.0, 0, 0, 0},
    {22, 4.56, 1, 0.02, 4.7},
    {31, 20.0, 0, 0, 0},
    {32, 0.01, 0, 0, 0},
    {33, 0.0, 0, 0, 0},
    {34, 0.0, 0, 0, 0},
    {35, 25.0, 0, 0, 0},
    {36, 0.004, 1, 5e-5, 0.0038},
    {37, 0.008, 1, 1e-4, 0.0085},
    {38, 0.5, 0, 0, 0},
};

// The task and its fit results, with every array the writers read.
struct TwoCurveTask {
  std::unique_ptr<CalibrationData> data = std::make_unique<CalibrationData>();
  std::vector<double> volumeCorrection, readingCorrection, adjustedVolume, fittedReading;
  std::vector<double> paramStdDev = std::vector<double>(kParameterCount, 0.0);
  std::vector<double> paramStartValue = std::vector<double>(kParameterCount, 0.0);
  FitResults fit;

  TwoCurveTask() {
    CalibrationData& d = *data;
    d.readingUncertainty = 0.1;
    d.volumeUncertaintyAbs = 0.001;
    d.volumeUncertaintyRel = 0.001;
    d.protonationStepCount = 1;
    d.curveCount = 2;
    d.pointCount = kPointTotal;
    d.isMillivoltReading = true;
    d.curveRatioHA[0] = 0.0;
    d.curveRatioHA[1] = 1.0;
    d.curveLastPoint[0] = 3;
    d.curveLastPoint[1] = 6;
    d.blankFirstPoint = 1;
    d.blankLastPoint = 3;
    d.terminatorVolume = -10.0;
    // Standard deviations the library gives fixed parameters are never shown; a value that would
    // show up if they were makes such a fault visible.
    for (int p = 1; p <= kParameterCount; ++p) {
      paramStdDev[p - 1] = 99.0;
      paramStartValue[p - 1] = 99.0;
    }
    for (const ParamRow& row : kParams) {
      d.paramValue[row.p - 1] = row.value;
      d.paramFitted[row.p - 1] = row.flag;
      if (row.flag != 0) {
        paramStdDev[row.p - 1] = row.stdDev;
        paramStartValue[row.p - 1] = row.start;
      }
    }
    for (int i = 1; i <= kPointTotal; ++i) {
      const PointRow& row = kPoints[i - 1];
      d.pointVolume[i - 1] = row.volume;
      d.pointReading[i - 1] = row.reading;
      d.pointCurve[i - 1] = row.curve;
      d.pointWeightV[i - 1] = row.weightV;
      d.pointWeightE[i - 1] = row.weightE;
      d.pointWeight[i - 1] = row.weightE * (d.readingUncertainty * d.readingUncertainty);
      d.volumeFree[i - 1] = 1;
      d.pointUsedFlag[i - 1] = row.used;
      d.pointInputIndex[i - 1] = row.inputIndex;
      d.pointLgH[i - 1] = row.lgH;
      d.initialPrediction[i - 1] = row.initial;
      volumeCorrection.push_back(row.volumeCorrection);
      readingCorrection.push_back(row.readingCorrection);
      adjustedVolume.push_back(row.adjustedVolume);
      fittedReading.push_back(row.fitted);
    }
    fit.volumeCorrection = volumeCorrection.data();
    fit.readingCorrection = readingCorrection.data();
    fit.adjustedVolume = adjustedVolume.data();
    fit.fittedReading = fittedReading.data();
    fit.paramStdDev = paramStdDev.data();
    fit.paramStartValue = paramStartValue.data();
    fit.iterationCount = 12;
    fit.functionEvaluationCount = 30;
    fit.jacobianEvaluationCount = 13;
    fit.rankDeficiency = 0;
    fit.estimatedParamCount = 2;
  }

  // The names the writers take from the run, for files in `folder`.
  static TaskTexts texts(const std::filesystem::path& folder) {
    TaskTexts t;
    t.taskName = taskText("two_curves");
    t.tidFileName = taskText("two_curves.tid");
    t.runMode = taskText("-");
    t.crvFileName = taskText((folder / "two_curves.crv").string());
    t.resFileName = taskText((folder / "two_curves.res").string());
    t.phvFileName = taskText((folder / "two_curves.phv").string());
    t.cinFileName = taskText((folder / "two_curves.cin").string());
    t.versionText = taskText("Zelmor v1.0.0-20240101");
    return t;
  }

  // pH readings: parameters 2, 3, 4 and 6 get their pH-mode names.
  void usePhNames() {
    applyPhParamNames(*data);
    data->isMillivoltReading = false;
  }
};

// A fresh folder of its own for each test, removed at its end.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zelmor-batch-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::vector<std::string> readLines(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::filesystem::path fixture(const std::string& name) {
  return std::filesystem::path(ZELMOR_RUN_FIXTURES) / "batch" / name;
}

// Compares a written file with its expected fixture line by line, naming the first difference.
inline void expectSameLines(const std::filesystem::path& written,
                            const std::filesystem::path& expected) {
  const std::vector<std::string> got = readLines(written);
  const std::vector<std::string> want = readLines(expected);
  for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
    EXPECT_EQ(got[i], want[i]) << written.filename() << " line " << i + 1;
  }
  EXPECT_EQ(got.size(), want.size()) << written.filename() << " line count";
}

}  // namespace batch_fixture
