// The task file reader: parameters and fillers, points with their weights and flags, the ends of
// a curve, the sort by volume, the skip counts, the blank curve and the reading mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "model/calibration_data.h"
#include "run/run_state.h"
#include "run/task_file.h"
#include "test_calibration_run_support.h"

namespace {

using run_test::messagesOf;
using run_test::WorkingDirectory;

// A read-only view of the global record that readTaskFile fills; every test reads the results
// through it.
const CalibrationData& data = calibrationData;

// Reads `text` as task.tid in a fresh working directory; returns the reader's verdict and leaves
// its messages in `messages`.
bool readTask(const std::string& text, std::vector<std::string>* messages = nullptr) {
  // Clears the previous run's state first, so results of an earlier case cannot show through. The
  // caller must already be in its own working directory, since the file is written there under a
  // relative name.
  run_test::resetRun();
  run_test::writeFile("task.tid", text);
  bool read = false;
  // The reader is left open behind the data, so callers that get true then call closeTaskFile.
  const auto lines = messagesOf([&] { read = readTaskFile(taskText("task.tid")); });
  if (messages != nullptr) *messages = lines;
  return read;
}

TEST(ReadTaskFile, reads_a_two_curve_task_with_its_parameters_points_and_markers) {
  WorkingDirectory dir;
  std::vector<std::string> messages;
  ASSERT_TRUE(readTask(run_test::readFixture("reading/two_curves_mv.tid"), &messages));
  EXPECT_EQ(messages, std::vector<std::string>{" at DATE: Reading data ..."});

  EXPECT_EQ(data.readingUncertainty, 0.2);
  EXPECT_EQ(data.volumeUncertaintyAbs, 0.002);
  EXPECT_EQ(data.volumeUncertaintyRel, 0.01);
  // (0.1)^9 of the double nearest 0.1, rounded once, worked out in exact rational arithmetic.
  EXPECT_EQ(data.relativeStep, 1.0000000000000005e-9);

  // Values and flags as read, flags of -1 and 2 included; the junction exponents are 1, the
  // reserved parameters and the parameters of absent curves 0, all fixed.
  struct Param {
    int number;
    double value;
    int flag;
  };
  // Parameter numbers are 1-based; each is checked at index number - 1.
  const Param params[] = {
      {1, 13.8, 1},    {2, 405.5, 1},  {3, 59.16, 0}, {4, 1.5, -1}, {5, 1.0, 0},
      {6, -0.5, 2},    {7, 1.0, 0},    {8, 0.0, 0},   {17, 0.0, 0}, {18, 0.1, 1},
      {19, 0.0005, 0}, {20, 10.0, 0},  {21, 16.3, 0}, {22, 4.7, 1}, {23, 7.9, 0},
      {31, 50.0, 0},   {32, 0.01, 1},  {33, 0.0, 0},  {34, 0.0, 0}, {35, 40.0, 0},
      {36, 0.02, 0},   {37, 0.005, 1}, {38, 1.5, 1},  {39, 0.0, 0}, {70, 0.0, 0}};
  for (const Param& p : params) {
    EXPECT_EQ(data.paramValue[p.number - 1], p.value) << "parameter " << p.number;
    EXPECT_EQ(data.paramFitted[p.number - 1], p.flag) << "parameter " << p.number;
  }
  // Fillers beyond the two constants: ten decades below the one before, fixed.
  for (int j = 3; j <= 9; ++j) {
    // Parameter 21 + j holds lgBj_A. With two steps read, j = 3 gives 7.9 - 10 = -2.1, j = 4 gives
    // -12.1, and so on down to -62.1 for j = 9.
    EXPECT_NEAR(data.paramValue[21 + j - 1], 7.9 - 10.0 * (j - 2), 1e-12) << "lgB" << j << "_A";
    EXPECT_EQ(data.paramFitted[21 + j - 1], 0);
  }
  // The step count is the number of constants read, here lgB1_A and lgB2_A.
  EXPECT_EQ(data.protonationStepCount, 2);

  EXPECT_EQ(data.curveCount, 2);
  EXPECT_EQ(data.pointCount, 8);
  // Curve ends are 1-based indices of the last point, counted over all curves: curve 1 holds
  // points 1 to 5, curve 2 points 6 to 8.
  EXPECT_EQ(data.curveLastPoint[0], 5);
  EXPECT_EQ(data.curveLastPoint[1], 8);
  // The HA ratio of 0 makes curve 1 the blank curve checked below.
  EXPECT_EQ(data.curveRatioHA[0], 0.0);
  EXPECT_EQ(data.curveRatioHA[1], 1.0);

  // Curve 1 sorted by volume; the two points at 0.10 keep their file order (points 2 and 4).
  // UE = 0.2 gives WE = w / 0.04; sigmaV is the larger of 0.002 and 0.01 |V|.
  struct Point {
    double volume, reading;
    int curve, inputIndex;
    char used;
    double weightE, weightV;
  };
  // Example, the fourth point: |V| = 0.25 gives 0.01 * 0.25 = 0.0025, which is above 0.002;
  // squared that is 6.25e-6, so weight 1 gives 160000. The first point's weight 1e-6 is below the
  // omit limit, so the point is kept but flagged '0'.
  const Point points[] = {
      {0.00, 330.0, 1, 5, '0', 1e-6 / 0.04, 1e-6 / 4e-6},
      {0.10, 300.0, 1, 2, '1', 0.5 / 0.04, 0.5 / 4e-6},
      {0.10, 310.0, 1, 4, '1', 25.0, 250000.0},
      {0.25, 280.0, 1, 3, '1', 25.0, 1.0 / 6.25e-6},
      {0.30, 250.0, 1, 1, '1', 25.0, 1.0 / 9e-6},
      {0.50, 200.0, 2, 6, '1', 25.0, 1.0 / 2.5e-5},
      {1.00, 150.0, 2, 7, '1', 25.0, 10000.0},
      {2.00, -50.0, 2, 8, '1', 25.0, 2500.0},
  };
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE("point " + std::to_string(i + 1));
    EXPECT_EQ(data.pointVolume[i], points[i].volume);
    EXPECT_EQ(data.pointReading[i], points[i].reading);
    EXPECT_EQ(data.pointCurve[i], points[i].curve);
    EXPECT_EQ(data.pointInputIndex[i], points[i].inputIndex);
    EXPECT_EQ(data.pointUsedFlag[i], points[i].used);
    EXPECT_DOUBLE_EQ(data.pointWeightE[i], points[i].weightE);
    EXPECT_DOUBLE_EQ(data.pointWeightV[i], points[i].weightV);
    EXPECT_EQ(data.volumeFree[i], 1);
  }
  // That omitted point sorts to the start of curve 1 and is counted there; curve 2 has no omitted
  // points.
  EXPECT_EQ(data.skipAtStart[0], 1);
  EXPECT_EQ(data.skipAtEnd[0], 0);
  EXPECT_EQ(data.skipAtStart[1], 0);
  EXPECT_EQ(data.skipAtEnd[1], 0);

