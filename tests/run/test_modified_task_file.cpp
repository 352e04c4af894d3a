// The modified task file and the p[H] file of a hand-made task, compared with files written by
// hand from the record layouts; the conversion section with its interpolation, its wrong value
// and the cases where it is not processed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run/modified_task_file.h"
#include "run/plot_window.h"
#include "run/task_file.h"
#include "test_results_files_fixture.h"

namespace {

using batch_fixture::TemporaryFolder;
using batch_fixture::TwoCurveTask;

// Opens a task file holding `rest` as the part behind the data, where the conversion section
// lies, and leaves it in the run's state the way the task file reader does.
void openTaskFileBehindData(const std::filesystem::path& folder, const std::string& rest) {
  const std::filesystem::path name = folder / "two_curves.tid";
  std::ofstream(name) << rest;
  runState.taskFile = std::fopen(name.c_str(), "r");
  ASSERT_NE(runState.taskFile, nullptr);
  runState.taskReader.emplace(runState.taskFile);
}

// TASKNAME.cin of the task, written into `folder` and read back as a task file: the task read
// back is in calibrationData, its task file still open behind the data.
struct ReadBack {
  bool written = false;
  bool read = false;
  std::string cin;       // the file's text
  std::string messages;  // of the reader
};

ReadBack writeAndReadBack(TwoCurveTask& task, const std::filesystem::path& folder) {
  ReadBack back;
  const TaskTexts texts = TwoCurveTask::texts(folder);
  back.written =
      writeModifiedTask(*task.data, texts) && writeBackCalculation(*task.data, task.fit, texts);
  if (!back.written) return back;
  for (const std::string& line : batch_fixture::readLines(folder / "two_curves.cin")) {
    back.cin += line + "\n";
  }
  testing::internal::CaptureStdout();
  back.read = readTaskFile(taskText((folder / "two_curves.cin").string()));
  back.messages = testing::internal::GetCapturedStdout();
  return back;
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ModifiedTaskFile, task_is_written_back_in_task_file_order_with_current_values_and_weights) {
  TemporaryFolder folder;
  TwoCurveTask task;
  const TaskTexts texts = TwoCurveTask::texts(folder.path());
  ASSERT_TRUE(writeModifiedTask(*task.data, texts));
  ASSERT_TRUE(writeBackCalculation(*task.data, task.fit, texts));
  batch_fixture::expectSameLines(folder.path() / "two_curves.cin",
                                 batch_fixture::fixture("two_curves.cin"));
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "two_curves.phv"));
}

TEST(ModifiedTaskFile, skipped_point_carries_its_scaled_weight_and_one_curve_has_no_separator) {
  TemporaryFolder folder;
  TwoCurveTask task;
  task.data->curveCount = 1;
  task.data->pointCount = 3;
  // Point 3 skipped in the plot window: both weights times 1e-20.
  task.data->pointWeightE[2] *= 1e-20;
  task.data->pointWeightV[2] *= 1e-20;
  task.data->pointWeight[2] *= 1e-20;
  const TaskTexts texts = TwoCurveTask::texts(folder.path());
  ASSERT_TRUE(writeModifiedTask(*task.data, texts));
  ASSERT_TRUE(writeBackCalculation(*task.data, task.fit, texts));
  const std::vector<std::string> lines = batch_fixture::readLines(folder.path() / "two_curves.cin");
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines[18], "5.00000E-01  2.70300E+02  1.0E+00");
  EXPECT_EQ(lines[19], "0.00000E+00  2.83600E+02  1.0E+00");
  EXPECT_EQ(lines[20], "1.00000E+00  2.50000E+02  1.0E-20");
}

struct PhLineCase {
  int line;
  std::string expected;
};

