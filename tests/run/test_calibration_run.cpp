// The task's spine up to the cycles: every failure of the configuration and the task file ends
// the task with its message and ": Task has been finished.", leaving no result file; the fitting
// report file is created before the task file is read when configuration line 33 asks for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "model/calibration_data.h"
#include "run/calibration_run.h"
#include "run/fit_results.h"
#include "run/run_state.h"
#include "test_calibration_run_support.h"

namespace {

using run_test::messagesOf;
using run_test::WorkingDirectory;

const std::string kReading = " at DATE: Reading data ...";
const std::string kFinished = " at DATE: Task has been finished.";
// A marker in the case table, not task text: when a case's taskFile equals it, the loop creates a
// directory named task.tid instead of writing a file, so no real task text may equal it.
const std::string kDirectory = "<directory>";

// Runs the task "task" in batch mode, in the window variant so that the end of the task closes
// zelmor.msg, and returns the messages.
std::vector<std::string> runTask(const std::string& tidFileName = "task.tid",
                                 const std::string& cinFileName = "task.cin") {
  // resetRun replaces the whole runState, so it must come before windowVariant is set; it also
  // closes any task or report file a previous case left open, so cases cannot leak state into each
  // other.
  run_test::resetRun();
  runState.windowVariant = true;
  return messagesOf([&] {
    // The third argument "-" is the run mode given to the task, and the seventh is the modified
    // task file's name; passing "task.tid" there is how the equal-names test makes two names
    // collide.
    runCalibrationTask(taskText("task"), taskText(tidFileName), taskText("-"), taskText("task.crv"),
                       taskText("task.res"), taskText("task.phv"), taskText(cinFileName),
                       taskText("Zelmor v1.0.0-20240101"));
  });
}

// Covers only the four result files; zelmor.odr, the fitting report, is checked separately because
// it depends on the configuration, not on the task reaching its results.
bool anyResultFile() {
  for (const char* name : {"task.cin", "task.phv", "task.res", "task.crv"}) {
    if (std::filesystem::exists(name)) return true;
  }
  return false;
}

std::string simpleTaskWith(std::vector<std::pair<int, std::string>> replacedLines) {
  std::vector<std::string> lines = run_test::simpleTaskLines();
  // Example: {4, "2*1 / E0"} overwrites index 3, the E0 line, and leaves the other twenty lines as
  // simpleTaskLines gives them.
  for (const auto& [number, text] : replacedLines) lines[number - 1] = text;
  return run_test::joinLines(lines);
}

// Each curve ends with "-1.0 /", which announces another curve, so the tenth curve asks for an
// eleventh and the reader must refuse it.
std::string elevenCurves() {
  std::string text = run_test::taskHeaderText();
  // One point per curve keeps the file short; the refusal is expected before any computation.
  for (int k = 1; k <= 10; ++k) text += run_test::curveHeaderText() + "0.1 300 1\n-1.0 /\n";
  return text;
}

// The only curve's shift line "0.0 1" fits its shift, so every shift is fitted; the expected
// message names Id rather than E0.
std::string phTaskWithAllShiftsFitted() {
  return run_test::taskHeaderText() + run_test::curveHeaderText("0.001", "0.0 1") +
         "0.1 3.0 1\n0.2 5.0 1\n0.3 7.0 1\n-10 /\n";
}

TEST(RunCalibrationTask, each_task_file_failure_ends_the_task_with_its_message) {
  struct Case {
    const char* name;
    std::string taskFile;  // empty: no task file at all
    std::vector<std::string> messages;
  };
  // Lines of the simple task: 1 UE, 2 UV, 3 pKw, 4 E0, 5 slope, 6 JH, 7 JOH, 8 to 11 C_base to
  // lgB2_CO3, 12 the step count, 13 to 17 the curve header, 18 to 20 points, 21 "-10.0 /".
  const Case cases[] = {
      {"missing task file",
       "",
       {" \"task.tid\" file cannot be found.", " Type \"zelmor.exe -h\" for help!"}},
      {"a directory in place of the task file",
       kDirectory,
       {" \"task.tid\" file cannot be found.", " Type \"zelmor.exe -h\" for help!"}},
      {"word for the reading uncertainty",
       simpleTaskWith({{1, "x"}}),
       {kReading, " Incorrect syntax for the uncertainty of pHm or Em."}},
      {"zero reading uncertainty",
       simpleTaskWith({{1, "0"}}),
       {kReading, " The uncertainty of Em or pHm must be larger than 0."}},
      {"negative reading uncertainty",
       simpleTaskWith({{1, "-0.1"}}),
       {kReading, " The uncertainty of Em or pHm must be larger than 0."}},
      {"word for a volume uncertainty",
       simpleTaskWith({{2, "0.001 abc"}}),
       {kReading, " Incorrect syntax for the uncertainty of V."}},
      {"no positive volume uncertainty",
       simpleTaskWith({{2, "0 -1"}}),
       {kReading, " The uncertainty of V must be larger than 0."}},
      {"decimal point in the flag of pKw",
       simpleTaskWith({{3, "14.0 1.0"}}),
       {kReading, " Incorrect syntax in the line of parameter      pKw."}},
      {"a value beyond the largest double",
       simpleTaskWith({{4, "1e400 1"}}),
       {kReading, " Incorrect syntax in the line of parameter       E0."}},
      {"word in the line of lgB2_CO3",
       simpleTaskWith({{11, "16.5 yes"}}),
       {kReading, " Incorrect syntax in the line of parameter lgB2_CO3."}},
      {"decimal point in the step count",
       simpleTaskWith({{12, "2.0"}}),
       {kReading, " Incorrect syntax for the number of the protonation steps."}},
      {"ten protonation steps",
       simpleTaskWith({{12, "10"}}),
       {kReading, " The number of the protonation steps must be between 0 and  9."}},
      {"negative step count",
       simpleTaskWith({{12, "-1"}}),
       {kReading, " The number of the protonation steps must be between 0 and  9."}},
      {"a step count above the constants given",
       simpleTaskWith({{12, "1"}}),
       {kReading, " Incorrect syntax in the line of parameter   lgB1_A."}},
      {"word for the H:A ratio",
       simpleTaskWith({{13, "none"}}),
       {kReading, " Incorrect syntax for the H:A ratio of curve  1."}},
      {"word in the proton excess line",
       simpleTaskWith({{15, "0.01 x"}}),
       {kReading, " Incorrect syntax in the line of parameter  +TH0_c1."}},
      {"word in the second data line",
       simpleTaskWith({{19, "0.1 abc 1"}}),
       {kReading, " Incorrect syntax in the line of 2. datum."}},
      {"a volume typed with two points",
       simpleTaskWith({{19, "0..120 5.0 1"}}),
       {kReading, " Incorrect syntax in the line of 2. datum."}},
      {"a dropped line does not count in the datum number",
       simpleTaskWith({{18, "0.0 350.0 0"}, {20, "0.2 x"}}),
       {kReading, " Incorrect syntax in the line of 2. datum."}},
      {"datum numbers run on over the curves",
       simpleTaskWith({{21, "-1.0 /\n" + run_test::curveHeaderText() + "0.1 300 1\nbad"}}),
       {kReading, " Incorrect syntax in the line of 5. datum."}},
      {"word in the second curve's shift line",
       simpleTaskWith({{21, "-1.0 /\n" + run_test::curveHeaderText("0.001", "0.0 zero")}}),
       {kReading, " Incorrect syntax in the line of parameter  Shft_c2."}},
      {"an eleventh curve", elevenCurves(), {kReading, " Too many curves!"}},
      {"E0 and the only shift fitted",
       simpleTaskWith({{17, "0.0 1"}}),
       {kReading, " The E0 and all the shift parameters cannot be fitted together!"}},
      {"Id and the only shift fitted in pH mode",
       phTaskWithAllShiftsFitted(),
       {kReading, " The Id and all the shift parameters cannot be fitted together!"}},
      {"end of the file inside the header",
       run_test::joinLines({"0.1", "0.001 0.001", "14.0 0", "400.0 1", "59.16 0"}),
       {kReading, " Incorrect syntax in the line of parameter       JH."}},
      {"end of the file after a terminator announcing another curve",
       simpleTaskWith({{21, "-1.0 /"}}),
       {kReading, " Incorrect syntax for the H:A ratio of curve  2."}},
  };
  // Each case runs in its own fresh directory, so a task.tid or zelmor.msg from one case never
  // reaches the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkingDirectory dir;
    if (c.taskFile == kDirectory) {
      std::filesystem::create_directory("task.tid");
    } else if (!c.taskFile.empty()) {
      run_test::writeFile("task.tid", c.taskFile);
    }
    std::vector<std::string> expected = c.messages;
    // Every failure ends with the finish line, so it is appended here rather than repeated in each
    // case.
    expected.push_back(kFinished);
    EXPECT_EQ(runTask(), expected);
    // No zelmor.cfg is written in these cases, so no report is expected; the reader must also be
    // closed after each failure.
    EXPECT_FALSE(anyResultFile());
    EXPECT_FALSE(std::filesystem::exists("zelmor.odr"));
    EXPECT_FALSE(runState.taskReader.has_value());
  }
}

