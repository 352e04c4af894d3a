// The fitting window and the windows of a task's cycles without a display: the plot-window
// geometry it settles, its showing without waiting, and which windows each mode opens, with
// configuration line 35 repeating the cycles through the parameter dialog until its Quit.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/dislin.h"
#include "kit/test_seam.h"
#include "run/calibration_run.h"
#include "run/fitting_window.h"
#include "run/parameter_dialog.h"
#include "run/run_state.h"
#include "test_calibration_run_support.h"

namespace {

using run_test::WorkingDirectory;

const std::string kStarting = " at DATE: Starting the computation ...";
const std::string kFinished = " at DATE: Task has been finished.";

TEST(SettlePlotWindowGeometry, replaces_each_unusable_pair_by_the_screen_default) {
  struct Case {
    const char* name;
    int screenWidth, screenHeight;
    int x, y, width, height;  // configuration line 38
    int settledX, settledY, settledWidth, settledHeight;
  };
  const Case cases[] = {
      {"four zeros", 1280, 1024, 0, 0, 0, 0, 64, 51, 1152, 922},
      {"a width beyond the screen", 1280, 1024, 10, 10, 5000, 600, 64, 10, 1152, 600},
      {"a negative x", 1280, 1024, -1, 5, 100, 100, 64, 5, 1152, 100},
      {"a negative y", 1280, 1024, 5, -1, 100, 100, 5, 51, 100, 922},
      {"a zero height", 1280, 1024, 5, 6, 100, 0, 5, 51, 100, 922},
      {"the full screen", 1280, 1024, 0, 0, 1280, 1024, 0, 0, 1280, 1024},
      {"reaching past the edge", 1280, 1024, 1200, 1000, 800, 600, 1200, 1000, 800, 600},
      {"halves truncated", 1025, 769, 0, 0, 0, 0, 51, 38, 923, 693},
      {"no display", 0, 0, 10, 10, 100, 100, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    run_test::resetRun();
    runState.screenWidth = c.screenWidth;
    runState.screenHeight = c.screenHeight;
    runState.plotWindowX = c.x;
    runState.plotWindowY = c.y;
    runState.plotWindowWidth = c.width;
    runState.plotWindowHeight = c.height;
    for (int round = 1; round <= 2; ++round) {  // the settled values stand in later cycles
      settlePlotWindowGeometry();
      EXPECT_EQ(runState.plotWindowX, c.settledX) << c.name << ", round " << round;
      EXPECT_EQ(runState.plotWindowY, c.settledY) << c.name << ", round " << round;
      EXPECT_EQ(runState.plotWindowWidth, c.settledWidth) << c.name << ", round " << round;
      EXPECT_EQ(runState.plotWindowHeight, c.settledHeight) << c.name << ", round " << round;
    }
  }
}

TEST(FittingWindow, stands_without_waiting_until_the_plot_window_closes_it) {
  run_test::resetRun();
  kit::test::forceHeadless(true);
  kit::test::clearScript();
  kit::test::clearWidgetLog();
  runState.screenWidth = 1280;
  runState.screenHeight = 1024;
  kit::test::pushScript("press OK");  // not for this window: it never waits
  showFittingWindow();
  EXPECT_EQ(runState.plotWindowWidth, 1152);
  std::vector<std::string> log = kit::test::widgetLog();
  EXPECT_EQ(log, (std::vector<std::string>{"window " + std::to_string(fittingWindow) +
                                           " \"Zelmor is fitting ...\""}));
  // The plot window's set-up closes it.
  SENDOK();
  WGFIN();
  log = kit::test::widgetLog();
  EXPECT_EQ(log.back(), "close " + std::to_string(fittingWindow));
  EXPECT_EQ(std::count(log.begin(), log.end(), "ok"), 0);
  kit::test::clearScript();
}

// A one-curve task and a zelmor.cfg whose line 35 says whether the task goes back to the dialog.
void writeTask(bool returnToDialog) {
  std::vector<std::string> config = run_test::linesOf(run_test::readFixture("reading/full.cfg"));
  config[32] = "F";  // no fitting report
  config[34] = returnToDialog ? "T" : "F";
  run_test::writeFile("zelmor.cfg", run_test::joinLines(config));
  run_test::writeFile("task.tid", run_test::joinLines(run_test::simpleTaskLines()));
}

void runTask(const char* mode) {
  runCalibrationTask(taskText("task"), taskText("task.tid"), taskText(mode), taskText("task.crv"),
                     taskText("task.res"), taskText("task.phv"), taskText("task.cin"),
                     taskText("Zelmor v1.0.0a-20240101"));
}

// The titles of the windows made, in order.
std::vector<std::string> windowTitles() {
  std::vector<std::string> titles;
  for (const std::string& line : kit::test::widgetLog()) {
    if (line.rfind("window ", 0) != 0) continue;
    titles.push_back(line.substr(line.find('"')));
  }
  return titles;
}

TEST(TaskCycles, each_mode_opens_its_windows_and_runs_one_cycle) {
  struct Case {
    const char* mode;
    bool returnToDialog;
    std::vector<std::string> titles;  // every widget window the task makes, in order
  };
  const std::string dialog = "\"Zelmor v1.0.0a-20240101\"";
  const std::string fitting = "\"Zelmor is fitting ...\"";
  const std::string plot = "\"Zelmor (use keyboard or mouse button 1 to choose)\"";
  const Case cases[] = {
      {"-", true, {}},
      {"-x", true, {plot}},
      {":", true, {fitting, plot}},
      {"+", false, {dialog, fitting, plot}},
  };
  for (const Case& c : cases) {
    WorkingDirectory dir;
    writeTask(c.returnToDialog);
    run_test::resetRun();
    runState.windowVariant = true;
    runState.screenWidth = 1280;
    runState.screenHeight = 1024;
    kit::test::forceHeadless(true);
    kit::test::clearScript();
    kit::test::clearWidgetLog();
    const std::vector<std::string> messages = run_test::messagesOf([&] { runTask(c.mode); });
    EXPECT_EQ(windowTitles(), c.titles) << "mode " << c.mode;
    EXPECT_EQ(std::count(messages.begin(), messages.end(), kStarting), 1) << "mode " << c.mode;
    EXPECT_EQ(std::count(messages.begin(), messages.end(), kFinished), 1) << "mode " << c.mode;
    EXPECT_TRUE(std::filesystem::exists("task.res")) << "mode " << c.mode;
  }
}

TEST(TaskCyclesDeathTest, line_35_repeats_the_cycles_until_quit_in_the_dialog) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child works in this test's directory
  WorkingDirectory dir;
  writeTask(true);
  auto runUntilQuit = [] {
    run_test::resetRun();
    runState.windowVariant = true;
    runState.screenWidth = 1280;
    runState.screenHeight = 1024;
    kit::test::forceHeadless(true);
    kit::test::clearScript();
    kit::test::pushScript("press OK");                       // cycle 1
    kit::test::pushScript("toggle Fitted");                  // cycle 2: pKw becomes fitted
    kit::test::pushScript("text \"Initial value: \" 13.5");  // ... from 13.5
    kit::test::pushScript("press OK");
    kit::test::pushScript("press Quit");  // cycle 3
    openMessageFile();
    runTask("+");
    std::abort();  // the task never ends on its own
  };
  EXPECT_EXIT(runUntilQuit(), ::testing::ExitedWithCode(0), "");
  const std::vector<std::string> messages =
      run_test::linesOf(run_test::maskDates(run_test::readFile("zelmor.msg")));
  EXPECT_EQ(std::count(messages.begin(), messages.end(), kStarting), 2);
  EXPECT_EQ(std::count(messages.begin(), messages.end(), kFinished), 2);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), kFinished) << "Quit ends the process before any further message";
  // The second cycle's modified task file holds the flag set in its dialog: pKw fitted.
  const std::vector<std::string> cin = run_test::linesOf(run_test::readFile("task.cin"));
  ASSERT_GE(cin.size(), 3u);
  EXPECT_NE(cin[2].find(" 1  / pKw"), std::string::npos) << cin[2];
}

TEST(TaskCyclesDeathTest, without_a_display_a_repeating_task_ends_after_its_first_cycle) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child works in this test's directory
  WorkingDirectory dir;
  writeTask(true);
  auto runWithoutDisplay = [] {
    run_test::resetRun();
    runState.windowVariant = true;  // screen 0 by 0: no display reached
    kit::test::forceHeadless(true);
    kit::test::clearScript();
    openMessageFile();
    runTask("+");
    std::abort();  // the task never ends on its own
  };
  EXPECT_EXIT(runWithoutDisplay(), ::testing::ExitedWithCode(0), "");
  const std::vector<std::string> messages =
      run_test::linesOf(run_test::maskDates(run_test::readFile("zelmor.msg")));
  EXPECT_EQ(std::count(messages.begin(), messages.end(), kStarting), 1);
  EXPECT_EQ(std::count(messages.begin(), messages.end(), kFinished), 1);
  EXPECT_TRUE(std::filesystem::exists("task.res"));
  EXPECT_TRUE(std::filesystem::exists("task.crv"));
}

}  // namespace