TEST(ModifiedTaskFile, ph_readings_use_the_ph_texts_and_layouts) {
  const PhLineCase cases[] = {
      {1, "1.000E-01       / uncertainty of pHm"},
      {4, " 4.01700E+02 1  / Id                                         parameter  2"},
      {5, " 5.90500E+01 0  / m(=-1)                                     parameter  3"},
      {6, " 0.00000E+00 0  / JH^p                                       parameter  4"},
      {7, " 2.50000E+01 1  / JOH^p                                      parameter  6"},
  };
  TemporaryFolder folder;
  TwoCurveTask task;
  task.usePhNames();
  const TaskTexts texts = TwoCurveTask::texts(folder.path());
  ASSERT_TRUE(writeModifiedTask(*task.data, texts));
  ASSERT_TRUE(writeBackCalculation(*task.data, task.fit, texts));
  const std::vector<std::string> lines = batch_fixture::readLines(folder.path() / "two_curves.cin");
  for (const PhLineCase& c : cases) {
    ASSERT_GE(static_cast<int>(lines.size()), c.line);
    EXPECT_EQ(lines[c.line - 1], c.expected) << "line " << c.line;
  }
}

TEST(ModifiedTaskFile, flags_wider_than_two_columns_and_no_protonation_constants) {
  TemporaryFolder folder;
  TwoCurveTask task;
  task.data->paramFitted[0] = 100;
  task.data->paramFitted[1] = -1;
  task.data->protonationStepCount = 0;
  const TaskTexts texts = TwoCurveTask::texts(folder.path());
  ASSERT_TRUE(writeModifiedTask(*task.data, texts));
  ASSERT_TRUE(writeBackCalculation(*task.data, task.fit, texts));
  const std::vector<std::string> lines = batch_fixture::readLines(folder.path() / "two_curves.cin");
  ASSERT_GE(lines.size(), 13u);
  // The flag that does not fit its two columns is written whole, so that the file reads back.
  EXPECT_EQ(lines[2],
            " 1.37800E+01 100  / pKw                                        parameter  1");
  // A sign parts the flag from the value as it is.
  EXPECT_EQ(lines[3], " 4.01700E+02-1  / E0                                         parameter  2");
  EXPECT_EQ(lines[11], " 0              / number of given formation constants (<=9)");
  EXPECT_EQ(lines[12], " 0.00000E+00    / H:A ratio in the weighted material (or 0) for curve  1");
}

struct ConversionCase {
  const char* name;
  int jhFlag;
  int johFlag;
  const char* expectedPhv;  // fixture of the whole p[H] file
};

// The flag in the two columns after the 12-column value of a parameter line.
std::string withFlag(std::string line, int flag) {
  char columns[8];
  std::snprintf(columns, sizeof columns, "%2d", flag);
  return line.replace(12, 2, columns);
}