TEST(RunCalibrationTask, reads_a_sound_task_and_ends_it) {
  WorkingDirectory dir;
  run_test::writeFile("task.tid", run_test::joinLines(run_test::simpleTaskLines()));
  const std::vector<std::string> messages = runTask();
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages.front(), kReading);
  EXPECT_EQ(messages.back(), kFinished);
  EXPECT_EQ(calibrationData.pointCount, 3);
  // The stored name is padded with blanks to its fixed length, so the blanks are stripped before
  // comparing.
  EXPECT_EQ(withoutTrailingBlanks(runState.task.resFileName), "task.res");
  // The version text is held at 256 characters whatever the length of the text passed in.
  EXPECT_EQ(runState.task.versionText.size(), 256u);
}

TEST(RunCalibrationTask, a_repeated_value_fills_a_parameter_and_its_flag) {
  WorkingDirectory dir;
  // "2*1" repeats the value 1 twice, filling both E0's start value and its fit flag, as the last
  // two checks show.
  run_test::writeFile("task.tid", simpleTaskWith({{4, "2*1 / E0"}}));
  const std::vector<std::string> messages = runTask();
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[0], kReading);
  // Only the absence of a syntax error is required here; later messages depend on the fit and are
  // not checked.
  EXPECT_EQ(messages[1].find("Incorrect syntax"), std::string::npos) << messages[1];
  EXPECT_EQ(fitResults.paramStartValue[kParamE0 - 1], 1.0);
  EXPECT_EQ(calibrationData.paramFitted[kParamE0 - 1], 1);
}

