// Helpers of the plot window's tests: a fitted task of strong-acid curves whose chemistry has a
// closed form, the plot window run headless on a script of keys and clicks, and the recorded
// page's primitives.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kit/dislin.h"
#include "kit/test_seam.h"
#include "model/calibration_data.h"
#include "run/fit.h"
#include "run/plot_menus.h"
#include "run/plot_page.h"
#include "run/plot_window.h"
#include "run/run_state.h"

namespace plot_test {

struct Electrode {
  double pKw, e0, slope, cBase;
};

inline constexpr double kAcid = 0.01;
inline constexpr Electrode kTrue = {13.75, 401.0, 59.16, 0.101};
inline constexpr Electrode kStart = {13.9, 395.0, 59.16, 0.1};
inline constexpr double kReadingUncertainty = 0.1;
// The reading weight of a point that the task file gave weight 1: WE = weight / UE^2.
inline constexpr double kReadingWeight = 1.0 / (kReadingUncertainty * kReadingUncertainty);
inline constexpr double kVolumeWeight = 1e6;

inline double startVolumeOf(int curve) {
  return 20.0 + 5.0 * (curve - 1);
}

// The reading of a strong acid titrated with a carbonate-free base at volume v: [H] solves
// h^2 - THt h - Kw = 0 with THt the acid excess left after dilution.
inline double closedFormReading(const Electrode& el, double startVolume, double v) {
  const double kw = std::pow(10.0, -el.pKw);
  const double tht = (kAcid * startVolume - el.cBase * v) / (startVolume + v);
  // The root without cancellation where the base is in excess (THt < 0).
  const double r = std::sqrt(tht * tht + 4.0 * kw);
  const double h = tht >= 0.0 ? 0.5 * (tht + r) : 2.0 * kw / (r - tht);
  return el.e0 + el.slope * std::log10(h);
}

// A task of `curves` curves of `points` points each: pKw, E0 and C_base fitted, readings from
// the true values with a small alternating error; every point used with weight 1.
inline void setUpTask(int curves, int points) {
  CalibrationData& d = calibrationData;
  d.paramName = kMillivoltParamNames;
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
  for (int p : {kParamPKw, kParamE0, kParamCBase}) d.paramFitted[p - 1] = 1;
  d.readingUncertainty = kReadingUncertainty;
  d.volumeUncertaintyAbs = 0.001;
  d.volumeUncertaintyRel = 0.001;
  d.protonationStepCount = 0;
  d.curveCount = curves;
  d.pointCount = curves * points;
  d.relativeStep = 1e-9;
  d.isMillivoltReading = true;
  d.volumeMin = 1e30;
  d.volumeMax = -1e30;
  d.readingMin = 1e30;
  d.readingMax = -1e30;
  int i = 0;
  for (int k = 1; k <= curves; ++k) {
    d.curveRatioHA[k - 1] = 0.0;
    d.paramValue[curveV0Param(k) - 1] = startVolumeOf(k);
    d.paramValue[curveTH0Param(k) - 1] = kAcid;
    d.skipAtStart[k - 1] = 0;
    d.skipAtEnd[k - 1] = 0;
    for (int j = 1; j <= points; ++j, ++i) {
      const double v = 0.15 * (j - 1);
      d.pointVolume[i] = v;
      d.pointReading[i] =
          closedFormReading(kTrue, startVolumeOf(k), v) + (j % 2 == 0 ? 0.05 : -0.05);
      d.pointCurve[i] = k;
      d.pointWeightE[i] = kReadingWeight;
      d.pointWeight[i] = 1.0;  // w of the task file: kReadingWeight times UE^2
      d.pointWeightV[i] = kVolumeWeight;
      d.volumeFree[i] = 1;
      d.pointInputIndex[i] = i + 1;
      d.pointUsedFlag[i] = '1';
      d.volumeMin = std::min(d.volumeMin, v);
      d.volumeMax = std::max(d.volumeMax, v);
      d.readingMin = std::min(d.readingMin, d.pointReading[i]);
      d.readingMax = std::max(d.readingMax, d.pointReading[i]);
    }
    d.curveLastPoint[k - 1] = i;
  }
  for (int k = curves + 1; k <= kMaxCurves; ++k) {
    d.curveLastPoint[k - 1] = i;
    d.skipAtStart[k - 1] = 0;
    d.skipAtEnd[k - 1] = 0;
  }
}

// The run's state for a plot window of 1152 by 922 pixels (a page of 2970 by 2306 units), the
// configuration defaults, and the task name "plottask" in mode "+".
inline void setUpRun(int windowWidth = 1152, int windowHeight = 922) {
  runState.plotSettings = PlotSettings{};
  runState.resultsInPlotFiles = true;
  runState.rasterWidth = 853;
  runState.rasterHeight = 603;
  runState.plotWindowX = 64;
  runState.plotWindowY = 51;
  runState.plotWindowWidth = windowWidth;
  runState.plotWindowHeight = windowHeight;
  runState.screenWidth = 1280;
  runState.screenHeight = 1024;
  runState.odrReportFile = nullptr;
  runState.task.taskName = taskText("plottask");
  runState.task.runMode = taskText("+");
  runState.task.versionText = taskText("Zelmor v9.9");
}

// Fits the task as the fit stage does, with its progress message kept off the test's output.
inline void fitQuietly() {
  testing::internal::CaptureStdout();
  fitTask();
  testing::internal::GetCapturedStdout();
}

// Draws the screen page and runs the window on `script`; an empty queue answers "q", which ends
// the window as "save&Quit" does.
inline void runWindow(const std::vector<std::string>& script) {
  kit::test::forceHeadless(true);
  kit::test::clearScript();
  for (const std::string& line : script) kit::test::pushScript(line);
  testing::internal::CaptureStdout();
  drawPlot();
  plotWindowLoop();
  testing::internal::GetCapturedStdout();
}

// A click in the middle of a menu box, y counted from the top of the page as the kit takes it.
inline std::string clickAt(int x, int y) {
  return "click " + std::to_string(x) + " " + std::to_string(plotState.pageHeight - y);
}
inline std::string clickOn(const MenuBox& box) {
  return clickAt(box.middleX(), box.middleY());
}

template <typename T>
std::vector<T> primitivesOf(const kit::Page& page) {
  std::vector<T> found;
  for (const kit::Primitive& p : page.primitives) {
    if (const T* item = std::get_if<T>(&p)) found.push_back(*item);
  }
  return found;
}

// Whether the page has a filled rectangle of that colour exactly over the box.
inline bool hasFilledBox(const kit::Page& page, int left, int bottom, int width, int height,
                         kit::Rgb color) {
  for (const kit::Polygon& polygon : primitivesOf<kit::Polygon>(page)) {
    if (polygon.points.size() != 4 || !(polygon.fill == color)) continue;
    const kit::Point& p0 = polygon.points[0];
    const kit::Point& p2 = polygon.points[2];
    if (p0.x == left && p0.y == bottom && p2.x == left + width && p2.y == bottom + height) {
      return true;
    }
  }
  return false;
}

// The texts of the page, one entry per text run.
inline std::vector<std::string> textsOf(const kit::Page& page) {
  std::vector<std::string> texts;
  for (const kit::TextRun& run : primitivesOf<kit::TextRun>(page)) texts.push_back(run.text);
  return texts;
}

}  // namespace plot_test