TEST(ModifiedTaskFile, conversion_pairs_are_copied_converted_and_corrected_on_the_blank_curve) {
  const ConversionCase cases[] = {
      {"junction terms fixed: interpolation on the blank curve", 0, 0,
       "two_curves_interpolated.phv"},
      {"junction terms fitted: the Nernstian reading with them", 0, 1, "two_curves_junction.phv"},
      // The junction terms count as fitted only when the two flags add up to more than 0, so a
      // negative flag, fitted everywhere else, can cancel the other one here.
      {"flags 1 and -1 add up to 0: interpolation", 1, -1, "two_curves_interpolated.phv"},
      {"a lone flag of -1: interpolation", -1, 0, "two_curves_interpolated.phv"},
      {"flags 2 and -1 add up to 1: the Nernstian reading", 2, -1, "two_curves_junction.phv"},
  };
  const std::string pairs =
      "1.0 275.0\n"
      "2.0, 283.6   reading of the first blank point\n"
      "\n"
      "3.0\n"
      "260.0\n"
      "4.0 300.0\n"
      "5.0 240.0";
  // Junction terms that move the Nernstian reading by 0.6 to 7 mV at these readings, hundreds of
  // times the printed 0.001 mV, so that a conversion that drops them cannot pass for one that
  // uses them. JOH is far beyond a real electrode's: at p[H] 1.7 to 2.7 the alkaline term
  // JOH*Kw/h only shows with such a coefficient (-0.3 to -2.7 mV here).
  const double jh = 500.0;
  const double joh = -3.0e11;
  for (const ConversionCase& c : cases) {
    TemporaryFolder folder;
    TwoCurveTask task;
    task.data->paramValue[kParamJH - 1] = jh;
    task.data->paramValue[kParamJOH - 1] = joh;
    task.data->paramFitted[kParamJH - 1] = c.jhFlag;
    task.data->paramFitted[kParamJOH - 1] = c.johFlag;
    task.data->terminatorVolume = -1000.0;
    openTaskFileBehindData(folder.path(), pairs);
    const TaskTexts texts = TwoCurveTask::texts(folder.path());
    ASSERT_TRUE(writeModifiedTask(*task.data, texts));
    EXPECT_TRUE(writeBackCalculation(*task.data, task.fit, texts)) << c.name;
    EXPECT_EQ(runState.taskFile, nullptr) << "the task file is closed after the conversion";
    EXPECT_FALSE(runState.taskReader.has_value());
    batch_fixture::expectSameLines(folder.path() / "two_curves.phv",
                                   batch_fixture::fixture(c.expectedPhv));

    // TASKNAME.cin: the task with the junction terms as set, then the announcement and the pairs.
    const std::vector<std::string> cin = batch_fixture::readLines(folder.path() / "two_curves.cin");
    std::vector<std::string> expected =
        concat(batch_fixture::readLines(batch_fixture::fixture("two_curves.cin")),
               batch_fixture::readLines(batch_fixture::fixture("two_curves_conversion.cin")));
    expected[5] = withFlag(expected[5].replace(0, 12, " 5.00000E+02"), c.jhFlag);
    expected[6] = withFlag(expected[6].replace(0, 12, "-3.00000E+11"), c.johFlag);
    EXPECT_EQ(cin, expected) << c.name;
  }
}

TEST(ModifiedTaskFile, wrong_value_among_the_pairs_keeps_the_pairs_before_it_and_ends_the_task) {
  TemporaryFolder folder;
  TwoCurveTask task;
  task.data->paramFitted[kParamJOH - 1] = 0;
  task.data->terminatorVolume = -1000.0;
  openTaskFileBehindData(folder.path(), "1.0 275.0\n2.0 283.6\n3.0 abc\n4.0 300.0\n");
  const TaskTexts texts = TwoCurveTask::texts(folder.path());
  ASSERT_TRUE(writeModifiedTask(*task.data, texts));
  testing::internal::CaptureStdout();
  EXPECT_FALSE(writeBackCalculation(*task.data, task.fit, texts));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            " Incorrect syntax for an experimental value.\n");

  const std::vector<std::string> phv = batch_fixture::readLines(folder.path() / "two_curves.phv");
  const std::vector<std::string> allPhv =
      batch_fixture::readLines(batch_fixture::fixture("two_curves_interpolated.phv"));
  EXPECT_EQ(phv, std::vector<std::string>(allPhv.begin(), allPhv.begin() + 3));

  const std::vector<std::string> cin = batch_fixture::readLines(folder.path() / "two_curves.cin");
  const std::vector<std::string> conversion =
      batch_fixture::readLines(batch_fixture::fixture("two_curves_conversion.cin"));
  ASSERT_GE(cin.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(cin.end() - 3, cin.end()),
            std::vector<std::string>(conversion.begin(), conversion.begin() + 3));
}