  // The blank range is the whole of curve 1, the first curve without weak acid.
  EXPECT_EQ(data.blankFirstPoint, 1);
  EXPECT_EQ(data.blankLastPoint, 5);
  // Minimum and maximum run over all points, including the omitted one at 330.
  EXPECT_EQ(data.volumeMin, 0.0);
  EXPECT_EQ(data.volumeMax, 2.0);
  EXPECT_EQ(data.readingMin, -50.0);
  EXPECT_EQ(data.readingMax, 330.0);
  // The readings span 380, which is above 30, so the task counts as mV and parameters 2 and 3
  // carry their mV names.
  EXPECT_TRUE(data.isMillivoltReading);
  EXPECT_EQ(paramNameText(data, 2), "      E0");
  EXPECT_EQ(paramNameText(data, 3), "ln10RTzF");

  // The file stays open behind the terminator line: the conversion pair is next.
  EXPECT_EQ(data.terminatorVolume, -1000.0);
  ASSERT_TRUE(runState.taskReader.has_value());
  double volume = 0.0;
  double reading = 0.0;
  // Reading two values there returns 0 and gives the pair that follows the terminator.
  EXPECT_EQ(runState.taskReader->readValues({volume, reading}, true), 0);
  EXPECT_EQ(volume, 0.0);
  EXPECT_EQ(reading, 310.0);
  closeTaskFile();
}

