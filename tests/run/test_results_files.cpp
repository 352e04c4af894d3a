// The results file and the curves file of a hand-made task, compared with files written by hand
// from the record layouts; then the pH wording, the edge cases of the statistics and of the
// curve summary, and output files that cannot be created.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "run/results_files.h"
#include "test_results_files_fixture.h"

namespace {

using batch_fixture::TemporaryFolder;
using batch_fixture::TwoCurveTask;

// Writes the results file and the curves file of a two-curve fixture task into a temporary folder
// and checks them against hand-written files line by line, then changes the task to probe single
// lines: the pH wording, the statistics tail, the curve summary, an overlong count, the curve
// separators and an output path that cannot be created. Each test or case builds its own
// TemporaryFolder and TwoCurveTask, so a change made for one case never reaches the next.
// writeResults prints progress to standard output, so its calls are wrapped in a capture, which
// keeps the test output quiet and lets the first test search the message.
TEST(ResultsFiles, results_file_matches_the_hand_written_layout_of_every_line) {
  TemporaryFolder folder;
  TwoCurveTask task;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(writeResults(*task.data, task.fit, TwoCurveTask::texts(folder.path())));
  const std::string messages = testing::internal::GetCapturedStdout();
  EXPECT_NE(messages.find(": Writing the results ..."), std::string::npos);
  batch_fixture::expectSameLines(folder.path() / "two_curves.res",
                                 batch_fixture::fixture("two_curves.res"));
}

TEST(ResultsFiles, curves_file_matches_the_hand_written_layout_of_every_line) {
  TemporaryFolder folder;
  TwoCurveTask task;
  ASSERT_TRUE(writeCurves(*task.data, task.fit, TwoCurveTask::texts(folder.path())));
  batch_fixture::expectSameLines(folder.path() / "two_curves.crv",
                                 batch_fixture::fixture("two_curves.crv"));
}

TEST(ResultsFiles, rewriting_replaces_a_longer_earlier_file) {
  TemporaryFolder folder;
  TwoCurveTask task;
  const TaskTexts texts = TwoCurveTask::texts(folder.path());
  {
    // The inner scope closes the stream, so the 100 old lines are on disk before writeCurves opens
    // the same path; any of them surviving past the fixture's last line makes expectSameLines
    // fail.
    std::ofstream old(folder.path() / "two_curves.crv");
    for (int i = 0; i < 100; ++i) old << "an old line that must not survive\n";
  }
  ASSERT_TRUE(writeCurves(*task.data, task.fit, texts));
  batch_fixture::expectSameLines(folder.path() / "two_curves.crv",
                                 batch_fixture::fixture("two_curves.crv"));
}

// Lines of the pH-mode files that differ from the mV files, numbered from 1.
struct WordingCase {
  const char* file;
  // Counted from 1 as an editor shows it; the check below reads lines[line - 1].
  int line;
  std::string expected;
};

TEST(ResultsFiles, ph_readings_use_the_ph_wording_and_headings) {
  const WordingCase cases[] = {
      {"two_curves.res", 9, "       Id  4.017000E+02  3.500000E-01    3.950000E+02"},
      {"two_curves.res", 10, "        m  5.905000E+01  fixed"},
      {"two_curves.res", 11, "     JH^p  0.000000E+00  fixed (Fitting is not recommended!)"},
      {"two_curves.res", 12,
       "    JOH^p  2.500000E+01  3.000000E+00    2.000000E+01 (Fitting is not recommended!)"},
      {"two_curves.res", 28, " 1.000E-01 unit for pH"},
      {"two_curves.res", 37, "     Average of weighted deviation of pH:  1.914854E-01"},
      {"two_curves.crv", 1,
       "            Vm           pHm          pHc0            Vc           pHc          Verr"
       "         pHerr    p[H]            Vm           pHm -JH^p*[H]-JOH^p*[OH]"},
  };
  TemporaryFolder folder;
  TwoCurveTask task;
  // Switches the task to the pH names before the texts are taken, so both files are written with
  // the pH headings.
  task.usePhNames();
  const TaskTexts texts = TwoCurveTask::texts(folder.path());
  testing::internal::CaptureStdout();
  ASSERT_TRUE(writeResults(*task.data, task.fit, texts));
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(writeCurves(*task.data, task.fit, texts));
  for (const WordingCase& c : cases) {
    const std::vector<std::string> lines = batch_fixture::readLines(folder.path() / c.file);
    // Guards the index below, so a short file fails here instead of reading past the end.
    ASSERT_GE(static_cast<int>(lines.size()), c.line) << c.file;
    EXPECT_EQ(lines[c.line - 1], c.expected) << c.file << " line " << c.line;
  }
}

// The statistics block is the last seven lines of the results file; each case changes the task
// and gives the lines it expects there.
struct StatisticsCase {
  const char* name;
  // Applied to a freshly built task before writing, so each case starts from the fixture's own
  // values.
  std::function<void(TwoCurveTask&)> change;
  std::vector<std::string> expected;
};

TEST(ResultsFiles, statistics_follow_the_degrees_of_freedom_and_show_not_a_number_where_undefined) {
  // The total lines end in ": " and the curve lines in ":", so NaN gets 13 and 14 columns and both
  // take the same 14 columns after the colon as a number such as "  5.196152E-03".
  const std::string nan = "          NaN";
  const std::string curveNan = "           NaN";
  // Worked numbers: the E corrections square to 0.09 on curve 1 and 0.02 on curve 2. With 3
  // estimated there are 2 degrees of freedom in all, 2 on curve 1 and 1 on curve 2, giving
  // sqrt(0.11/2) = 0.2345, sqrt(0.09/2) = 0.2121 and sqrt(0.02/1) = 0.1414. The fixture's 2
  // estimated leave 3 in all, so the last case's total is sqrt(0.11/3) = 0.1915.
  const StatisticsCase cases[] = {
      {"more estimated parameters than points leave no degrees of freedom",
       [](TwoCurveTask& t) { t.fit.estimatedParamCount = 7; },
       {" Average of weighted deviation of volume: " + nan,
        "                       only for curve  1:" + curveNan,
        "                       only for curve  2:" + curveNan,
        "      Average of weighted deviation of E: " + nan,
        "                       only for curve  1:" + curveNan,
        "                       only for curve  2:" + curveNan}},
      {"exactly zero degrees of freedom for curve 2 only",
       // 6 points, 1 omitted, 4 estimated: 1 left in all; the share per curve is 2, which
       // leaves curve 1 with 1 and curve 2 with 0.
       [](TwoCurveTask& t) { t.fit.estimatedParamCount = 4; },
       {" Average of weighted deviation of volume:  5.196152E-03",
        "                       only for curve  1:  5.196152E-03",
        "                       only for curve  2:" + curveNan,
        "      Average of weighted deviation of E:  3.316625E-01",
        "                       only for curve  1:  3.000000E-01",
        "                       only for curve  2:" + curveNan}},
      {"each curve is charged the estimated parameters divided by the curves, remainder dropped",
       // 3 estimated over 2 curves: a share of 1, so curve 1 keeps 3 - 0 - 1 = 2 and curve 2
       // keeps 3 - 1 - 1 = 1 degrees of freedom; 2 are left in all. Curve 2's only volume
       // correction with weight is that of its omitted point: (1/1e6 * 0.5)^2.
       [](TwoCurveTask& t) { t.fit.estimatedParamCount = 3; },
       {" Average of weighted deviation of volume:  3.674235E-03",
        "                       only for curve  1:  3.674235E-03",
        "                       only for curve  2:  5.000000E-07",
        "      Average of weighted deviation of E:  2.345208E-01",
        "                       only for curve  1:  2.121320E-01",
        "                       only for curve  2:  1.414214E-01"}},
      {"volume weights all zero give no scale for the volume deviations",
       [](TwoCurveTask& t) {
         // Every point, omitted ones included, loses its volume weight.
         for (int i = 0; i < batch_fixture::kPointTotal; ++i) t.data->pointWeightV[i] = 0.0;
       },
       {" Average of weighted deviation of volume: " + nan,
        "                       only for curve  1:" + curveNan,
        "                       only for curve  2:" + curveNan,
        "      Average of weighted deviation of E:  1.914854E-01",
        "                       only for curve  1:  2.121320E-01",
        "                       only for curve  2:  1.414214E-01"}},
  };
  for (const StatisticsCase& c : cases) {
    TemporaryFolder folder;
    TwoCurveTask task;
    c.change(task);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(writeResults(*task.data, task.fit, TwoCurveTask::texts(folder.path())));
    testing::internal::GetCapturedStdout();
    const std::vector<std::string> lines =
        batch_fixture::readLines(folder.path() / "two_curves.res");
    ASSERT_GE(lines.size(), c.expected.size()) << c.name;
    // Only the end of the file is compared, as many lines as the case lists, whatever the file
    // holds above them.
    const std::vector<std::string> tail(lines.end() - c.expected.size(), lines.end());
    EXPECT_EQ(tail, c.expected) << c.name;
  }
}

TEST(ResultsFiles, one_curve_has_no_per_curve_statistics) {
  TemporaryFolder folder;
  TwoCurveTask task;
  // Curve 1 alone: 3 points, none omitted, 2 estimated parameters.
  task.data->curveCount = 1;
  // The fixture's first three points are curve 1's, so cutting the counts leaves curve 1 whole and
  // drops curve 2 and its parameters.
  task.data->pointCount = 3;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(writeResults(*task.data, task.fit, TwoCurveTask::texts(folder.path())));
  testing::internal::GetCapturedStdout();
  const std::vector<std::string> lines = batch_fixture::readLines(folder.path() / "two_curves.res");
  ASSERT_GE(lines.size(), 3u);
  // sqrt(3 * 0.003^2 / 1) and sqrt((0.1^2 + 0.2^2 + 0.2^2) / 1).
  EXPECT_EQ(lines[lines.size() - 3], "                         Rank deficiency:     0");
  EXPECT_EQ(lines[lines.size() - 2], " Average of weighted deviation of volume:  5.196152E-03");
  EXPECT_EQ(lines[lines.size() - 1], "      Average of weighted deviation of E:  3.000000E-01");
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("only for curve"), std::string::npos) << line;
    EXPECT_EQ(line.find("_c2"), std::string::npos) << "curve 2 parameters listed: " << line;
  }
}