TEST(ModifiedTaskFile, a_pair_ended_by_a_slash_converts_a_reading_of_zero) {
  TemporaryFolder folder;
  TwoCurveTask task;
  task.data->paramFitted[kParamJOH - 1] = 0;
  task.data->terminatorVolume = -1000.0;
  // The second pair is cut by the end of the file: it is dropped.
  openTaskFileBehindData(folder.path(), "6.0 /\n7.0");
  const TaskTexts texts = TwoCurveTask::texts(folder.path());
  ASSERT_TRUE(writeModifiedTask(*task.data, texts));
  ASSERT_TRUE(writeBackCalculation(*task.data, task.fit, texts));
  // p[H] = (401.7 - 0) / 59.05 = 6.80271; 0 lies below every reading of the blank curve.
  const std::vector<std::string> phv = batch_fixture::readLines(folder.path() / "two_curves.phv");
  ASSERT_EQ(phv.size(), 2u);
  EXPECT_EQ(phv[1], "6.0000E+00    6.8027  0.00000E+00  Outside of calibrated range.");
  const std::vector<std::string> cin = batch_fixture::readLines(folder.path() / "two_curves.cin");
  ASSERT_GE(cin.size(), 2u);
  EXPECT_EQ(cin[cin.size() - 2], "-1000.0 /");
  EXPECT_EQ(cin[cin.size() - 1], "6.00000E+00  0.00000E+00");
}

struct NotProcessedCase {
  const char* name;
  double terminatorVolume;
  int blankFirst, blankLast;
  bool taskFileOpen;
};

TEST(ModifiedTaskFile, conversion_section_is_left_alone_without_announcement_blank_or_open_file) {
  const NotProcessedCase cases[] = {
      {"terminator at -999 announces nothing", -999.0, 1, 3, true},
      {"no blank curve", -1000.0, -1, -1, true},
      {"an empty blank curve as the first curve", -1000.0, 1, 0, true},
      {"a later cycle: the task file was closed by the first", -1000.0, 1, 3, false},
  };
  for (const NotProcessedCase& c : cases) {
    TemporaryFolder folder;
    TwoCurveTask task;
    task.data->terminatorVolume = c.terminatorVolume;
    task.data->blankFirstPoint = c.blankFirst;
    task.data->blankLastPoint = c.blankLast;
    if (c.taskFileOpen) openTaskFileBehindData(folder.path(), "1.0 275.0\n");
    const TaskTexts texts = TwoCurveTask::texts(folder.path());
    ASSERT_TRUE(writeModifiedTask(*task.data, texts));
    EXPECT_TRUE(writeBackCalculation(*task.data, task.fit, texts)) << c.name;
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "two_curves.phv")) << c.name;
    EXPECT_EQ(batch_fixture::readLines(folder.path() / "two_curves.cin"),
              batch_fixture::readLines(batch_fixture::fixture("two_curves.cin")))
        << c.name;
    EXPECT_EQ(runState.taskFile, nullptr) << c.name;
  }
}

TEST(ModifiedTaskFile, conversion_section_with_no_pairs_gives_a_heading_only) {
  TemporaryFolder folder;
  TwoCurveTask task;
  task.data->paramFitted[kParamJOH - 1] = 0;
  task.data->terminatorVolume = -1000.0;
  openTaskFileBehindData(folder.path(), "");
  const TaskTexts texts = TwoCurveTask::texts(folder.path());
  ASSERT_TRUE(writeModifiedTask(*task.data, texts));
  ASSERT_TRUE(writeBackCalculation(*task.data, task.fit, texts));
  EXPECT_EQ(batch_fixture::readLines(folder.path() / "two_curves.phv"),
            std::vector<std::string>{
                " Vm            p[H]    Em           Ec,Nernstian (from interpolation)"});
  const std::vector<std::string> cin = batch_fixture::readLines(folder.path() / "two_curves.cin");
  ASSERT_FALSE(cin.empty());
  EXPECT_EQ(cin.back(), "-1000.0 /");
}

TEST(ModifiedTaskFile, files_that_cannot_be_created_are_reported) {
  TemporaryFolder folder;
  TwoCurveTask task;
  TaskTexts texts = TwoCurveTask::texts(folder.path());
  const std::string missing = (folder.path() / "no-such-folder" / "two_curves.cin").string();
  texts.cinFileName = taskText(missing);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(writeModifiedTask(*task.data, texts));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            " \"" + missing + "\" file cannot be created.\n");

  // The p[H] file: TASKNAME.cin is complete up to the announcement, the task then ends.
  texts = TwoCurveTask::texts(folder.path());
  const std::string missingPhv = (folder.path() / "no-such-folder" / "two_curves.phv").string();
  texts.phvFileName = taskText(missingPhv);
  task.data->terminatorVolume = -1000.0;
  openTaskFileBehindData(folder.path(), "1.0 275.0\n");
  ASSERT_TRUE(writeModifiedTask(*task.data, texts));
  testing::internal::CaptureStdout();
  EXPECT_FALSE(writeBackCalculation(*task.data, task.fit, texts));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            " \"" + missingPhv + "\" file cannot be created.\n");
  EXPECT_EQ(runState.taskFile, nullptr);
}