// The table brackets the band of terminator volumes that start another curve: -0.991 and -9.89 do,
// while -0.99 and -9.9 end the data. A bare slash keeps the preset volume and also starts another
// curve.
TEST(ReadTaskFile, terminator_volume_decides_between_next_curve_and_end_of_data) {
  struct Case {
    const char* terminatorLine;
    int curveCount;
    double terminatorVolume;
  };
  const Case cases[] = {
      {"-1e-10 /", 1, -1e-10},
      {"-0.5 /", 1, -0.5},
      {"-0.99 /", 1, -0.99},
      {"-0.991 /", 2, -10.0},
      {"-1.0 /", 2, -10.0},
      {"/", 2, -10.0},
      {"-9.89 /", 2, -10.0},
      {"-9.9 /", 1, -9.9},
      {"-50 /", 1, -50.0},
      {"-999 /", 1, -999.0},
      {"-999.5 /", 1, -999.5},
      {"-1000.0 0 0", 1, -1000.0},
      // A terminator's weight is ignored: a zero weight does not drop it.
      {"-1.0 0 0", 2, -10.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terminatorLine);
    WorkingDirectory dir;
    // The second curve ends with the end of the file.
    const std::string text = run_test::taskHeaderText() + run_test::curveHeaderText() +
                             "0.1 300 1\n0.2 290 1\n" + c.terminatorLine + "\n" +
                             run_test::curveHeaderText() + "0.3 280 1\n";
    ASSERT_TRUE(readTask(text));
    EXPECT_EQ(data.curveCount, c.curveCount);
    // Two points come from curve 1 and, when it is read, one from curve 2.
    EXPECT_EQ(data.pointCount, c.curveCount + 1);
    EXPECT_EQ(data.curveLastPoint[0], 2);
    // When the terminator ends the data, its volume is kept as it stands in the file. When another
    // curve follows, the end of the file after that curve leaves -10.
    EXPECT_EQ(data.terminatorVolume, c.terminatorVolume);
    closeTaskFile();
  }
}

