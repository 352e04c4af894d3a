// The preselection window without a display: its list of files in both variants, the task file
// picked or typed in its field, the editor button of configuration line 36, OK and Quit.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "entry/preselection.h"
#include "entry/program_entry.h"
#include "kit/dislin.h"
#include "kit/test_seam.h"
#include "run/run_state.h"

namespace {

// A fresh directory to work in for the test's lifetime.
class WorkingDirectory {
 public:
  // Moves the process into a new temporary directory. The destructor moves back and removes the
  // directory, using the error_code form so it cannot throw. Copying is deleted, so only one
  // object restores and removes each directory.
  WorkingDirectory() : previous_(std::filesystem::current_path()) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zelmor-preselection-XXXXXX").string();
    EXPECT_NE(mkdtemp(pattern.data()), nullptr);
    path_ = pattern;
    std::filesystem::current_path(path_);
  }
  ~WorkingDirectory() {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

// The entry's state as the command line leaves it for `taskName`, in a process without a display.
void setUpEntry(ProgramVariant variant, const std::string& taskName = "zelmor") {
  // Runs the kit without a display and empties its scripted input and widget log, so one case's
  // leftovers cannot reach the next.
  kit::test::forceHeadless(true);
  kit::test::clearScript();
  kit::test::clearWidgetLog();
  // entryState is replaced whole, so a caller that needs configuration values must read them after
  // this call.
  entryState = EntryState{};
  entryState.variant = variant;
  entryState.task.taskName = taskText(taskName);
  entryState.task.runMode = taskText("+");
  entryState.task.versionText = taskText("Zelmor v1.0.0a-20240101");
  buildTaskFileNames(entryState.task);
  // The centred 636 by 460 geometry on a 1024 by 768 screen: x = (1024-636)/2 = 194, y =
  // (768-460)/2 = 154.
  runState.windowX = 194;
  runState.windowY = 154;
  runState.windowWidth = 636;
  runState.windowHeight = 460;
}

// The ten list lines for a task. An empty task gives names that begin with the dot.
std::vector<std::string> consoleLines(const std::string& task) {
  return {
      "TASKNAME: \"" + task + "\".",
      "Input files:",
      "The \"" + task + ".tid\" file must include the input data.",
      "The \"zelmor.cfg\" file can optionally include some configuration data.",
      "",
      "Output files:",
      "The \"" + task + ".res\" file will store the results.",
      "The \"" + task + ".crv\" file will store the experimental and calculated curves.",
      "The \"" + task + ".phv\" file will store the backcalculated p[H] values.",
      "The \"" + task + ".cin\" file will store the modified input data.",
  };
}

// The window variant adds one line for zelmor.msg.
std::vector<std::string> windowLines(const std::string& task) {
  std::vector<std::string> lines = consoleLines(task);
  lines.push_back("The \"zelmor.msg\" file stores the messages of the program.");
  return lines;
}

// Only a whole log line counts as a match, not part of one.
bool logHas(const std::string& line) {
  const std::vector<std::string> log = kit::test::widgetLog();
  return std::find(log.begin(), log.end(), line) != log.end();
}

TEST(PreselectionFileLines, name_the_task_files_of_each_variant) {
  struct Case {
    ProgramVariant variant;
    std::string task;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {ProgramVariant::Console, "zelmor", consoleLines("zelmor")},
      {ProgramVariant::Window, "zelmor", windowLines("zelmor")},
      {ProgramVariant::Console, "/data/run2", consoleLines("/data/run2")},
      {ProgramVariant::Window, "", windowLines("")},
  };
  for (const Case& c : cases) {
    setUpEntry(c.variant, c.task);
    EXPECT_EQ(preselectionFileLines(), c.lines) << "task \"" << c.task << "\"";
  }
  // A fresh call after a reset shows that the lines follow the current task name.
  setUpEntry(ProgramVariant::Console);
  EXPECT_EQ(preselectionFileLines()[0], "TASKNAME: \"zelmor\".");
  EXPECT_EQ(preselectionFileLines()[2], "The \"zelmor.tid\" file must include the input data.");
}

TEST(PreselectionWindow, is_built_with_the_task_in_its_field_and_returns_on_ok) {
  setUpEntry(ProgramVariant::Window);
  kit::test::pushScript("press OK");
  kit::test::pushScript("press OK");  // left for a later window
  showPreselectionWindow();
  const PreselectionIds& ids = preselectionIds;
  // Assumes the kit hands out ids in a row: window, then the row holding the tree, then the OK
  // button.
  const int window = ids.idOkButton - 2;
  const std::string row = " parent=" + std::to_string(ids.idOkButton - 1);
  EXPECT_TRUE(logHas("window " + std::to_string(window) + " \"Zelmor v1.0.0a-20240101\""));
  EXPECT_TRUE(
      logHas("tree command " + std::to_string(ids.idEditButton) + row + " label=\"Edit a file\""));
  EXPECT_TRUE(logHas("tree file " + std::to_string(ids.idTaskField) + row +
                     " label=\"Change TASKNAME\" text=\"zelmor\""));
  EXPECT_TRUE(logHas("ok"));
  EXPECT_TRUE(logHas("close " + std::to_string(window)));
  EXPECT_EQ(entryState.task.taskName, taskText("zelmor"));
  EXPECT_EQ(entryState.task.tidFileName, taskText("zelmor.tid"));
  // One OK was enough: the second is still queued.
  kit::test::clearWidgetLog();
  int next = 0;
  WGINI("VERT", next);
  int ok = 0;
  WGOK(next, ok);
  WGFIN();
  EXPECT_TRUE(logHas("ok"));
}

TEST(PreselectionWindow, a_picked_or_typed_task_file_renames_the_task_and_its_files) {
  struct Case {
    std::string entered;  // a confirmed pick or a text with Return: the kit reports both alike
    std::string task;
  };
  // A .tid in any case is dropped and the other names are built anew. "run5.dat" keeps its whole
  // name, and an empty entry gives an empty task.
  const Case cases[] = {
      {"/data/run2.tid", "/data/run2"}, {"RUN3.TID", "RUN3"},   {"run4", "run4"},
      {"run5.dat", "run5.dat"},         {"a.tid.tid", "a.tid"}, {"", ""},
  };
  for (const Case& c : cases) {
    setUpEntry(ProgramVariant::Console);
    kit::test::pushScript("file \"Change TASKNAME\" " + c.entered);
    kit::test::pushScript("press OK");
    showPreselectionWindow();
    const TaskTexts& task = entryState.task;
    EXPECT_EQ(task.taskName, taskText(c.task)) << c.entered;
    EXPECT_EQ(task.tidFileName, taskText(c.task + ".tid")) << c.entered;
    EXPECT_EQ(task.crvFileName, taskText(c.task + ".crv")) << c.entered;
    EXPECT_EQ(task.resFileName, taskText(c.task + ".res")) << c.entered;
    EXPECT_EQ(task.phvFileName, taskText(c.task + ".phv")) << c.entered;
    EXPECT_EQ(task.cinFileName, taskText(c.task + ".cin")) << c.entered;
    EXPECT_EQ(task.runMode, taskText("+")) << "the mode stays";
    EXPECT_EQ(preselectionFileLines(), consoleLines(c.task)) << c.entered;
  }
}

// The earlier pick is overwritten. Only the last one decides the task and its file names.
TEST(PreselectionWindow, the_last_of_two_picks_goes_to_the_run) {
  setUpEntry(ProgramVariant::Window);
  kit::test::pushScript("file \"Change TASKNAME\" first.tid");
  kit::test::pushScript("file \"Change TASKNAME\" /tmp/second.TID");
  kit::test::pushScript("press OK");
  showPreselectionWindow();
  EXPECT_EQ(entryState.task.taskName, taskText("/tmp/second"));
  EXPECT_EQ(entryState.task.resFileName, taskText("/tmp/second.res"));
}

// The kit's dump of the window as it was closed: the lines of the file list.
std::vector<std::string> dumpedFileList() {
  // Exactly one dumped window file ending in "-window.txt" is expected.
  std::vector<std::filesystem::path> windows;
  for (const auto& entry : std::filesystem::directory_iterator("dump")) {
    if (entry.path().filename().string().ends_with("-window.txt")) windows.push_back(entry.path());
  }
  EXPECT_EQ(windows.size(), 1u);
  std::vector<std::string> list;
  if (windows.empty()) return list;
  std::ifstream in(windows.front());
  for (std::string line; std::getline(in, line);) {
    const std::string prefix = "  line ";
    if (!line.starts_with(prefix)) continue;
    std::size_t quote = line.find('"');
    // Keeps the text after the first quote, minus the last character of the line, which is the
    // closing quote.
    list.push_back(line.substr(quote + 1, line.size() - quote - 2));
  }
  return list;
}

// Only the second task's lines may appear, so the list is replaced whole, not extended.
TEST(PreselectionWindow, a_second_pick_replaces_the_whole_file_list) {
  struct Case {
    ProgramVariant variant;
    std::vector<std::string> lines;
  };
  const Case cases[] = {{ProgramVariant::Console, consoleLines("/tmp/second")},
                        {ProgramVariant::Window, windowLines("/tmp/second")}};
  for (const Case& c : cases) {
    WorkingDirectory dir;
    std::filesystem::create_directory("dump");
    // The dump directory is relative, so it lies inside this case's working directory. The
    // variable is removed after the window closes so that later tests write no dumps.
    setenv("ZELMOR_KIT_DUMP", "dump", 1);
    setUpEntry(c.variant);
    kit::test::pushScript("file \"Change TASKNAME\" first.tid");
    kit::test::pushScript("file \"Change TASKNAME\" /tmp/second.tid");
    kit::test::pushScript("press OK");
    showPreselectionWindow();
    unsetenv("ZELMOR_KIT_DUMP");
    EXPECT_EQ(dumpedFileList(), c.lines);
  }
}

// The editor button runs the command of configuration line 36 as it stands; one the shell cannot
// start is named in a message box with that line.
TEST(PreselectionWindow, the_editor_button_runs_the_command_of_configuration_line_36) {
  struct Case {
    std::string line36;
    std::string command;
    bool starts;
  };
  const Case cases[] = {{"'touch edited.flag'", "touch edited.flag", true},
                        {"no-such-editor-of-zelmor", "no-such-editor-of-zelmor", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    WorkingDirectory dir;
    std::ofstream config("zelmor.cfg");
    for (int line = 1; line <= 35; ++line) config << "line " << line << "\n";
    // A quoted command is taken whole and the trailing word is passed over. An unquoted single
    // word is taken as it stands.
    config << c.line36 << "   editor\n0 0 0 0\n0 0 0 0\nF\n853 603\n";
    config.close();
    setUpEntry(ProgramVariant::Console);
    WindowGeometry geometry;
    ASSERT_TRUE(readEntryConfig(geometry));
    kit::test::pushScript("press \"Edit a file\"");
    kit::test::pushScript("msgbox ok");
    kit::test::pushScript("press OK");
    showPreselectionWindow();
    EXPECT_TRUE(logHas("command " + c.command));
    // The flag file shows that the command really ran, in the working directory.
    EXPECT_EQ(std::filesystem::exists("edited.flag"), c.starts);
    EXPECT_EQ(logHas("msgbox The editor command \"" + c.command +
                     "\" cannot be started!|It is set in line 36 of \"zelmor.cfg\" file."),
              !c.starts);
    EXPECT_EQ(entryState.task.taskName, taskText("zelmor")) << "the editor changes no name";
  }
}

TEST(PreselectionWindowDeathTest, quit_ends_the_process_with_status_zero_and_no_stop_line) {
  // Under the "threadsafe" style the child process re-runs the test binary from the start and runs
  // only this test.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto quit = [] {
    setUpEntry(ProgramVariant::Console);
    kit::test::pushScript("press Quit");
    showPreselectionWindow();
    std::abort();  // Quit never comes back
  };
  // The child must exit with code 0 and write nothing to standard error, so no stop line may
  // appear.
  EXPECT_EXIT(quit(), ::testing::ExitedWithCode(0), "^$");
}

}  // namespace