// TASKNAME.cin is the user's next task file: values that do not fit their columns (a negative
// volume, an uncertainty or a flag out of the usual range) must come back from the task file
// reader as they were written, never as asterisks or as two values run together.
TEST(ModifiedTaskFile, values_beyond_their_columns_read_back_through_the_task_file_reader) {
  TemporaryFolder folder;
  TwoCurveTask task;
  CalibrationData& d = *task.data;
  d.volumeUncertaintyAbs = -0.001;       // E7.1 has no room for the sign
  d.paramFitted[kParamPKw - 1] = 100;    // three digits in I2
  d.paramFitted[kParamE0 - 1] = 10;      // two digits right behind the value
  d.paramFitted[kParamCBase - 1] = -10;  // a sign and two digits
  d.pointVolume[0] = -5e-11;             // a point, yet no room for the sign in E11.5
  d.terminatorVolume = -1000.0;
  openTaskFileBehindData(folder.path(), "-0.5 275.0\n");
  const ReadBack readBack = writeAndReadBack(task, folder.path());
  ASSERT_TRUE(readBack.written);
  EXPECT_EQ(readBack.cin.find('*'), std::string::npos) << readBack.cin;
  ASSERT_TRUE(readBack.read) << readBack.messages << readBack.cin;
  const CalibrationData& back = calibrationData;
  EXPECT_EQ(back.volumeUncertaintyAbs, -0.001);
  EXPECT_EQ(back.volumeUncertaintyRel, d.volumeUncertaintyRel);
  for (int p = 1; p <= kParameterCount; ++p) {
    if (!isTaskParameter(d, p)) continue;
    EXPECT_EQ(back.paramValue[p - 1], d.paramValue[p - 1]) << p;
    EXPECT_EQ(back.paramFitted[p - 1], d.paramFitted[p - 1]) << p;
  }
  ASSERT_EQ(back.pointCount, d.pointCount);
  for (int i = 0; i < d.pointCount; ++i) {
    EXPECT_EQ(back.pointVolume[i], d.pointVolume[i]) << i;
    EXPECT_EQ(back.pointReading[i], d.pointReading[i]) << i;
    EXPECT_EQ(back.pointCurve[i], d.pointCurve[i]) << i;
  }
  // The conversion pair, read from behind the announcement as the p[H] stage reads it.
  ASSERT_TRUE(runState.taskReader.has_value());
  double vm = 0.0;
  double em = 0.0;
  EXPECT_EQ(runState.taskReader->readValues({vm, em}, true), 0);
  EXPECT_EQ(vm, -0.5);
  EXPECT_EQ(em, 275.0);
  closeTaskFile();
}

}  // namespace

