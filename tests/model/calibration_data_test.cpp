/*
 * Tests the parameter-name table and the index helpers of the process-wide calibration record.
 * Names must be eight characters, right-justified and NUL-terminated. The four parameters of curve
 * k sit at numbers 4k+27 to 4k+30, and the acid constants start at 22. pH mode replaces only four
 * names, and each curve's first point follows the previous curve's last point.
 */
#include "model/calibration_data.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CalibrationData, ParameterNamesAreRightJustifiedInEightColumns) {
  struct Case {
    int number;
    const char* name;
  };
  const Case cases[] = {
      {1, "     pKw"},  {2, "      E0"},  {3, "ln10RTzF"},  {4, "      JH"},  {5, "    x_JH"},
      {6, "     JOH"},  {7, "   y_JOH"},  {8, "RESERVED"},  {17, "RESERVED"}, {18, "  C_base"},
      {19, "   C_CO3"}, {20, "lgB1_CO3"}, {21, "lgB2_CO3"}, {22, "  lgB1_A"}, {30, "  lgB9_A"},
      {31, "   V0_c1"}, {32, " +TH0_c1"}, {33, "  TA0_c1"}, {34, " Shft_c1"}, {63, "   V0_c9"},
      {67, "  V0_c10"}, {68, "+TH0_c10"}, {69, " TA0_c10"}, {70, "Shft_c10"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::string(paramNameText(calibrationData, c.number)), c.name) << c.number;
    // Each name row holds kParamNameLength characters and then a terminator, so the byte at that
    // index must be NUL for the row to read as a C string.
    EXPECT_EQ(calibrationData.paramName[c.number - 1][kParamNameLength], '\0') << c.number;
  }
}

TEST(CalibrationData, EveryCurveParameterNameCarriesItsCurveNumber) {
  const char* prefixes[] = {"V0_c", "+TH0_c", "TA0_c", "Shft_c"};
  for (int k = 1; k <= kMaxCurves; ++k) {
    const int numbers[] = {curveV0Param(k), curveTH0Param(k), curveTA0Param(k), curveShiftParam(k)};
    for (int p = 0; p < 4; ++p) {
      std::string expected = std::string(prefixes[p]) + std::to_string(k);
      // Pads on the left to kParamNameLength. For example, "V0_c1" has five characters and gets
      // three spaces, while "+TH0_c10" already has eight and gets none.
      expected.insert(0, kParamNameLength - expected.size(), ' ');
      EXPECT_EQ(std::string(paramNameText(calibrationData, numbers[p])), expected);
    }
  }
}

TEST(CalibrationData, CurveParametersFollowFourKPlus27) {
  struct Case {
    int curve, v0, th0, ta0, shift;
  };
  const Case cases[] = {{1, 31, 32, 33, 34}, {2, 35, 36, 37, 38}, {10, 67, 68, 69, 70}};
  for (const Case& c : cases) {
    EXPECT_EQ(curveV0Param(c.curve), c.v0);
    EXPECT_EQ(curveTH0Param(c.curve), c.th0);
    EXPECT_EQ(curveTA0Param(c.curve), c.ta0);
    EXPECT_EQ(curveShiftParam(c.curve), c.shift);
  }
  // The shift of the last curve is the highest parameter number, so the table ends exactly there.
  EXPECT_EQ(curveShiftParam(kMaxCurves), kParameterCount);
  EXPECT_EQ(acidConstantParam(1), 22);
  EXPECT_EQ(acidConstantParam(kMaxProtonationSteps), 30);
}

TEST(CalibrationData, PhModeRenamesOnlyEntriesTwoThreeFourAndSix) {
  // Static storage and the {} initializer give a zeroed record that is separate from
  // calibrationData.
  static CalibrationData data{};
  applyPhParamNames(data);
  for (int j = 1; j <= kParameterCount; ++j) {
    // The record starts zeroed, so every entry other than the four renamed ones matches only if
    // applyPhParamNames also writes the millivolt table.
    std::string expected(kMillivoltParamNames[j - 1].data());
    if (j == 2) expected = "      Id";
    if (j == 3) expected = "       m";
    if (j == 4) expected = "    JH^p";
    if (j == 6) expected = "   JOH^p";
    EXPECT_EQ(std::string(paramNameText(data, j)), expected) << j;
  }
}

TEST(CalibrationData, FirstPointOfACurveFollowsTheLastOfThePreviousOne) {
  static CalibrationData data{};
  // Curve 2 is empty: its last point is the one before its first.
  const int lastPoints[] = {5, 5, 9};
  // curveLastPoint is indexed by curve minus one and holds 1-based point numbers. With {5, 5, 9},
  // curve 1 has points 1 to 5, curve 2 has none, and curve 3 has points 6 to 9.
  for (int k = 0; k < 3; ++k) data.curveLastPoint[k] = lastPoints[k];
  struct Case {
    int curve, first;
  };
  for (const Case& c : {Case{1, 1}, Case{2, 6}, Case{3, 6}}) {
    EXPECT_EQ(curveFirstPoint(data, c.curve), c.first) << c.curve;
  }
  // The invariant that holds even for an empty curve is that the last point equals the next
  // curve's first point minus one.
  EXPECT_EQ(data.curveLastPoint[1], curveFirstPoint(data, 2) - 1);
}

}  // namespace