struct SummaryCase {
  const char* name;
  // Points 1 to 3 belong to curve 1 and points 4 to 6 to curve 2; six characters, no terminating
  // zero.
  char flags[6];  // used flags of points 1 to 6
  std::string curve1;
  std::string curve2;
};

TEST(ResultsFiles, curve_summary_counts_omitted_points_from_the_flags_at_both_ends) {
  const SummaryCase cases[] = {
      {"omitted at both ends of curve 1",
       {'0', '1', '0', '1', '1', '1'},
       " 1:  1 fitted data (p[H]= 2.5- 2.5),  1/  1 omitted data from start/end.",
       " 2:  3 fitted data (p[H]= 2.6-11.0),  0/  0 omitted data from start/end."},
      {"an omitted point inside the used range counts in the span",
       {'1', '0', '1', '1', '1', '0'},
       " 1:  3 fitted data (p[H]= 2.0- 3.0),  0/  0 omitted data from start/end.",
       " 2:  2 fitted data (p[H]= 2.6- 4.0),  0/  1 omitted data from start/end."},
      {"a curve without any used point",
       {'1', '1', '1', '0', '0', '0'},
       " 1:  3 fitted data (p[H]= 2.0- 3.0),  0/  0 omitted data from start/end.",
       " 2:  0 fitted data (p[H]= NaN- NaN),  3/  0 omitted data from start/end."},
  };
  for (const SummaryCase& c : cases) {
    TemporaryFolder folder;
    TwoCurveTask task;
    for (int i = 0; i < 6; ++i) task.data->pointUsedFlag[i] = c.flags[i];
    testing::internal::CaptureStdout();
    ASSERT_TRUE(writeResults(*task.data, task.fit, TwoCurveTask::texts(folder.path())));
    testing::internal::GetCapturedStdout();
    const std::vector<std::string> lines =
        batch_fixture::readLines(folder.path() / "two_curves.res");
    ASSERT_GE(lines.size(), 5u);
    // The fourth and fifth lines of the results file are the summaries of curves 1 and 2. In the
    // last case all of curve 2's points are omitted and all three count as omitted from the start,
    // with the p[H] span NaN.
    EXPECT_EQ(lines[3], c.curve1) << c.name;
    EXPECT_EQ(lines[4], c.curve2) << c.name;
  }
}

