// The plot window's input: selecting a curve by key and by click, the skip buttons at a curve's
// start and end with their weights, flags and counts, typed counts, "Calculate" and "save&Quit".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_calibration_run_support.h"
#include "test_plot_support.h"

namespace {

using namespace plot_test;

// The middle of a box's left half (one action) or of its right half (five actions).
std::string leftHalfOf(const MenuBox& box) {
  return clickAt((box.left + box.middleX()) / 2, box.middleY());
}
std::string rightHalfOf(const MenuBox& box) {
  return clickAt((box.middleX() + box.right) / 2, box.middleY());
}

// The boxes are those of the screen page, laid out before the script is written.
void layOut() {
  plotState.pageHeight = 2306;
  layoutPlotMenus(2970, 2306);
}

struct SelectionCase {
  const char* name;
  std::vector<std::string> script;
  int selected;
};

TEST(PlotWindow, curves_are_selected_by_key_and_by_click) {
  layOut();
  const SelectionCase cases[] = {
      {"a digit selects at once", {"type 2"}, 2},
      {"a click on a curve box", {clickOn(curveSkipBox(3))}, 3},
      {"1 waits for Return", {"type 3", "type 1", "key 13"}, 1},
      {"1 waits for a click, which runs the typed command",
       {"type 1", clickOn(curveSkipBox(3))},
       1},
      {"a typed number that is no curve box does nothing",
       {"type 2", "type 1", "type 5", "key 13"},
       2},
      {"a curve box beyond the task's curves never acts", {"type 5", clickOn(curveSkipBox(4))}, 1},
      {"10 acts on its second digit but there is no curve 10", {"type 2", "type 1", "type 0"}, 2},
      {"a click between boxes does nothing", {clickAt(1764, 2166)}, 1},
      {"arrow keys and Escape are ignored", {"key 1", "key 27", "type 3"}, 3},
  };
  for (const SelectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    setUpTask(3, 12);
    setUpRun();
    fitQuietly();
    runWindow(c.script);
    EXPECT_EQ(plotState.selectedCurve, c.selected);
    // The selected box is filled with the highlight colour, the others grey.
    const kit::Page& page = kit::test::lastPage();
    for (int k = 1; k <= 3; ++k) {
      const MenuBox& box = curveSkipBox(k);
      const kit::Rgb fill = k == c.selected ? kit::Rgb{255, 255, 85} : kit::Rgb{170, 170, 170};
      EXPECT_TRUE(hasFilledBox(page, box.left, box.bottom, 210, 60, fill)) << "box " << k;
    }
  }
}

TEST(PlotWindow, ten_curves_select_curve_10_when_its_0_is_typed) {
  setUpTask(10, 4);
  setUpRun();
  fitQuietly();
  runWindow({"type 1", "type 0"});
  EXPECT_EQ(plotState.selectedCurve, 10);
}

// What a skip case expects of the selected curve: its counts, and per point of it a flag and
// the factor its two weights carry.
struct SkipCase {
  const char* name;
  std::vector<std::string> script;
  int atStart;
  int atEnd;
  const char* flags;  // one character per point of curve 1
};

TEST(PlotWindow, skip_buttons_exclude_and_restore_points_at_the_curve_ends) {
  layOut();
  const MenuBox& plusStart = curveSkipBox(kSkipPlusStart);
  const MenuBox& plusEnd = curveSkipBox(kSkipPlusEnd);
  const MenuBox& minusStart = curveSkipBox(kSkipMinusStart);
  const MenuBox& minusEnd = curveSkipBox(kSkipMinusEnd);
  const SkipCase cases[] = {
      {"left half of -start: one point", {leftHalfOf(minusStart)}, 1, 0, "011111111111"},
      {"right half of -start: five points", {rightHalfOf(minusStart)}, 5, 0, "000001111111"},
      {"twice the right half: ten",
       {rightHalfOf(minusStart), rightHalfOf(minusStart)},
       10,
       0,
       "000000000011"},
      {"three times: stops at the curve's twelve points",
       {rightHalfOf(minusStart), rightHalfOf(minusStart), rightHalfOf(minusStart)},
       12,
       0,
       "000000000000"},
      {"-end from the last point inward",
       {leftHalfOf(minusEnd), leftHalfOf(minusEnd)},
       0,
       2,
       "111111111100"},
      {"+end takes back the innermost skipped point",
       {rightHalfOf(minusEnd), leftHalfOf(plusEnd)},
       0,
       4,
       "111111110000"},
      {"+start at 0 does nothing", {rightHalfOf(plusStart)}, 0, 0, "111111111111"},
      {"+start restores all five",
       {rightHalfOf(minusStart), rightHalfOf(plusStart)},
       0,
       0,
       "111111111111"},
      {"typed -S3 and Return", {"type -S3", "key 13"}, 3, 0, "000111111111"},
      {"typed blanks vanish: -S 3",
       {"type -S", "type  ", "type 3", "key 13"},
       3,
       0,
       "000111111111"},
      {"lower case and -E2", {"type -e2", "key 13"}, 0, 2, "111111111100"},
      {"+S0 acts once", {"type -S5", "key 13", "type +S0", "key 13"}, 4, 0, "000011111111"},
      {"+S alone acts once", {"type -S5", "key 13", "type +S", "key 13"}, 4, 0, "000011111111"},
      {"a count above the curve's points acts once", {"type -S13", "key 13"}, 1, 0, "011111111111"},
      {"a count that is no whole number acts once", {"type -S1.5", "key 13"}, 1, 0, "011111111111"},
      {"a count of letters acts once", {"type -SX", "key 13"}, 1, 0, "011111111111"},
      {"a typed skip never gets the five-fold click",
       {"type -S", rightHalfOf(minusStart)},
       1,
       0,
       "011111111111"},
  };
  for (const SkipCase& c : cases) {
    SCOPED_TRACE(c.name);
    setUpTask(2, 12);
    setUpRun();
    fitQuietly();
    runWindow(c.script);
    const CalibrationData& d = calibrationData;
    EXPECT_EQ(d.skipAtStart[0], c.atStart);
    EXPECT_EQ(d.skipAtEnd[0], c.atEnd);
    for (int p = 1; p <= 12; ++p) {
      SCOPED_TRACE("point " + std::to_string(p));
      EXPECT_EQ(d.pointUsedFlag[p - 1], c.flags[p - 1]);
      const double factor = c.flags[p - 1] == '0' ? 1e-20 : 1.0;
      EXPECT_NEAR(d.pointWeightE[p - 1] / kReadingWeight, factor, factor * 1e-12);
      EXPECT_NEAR(d.pointWeightV[p - 1] / kVolumeWeight, factor, factor * 1e-12);
    }
    // The other curve is left alone.
    EXPECT_EQ(d.skipAtStart[1], 0);
    EXPECT_EQ(d.skipAtEnd[1], 0);
    EXPECT_EQ(d.pointWeightE[12], kReadingWeight);
  }
}

TEST(PlotWindow, skip_buttons_act_on_the_selected_curve) {
  setUpTask(2, 12);
  setUpRun();
  fitQuietly();
  runWindow({"type 2", "type -E2", "key 13"});
  EXPECT_EQ(calibrationData.skipAtEnd[0], 0);
  EXPECT_EQ(calibrationData.skipAtEnd[1], 2);
  EXPECT_EQ(calibrationData.pointUsedFlag[23], '0');
  EXPECT_EQ(calibrationData.pointUsedFlag[22], '0');
  EXPECT_EQ(calibrationData.pointUsedFlag[21], '1');
}

// A point the task file omitted (weight 1e-6) is passed over by both kinds of button: a press
// still acts on one point of the right kind when there is one, and the omitted point keeps its
// flag and its weight.
TEST(PlotWindow, points_the_task_file_omitted_are_passed_over) {
  layOut();
  struct Case {
    const char* name;
    int omitted;  // the point of curve 1 that the task file gave weight 1e-6
    int atStartBefore;
    std::vector<std::string> script;
    int atStart;
    const char* flags;
  };
  const MenuBox& plusStart = curveSkipBox(kSkipPlusStart);
  const Case cases[] = {
      {"three +start after -S2 take back two and stop at the omitted first point",
       1,
       1,
       {"type -S2", "key 13", leftHalfOf(plusStart), leftHalfOf(plusStart), leftHalfOf(plusStart)},
       0,
       "011111111111"},
      {"-start passes over an omitted second point and excludes the third",
       2,
       0,
       {leftHalfOf(curveSkipBox(kSkipMinusStart)), leftHalfOf(curveSkipBox(kSkipMinusStart))},
       3,
       "000111111111"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setUpTask(1, 12);
    setUpRun();
    CalibrationData& d = calibrationData;
    d.pointWeightE[c.omitted - 1] = 1e-6 / (kReadingUncertainty * kReadingUncertainty);
    d.pointWeight[c.omitted - 1] = 1e-6;
    d.pointUsedFlag[c.omitted - 1] = '0';
    d.skipAtStart[0] = c.atStartBefore;
    fitQuietly();
    runWindow(c.script);
    EXPECT_EQ(d.skipAtStart[0], c.atStart);
    for (int p = 1; p <= 12; ++p) EXPECT_EQ(d.pointUsedFlag[p - 1], c.flags[p - 1]) << p;
    EXPECT_NEAR(d.pointWeightE[c.omitted - 1] * kReadingUncertainty * kReadingUncertainty, 1e-6,
                1e-18);
    EXPECT_EQ(d.pointWeightV[c.omitted - 1], kVolumeWeight);
  }
}

// Only the selected curve's box is drawn again after a skip: it shows the new count, while the
// panels keep the symbols of the last fit until "Calculate". The page of a window that only
// opened and closed is the reference: after three skips the page is that page followed by
// three drawings of curve box 1 and nothing else.
TEST(PlotWindow, a_skip_redraws_only_the_curve_box) {
  setUpTask(1, 12);
  setUpRun();
  fitQuietly();
  runWindow({});
  const std::vector<std::string> untouched = kit::test::dumpLines(kit::test::lastPage());

  setUpTask(1, 12);
  setUpRun();
  fitQuietly();
  runWindow({"type -S3", "key 13"});
  const kit::Page& page = kit::test::lastPage();
  const std::vector<std::string> skipped = kit::test::dumpLines(page);
  ASSERT_GT(skipped.size(), untouched.size());
  EXPECT_EQ(std::vector<std::string>(skipped.begin(), skipped.begin() + untouched.size()),
            untouched)
      << "the page drawn before the skips is left as it was";

  // What was drawn after it: per action the box filled in the highlight colour, the start and
  // end counts, the outline and the dividing line, all within curve box 1.
  const MenuBox& box = curveSkipBox(1);
  const auto inBox = [&](const kit::Point& p) {
    return p.x >= box.left - 3 && p.x <= box.right + 3 && p.y >= box.bottom - 3 &&
           p.y <= box.top + 3;
  };
  std::vector<std::string> counts;
  int highlightFills = 0;
  const std::size_t firstAdded = page.primitives.size() - (skipped.size() - untouched.size());
  for (std::size_t i = firstAdded; i < page.primitives.size(); ++i) {
    const kit::Primitive& primitive = page.primitives[i];
    SCOPED_TRACE(skipped[i + 1]);  // dump line 1 is the page's own line
    if (const auto* text = std::get_if<kit::TextRun>(&primitive)) {
      counts.push_back(text->text);
      EXPECT_TRUE(inBox(text->origin));
    } else if (const auto* polygon = std::get_if<kit::Polygon>(&primitive)) {
      if (polygon->fill == kit::Rgb{255, 255, 85}) ++highlightFills;
      for (const kit::Point& p : polygon->points) EXPECT_TRUE(inBox(p));
    } else if (const auto* line = std::get_if<kit::Polyline>(&primitive)) {
      for (const kit::Point& p : line->points) EXPECT_TRUE(inBox(p));
    } else {
      ADD_FAILURE() << "the page is filled anew";
    }
  }
  EXPECT_EQ(counts, (std::vector<std::string>{" 1", " 0", " 2", " 0", " 3", " 0"}));
  EXPECT_EQ(highlightFills, 3);
}

// Outliers at the start of the curve pull the fit away from the true electrode; excluding them
// and pressing "Calculate" refits without them.
TEST(PlotWindow, calculate_refits_with_the_skipped_points_left_out) {
  setUpTask(2, 16);
  setUpRun();
  for (int p = 1; p <= 3; ++p) calibrationData.pointReading[p - 1] += 15.0;
  fitQuietly();
  const double firstE0 = calibrationData.paramValue[kParamE0 - 1];
  const double firstInitial = calibrationData.initialPrediction[0];
  ASSERT_GT(std::abs(firstE0 - kTrue.e0), 1.0) << "the outliers must move the first fit";
  runWindow({"type 2", "type 1", "key 13", "type -S3", "key 13", "type c"});
  const CalibrationData& d = calibrationData;
  EXPECT_NEAR(d.paramValue[kParamE0 - 1], kTrue.e0, 0.3);
  EXPECT_NEAR(d.paramValue[kParamPKw - 1], kTrue.pKw, 0.02);
  // The dashed initial curve stays that of the cycle's start; selection and counts stay.
  EXPECT_EQ(d.initialPrediction[0], firstInitial);
  EXPECT_EQ(plotState.selectedCurve, 1);
  EXPECT_EQ(d.skipAtStart[0], 3);
  // The value fields show the refitted pKw.
  collectFitResults();
  EXPECT_EQ(fitResults.paramStartValue[kParamE0 - 1], firstE0);
}

TEST(PlotWindow, calculate_by_click_keeps_the_selection_and_shows_only_working_while_fitting) {
  layOut();
  setUpTask(2, 12);
  setUpRun();
  fitQuietly();
  run_test::WorkingDirectory directory;
  std::filesystem::create_directory("dump");
  setenv("ZELMOR_KIT_DUMP", "dump", 1);
  runWindow({"type 2", clickOn(commandBox(kCalculateBox))});
  unsetenv("ZELMOR_KIT_DUMP");
  EXPECT_EQ(plotState.selectedCurve, 2);
  // The page shown while the fit runs is the first page with the "working..." box in the
  // working colour (VGA 13; the menu draws it in grey, over that box of the redrawn page): the
  // page fill, that box with its outline, and its label as the only text. Dump files are
  // numbered in the order they were written.
  std::vector<std::filesystem::path> dumps;
  for (const auto& entry : std::filesystem::directory_iterator("dump")) dumps.push_back(entry);
  std::sort(dumps.begin(), dumps.end());
  std::vector<std::string> working;
  for (const std::filesystem::path& dump : dumps) {
    const std::vector<std::string> lines = run_test::linesOf(run_test::readFile(dump.string()));
    if (std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
          return line.starts_with("polygon rgb=ff55ff");
        })) {
      working = lines;
      break;
    }
  }
  ASSERT_FALSE(working.empty());
  std::vector<std::string> texts;
  int polygons = 0;
  for (const std::string& line : working) {
    if (line.starts_with("polygon ")) ++polygons;
    if (line.starts_with("text ")) texts.push_back(line.substr(line.find('"')));
  }
  EXPECT_EQ(polygons, 1);
  EXPECT_EQ(texts, std::vector<std::string>{"\"working...\""});
}

struct QuitCase {
  const char* name;
  std::vector<std::string> script;
};

// The window closes and the loop returns at once: the "s" typed after it, which would write a
// PostScript file, is never read.
TEST(PlotWindow, save_and_quit_ends_the_window_without_a_plot_file) {
  layOut();
  const QuitCase cases[] = {{"by key", {"type q", "type s"}},
                            {"by upper-case key", {"type Q", "type s"}},
                            {"by click", {clickOn(commandBox(kSaveAndQuitBox)), "type s"}}};
  for (const QuitCase& c : cases) {
    SCOPED_TRACE(c.name);
    run_test::WorkingDirectory directory;
    setUpTask(1, 12);
    setUpRun();
    fitQuietly();
    kit::test::clearWidgetLog();
    runWindow(c.script);
    EXPECT_FALSE(std::filesystem::exists("plottask.ps"));
    const std::vector<std::string> log = kit::test::widgetLog();
    const std::string opened = "window " + std::to_string(plotState.idPlotForm) +
                               " \"Zelmor (use keyboard or mouse button 1 to choose)\"";
    EXPECT_NE(std::find(log.begin(), log.end(), opened), log.end());
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "close " + std::to_string(plotState.idPlotForm));
  }
}

}  // namespace