// The reading weight is w / UE^2 and the volume weight is w / sigmaV^2, where sigmaV is the larger
// of the absolute uncertainty and the relative one times |V|.
TEST(ReadTaskFile, data_line_weights_give_fit_weights_and_used_flags) {
  struct Case {
    const char* name;
    const char* uncertainties;  // lines 1 and 2
    const char* dataLines;
    int pointCount;
    double volume, reading, weightE, weightV;
    int volumeFree;
    char used;
  };
  // Example, the relative case: UE 0.5 gives 2 / 0.25 = 8. V = 2.0 makes 0.001 * 2 = 0.002 the
  // larger sigma, so the volume weight is 2 / 4e-6.
  const Case cases[] = {
      {"absolute volume uncertainty", "0.1\n0.001 0.001\n", "0.5 300 1\n", 1, 0.5, 300, 100.0, 1e6,
       1, '1'},
      {"relative volume uncertainty", "0.5\n0.001 0.001\n", "2.0 300 2\n", 1, 2.0, 300, 8.0,
       2.0 / 4e-6, 1, '1'},
      {"weight at the omit limit is used", "0.1\n0.001 0.001\n", "0.5 300 1e-5\n", 1, 0.5, 300,
       1e-3, 10.0, 1, '1'},
      {"weight below the omit limit is omitted", "0.1\n0.001 0.001\n", "0.5 300 9.99e-6\n", 1, 0.5,
       300, 9.99e-4, 9.99, 1, '0'},
      {"zero volume sigma holds the volume", "0.1\n0 0.001\n", "0.0 300 1\n", 1, 0.0, 300, 100.0,
       0.0, 0, '1'},
      {"a negative relative uncertainty leaves the absolute one", "0.1\n0.01 -1\n", "3 300 1\n", 1,
       3.0, 300, 100.0, 1e4, 1, '1'},
      {"a tiny negative volume is a point of weight 1", "0.1\n0.001 0.001\n", "-5e-11 300 0\n", 1,
       -5e-11, 300, 100.0, 1e6, 1, '1'},
      {"two values take the weight from the next line", "0.1\n0.001 0.001\n",
       "0.00 350.2\n0.10 340.1\n", 1, 0.0, 350.2, 10.0, 1e5, 1, '1'},
      {"zero weight drops the line", "0.1\n0.001 0.001\n", "0.5 300 0\n", 0, 0, 0, 0, 0, 0, 0},
      {"negative weight drops the line", "0.1\n0.001 0.001\n", "0.5 300 -2\n", 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkingDirectory dir;
    // The standard header's first two lines, the uncertainties, are replaced by the case's own.
    std::vector<std::string> lines = run_test::linesOf(run_test::taskHeaderText());
    lines.erase(lines.begin(), lines.begin() + 2);
    const std::string text = std::string(c.uncertainties) + run_test::joinLines(lines) +
                             run_test::curveHeaderText() + c.dataLines + "-10 /\n";
    // A weight just below 1e-5 keeps the point but flags it '0'. A volume of -5e-11 lies above
    // -1e-10, so it is a point, and its zero weight becomes 1. With only two values on a line, the
    // read takes 0.10 from the next line as the weight and leaves that line's 340.1 unread, so one
    // point results.
    ASSERT_TRUE(readTask(text));
    ASSERT_EQ(data.pointCount, c.pointCount);
    // A dropped line leaves no point to compare.
    if (c.pointCount == 0) continue;
    EXPECT_EQ(data.pointVolume[0], c.volume);
    EXPECT_EQ(data.pointReading[0], c.reading);
    EXPECT_DOUBLE_EQ(data.pointWeightE[0], c.weightE);
    EXPECT_DOUBLE_EQ(data.pointWeightV[0], c.weightV);
    EXPECT_EQ(data.volumeFree[0], c.volumeFree);
    EXPECT_EQ(data.pointUsedFlag[0], c.used);
    closeTaskFile();
  }
}

// Omitted points are counted after the sort, from each end inward up to the first used point. A
// curve of only omitted points counts all three at both ends, and an empty curve counts none.
TEST(ReadTaskFile, counts_omitted_points_at_both_ends_of_the_sorted_curve) {
  struct Case {
    const char* dataLines;
    int skipAtStart, skipAtEnd;
  };
  const Case cases[] = {
      {"0.1 300 1\n0.2 290 1\n0.3 280 1\n", 0, 0},
      {"0.1 300 1e-6\n0.2 290 1e-6\n0.3 280 1\n0.4 270 1e-6\n", 2, 1},
      // The omitted point listed first has the largest volume: it counts at the end.
      {"0.9 300 1e-6\n0.2 290 1\n0.3 280 1\n", 0, 1},
      {"0.1 300 1e-6\n0.2 290 1\n0.3 280 1e-6\n0.4 270 1\n", 1, 0},
      {"0.1 300 1e-6\n0.2 290 1e-6\n0.3 280 1e-6\n", 3, 3},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dataLines);
    WorkingDirectory dir;
    ASSERT_TRUE(readTask(run_test::taskHeaderText() + run_test::curveHeaderText() + c.dataLines +
                         "-10 /\n"));
    EXPECT_EQ(data.skipAtStart[0], c.skipAtStart);
    EXPECT_EQ(data.skipAtEnd[0], c.skipAtEnd);
    closeTaskFile();
  }
}

// A curve counts as without weak acid when its value is below 1e-10, negatives included: 9.9e-11
// qualifies, 1e-10 does not. The first such curve is the blank curve; when there is none, both
// ends are -1.
TEST(ReadTaskFile, first_curve_without_weak_acid_is_the_blank_curve) {
  struct Case {
    std::vector<std::string> ta0;  // of each curve; "empty" curves get no data line
    std::vector<int> pointsPerCurve;
    int blankFirst, blankLast;
  };
  const Case cases[] = {
      {{"0.001", "1e-10", "-1"}, {2, 2, 2}, 5, 6},
      {{"0.0", "0.0", "0.001"}, {2, 2, 2}, 1, 2},
      {{"0.001", "0.002", "0.003"}, {2, 2, 2}, -1, -1},
      {{"9.9e-11", "0.0"}, {1, 2}, 1, 1},
      // An empty blank curve: its last point is one before its first.
      {{"0.001", "0.0"}, {2, 0}, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ta0[0] + " " + c.ta0[1]);
    WorkingDirectory dir;
    std::string text = run_test::taskHeaderText();
    for (std::size_t k = 0; k < c.ta0.size(); ++k) {
      text += run_test::curveHeaderText(c.ta0[k]);
      // Each curve gets its points at volumes 0.1, 0.2 and so on. Each curve but the last ends
      // with -1.0, which starts the next curve; the last ends with -10.
      for (int i = 0; i < c.pointsPerCurve[k]; ++i)
        text += "0." + std::to_string(i + 1) + " 300 1\n";
      text += k + 1 < c.ta0.size() ? "-1.0 /\n" : "-10 /\n";
    }
    ASSERT_TRUE(readTask(text));
    EXPECT_EQ(data.curveCount, static_cast<int>(c.ta0.size()));
    // Example, the first case: each curve has two points, so the blank curve 3 spans points 5 and
    // 6.
    EXPECT_EQ(data.blankFirstPoint, c.blankFirst);
    EXPECT_EQ(data.blankLastPoint, c.blankLast);
    closeTaskFile();
  }
}