TEST(ResultsFiles, a_curve_of_a_thousand_points_shows_asterisks_in_its_count) {
  TemporaryFolder folder;
  TwoCurveTask task;
  CalibrationData& d = *task.data;
  d.curveCount = 1;
  d.pointCount = 1000;
  d.curveLastPoint[0] = 1000;
  for (int i = 1; i <= 1000; ++i) {
    d.pointUsedFlag[i - 1] = '1';
    // lg[H] runs from -2.001 to -3.0, which the summary shows as the span 2.0 to 3.0.
    d.pointLgH[i - 1] = -2.0 - i * 0.001;
    d.pointCurve[i - 1] = 1;
    d.pointWeightV[i - 1] = 1e6;
    d.pointWeightE[i - 1] = 100.0;
  }
  // The fit keeps only raw pointers into this vector, so it must stay alive until writeResults
  // returns; zero corrections keep the statistics finite for the 1000 points.
  std::vector<double> zeros(1000, 0.0);
  task.fit.volumeCorrection = zeros.data();
  task.fit.readingCorrection = zeros.data();
  testing::internal::CaptureStdout();
  ASSERT_TRUE(writeResults(d, task.fit, TwoCurveTask::texts(folder.path())));
  testing::internal::GetCapturedStdout();
  const std::vector<std::string> lines = batch_fixture::readLines(folder.path() / "two_curves.res");
  ASSERT_GE(lines.size(), 4u);
  // 1000 needs four characters, more than the three-character count field, so the field is filled
  // with asterisks.
  EXPECT_EQ(lines[3], " 1:*** fitted data (p[H]= 2.0- 3.0),  0/  0 omitted data from start/end.");
}