TEST(RunCalibrationTask, configuration_wrong_value_ends_the_task_before_anything_is_created) {
  WorkingDirectory dir;
  std::vector<std::string> config = run_test::linesOf(run_test::readFixture("reading/full.cfg"));
  config[39] = "wide";  // line 33 asks for the report, line 40 is wrong
  run_test::writeFile("zelmor.cfg", run_test::joinLines(config));
  run_test::writeFile("task.tid", run_test::joinLines(run_test::simpleTaskLines()));
  EXPECT_EQ(runTask(),
            (std::vector<std::string>{" There is a wrong value in line 40 of \"zelmor.cfg\" file!",
                                      kFinished}));
  EXPECT_FALSE(std::filesystem::exists("zelmor.odr"));
  EXPECT_FALSE(anyResultFile());
}

// Without a task.tid the task fails at once, yet zelmor.odr exists and is empty, and the report
// handle is cleared by the end of the task.
TEST(RunCalibrationTask, report_file_is_created_before_the_task_file_is_read) {
  WorkingDirectory dir;
  run_test::writeFile("zelmor.cfg", run_test::readFixture("reading/full.cfg"));
  const std::vector<std::string> messages = runTask();
  EXPECT_EQ(messages, (std::vector<std::string>{" \"task.tid\" file cannot be found.",
                                                " Type \"zelmor.exe -h\" for help!", kFinished}));
  ASSERT_TRUE(std::filesystem::exists("zelmor.odr"));
  EXPECT_EQ(std::filesystem::file_size("zelmor.odr"), 0u);
  EXPECT_EQ(runState.odrReportFile, nullptr);
  EXPECT_FALSE(anyResultFile());
}