// Readings count as mV when their span, maximum minus minimum, exceeds 30: 32.0 - 2.0 = 30 stays
// pH, while 30.001 is mV.
TEST(ReadTaskFile, reading_span_above_30_means_millivolts) {
  struct Case {
    const char* dataLines;
    const char* ending;
    bool millivolt;
    double readingMin, readingMax;
  };
  const Case cases[] = {
      {"0.1 2.0 1\n0.2 32.0 1\n", "-10 /\n", false, 2.0, 32.0},
      {"0.1 2.0 1\n0.2 32.001 1\n", "-10 /\n", true, 2.0, 32.001},
      {"0.1 3.0 1\n0.5 7.0 1\n0.9 11.0 1\n", "-10 /\n", false, 3.0, 11.0},
      // The terminator's preset reading -1 raises the maximum of all-negative readings, and so
      // does the preset of the line that meets the end of the file.
      {"0.1 -100 1\n0.2 -400 1\n",
       "-1.0 /\n"
       "0.0\n50.0 0\n0.01 1\n0.001 0\n0.0 0\n"
       "0.3 -300 1\n-10 /\n",
       true, -400.0, -1.0},
      {"0.1 -100 1\n0.2 -400 1\n", "", true, -400.0, -1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dataLines);
    WorkingDirectory dir;
    ASSERT_TRUE(readTask(run_test::taskHeaderText() + run_test::curveHeaderText() + c.dataLines +
                         c.ending));
    EXPECT_EQ(data.isMillivoltReading, c.millivolt);
    EXPECT_EQ(data.readingMin, c.readingMin);
    EXPECT_EQ(data.readingMax, c.readingMax);
    const char* names[] = {"      E0", "ln10RTzF", "      JH", "     JOH"};
    const char* phNames[] = {"      Id", "       m", "    JH^p", "   JOH^p"};
    const int numbers[] = {2, 3, 4, 6};
    for (int i = 0; i < 4; ++i) {
      // The names of parameters 2, 3, 4 and 6 follow the reading mode.
      EXPECT_EQ(paramNameText(data, numbers[i]), c.millivolt ? names[i] : phNames[i]);
    }
    closeTaskFile();
  }
}

TEST(ReadTaskFile, fills_protonation_constants_beyond_the_step_count) {
  struct Case {
    int stepCount;
    std::vector<double> expected;  // lgB1_A to lgB9_A
  };
  // taskHeaderText gives lgB2_CO3 = 16.5 and constants 9.5, 8.5, ... for the steps read.
  const Case cases[] = {
      {0, {6.5, -3.5, -13.5, -23.5, -33.5, -43.5, -53.5, -63.5, -73.5}},
      {3, {9.5, 8.5, 7.5, -2.5, -12.5, -22.5, -32.5, -42.5, -52.5}},
      {9, {9.5, 8.5, 7.5, 6.5, 5.5, 4.5, 3.5, 2.5, 1.5}},
  };
  // With no step read, the fillers start from lgB2_CO3: 16.5 - 10 = 6.5, then 10 less each time.
  // With three steps read they go on from 7.5, so lgB4_A = -2.5.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stepCount);
    WorkingDirectory dir;
    ASSERT_TRUE(readTask(run_test::taskHeaderText(c.stepCount) + run_test::curveHeaderText() +
                         "0.1 300 1\n-10 /\n"));
    EXPECT_EQ(data.protonationStepCount, c.stepCount);
    for (int j = 1; j <= 9; ++j) {
      EXPECT_NEAR(data.paramValue[21 + j - 1], c.expected[j - 1], 1e-12) << "lgB" << j << "_A";
    }
    closeTaskFile();
  }
}

