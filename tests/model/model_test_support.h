// Small tasks for the model tests, built directly in the process-wide record.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "model/calibration_data.h"

namespace model_test {

// Describes one curve: its V0, TH0, TA0 and shift parameters, the ratio copied into curveRatioHA,
// and the volumes of its points in order.
struct CurveSetup {
  double v0;
  double th0;
  double ta0;
  double shift;
  double ratioHA;
  std::vector<double> volumes;
};

struct TaskSetup {
  double pKw = 13.8;
  double e0 = 400.0;
  double slope = 59.16;
  double jh = 0.0;
  double joh = 0.0;
  double cBase = 0.1;
  double cCO3 = 0.0;
  double lgB1CO3 = 10.0;
  double lgB2CO3 = 16.1;
  // The length of this vector becomes protonationStepCount.
  std::vector<double> acidLgBeta;  // lgB1_A, lgB2_A, ...
  std::vector<CurveSetup> curves;
};

// Zeroes the record (the names keep their table) and fills it from `task`; every point's volume
// is free and relativeStep is 1e-9.
inline void loadTask(const TaskSetup& task) {
  static const CalibrationData blank{};
  // Copying a value-initialized static record clears every field, including points and curves left
  // over from the previous task.
  calibrationData = blank;
  CalibrationData& d = calibrationData;
  d.relativeStep = 1e-9;
  double* p = d.paramValue;
  p[kParamPKw - 1] = task.pKw;
  p[kParamE0 - 1] = task.e0;
  p[kParamSlope - 1] = task.slope;
  p[kParamJH - 1] = task.jh;
  // The exponents are fixed at 1, so the junction terms stay linear in [H] and [OH].
  p[kParamXJH - 1] = 1.0;
  p[kParamJOH - 1] = task.joh;
  p[kParamYJOH - 1] = 1.0;
  p[kParamCBase - 1] = task.cBase;
  p[kParamCCO3 - 1] = task.cCO3;
  p[kParamLgB1CO3 - 1] = task.lgB1CO3;
  p[kParamLgB2CO3 - 1] = task.lgB2CO3;
  d.protonationStepCount = static_cast<int>(task.acidLgBeta.size());
  for (int j = 1; j <= d.protonationStepCount; ++j)
    p[acidConstantParam(j) - 1] = task.acidLgBeta[j - 1];
  d.curveCount = static_cast<int>(task.curves.size());
  // point is a 0-based index running across all curves. Sizes of 2 and 3 give curveLastPoint {2,
  // 5} and a pointCount of 5.
  int point = 0;
  for (int k = 1; k <= d.curveCount; ++k) {
    const CurveSetup& c = task.curves[k - 1];
    p[curveV0Param(k) - 1] = c.v0;
    p[curveTH0Param(k) - 1] = c.th0;
    p[curveTA0Param(k) - 1] = c.ta0;
    p[curveShiftParam(k) - 1] = c.shift;
    d.curveRatioHA[k - 1] = c.ratioHA;
    for (double v : c.volumes) {
      d.pointVolume[point] = v;
      d.pointCurve[point] = k;
      d.volumeFree[point] = 1;
      ++point;
    }
    d.curveLastPoint[k - 1] = point;
  }
  d.pointCount = point;
}

// memcpy copies the raw bits, so tests can compare doubles bit for bit, where distinct bit
// patterns such as -0 and 0 count as different.
inline std::uint64_t bitsOf(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

}  // namespace model_test