TEST(ResultsFiles, the_separator_names_the_curve_of_the_first_point) {
  // Curve 1 holds no points: the first separator must name curve 2.
  TemporaryFolder folder;
  TwoCurveTask task;
  CalibrationData& d = *task.data;
  d.curveCount = 3;
  d.curveLastPoint[0] = 0;
  d.curveLastPoint[1] = 3;
  d.curveLastPoint[2] = 6;
  // Points 1 to 3 are marked as curve 2 and points 4 to 6 as curve 3, matching the curve ends 0, 3
  // and 6.
  for (int i = 0; i < 6; ++i) d.pointCurve[i] = i < 3 ? 2 : 3;
  ASSERT_TRUE(writeCurves(d, task.fit, TwoCurveTask::texts(folder.path())));
  const std::vector<std::string> lines = batch_fixture::readLines(folder.path() / "two_curves.crv");
  // One heading line, then per curve with points a separator and its three point lines: 1 + 4 + 4
  // = 9, with the separators at indexes 1 and 5.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[1], " * * * * * * * * * * * Curve 2:");
  EXPECT_EQ(lines[5], " * * * * * * * * * * * Curve 3:");
}

struct UncreatableCase {
  const char* name;
  std::function<bool(const TwoCurveTask&, const TaskTexts&)> write;
  // A pointer to the member of TaskTexts that the case points at a folder that does not exist.
  std::string TaskTexts::*file;
};

TEST(ResultsFiles, a_file_that_cannot_be_created_is_reported_and_stops_the_writer) {
  const UncreatableCase cases[] = {
      {"results",
       [](const TwoCurveTask& t, const TaskTexts& x) { return writeResults(*t.data, t.fit, x); },
       &TaskTexts::resFileName},
      {"curves",
       [](const TwoCurveTask& t, const TaskTexts& x) { return writeCurves(*t.data, t.fit, x); },
       &TaskTexts::crvFileName},
  };
  for (const UncreatableCase& c : cases) {
    TemporaryFolder folder;
    TwoCurveTask task;
    TaskTexts texts = TwoCurveTask::texts(folder.path());
    // The folder "no-such-folder" is never created, so opening x.out inside it fails.
    const std::string missing = (folder.path() / "no-such-folder" / "x.out").string();
    texts.*c.file = taskText(missing);
    testing::internal::CaptureStdout();
    // The writer reports the failure by returning false, and the message is checked for the path
    // in quotes.
    EXPECT_FALSE(c.write(task, texts)) << c.name;
    const std::string messages = testing::internal::GetCapturedStdout();
    EXPECT_NE(messages.find(" \"" + missing + "\" file cannot be created."), std::string::npos)
        << c.name << ": " << messages;
  }
}

}  // namespace