TEST(ReadTaskFile, stops_taking_points_at_the_point_capacity) {
  struct Case {
    const char* name;
    int dataLines;          // points 0.001, 0.002, ... in ascending order
    const char* afterData;  // what follows them (another curve follows that)
    bool leftOut;           // data beyond the capacity: the message says so
    bool endOfFile;         // the file ends after the data lines
  };
  const Case cases[] = {
      {"a 10000th point ends all data", 10001, "-1.0 /\n", true, false},
      {"a terminator announcing another curve in slot 10000 ends all data", 9999, "-1.0 /\n", true,
       false},
      {"the conversion section's announcement in slot 10000 is not taken either", 9999, "-1000 /\n",
       true, false},
      {"a terminator that ends the data loses nothing", 9999, "-10 /\n", false, false},
      {"the end of the file after 9999 points loses nothing", 9999, "", false, true},
  };
  const std::string leftOutMessage = " Too many points! Only the first 9999 points are read.";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkingDirectory dir;
    std::string text = run_test::taskHeaderText() + run_test::curveHeaderText();
    // Point i has volume i * 1e-3, so the point at index kMaxPoints - 1 holding 9.999 shows that
    // the capacity is 9999 points.
    for (int i = 1; i <= c.dataLines; ++i) text += std::to_string(i) + "e-3 300 1\n";
    text += c.afterData;
    if (!c.endOfFile) text += run_test::curveHeaderText() + "0.1 300 1\n-10 /\n";
    std::vector<std::string> messages;
    ASSERT_TRUE(readTask(text, &messages));
    // The message comes once when anything is met beyond the capacity, including a terminator that
    // would start another curve or the conversion section. A terminator that only ends the data,
    // or the end of the file, loses nothing.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), leftOutMessage), c.leftOut ? 1 : 0);
    EXPECT_EQ(data.pointCount, kMaxPoints);
    // Whatever follows the capacity, the later curve is never read.
    EXPECT_EQ(data.curveCount, 1);
    EXPECT_EQ(data.curveLastPoint[0], kMaxPoints);
    // The volume of the last point kept stands: no terminator was taken.
    EXPECT_DOUBLE_EQ(data.terminatorVolume, c.endOfFile ? -10.0 : 9.999);
    EXPECT_DOUBLE_EQ(data.pointVolume[kMaxPoints - 1], 9.999);
    closeTaskFile();
  }
}

// Some editors begin a file with the UTF-8 byte-order mark; line 1 is read behind it.
TEST(ReadTaskFile, byte_order_mark_at_the_start_is_passed_over) {
  WorkingDirectory dir;
  const std::string task =
      run_test::taskHeaderText() + run_test::curveHeaderText() + "0.1 300 1\n0.2 290 1\n-10 /\n";
  ASSERT_TRUE(readTask("\xEF\xBB\xBF" + task));
  EXPECT_EQ(data.readingUncertainty, 0.1);
  EXPECT_EQ(data.pointCount, 2);
  closeTaskFile();
  // Only the whole mark: a line 1 that begins with other bytes is a wrong value as before.
  std::vector<std::string> messages;
  // With two of the three bytes the read fails and prints the uncertainty message once.
  EXPECT_FALSE(readTask("\xEF\xBB" + task, &messages));
  EXPECT_EQ(std::count(messages.begin(), messages.end(),
                       " Incorrect syntax for the uncertainty of pHm or Em."),
            1);
}

// The last line has no line feed yet is read. The sort then puts 0.1 first with input index 2, and
// the end of the file leaves a terminator volume of -10.
TEST(ReadTaskFile, end_of_file_after_the_last_point_ends_the_data) {
  WorkingDirectory dir;
  ASSERT_TRUE(
      readTask(run_test::taskHeaderText() + run_test::curveHeaderText() + "0.2 300 1\n0.1 310 1"));
  EXPECT_EQ(data.pointCount, 2);
  EXPECT_EQ(data.terminatorVolume, -10.0);
  EXPECT_EQ(data.pointVolume[0], 0.1);
  EXPECT_EQ(data.pointInputIndex[0], 2);
  closeTaskFile();
}