namespace {

// One change to the task that puts a value where its field's rounding would carry it across a
// limit of the task file reader, or out of the double range.
struct ReadBackCase {
  const char* name;
  void (*change)(CalibrationData&);
  // When given: the used flags read back, in file order, and the last line of TASKNAME.cin.
  const char* usedInFileOrder = nullptr;
  const char* lastLine = nullptr;
};

// The meaning the task file reader gives a task: which points are used, which are excluded by a
// skip button, which curve is blank, the reading mode. Points are known by their place in the
// file, which TASKNAME.cin keeps.
struct TaskMeaning {
  std::vector<char> used;
  std::vector<bool> skipped;
  int blankFirst, blankLast;
  bool phReadings;
  bool operator==(const TaskMeaning&) const = default;
};

TaskMeaning meaningOf(const CalibrationData& d) {
  TaskMeaning meaning{std::vector<char>(d.pointCount), std::vector<bool>(d.pointCount),
                      d.blankFirstPoint, d.blankLastPoint, hasPhParamNames(d)};
  for (int i = 1; i <= d.pointCount; ++i) {
    const int place = d.pointInputIndex[i - 1] - 1;
    meaning.used[place] = d.pointUsedFlag[i - 1];
    meaning.skipped[place] = d.pointWeight[i - 1] < kSkippedWeightLimit;
  }
  return meaning;
}

// A point's weight as the task file gives it, with the used flag that goes with it.
void setWeight(CalibrationData& d, int i, double w) {
  d.pointWeight[i - 1] = w;
  d.pointUsedFlag[i - 1] = w >= kOmitWeight ? '1' : '0';
}

// Readings of a narrow span, first + 1 to first + 6, with the extremes the task file reader met:
// `low` and `high` include the lines that are no points.
void narrowReadings(CalibrationData& d, double first, double low, double high) {
  for (int i = 1; i <= d.pointCount; ++i) d.pointReading[i - 1] = first + i;
  d.readingMin = low;
  d.readingMax = high;
}

std::string lastLineOf(const std::string& text) {
  const std::size_t end = text.find_last_not_of('\n');
  const std::size_t start = text.rfind('\n', end);
  if (start == std::string::npos) return text.substr(0, end + 1);
  return text.substr(start + 1, end - start);
}

}  // namespace

// TASKNAME.cin must read back with the meaning the task had: a value that its field would round
// across a limit of the reader (the weight that omits a point, the weight below which a point
// counts as skipped in the plot window, the TA0 that makes a curve blank, the span that makes
// readings potentials) or out of the double range is written exactly instead.
TEST(ModifiedTaskFile, values_near_the_readers_limits_read_back_with_the_same_meaning) {
  const ReadBackCase cases[] = {
      {"an omitted point's weight 9.99e-6", [](CalibrationData& d) { setWeight(d, 2, 9.99e-6); }},
      {"an omitted point's weight just below 1e-5",
       [](CalibrationData& d) { setWeight(d, 5, 9.9999999e-6); }},
      {"a used point's weight of exactly 1e-5", [](CalibrationData& d) { setWeight(d, 2, 1e-5); }},
      {"a skipped point's weight just below the skip limit",
       [](CalibrationData& d) { setWeight(d, 3, 9.96e-19); }},
      {"a weight near the largest double",
       [](CalibrationData& d) { setWeight(d, 1, 1.7976931348623157e308); }},
      {"the blank curve's TA0 just below 1e-10",
       [](CalibrationData& d) { d.paramValue[curveTA0Param(1) - 1] = 9.999996e-11; }},
      {"a curve's TA0 of exactly 1e-10 is not blank",
       [](CalibrationData& d) {
         d.paramValue[curveTA0Param(1) - 1] = 1e-10;
         d.blankFirstPoint = -1;
         d.blankLastPoint = -1;
       }},
      {"an uncertainty whose square is 0",
       [](CalibrationData& d) { d.readingUncertainty = 1e-200; }},
      {"an uncertainty whose square is infinite",
       [](CalibrationData& d) { d.readingUncertainty = 1e160; }},
      {"an uncertainty near the largest double",
       [](CalibrationData& d) { d.readingUncertainty = 1.7976931348623157e308; }},
      {"a volume uncertainty near the largest double",
       [](CalibrationData& d) { d.volumeUncertaintyAbs = 1.7976931348623157e308; }},
      {"weights on both sides of the omit limit",
       [](CalibrationData& d) {
         setWeight(d, 2, 0.99e-5);
         setWeight(d, 3, 1e-5);
       },
       "011011"},
      // Readings within 30 mV ended by "-0.5 320 /": the terminator's reading makes them mV.
      {"a terminator's reading that makes a narrow span mV",
       [](CalibrationData& d) { narrowReadings(d, 280.0, 281.0, 320.0); }, nullptr,
       "-0.5  3.20000E+02 /"},
      // The file's last line "1.2", cut by its end: no point, but its preset reading -1 counts.
      {"a last line cut by the end of the file that makes a narrow span mV",
       [](CalibrationData& d) { narrowReadings(d, 300.0, -1.0, 306.0); }, nullptr,
       "-0.5  6.08000E+02 /"},
      // pH readings below -1 ended by "-1.0 -390 /" lines: the preset -1 would make them mV.
      {"terminators' readings that keep readings below -1 in pH",
       [](CalibrationData& d) {
         applyPhParamNames(d);
         narrowReadings(d, -400.0, -399.0, -390.0);
       },
       nullptr, "-0.5 -3.90000E+02 /"},
      {"readings that span just over 30 mV",
       [](CalibrationData& d) {
         for (int i = 1; i <= d.pointCount; ++i) d.pointReading[i - 1] = 100.0;
         d.pointReading[3] = 130.0000004;
       }},
  };
  for (const ReadBackCase& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder folder;
    TwoCurveTask task;
    CalibrationData& d = *task.data;
    c.change(d);
    const TaskMeaning before = meaningOf(d);
    const ReadBack readBack = writeAndReadBack(task, folder.path());
    closeTaskFile();
    ASSERT_TRUE(readBack.written);
    const std::string& cin = readBack.cin;
    EXPECT_EQ(cin.find('*'), std::string::npos) << cin;
    EXPECT_EQ(cin.find("NaN"), std::string::npos) << cin;
    EXPECT_EQ(cin.find("Inf"), std::string::npos) << cin;
    ASSERT_TRUE(readBack.read) << readBack.messages << cin;
    const CalibrationData& back = calibrationData;
    const TaskMeaning after = meaningOf(back);
    EXPECT_TRUE(after == before) << cin;
    if (c.usedInFileOrder != nullptr) {
      EXPECT_EQ(std::string(after.used.begin(), after.used.end()), c.usedInFileOrder);
    }
    if (c.lastLine != nullptr) {
      EXPECT_EQ(lastLineOf(cin), c.lastLine);
    }
    EXPECT_EQ(back.readingUncertainty, d.readingUncertainty);
    EXPECT_EQ(back.volumeUncertaintyAbs, d.volumeUncertaintyAbs);
    EXPECT_EQ(back.paramValue[curveTA0Param(1) - 1], d.paramValue[curveTA0Param(1) - 1]);
  }
}

