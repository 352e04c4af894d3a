// The entry's rules: the task name and its file names, the window geometry, and configuration
// lines 36, 37 and 39 with the wrong-value message.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "entry/program_entry.h"
#include "textio/free_format_writer.h"

namespace {

// Only one trailing ".tid" is removed, in any letter case. "tid" without a dot, ".tidx" and ".ti"
// stay as they are, while ".tid" alone leaves an empty name.
TEST(StripTidExtension, drops_a_trailing_tid_in_any_case) {
  const std::pair<std::string, std::string> cases[] = {
      {"Task1.TID", "Task1"},
      {"a.tid.tid", "a.tid"},
      {"Task1", "Task1"},
      {"ab", "ab"},
      {".tid", ""},
      {"x.Tid", "x"},
      {"run5.dat", "run5.dat"},
      {"tid", "tid"},
      {"RUN3.TID", "RUN3"},
      {"/data/run2.tid", "/data/run2"},
      {"a.tidx", "a.tidx"},
      {"a.ti", "a.ti"},
  };
  for (const auto& [argument, expected] : cases) {
    // Both the result and the expected name go through taskText, so the test compares values of
    // the same type.
    std::string name = taskText(argument);
    stripTidExtension(name);
    EXPECT_EQ(name, taskText(expected)) << argument;
  }
}

// Each file name is cut to 256 characters. 252 characters take the full ".tid"; 254 leave room for
// ".t"; 255 for the dot alone; 256 for nothing.
TEST(BuildTaskFileNames, appends_each_extension_within_256_characters) {
  struct Case {
    std::string taskName;
    std::string tid, crv, res, phv, cin;
  };
  // Chosen so that 252 plus a four-character extension is exactly 256.
  const std::string a252(252, 'a');
  const Case cases[] = {
      {"zelmor", "zelmor.tid", "zelmor.crv", "zelmor.res", "zelmor.phv", "zelmor.cin"},
      {"", ".tid", ".crv", ".res", ".phv", ".cin"},
      {"/data/run2", "/data/run2.tid", "/data/run2.crv", "/data/run2.res", "/data/run2.phv",
       "/data/run2.cin"},
      {a252, a252 + ".tid", a252 + ".crv", a252 + ".res", a252 + ".phv", a252 + ".cin"},
      {a252 + "aa", a252 + "aa.t", a252 + "aa.c", a252 + "aa.r", a252 + "aa.p", a252 + "aa.c"},
      {a252 + "aaa", a252 + "aaa.", a252 + "aaa.", a252 + "aaa.", a252 + "aaa.", a252 + "aaa."},
      {a252 + "aaaa", a252 + "aaaa", a252 + "aaaa", a252 + "aaaa", a252 + "aaaa", a252 + "aaaa"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.taskName.size());
    TaskTexts task;
    task.taskName = taskText(c.taskName);
    buildTaskFileNames(task);
    EXPECT_EQ(task.tidFileName, taskText(c.tid));
    EXPECT_EQ(task.crvFileName, taskText(c.crv));
    EXPECT_EQ(task.resFileName, taskText(c.res));
    EXPECT_EQ(task.phvFileName, taskText(c.phv));
    EXPECT_EQ(task.cinFileName, taskText(c.cin));
  }
}

// A geometry is kept when x and y are at least 0, the size is above 0 and no wider or higher than
// the screen; position plus size may pass the edge. Otherwise the window is 636 by 460, cut to the
// screen and centred with integer halves. On 1024 by 768: (1024-636)/2 = 194 and (768-460)/2 =
// 154. On 1025 by 769: 389/2 and 309/2 also give 194 and 154. On 800 by 400: x = 82, and the
// height is cut to 400 with y = 0.
TEST(SettleWindowGeometry, keeps_a_geometry_on_the_screen_or_centres_636_by_460) {
  struct Case {
    WindowGeometry configured;
    int screenWidth, screenHeight;
    WindowGeometry expected;
  };
  const Case cases[] = {
      {{0, 0, 800, 600}, 1024, 768, {0, 0, 800, 600}},
      // A window reaching past the screen's edge still stands.
      {{500, 400, 800, 600}, 1024, 768, {500, 400, 800, 600}},
      {{0, 0, 1024, 768}, 1024, 768, {0, 0, 1024, 768}},
      {{-1, 0, 800, 600}, 1024, 768, {194, 154, 636, 460}},
      {{0, -1, 800, 600}, 1024, 768, {194, 154, 636, 460}},
      {{0, 0, 1025, 600}, 1024, 768, {194, 154, 636, 460}},
      {{0, 0, 800, 769}, 1024, 768, {194, 154, 636, 460}},
      {{0, 0, 800, 0}, 1024, 768, {194, 154, 636, 460}},
      {{0, 0, 0, 0}, 800, 400, {82, 0, 636, 400}},
      {{0, 0, 0, 0}, 1025, 769, {194, 154, 636, 460}},
      {{0, 0, 0, 0}, 500, 300, {0, 0, 500, 300}},
      // Without a display the screen is 0 by 0.
      {{10, 20, 300, 200}, 0, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const WindowGeometry g = settleWindowGeometry(c.configured, c.screenWidth, c.screenHeight);
    SCOPED_TRACE(std::to_string(c.configured.x) + "," + std::to_string(c.configured.y) + " " +
                 std::to_string(c.configured.width) + "x" + std::to_string(c.configured.height) +
                 " on " + std::to_string(c.screenWidth) + "x" + std::to_string(c.screenHeight));
    EXPECT_EQ(g.x, c.expected.x);
    EXPECT_EQ(g.y, c.expected.y);
    EXPECT_EQ(g.width, c.expected.width);
    EXPECT_EQ(g.height, c.expected.height);
  }
}

std::vector<std::string> fixtureLines() {
  std::ifstream in(std::string(ZELMOR_ENTRY_FIXTURES) + "/entry.cfg");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(ReadEntryConfig, reads_lines_36_37_and_39_by_reads) {
  struct Case {
    const char* name;
    bool fileExists;
    std::vector<std::pair<int, std::string>> replacedLines;
    int lineCount;  // -1: a directory in the file's place
    std::string editor;
    WindowGeometry geometry;
    bool skipPreselection;
    int wrongLine;  // 0: no message
  };
  const Case cases[] = {
      {"no file", false, {}, 0, "gvim", {0, 0, 0, 0}, false, 0},
      {"a directory named zelmor.cfg", false, {}, -1, "gvim", {0, 0, 0, 0}, false, 0},
      {"a full file", true, {}, 40, "xterm -e vi", {10, 20, 300, 200}, false, 0},
      {"the switch set", true, {{39, ".TRUE."}}, 40, "xterm -e vi", {10, 20, 300, 200}, true, 0},
      {"an unquoted command keeps its first word",
       true,
       {{36, "xterm -e vi"}},
       40,
       "xterm",
       {10, 20, 300, 200},
       false,
       0},
      {"line 37 ended early",
       true,
       {{37, "0 0 800 /"}},
       40,
       "xterm -e vi",
       {0, 0, 800, 0},
       false,
       0},
      {"lines 38 and 40 are not judged",
       true,
       {{38, "not numbers"}, {40, "nor here"}},
       40,
       "xterm -e vi",
       {10, 20, 300, 200},
       false,
       0},
      {"lines 1 to 35 are passed over whatever they hold",
       true,
       {{14, "1.5"}, {33, "maybe"}},
       40,
       "xterm -e vi",
       {10, 20, 300, 200},
       false,
       0},
      {"words on line 37",
       true,
       {{37, "left top wide high"}},
       40,
       "xterm -e vi",
       {0, 0, 0, 0},
       false,
       37},
      {"a word on line 39",
       true,
       {{39, "maybe"}},
       40,
       "xterm -e vi",
       {10, 20, 300, 200},
       false,
       39},
      // The text of line 36 comes from line 37; every later read moves one line down, and line
      // 40's numbers meet the logical read.
      {"a blank line 36", true, {{36, ""}}, 40, "10", {1, 2, 3, 4}, false, 39},
      {"a file ending after line 37", true, {}, 37, "xterm -e vi", {10, 20, 300, 200}, false, 39},
      {"a file ending after line 38", true, {}, 38, "xterm -e vi", {10, 20, 300, 200}, false, 39},
      {"a file of 30 lines", true, {}, 30, "gvim", {0, 0, 0, 0}, false, 36},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // readEntryConfig and the message file use the plain names zelmor.cfg and zelmor.msg, so the
    // process works inside a fresh directory for each case.
    const std::string dir = (std::filesystem::temp_directory_path() / "zelmor-entry-XXXXXX");
    std::string pattern = dir;
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(pattern);
    if (c.lineCount < 0) std::filesystem::create_directory("zelmor.cfg");
    if (c.fileExists) {
      std::vector<std::string> lines = fixtureLines();
      // Case line numbers count from 1.
      for (const auto& [number, text] : c.replacedLines) lines[number - 1] = text;
      std::ofstream out("zelmor.cfg");
      for (int i = 0; i < c.lineCount; ++i) out << lines[i] << "\n";
    }
    // The message file is opened before the read, so a wrong-value message lands in zelmor.msg. It
    // is closed before the read-back, so its content is complete.
    ASSERT_TRUE(openMessageFile());
    // -5 is a marker: any target the read leaves unfilled must come back as 0, never as -5.
    WindowGeometry geometry{-5, -5, -5, -5};
    const bool read = readEntryConfig(geometry);
    closeMessageFile();
    std::ifstream msg("zelmor.msg");
    std::stringstream messages;
    messages << msg.rdbuf();

    // The result is true exactly when no wrong value was reported.
    EXPECT_EQ(read, c.wrongLine == 0);
    if (c.wrongLine == 0) {
      EXPECT_EQ(messages.str(), "");
    } else {
      EXPECT_EQ(messages.str(), " There is a wrong value in line " + std::to_string(c.wrongLine) +
                                    " of \"zelmor.cfg\" file!\n");
    }
    EXPECT_EQ(entryState.editorCommand, taskText(c.editor));
    EXPECT_EQ(entryState.skipPreselection, c.skipPreselection);
    // Also after a wrong value: the targets a failed read leaves unfilled keep the 0 they got
    // before the reads, whatever the caller passed in.
    EXPECT_EQ(geometry.x, c.geometry.x);
    EXPECT_EQ(geometry.y, c.geometry.y);
    EXPECT_EQ(geometry.width, c.geometry.width);
    EXPECT_EQ(geometry.height, c.geometry.height);
    // The old directory is restored before removing the temporary one, because the process must
    // not stand in a directory being deleted.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(pattern);
  }
}

// The fixed prefix is 15 characters, followed by the digits YYYYMMDD. Month and day are checked
// only against their ranges, not against the calendar.
TEST(ProgramVersionText, is_zelmor_v_a_version_ending_in_a_letter_and_an_eight_digit_build_date) {
  const std::string version = programVersionText();
  ASSERT_EQ(version.size(), std::string("Zelmor v1.0.0a-").size() + 8);
  EXPECT_EQ(version.substr(0, 15), "Zelmor v1.0.0a-");
  const std::string date = version.substr(15);
  for (char c : date) EXPECT_TRUE(c >= '0' && c <= '9') << version;
  const int month = std::stoi(date.substr(4, 2));
  const int day = std::stoi(date.substr(6, 2));
  EXPECT_GE(std::stoi(date.substr(0, 4)), 2024);
  EXPECT_TRUE(month >= 1 && month <= 12) << version;
  EXPECT_TRUE(day >= 1 && day <= 31) << version;
}

}  // namespace