// Sorts points first to last, 1-based and inclusive, by volume, and equal volumes keep their
// order. Example, the third case: 0.0 (point 6) comes first, then the two 0.1s as points 2 and 4
// in file order, 0.2 (point 3), and the 0.3s as points 1 and 5. When first is above last, as in
// the last case, everything stays in place.
TEST(SortCurvePoints, sorts_stably_and_moves_every_point_array_together) {
  struct Case {
    std::vector<double> volumes;  // of points 1, 2, ...
    int first, last;
    std::vector<int> expectedOrder;  // input numbers after the sort
  };
  const Case cases[] = {
      {{0.1, 0.2, 0.3}, 1, 3, {1, 2, 3}},
      {{0.3, 0.2, 0.1}, 1, 3, {3, 2, 1}},
      {{0.3, 0.1, 0.2, 0.1, 0.3, 0.0}, 1, 6, {6, 2, 4, 3, 1, 5}},
      {{0.5, 0.5, 0.5, 0.5}, 1, 4, {1, 2, 3, 4}},
      // Only the range moves: points 1 and 5 stay where they are.
      {{9.0, 0.4, 0.2, 0.3, -1.0}, 2, 4, {1, 3, 4, 2, 5}},
      {{0.7}, 1, 1, {1}},
      {{0.7, 0.1}, 2, 1, {1, 2}},
  };
  CalibrationData& record = calibrationData;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.volumes));
    const int count = static_cast<int>(c.volumes.size());
    // Every array gets a value derived from the point's input number, so after the sort each array
    // is checked against the input number at its position; an array left behind would not match.
    for (int i = 1; i <= count; ++i) {
      record.pointVolume[i - 1] = c.volumes[i - 1];
      record.pointReading[i - 1] = 100.0 * i;
      record.pointWeightV[i - 1] = 1.0 * i;
      record.pointWeightE[i - 1] = 2.0 * i;
      // The volume flag and the used flag alternate between odd and even input numbers, so their
      // moves can be seen.
      record.volumeFree[i - 1] = i % 2;
      record.pointUsedFlag[i - 1] = i % 2 == 0 ? '1' : '0';
      record.pointInputIndex[i - 1] = i;
    }
    sortCurvePoints(c.first, c.last);
    for (int i = 1; i <= count; ++i) {
      const int input = c.expectedOrder[i - 1];
      EXPECT_EQ(record.pointInputIndex[i - 1], input) << "position " << i;
      EXPECT_EQ(record.pointVolume[i - 1], c.volumes[input - 1]);
      EXPECT_EQ(record.pointReading[i - 1], 100.0 * input);
      EXPECT_EQ(record.pointWeightV[i - 1], 1.0 * input);
      EXPECT_EQ(record.pointWeightE[i - 1], 2.0 * input);
      EXPECT_EQ(record.volumeFree[i - 1], input % 2);
      EXPECT_EQ(record.pointUsedFlag[i - 1], input % 2 == 0 ? '1' : '0');
    }
  }
}

// The check refuses only when E0's flag is positive and every curve's shift flag is positive too.
// A flag of 0 or -1 on any of them lets the task through, and a flag of 2 or 3 counts as fitted.
TEST(CheckE0AndShifts, refuses_only_positive_flags_on_e0_and_every_shift) {
  struct Case {
    int e0Flag;
    std::vector<int> shiftFlags;
    bool accepted;
  };
  const Case cases[] = {
      {1, {1, 1}, false}, {1, {1, 0}, true}, {1, {1, -1}, true}, {-1, {1, 1}, true},
      {0, {1, 1}, true},  {2, {3}, false},   {1, {0}, true},     {0, {1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.shiftFlags) + " E0 flag " + std::to_string(c.e0Flag));
    WorkingDirectory dir;
    // The reset clears all other flags, so only the ones set below count.
    run_test::resetRun();
    CalibrationData& record = calibrationData;
    record.curveCount = static_cast<int>(c.shiftFlags.size());
    record.paramFitted[kParamE0 - 1] = c.e0Flag;
    for (int k = 1; k <= record.curveCount; ++k) {
      // curveShiftParam(k) gives the 1-based number of curve k's shift parameter.
      record.paramFitted[curveShiftParam(k) - 1] = c.shiftFlags[k - 1];
    }
    bool accepted = false;
    const auto messages = messagesOf([&] { accepted = checkE0AndShifts(); });
    EXPECT_EQ(accepted, c.accepted);
    if (c.accepted) {
      EXPECT_TRUE(messages.empty());
    } else {
      // On refusal exactly this one line is printed.
      EXPECT_EQ(messages, std::vector<std::string>{
                              " The E0 and all the shift parameters cannot be fitted together!"});
    }
  }
}

}  // namespace