TEST(RunCalibrationTask, equal_task_and_modified_task_names_end_the_task_before_reading) {
  WorkingDirectory dir;
  run_test::writeFile("zelmor.cfg", run_test::readFixture("reading/full.cfg"));
  run_test::writeFile("task.tid", run_test::joinLines(run_test::simpleTaskLines()));
  // Both name arguments are "task.tid"; the check happens before the configuration and the task
  // file are read.
  EXPECT_EQ(
      runTask("task.tid", "task.tid"),
      (std::vector<std::string>{
          " The name of the original and modified input files cannot be the same!", kFinished}));
  EXPECT_FALSE(std::filesystem::exists("zelmor.odr"));
  // The configuration was not read either.
  EXPECT_TRUE(runState.plotSettings.reverseVideo);
}

TEST(CheckOutputName, all_five_file_names_must_differ) {
  struct Case {
    std::string taskName;
    bool differ;
  };
  // The names are cut to 256 characters: a 253-character task name keeps two letters of every
  // extension, which still differ but name other files than the task's ("NAME.ti"); 254 keeps
  // one (".crv" and ".cin" both become ".c"), 255 only the dot and 256 nothing of the extension.
  const Case cases[] = {
      {"task", true},
      {std::string(252, 'a'), true},
      {std::string(253, 'a'), false},
      {std::string(254, 'a'), false},
      {std::string(255, 'a'), false},
      {std::string(256, 'a'), false},
  };
  // Worked case: 252 letters plus ".tid" is exactly 256 characters, so every name keeps its whole
  // extension and all five differ.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.taskName.size());
    WorkingDirectory dir;
    TaskTexts texts;
    texts.tidFileName = taskText(c.taskName + ".tid");
    texts.crvFileName = taskText(c.taskName + ".crv");
    texts.resFileName = taskText(c.taskName + ".res");
    texts.phvFileName = taskText(c.taskName + ".phv");
    texts.cinFileName = taskText(c.taskName + ".cin");
    bool differ = false;
    // A failing check writes exactly one message; a passing one writes none.
    const auto messages = messagesOf([&] { differ = checkOutputName(texts); });
    EXPECT_EQ(differ, c.differ);
    EXPECT_EQ(messages.size(), c.differ ? 0u : 1u);
  }
  // Any two equal names fail, not only the task file and the modified task file: one of them has
  // lost its own extension.
  TaskTexts texts;
  texts.tidFileName = taskText("t.tid");
  texts.crvFileName = taskText("t.crv");
  texts.resFileName = taskText("t.res");
  // The phv name equals the res name, so the pair to collide need not involve the task file.
  texts.phvFileName = taskText("t.res");
  texts.cinFileName = taskText("t.cin");
  WorkingDirectory dir;
  bool differ = true;
  messagesOf([&] { differ = checkOutputName(texts); });
  EXPECT_FALSE(differ);
}

TEST(FinishTask, closes_the_message_file_only_in_the_window_variant) {
  struct Case {
    bool windowVariant;
    bool fileStillOpen;
  };
  const Case cases[] = {{true, false}, {false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.windowVariant);
    WorkingDirectory dir;
    run_test::resetRun();
    runState.windowVariant = c.windowVariant;
    // Opening the file makes messageChannel leave stdout, so the check below tells whether
    // finishTask closed it again.
    ASSERT_TRUE(openMessageFile());
    finishTask();
    EXPECT_EQ(messageChannel() != stdout, c.fileStillOpen);
    // In the window variant the file is already closed; closing it a second time is harmless.
    closeMessageFile();
    // Either way the finish line reaches the file before it is closed, and it is the only line
    // written.
    EXPECT_EQ(run_test::linesOf(run_test::maskDates(run_test::readFile("zelmor.msg"))),
              std::vector<std::string>{kFinished});
  }
}

}  // namespace