namespace {

// The conversion's announcement ends the data of TASKNAME.cin: there it carries the reading, and
// the separator between the curves carries it too; the pairs still follow the announcement.
TEST(ModifiedTaskFile, the_announcement_and_the_separator_carry_the_reading_that_keeps_mv) {
  TemporaryFolder folder;
  TwoCurveTask task;
  CalibrationData& d = *task.data;
  narrowReadings(d, 280.0, 281.0, 320.0);
  d.terminatorVolume = -1000.0;
  openTaskFileBehindData(folder.path(), "0.5 281.5\n");
  const ReadBack readBack = writeAndReadBack(task, folder.path());
  ASSERT_TRUE(readBack.written);
  ASSERT_TRUE(readBack.read) << readBack.messages << readBack.cin;
  EXPECT_NE(readBack.cin.find("\n-1.0  3.20000E+02 /\n"), std::string::npos) << readBack.cin;
  EXPECT_NE(readBack.cin.find("\n-1000.0  3.20000E+02 /\n5.00000E-01  2.81500E+02\n"),
            std::string::npos)
      << readBack.cin;
  EXPECT_FALSE(hasPhParamNames(calibrationData));
  EXPECT_EQ(calibrationData.terminatorVolume, -1000.0);
  ASSERT_TRUE(runState.taskReader.has_value());
  double vm = 0.0;
  double em = 0.0;
  EXPECT_EQ(runState.taskReader->readValues({vm, em}, true), 0);
  EXPECT_EQ(em, 281.5);
  closeTaskFile();
}

}  // namespace
