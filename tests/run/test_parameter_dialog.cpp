// The parameter dialog without a display: its list texts, and the user's selections, typed values,
// check-box clicks, Help, OK and Quit played through the kit's scripted input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/dislin.h"
#include "kit/test_seam.h"
#include "model/calibration_data.h"
#include "run/calibration_run.h"
#include "run/parameter_dialog.h"
#include "run/run_state.h"
#include "test_calibration_run_support.h"

namespace {

// Script prefix that types into the field labelled "Initial value: "; the tests append the text
// the user types, so the whole script line reads as in "text \"Initial value: \" 25.5".
constexpr const char* kValueField = "text \"Initial value: \" ";

// A task of `curves` curves and `steps` protonation constants with pKw 14 fitted, E0 400 fixed,
// C_base 0.1 fitted, and every other parameter p holding p / 10, fixed.
void setUpTask(int steps, int curves, const char* mode = "+") {
  // Each loop case calls this again, so the run, the scripted input and the widget log are cleared
  // first; otherwise script lines or log lines of an earlier case would reach the next one.
  run_test::resetRun();
  kit::test::forceHeadless(true);
  kit::test::clearScript();
  kit::test::clearWidgetLog();
  CalibrationData& data = calibrationData;
  data.protonationStepCount = steps;
  data.curveCount = curves;
  // Array slots are 0-based while parameter numbers start at 1, so parameter 6 lands in slot 5
  // with 0.6, the "JOH=  6.000000E-01" seen in the item tests; slots 0, 1 and 17 are then
  // overwritten.
  for (int p = 1; p <= kParameterCount; ++p) data.paramValue[p - 1] = p / 10.0;
  data.paramValue[0] = 14.0;
  data.paramFitted[0] = 1;
  data.paramValue[1] = 400.0;
  data.paramValue[17] = 0.1;
  data.paramFitted[17] = 1;
  runState.task.runMode = taskText(mode);
  runState.task.versionText = taskText("Zelmor v1.0.0a-20240101");
  runState.windowX = 194;
  runState.windowY = 154;
  runState.windowWidth = 636;
  runState.windowHeight = 460;
}

// The value setUpTask gives parameter p.
double initialValue(int p) {
  // Mirrors setUpTask so a test can check that an edit touched one parameter only, e.g.
  // initialValue(31) is 3.1.
  return p == 1 ? 14.0 : p == 2 ? 400.0 : p == 18 ? 0.1 : p / 10.0;
}

// The list's items, split at "|".
std::vector<std::string> listItems() {
  // The text is split at every "|" and the last piece is pushed after the loop, so the item count
  // is the number of separators plus one; an empty text yields one empty item.
  std::vector<std::string> items;
  std::string item;
  for (char c : parameterDialog.dialogListText) {
    if (c == '|') {
      items.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  items.push_back(item);
  return items;
}

std::vector<int> listedParameters() {
  // Reads as many entries of dialogParamOfItem as there are list items, giving the parameter
  // number behind each item; for 3 constants and 2 curves the first five are 1, 2, 3, 4, 6.
  const int count = static_cast<int>(listItems().size());
  return std::vector<int>(parameterDialog.dialogParamOfItem,
                          parameterDialog.dialogParamOfItem + count);
}

// Both ends are included: range(18, 24) yields seven numbers.
std::vector<int> range(int first, int last) {
  std::vector<int> numbers;
  for (int p = first; p <= last; ++p) numbers.push_back(p);
  return numbers;
}

std::vector<int> join(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> all;
  for (const std::vector<int>& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::string fieldText(int id) {
  std::string text;
  // GWGTXT fills `text` with the widget's current text, which for the value field is what the user
  // typed or what the dialog wrote back.
  GWGTXT(id, text);
  return text;
}

bool logHas(const std::string& line) {
  const std::vector<std::string> log = kit::test::widgetLog();
  // Only a whole log line that matches exactly counts.
  return std::find(log.begin(), log.end(), line) != log.end();
}

int windowsMade() {
  const std::vector<std::string> log = kit::test::widgetLog();
  return static_cast<int>(std::count_if(log.begin(), log.end(), [](const std::string& line) {
    // rfind with position 0 is a prefix test, so only log lines that begin with "window " are
    // counted.
    return line.rfind("window ", 0) == 0;
  }));
}

TEST(ParameterDialog, lists_the_parameters_the_task_uses) {
  struct Case {
    int steps;
    int curves;
    std::vector<int> listed;
  };
  // The expected lists follow the counts: parameters 18 to 21 plus one per constant, and 31 onward
  // four per curve. For 3 constants and 2 curves that is 5 + 7 + 8 = 20 items, the count the later
  // tests expect.
  const Case cases[] = {
      {3, 2, join({{1, 2, 3, 4, 6}, range(18, 24), range(31, 38)})},
      {0, 10, join({{1, 2, 3, 4, 6}, range(18, 21), range(31, 70)})},
      {9, 1, join({{1, 2, 3, 4, 6}, range(18, 30), range(31, 34)})},
      {9, 10, join({{1, 2, 3, 4, 6}, range(18, 70)})},
  };
  for (const Case& c : cases) {
    setUpTask(c.steps, c.curves);
    refreshParameterDialog(-1);
    EXPECT_EQ(listedParameters(), c.listed) << c.steps << " constants, " << c.curves << " curves";
  }
  // Checked after the loop, so it concerns the last case: 5 + 13 + 40 = 58 items for 9 constants
  // and 10 curves.
  EXPECT_EQ(listedParameters().size(), 58u);
}

TEST(ParameterDialog, items_follow_the_fixed_column_layout) {
  setUpTask(3, 2);
  calibrationData.paramValue[30] = -1.5e-5;  // V0_c1
  calibrationData.paramFitted[30] = -1;      // a task-file flag of -1 counts as fitted
  refreshParameterDialog(-1);
  // Values use a 14-character E format with six decimals, so positive values start with two blanks
  // and negative ones with one. The first 96 characters hold the first two items, each ending in
  // "|", and the label of the third.
  EXPECT_EQ(parameterDialog.dialogListText.substr(0, 96),
            "Parameter  1: pKw=  1.400000E+01 (fitted)|Parameter  2: E0=  4.000000E+02 (fixed)|"
            "Parameter  3: ");
  const std::vector<std::string> items = listItems();
  // For this task, item 0 to 4 are parameters 1, 2, 3, 4 and 6, items 5 to 11 are 18 to 24 and
  // items 12 to 19 are 31 to 38, hence the indices below.
  ASSERT_EQ(items.size(), 20u);
  EXPECT_EQ(items[4], "Parameter  6: JOH=  6.000000E-01 (fixed)");
  EXPECT_EQ(items[5], "Parameter 18: C_base=  1.000000E-01 (fitted)");
  EXPECT_EQ(items[12], "Parameter 31: V0_c1= -1.500000E-05 (fitted)");
  EXPECT_EQ(items[19], "Parameter 38: Shft_c2=  3.800000E+00 (fixed)");
  // The first item is selected when the texts are built.
  EXPECT_EQ(parameterDialog.dialogNameText.substr(0, 3), "pKw");
  EXPECT_EQ(withoutTrailingBlanks(parameterDialog.dialogValueText), "  1.400000E+01");
}

TEST(ParameterDialog, items_of_a_ph_task_carry_the_ph_names) {
  setUpTask(0, 1);
  // Slots 1, 2, 3 and 5 are parameters 2, 3, 4 and 6; the items must show the names stored here,
  // not the default ones.
  calibrationData.paramName[1] = kPhNameE0;
  calibrationData.paramName[2] = kPhNameSlope;
  calibrationData.paramName[3] = kPhNameJH;
  calibrationData.paramName[5] = kPhNameJOH;
  refreshParameterDialog(-1);
  const std::vector<std::string> items = listItems();
  // With no constants and one curve: 5 + 4 + 4 = 13 items.
  ASSERT_EQ(items.size(), 13u);
  EXPECT_EQ(items[1], "Parameter  2: Id=  4.000000E+02 (fixed)");
  EXPECT_EQ(items[2], "Parameter  3: m=  3.000000E-01 (fixed)");
  EXPECT_EQ(items[3], "Parameter  4: JH^p=  4.000000E-01 (fixed)");
  EXPECT_EQ(items[4], "Parameter  6: JOH^p=  6.000000E-01 (fixed)");
}

TEST(ParameterDialog, shows_its_widgets_with_the_first_item_selected) {
  setUpTask(3, 2);
  // showParameterDialog must set the selection back to the first item rather than keep this stale
  // value.
  parameterDialog.dialogSelection = 7;  // left from an earlier cycle
  showParameterDialog();
  const ParameterDialogState& d = parameterDialog;
  const int window = d.idDialogOk - 2;  // the main container and the button row come first
  // The window title is the task's version text.
  EXPECT_TRUE(logHas("window " + std::to_string(window) + " \"Zelmor v1.0.0a-20240101\""));
  // The list, both fields and the check box share one parent, idParamList - 1, the column that
  // holds them; the check box is "on" because pKw is fitted.
  EXPECT_TRUE(logHas("tree list " + std::to_string(d.idParamList) +
                     " parent=" + std::to_string(d.idParamList - 1) + " items=20 selected=1"));
  EXPECT_TRUE(logHas("tree field " + std::to_string(d.idParamName) +
                     " parent=" + std::to_string(d.idParamList - 1) +
                     " label=\"Parameter: \" text=\"pKw\" inactive"));
  EXPECT_TRUE(logHas("tree field " + std::to_string(d.idParamValue) +
                     " parent=" + std::to_string(d.idParamList - 1) +
                     " label=\"Initial value: \" text=\"  1.400000E+01\""));
  EXPECT_TRUE(logHas("tree checkbox " + std::to_string(d.idParamFitted) +
                     " parent=" + std::to_string(d.idParamList - 1) + " label=\"Fitted\" on"));
  EXPECT_EQ(d.dialogSelection, 1);
}

TEST(ParameterDialog, a_typed_value_is_taken_only_when_it_is_one_plain_number) {
  struct Case {
    const char* typed;
    bool taken;
    double value;
  };
  // A number beyond the range of a double is not taken; one below it rounds to 0.
  const Case cases[] = {
      {"1.5E3", true, 1500.0}, {"2e3", true, 2000.0}, {"+.5", true, 0.5},     {"5.", true, 5.0},
      {"-1e-5", true, -1e-5},  {"1e+5", true, 1e5},   {"  42  ", true, 42.0}, {"0", true, 0.0},
      {"1.5D3", false, 0.0},   {"2,5", false, 0.0},   {"1.2.3", false, 0.0},  {"1e5e", false, 0.0},
      {"--1", false, 0.0},     {"1 5", false, 0.0},   {"", false, 0.0},       {"   ", false, 0.0},
      {"abc", false, 0.0},     {"3*2", false, 0.0},   {"5/", false, 0.0},     {"1e", false, 0.0},
      {"+", false, 0.0},       {"1e400", false, 0.0}, {"-1e400", false, 0.0}, {"1e-400", true, 0.0},
  };
  for (const Case& c : cases) {
    setUpTask(3, 2);
    // Item 3 is parameter 3, stored in slot 2.
    kit::test::pushScript("select #1 3");  // ln10RTzF, 0.3
    kit::test::pushScript(std::string(kValueField) + c.typed);
    kit::test::pushScript("press OK");
    showParameterDialog();
    const ParameterDialogState& d = parameterDialog;
    // A rejected text leaves the parameter at its set-up value of 0.3.
    const double expected = c.taken ? c.value : 0.3;
    EXPECT_DOUBLE_EQ(calibrationData.paramValue[2], expected) << "typed \"" << c.typed << "\"";
    if (c.taken) {
      char shown[32];
      // A taken value is written back into the field in the list's 14-character format, so "+.5"
      // shows as "  5.000000E-01".
      std::snprintf(shown, sizeof shown, "%14.6E", c.value);
      EXPECT_EQ(fieldText(d.idParamValue), shown) << c.typed;
      EXPECT_NE(d.dialogListText.find(std::string("Parameter  3: ln10RTzF=") + shown + " (fixed)"),
                std::string::npos)
          << c.typed;
    } else {
      // A rejected text is neither reformatted nor cleared.
      EXPECT_EQ(fieldText(d.idParamValue), c.typed) << "the field keeps the typed text";
      EXPECT_NE(d.dialogListText.find("Parameter  3: ln10RTzF=  3.000000E-01 (fixed)"),
                std::string::npos)
          << c.typed;
    }
    // Every other parameter must still hold its set-up value, so a typed value reaches only the
    // selected item's parameter.
    for (int p = 1; p <= kParameterCount; ++p) {
      if (p == 3) continue;
      ASSERT_DOUBLE_EQ(calibrationData.paramValue[p - 1], initialValue(p))
          << "parameter " << p << " after typing \"" << c.typed << "\"";
    }
  }
}

TEST(IsPlainNumberText, takes_one_sign_per_part_one_point_and_one_exponent_letter) {
  struct Case {
    const char* text;
    bool plain;
  };
  // Signs are counted per part, before and after the exponent letter, not placed, so "1.5-e3" and
  // "1e3-" pass while "--1" and "1e+-5" fail. Only e or E is an exponent letter, and blanks are
  // allowed only around the number.
  const Case cases[] = {
      {"12", true},     {"-1.5e+3", true}, {"1.5-e3", true}, {"1e3-", true},  {" 7 ", true},
      {"1.2.3", false}, {"1e3.5", false},  {"1e5e", false},  {"1E5E", false}, {"--1", false},
      {"1e+-5", false}, {"1.5d3", false},  {"1.5D3", false}, {"1 5", false},  {"1\t5", false},
      {"2,5", false},   {"5/", false},     {"3*2", false},   {"x", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isPlainNumberText(c.text), c.plain) << "\"" << c.text << "\"";
  }
}

TEST(ParameterDialog, selecting_an_item_shows_its_name_value_and_status) {
  setUpTask(3, 2);
  // Item 6 is parameter 18 for this task.
  kit::test::pushScript("select #1 6");  // C_base
  kit::test::pushScript("press OK");
  showParameterDialog();
  const ParameterDialogState& d = parameterDialog;
  EXPECT_EQ(d.dialogSelection, 6);
  EXPECT_EQ(fieldText(d.idParamName), "C_base");
  EXPECT_EQ(fieldText(d.idParamValue), "  1.000000E-01");
  // The list has a callback, through which a selection updates the name, value and check box.
  EXPECT_TRUE(logHas("callback list " + std::to_string(d.idParamList)));

  // A value typed for the selected item goes to its parameter.
  setUpTask(3, 2);
  // Items 5 to 11 are parameters 18 to 24, so item 13 is the first curve parameter.
  kit::test::pushScript("select #1 13");  // V0_c1, parameter 31
  kit::test::pushScript(std::string(kValueField) + "25.5");
  kit::test::pushScript("press OK");
  showParameterDialog();
  EXPECT_DOUBLE_EQ(calibrationData.paramValue[30], 25.5);
  EXPECT_EQ(fieldText(parameterDialog.idParamName), "V0_c1");
}

TEST(ParameterDialog, the_check_box_switches_between_fitted_and_fixed) {
  struct Case {
    int flagBefore;
    int clicks;
    int flagAfter;
  };
  // Any nonzero flag counts as fitted, so one click from 1, -1 or 2 gives 0 and a click from 0
  // gives 1; two clicks from -1 end at 1, not at -1.
  const Case cases[] = {
      {0, 1, 1}, {1, 1, 0}, {-1, 1, 0}, {-1, 2, 1}, {2, 1, 0}, {0, 2, 0},
  };
  for (const Case& c : cases) {
    setUpTask(0, 1);
    // With no constants the items are 1, 2, 3, 4, 6, ..., so slot 3 (parameter 4) is item 4.
    calibrationData.paramFitted[3] = c.flagBefore;  // JH, item 4
    kit::test::pushScript("select #1 4");
    for (int i = 0; i < c.clicks; ++i) kit::test::pushScript("toggle Fitted");
    kit::test::pushScript("press OK");
    showParameterDialog();
    EXPECT_EQ(calibrationData.paramFitted[3], c.flagAfter)
        << "flag " << c.flagBefore << ", " << c.clicks << " clicks";
    const std::string item = std::string("Parameter  4: JH=  4.000000E-01 ") +
                             (c.flagAfter == 0 ? "(fixed)" : "(fitted)");
    EXPECT_NE(parameterDialog.dialogListText.find(item), std::string::npos) << item;
    EXPECT_EQ(calibrationData.paramFitted[0], 1) << "other flags stay";
  }
}

TEST(ParameterDialog, help_shows_the_help_text_and_changes_nothing) {
  setUpTask(3, 2);
  kit::test::pushScript("press Help");
  // Answers the message box that Help opens; without it the scripted input would not reach OK.
  kit::test::pushScript("msgbox ok");
  kit::test::pushScript("press OK");
  showParameterDialog();
  EXPECT_TRUE(logHas("msgbox " + std::string(kParameterDialogHelp)));
  // The help text has a fixed length of 371 characters.
  EXPECT_EQ(kParameterDialogHelp.size(), 371u);
  // Help leaves the selection on the first item.
  EXPECT_EQ(parameterDialog.dialogSelection, 1);
}

// The kit's dump of the dialog as the user closed it, and of the Help box over it.
TEST(ParameterDialog, is_dumped_as_it_was_left_with_a_help_box_of_its_title) {
  run_test::WorkingDirectory directory;
  std::filesystem::create_directory("dump");
  // The kit writes its dumps into the directory named here; it is unset right after the dialog so
  // no other test dumps.
  setenv("ZELMOR_KIT_DUMP", "dump", 1);
  setUpTask(3, 2);
  for (const char* line : {"select #1 6", "toggle Fitted", "press Help", "msgbox ok", "press OK"}) {
    kit::test::pushScript(line);
  }
  showParameterDialog();
  unsetenv("ZELMOR_KIT_DUMP");
  std::vector<std::filesystem::path> dumps;
  for (const auto& entry : std::filesystem::directory_iterator("dump")) dumps.push_back(entry);
  // Sorting by path puts the Help box's dump before the window's, which the two checks below rely
  // on.
  std::sort(dumps.begin(), dumps.end());
  ASSERT_EQ(dumps.size(), 2u);
  const std::vector<std::string> box = run_test::linesOf(run_test::readFile(dumps[0].string()));
  ASSERT_EQ(box.size(), 1u);
  EXPECT_TRUE(box[0].starts_with("message \"Zelmor v1.0.0a-20240101\" text=\"")) << box[0];
  const std::vector<std::string> window = run_test::linesOf(run_test::readFile(dumps[1].string()));
  const ParameterDialogState& d = parameterDialog;
  const std::string column = " parent=" + std::to_string(d.idParamList - 1);
  // After C_base was selected and toggled, the dump shows item 6 selected, its item text "(fixed)"
  // and the check box "off".
  for (const std::string& wanted : {
           "list " + std::to_string(d.idParamList) + column + " items=20 selected=6 chars=30",
           std::string("  item 6 \"Parameter 18: C_base=  1.000000E-01 (fixed)\""),
           "field " + std::to_string(d.idParamName) + column +
               " label=\"Parameter: \" text=\"C_base\" inactive chars=30",
           "field " + std::to_string(d.idParamValue) + column +
               " label=\"Initial value: \" text=\"  1.000000E-01\" chars=30",
           "checkbox " + std::to_string(d.idParamFitted) + column +
               " label=\"Fitted\" off chars=30",
       }) {
    EXPECT_NE(std::find(window.begin(), window.end(), wanted), window.end()) << wanted;
  }
}

TEST(ParameterDialog, colon_mode_shows_no_dialog) {
  setUpTask(3, 2, ":");
  kit::test::pushScript("toggle Fitted");  // nobody may take it
  showParameterDialog();
  // In ":" mode no window is made and the scripted toggle changes no flag.
  EXPECT_EQ(windowsMade(), 0);
  EXPECT_EQ(calibrationData.paramFitted[0], 1);
  // The unused script line is dropped so it cannot reach a later test.
  kit::test::clearScript();
}

// A task whose zelmor.cfg sends it back to the dialog: the first dialog gives the slope a new
// value and makes C_base fixed, the second one is left with Quit. The first cycle's files
// carry both edits; Quit ends the process with status 0.
TEST(ParameterDialogDeathTest, edits_reach_the_result_files_and_quit_ends_with_status_zero) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child works in this test's directory
  run_test::WorkingDirectory dir;
  std::vector<std::string> config = run_test::linesOf(run_test::readFixture("reading/full.cfg"));
  config[32] = "F";  // no fitting report
  config[34] = "T";  // back to the dialog after each cycle
  run_test::writeFile("zelmor.cfg", run_test::joinLines(config));
  run_test::writeFile("task.tid", run_test::joinLines(run_test::simpleTaskLines()));
  // Runs in the child process: the whole task is run and the second cycle's dialog is left with
  // Quit.
  auto editThenQuit = [] {
    run_test::resetRun();
    runState.screenWidth = 1280;
    runState.screenHeight = 1024;
    kit::test::forceHeadless(true);
    kit::test::clearScript();
    kit::test::pushScript("select #1 3");  // ln10RTzF, fixed at 59.16
    kit::test::pushScript(std::string(kValueField) + "58.5");
    kit::test::pushScript("select #1 6");  // C_base, fitted
    kit::test::pushScript("toggle Fitted");
    kit::test::pushScript("press OK");
    kit::test::pushScript("press Quit");  // the second cycle's dialog
    runCalibrationTask(taskText("task"), taskText("task.tid"), taskText("+"), taskText("task.crv"),
                       taskText("task.res"), taskText("task.phv"), taskText("task.cin"),
                       taskText("Zelmor v1.0.0a-20240101"));
    // If runCalibrationTask ever returns, abort gives a status other than 0 and the expectation
    // fails.
    std::abort();  // Quit never comes back
  };
  EXPECT_EXIT(editThenQuit(), ::testing::ExitedWithCode(0), "");

  // The child wrote the result files into the shared directory, so the parent reads the first
  // cycle's output here.
  const std::vector<std::string> cin = run_test::linesOf(run_test::readFile("task.cin"));
  ASSERT_GE(cin.size(), 8u);
  // The slope line carries the typed 58.5 with flag 0, and the C_base line has flag 0 after the
  // toggle.
  EXPECT_EQ(cin[4], " 5.85000E+01 0  / m(=ln(10)RT/(zF))                          parameter  3");
  EXPECT_EQ(cin[7], " 1.00000E-01 0  / c0 in mol/dm3 for the base solution        parameter 18");
  const std::vector<std::string> res = run_test::linesOf(run_test::readFile("task.res"));
  EXPECT_NE(std::find(res.begin(), res.end(), " ln10RTzF  5.850000E+01  fixed"), res.end());
  EXPECT_NE(std::find(res.begin(), res.end(), "   C_base  1.000000E-01  fixed"), res.end());
}

}  // namespace
