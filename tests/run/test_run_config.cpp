// zelmor.cfg as the run reads it: settings by position, counted by reads; colours with their
// shared component cells; the line-1 rule; the wrong-value message with the line counter.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "run/run_config.h"
#include "run/run_state.h"
#include "test_calibration_run_support.h"

namespace {

using run_test::messagesOf;
using run_test::WorkingDirectory;

// Explicit colours worked out by hand: 2^24 + red + 256 green + 65536 blue.
constexpr int kWhite = 16777216 + 255 + 256 * 255 + 65536 * 255;  // 33554431
// With every component zero only the 2^24 offset is left, so black packs to exactly 16777216 and
// not to 0.
constexpr int kBlack = 16777216;
constexpr int kBlue = 16777216 + 65536 * 255;                    // 33488896
// Negative components subtract: -1 red, -256 for green and -65536 for blue take the value below
// the 2^24 offset.
constexpr int kAllMinusOne = 16777216 - 1 - 256 - 65536;         // 16711423
constexpr int kColour10_20_30 = 16777216 + 10 + 5120 + 1966080;  // 18748426
constexpr int kColour1_2_3 = 16777216 + 1 + 512 + 196608;        // 16974337

// The table holds negative and out-of-range components next to ordinary ones, because the packing
// does no clamping: each component is scaled and added as it is.
TEST(PackRgbColor, packs_components_above_two_to_the_24th) {
  struct Case {
    int red, green, blue, packed;
  };
  const Case cases[] = {
      {0, 0, 0, kBlack},
      {255, 255, 255, kWhite},
      {0, 0, 255, kBlue},
      {10, 20, 30, kColour10_20_30},
      {-1, -1, -1, kAllMinusOne},
      // Out-of-range components spill into the neighbouring one: 256 red is 1 green.
      {256, 0, 0, 16777216 + 256},
  };
  for (const Case& c : cases) {
    // On a mismatch the components are printed, so the failing row can be found.
    EXPECT_EQ(packRgbColor(c.red, c.green, c.blue), c.packed)
        << c.red << " " << c.green << " " << c.blue;
  }
}

// The fixture full.cfg with some of its 40 lines replaced; `lineCount` lines are kept, and the
// last one without its line feed when `finalLineFeed` is false.
struct ConfigCase {
  const char* name;
  // Pairs of a 1-based fixture line number and its replacement text. A text holding a line feed
  // turns one line into two, so every later file line moves down while the number still names the
  // fixture line.
  std::vector<std::pair<int, std::string>> replacedLines;
  // Counts fixture lines, not file lines, so it must not exceed the fixture's 40.
  int lineCount;
  bool finalLineFeed;
  std::string message;  // the expected message line, or empty
  // Runs on the run state after the read, whether the read succeeded or not; nullptr skips it.
  std::function<void(const RunState&)> check;
};

std::string configText(const ConfigCase& c) {
  std::vector<std::string> lines = run_test::linesOf(run_test::readFixture("reading/full.cfg"));
  for (const auto& [number, text] : c.replacedLines) lines[number - 1] = text;
  std::string text;
  for (int i = 0; i < c.lineCount; ++i) {
    text += lines[i];
    if (i + 1 < c.lineCount || c.finalLineFeed) text += "\n";
  }
  return text;
}

// The number is the reader's count of lines read. It can differ from the file's line number once a
// blank line is passed over, as the blank-line cases show.
std::string wrongValue(int line) {
  return " There is a wrong value in line " + std::to_string(line) + " of \"zelmor.cfg\" file!";
}

// Every setting in the fixture holds a different value, so a value read into the wrong field fails
// the test.
TEST(ReadRunConfig, reads_every_setting_of_a_full_file) {
  WorkingDirectory dir;
  run_test::resetRun();
  run_test::writeFile("zelmor.cfg", run_test::readFixture("reading/full.cfg"));
  bool read = false;
  const auto messages = messagesOf([&] { read = readRunConfig(); });
  EXPECT_TRUE(read);
  EXPECT_TRUE(messages.empty());

  const PlotSettings& plot = runState.plotSettings;
  EXPECT_FALSE(plot.reverseVideo);
  EXPECT_EQ(plot.backgroundColor, 3);
  EXPECT_EQ(plot.foregroundColor, 7);
  EXPECT_TRUE(plot.transparentRaster);
  EXPECT_EQ(plot.axisColor, 6);
  // Curve 1 is given by components 10, 20, 30; curves 2 to 10 by the plain indices 2 to 10.
  const int curveColors[10] = {kColour10_20_30, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  for (int k = 0; k < 10; ++k) EXPECT_EQ(plot.curveColor[k], curveColors[k]) << "curve " << k + 1;
  const int sizes[] = {
      plot.usedPointSymbol,      plot.omittedPointSymbol,     plot.mainSymbolSize,
      plot.eResidualSymbolSize,  plot.vResidualSymbolSize,    plot.mainTextHeight,
      plot.residualTextHeight,   plot.legendTextHeight,       plot.initialCurveThickness,
      plot.fittedCurveThickness, plot.residualCurveThickness, plot.majorTickLength,
      plot.minorTickLength};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(sizes[i], i + 1) << "line " << 14 + i;
  EXPECT_EQ(plot.highlightColor, 5);
  EXPECT_EQ(plot.quitButtonColor, 6);
  EXPECT_EQ(plot.workingColor, 7);
  // The format button colour comes from explicit components 1, 2, 3 and packs like the curve 1
  // colour.
  EXPECT_EQ(plot.formatButtonColor, kColour1_2_3);
  EXPECT_TRUE(plot.fixedEResidualRange);
  EXPECT_EQ(plot.eResidualRange[0], -2.5);
  EXPECT_EQ(plot.eResidualRange[1], 2.5);
  EXPECT_TRUE(plot.fixedVResidualRange);
  EXPECT_EQ(plot.vResidualRange[0], -0.01);
  EXPECT_EQ(plot.vResidualRange[1], 0.01);
  // The settings after the plot block are stored in the run state itself, not in its plot
  // settings.
  EXPECT_TRUE(runState.writeOdrReport);
  EXPECT_FALSE(runState.resultsInPlotFiles);
  EXPECT_TRUE(runState.returnToDialog);
  EXPECT_EQ(runState.plotWindowX, 1);
  EXPECT_EQ(runState.plotWindowY, 2);
  EXPECT_EQ(runState.plotWindowWidth, 3);
  EXPECT_EQ(runState.plotWindowHeight, 4);
  EXPECT_EQ(runState.rasterWidth, 1000);
  EXPECT_EQ(runState.rasterHeight, 700);
}

// A byte-order mark in front of line 1, as some editors write one, is passed over.
TEST(ReadRunConfig, byte_order_mark_before_line_one_is_passed_over) {
  WorkingDirectory dir;
  run_test::resetRun();
  // The three mark bytes go before the fixture text. The checks sample the first and the last line
  // to show that the whole file was read in order.
  run_test::writeFile("zelmor.cfg", "\xEF\xBB\xBF" + run_test::readFixture("reading/full.cfg"));
  bool read = false;
  const auto messages = messagesOf([&] { read = readRunConfig(); });
  EXPECT_TRUE(read);
  EXPECT_TRUE(messages.empty());
  EXPECT_FALSE(runState.plotSettings.reverseVideo);
  EXPECT_EQ(runState.plotSettings.backgroundColor, 3);
  EXPECT_EQ(runState.rasterWidth, 1000);
}

// An unreadable file is no fault: the read still succeeds without a message, and every setting
// keeps its default.
TEST(ReadRunConfig, keeps_every_default_without_a_readable_file) {
  for (const bool directoryInItsPlace : {false, true}) {
    SCOPED_TRACE(directoryInItsPlace ? "a directory named zelmor.cfg" : "no zelmor.cfg");
    WorkingDirectory dir;
    run_test::resetRun();
    // A directory of that name cannot be read as a file, so it must behave like no file at all.
    if (directoryInItsPlace) std::filesystem::create_directory("zelmor.cfg");
    bool read = false;
    const auto messages = messagesOf([&] { read = readRunConfig(); });
    EXPECT_TRUE(read);
    EXPECT_TRUE(messages.empty());
    const PlotSettings& plot = runState.plotSettings;
    EXPECT_TRUE(plot.reverseVideo);
    // A background of -1 means no page fill, as the line-1 cases below also show.
    EXPECT_EQ(plot.backgroundColor, -1);
    EXPECT_EQ(plot.foregroundColor, -1);
    EXPECT_FALSE(plot.transparentRaster);
    EXPECT_EQ(plot.axisColor, 8);
    const int curveColors[10] = {4, 1, 5, 2, 3, 12, 9, 13, 10, 11};
    for (int k = 0; k < 10; ++k) EXPECT_EQ(plot.curveColor[k], curveColors[k]);
    EXPECT_EQ(plot.usedPointSymbol, 21);
    EXPECT_EQ(plot.omittedPointSymbol, 15);
    EXPECT_EQ(plot.mainSymbolSize, 12);
    EXPECT_EQ(plot.eResidualSymbolSize, 20);
    EXPECT_EQ(plot.vResidualSymbolSize, 16);
    EXPECT_EQ(plot.mainTextHeight, 30);
    EXPECT_EQ(plot.residualTextHeight, 25);
    EXPECT_EQ(plot.legendTextHeight, 25);
    EXPECT_EQ(plot.initialCurveThickness, 1);
    EXPECT_EQ(plot.fittedCurveThickness, 3);
    EXPECT_EQ(plot.residualCurveThickness, 1);
    EXPECT_EQ(plot.majorTickLength, 16);
    EXPECT_EQ(plot.minorTickLength, 8);
    EXPECT_EQ(plot.highlightColor, 14);
    EXPECT_EQ(plot.quitButtonColor, 12);
    EXPECT_EQ(plot.workingColor, 13);
    EXPECT_EQ(plot.formatButtonColor, 11);
    EXPECT_FALSE(plot.fixedEResidualRange);
    EXPECT_FALSE(plot.fixedVResidualRange);
    EXPECT_FALSE(runState.writeOdrReport);
    EXPECT_TRUE(runState.resultsInPlotFiles);
    EXPECT_FALSE(runState.returnToDialog);
    EXPECT_EQ(runState.plotWindowX, 0);
    EXPECT_EQ(runState.plotWindowWidth, 0);
    EXPECT_EQ(runState.rasterWidth, 853);
    EXPECT_EQ(runState.rasterHeight, 603);
  }
}

// Each case writes a changed copy of the fixture, then checks the verdict, the single message if
// any, and the fields the case names.
TEST(ReadRunConfig, follows_the_colour_rules_and_counts_settings_by_reads) {
  const ConfigCase cases[] = {
      {"line 1 with two indices ended early: foreground 15, red cell stays -1",
       {{1, "T 0 /"}, {3, "-1 /"}},
       40,
       true,
       "",
       [](const RunState& s) {
         // Reverse video is on and the background index is 0. The slash stops the line before the
         // foreground, which then comes out as 15 rather than the fixture's 7.
         EXPECT_TRUE(s.plotSettings.reverseVideo);
         EXPECT_EQ(s.plotSettings.backgroundColor, 0);
         EXPECT_EQ(s.plotSettings.foregroundColor, 15);
         // The untouched cells pack to 2^24 - 1 - 256 - 65536.
         EXPECT_EQ(s.plotSettings.axisColor, kAllMinusOne);
       }},
      {"line 1 with explicit background and foreground",
       {{1, "F -1 255 255 255 0 0 0"}},
       40,
       true,
       "",
       [](const RunState& s) {
         // An index of -1 makes the reader take three components, so the six numbers give a white
         // background and a black foreground.
         EXPECT_FALSE(s.plotSettings.reverseVideo);
         EXPECT_EQ(s.plotSettings.backgroundColor, kWhite);
         EXPECT_EQ(s.plotSettings.foregroundColor, kBlack);
       }},
      {"line 1 without any colour: no page fill, foreground 15",
       {{1, "T -1 -1 /"}},
       40,
       true,
       "",
       [](const RunState& s) {
         // Both indices are -1 and the slash comes before any component, so no components are
         // read: the background stays -1 and the foreground gets 15.
         EXPECT_EQ(s.plotSettings.backgroundColor, -1);
         EXPECT_EQ(s.plotSettings.foregroundColor, 15);
       }},
      {"components carry over to the next colour line",
       {{3, "-1, 0, 0, 255"}, {4, "-1 /"}},
       40,
       true,
       "",
       [](const RunState& s) {
         EXPECT_EQ(s.plotSettings.axisColor, kBlue);
         EXPECT_EQ(s.plotSettings.curveColor[0], kBlue);
       }},
      {"a colour index followed by a comment reads the comment as red",
       {{3, "8 axis colour"}},
       40,
       true,
       wrongValue(3),
       [](const RunState& s) {
         // The settings of lines 1 and 2 were read before the faulty line.
         EXPECT_EQ(s.plotSettings.backgroundColor, 3);
         EXPECT_TRUE(s.plotSettings.transparentRaster);
       }},
      {"a decimal point where an integer is due", {{14, "1.5"}}, 40, true, wrongValue(14), nullptr},
      {"a word that is neither true nor false", {{33, "maybe"}}, 40, true, wrongValue(33), nullptr},
      {"a range beyond the largest double",
       {{31, "T -1e400 1"}},
       40,
       true,
       wrongValue(31),
       nullptr},
      {"a blank line 5 moves every later setting down",
       {{5, ""}},
       40,
       true,
       // The read of line 13 takes its colour from line 14 and meets the comment there.
       wrongValue(13),
       [](const RunState& s) {
         EXPECT_EQ(s.plotSettings.curveColor[1], 3);
         EXPECT_EQ(s.plotSettings.curveColor[8], 10);
         EXPECT_EQ(s.plotSettings.curveColor[9], 1);
         EXPECT_EQ(s.plotSettings.usedPointSymbol, 21);
       }},
      {"a blank line among the passed-over lines shifts the later reads",
       {{37, "\n10 20 300 200"}},
       40,
       true,
       wrongValue(40),
       [](const RunState& s) {
         EXPECT_EQ(s.plotWindowX, 10);
         EXPECT_EQ(s.plotWindowY, 20);
         EXPECT_EQ(s.plotWindowWidth, 300);
         EXPECT_EQ(s.plotWindowHeight, 200);
       }},
      {"line 40 missing keeps the raster default",
       {},
       39,
       true,
       "",
       [](const RunState& s) {
         // When the file ends at the raster read, the read still succeeds without a message, and
         // both raster values keep their defaults.
         EXPECT_EQ(s.rasterWidth, 853);
         EXPECT_EQ(s.rasterHeight, 603);
       }},
      {"line 40 ended early keeps the height",
       {{40, "1200 /"}},
       40,
       true,
       "",
       [](const RunState& s) {
         // The slash ends the list after the width, so the height keeps its default.
         EXPECT_EQ(s.rasterWidth, 1200);
         EXPECT_EQ(s.rasterHeight, 603);
       }},
      {"line 40 as the file's last value without a line feed",
       {{40, "1200"}},
       40,
       false,
       "",
       [](const RunState& s) {
         // A final value without a line feed is read all the same.
         EXPECT_EQ(s.rasterWidth, 1200);
         EXPECT_EQ(s.rasterHeight, 603);
       }},
      {"a word on line 40", {{40, "wide"}}, 40, true, wrongValue(40), nullptr},
      {"lines after line 40 are not read",
       {{40, "1000 700\nnot a setting at all"}},
       40,
       true,
       "",
       [](const RunState& s) { EXPECT_EQ(s.rasterHeight, 700); }},
      {"a file of 35 lines ends while lines 36 and 37 are passed over",
       {},
       35,
       true,
       wrongValue(36),
       nullptr},
      {"a file of 36 lines", {}, 36, true, wrongValue(36), nullptr},
      {"a file of 37 lines ends where line 38's values are due",
       {},
       37,
       true,
       wrongValue(38),
       nullptr},
      {"a file of 38 lines ends while line 39 is passed over",
       {},
       38,
       true,
       wrongValue(39),
       nullptr},
      {"a file of 20 lines ends where line 21's value is due",
       {},
       20,
       true,
       wrongValue(21),
       nullptr},
  };
  // Only the raster line may be absent: files of 20, 35, 36, 37 and 38 lines fail with a line
  // number, while 39 lines succeed.
  for (const ConfigCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory and a reset run for each case, so one case's settings cannot carry into
    // the next.
    WorkingDirectory dir;
    run_test::resetRun();
    run_test::writeFile("zelmor.cfg", configText(c));
    bool read = false;
    const auto messages = messagesOf([&] { read = readRunConfig(); });
    if (c.message.empty()) {
      EXPECT_TRUE(read);
      EXPECT_TRUE(messages.empty());
    } else {
      EXPECT_FALSE(read);
      // A failed read prints exactly one line. The check still runs afterwards to show what was
      // stored before the fault.
      EXPECT_EQ(messages, std::vector<std::string>{c.message});
    }
    if (c.check) c.check(runState);
  }
}

}  // namespace
