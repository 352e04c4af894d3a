// The widget windows and the cursor input without a display, driven by scripted input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kit/dislin.h"
#include "kit/test_seam.h"
#include "kit/widgets.h"

namespace {

// Filled by onEvent. buildDialog clears it, and so do the tests that build their own windows.
std::vector<int> reported;  // ids the kit passed to the callback, in order
// The kit's create calls write these ids. Tests compare reported against them and derive container
// ids from them.
int idList = 0, idName = 0, idValue = 0, idFitted = 0, idOk = 0, idQuit = 0, idHelp = 0;

// Records every id. For the Help button it also opens a message box, which a "msgbox ok" script
// line answers.
void onEvent(int& id) {
  reported.push_back(id);
  if (id == idHelp) MSGBOX("Modifying the initial parameters:||Choose ...");
}

// A window like the parameter dialog: a button row, a list, two labelled fields, a check box.
void buildDialog() {
  // Cleared so each test sees only the reports from its own window.
  reported.clear();
  SWGPOP("NOOK");
  SWGPOS(64, 51);
  SWGSIZ(636, 460);
  SWGTIT("zelmor test");
  int main = 0, row = 0, form = 0, column = 0;
  WGINI("VERT", main);
  WGBAS(main, "HORI", row);
  // SWG settings apply to the widgets created after them. OK gets width 7, and Quit and Help get
  // 8, as the chars= values in the window dump show.
  SWGSPC(1.0, 0.5);
  SWGWTH(7);
  WGOK(row, idOk);
  SWGWTH(8);
  WGQUIT(row, idQuit);
  WGPBUT(row, "Help", idHelp);
  SWGCBK(idHelp, onEvent);
  WGBAS(main, "FORM", form);
  // This position and size go to the column created next, which the dump lists as pos=0,0
  // size=596x10.
  SWGPOS(0, 0);
  SWGSIZ(596, 10);
  SWGWTH(30);
  WGBAS(form, "VERT", column);
  WGLIS(column, "Parameter  1: pKw|Parameter  2: E0|Parameter  3: ln10RTzF", 1, idList);
  SWGCBK(idList, onEvent);
  WGLTXT(column, "Parameter: ", "pKw", 32, idName);
  // The name field is inactive, so scripted typing into it is ignored and not reported.
  SWGATT(idName, "INACTIVE", "STATUS");
  WGLTXT(column, "Initial value: ", "  1.400000E+01", 32, idValue);
  SWGCBK(idValue, onEvent);
  WGBUT(column, "Fitted", 1, idFitted);
  SWGCBK(idFitted, onEvent);
}

TEST(KitWidgets, ScriptedUserActionsReachTheCallbackInOrder) {
  kit::test::forceHeadless(true);
  buildDialog();
  // WGFIN's wait takes one script line per user action, in order. List items count from 1, and
  // labels containing spaces are quoted.
  kit::test::pushScript("select #1 3");
  kit::test::pushScript("text \"Initial value: \" 1.5E3");
  kit::test::pushScript("toggle Fitted");
  kit::test::pushScript("press Help");
  kit::test::pushScript("msgbox ok");
  kit::test::pushScript("text Parameter: typed");  // inactive: ignored, not reported
  kit::test::pushScript("press OK");
  kit::test::pushScript("key 13");  // left for the next wait
  WGFIN();
  // Help is reported when pressed. The inactive field's typing and the OK press are not reported,
  // and neither has a callback.
  EXPECT_EQ(reported, (std::vector<int>{idList, idValue, idFitted, idHelp}));
  int item = 0;
  GWGLIS(idList, item);
  EXPECT_EQ(item, 3);
  std::string text;
  // The field holds the typed text exactly, without the leading spaces of its initial value.
  GWGTXT(idValue, text);
  EXPECT_EQ(text, "1.5E3");
  GWGTXT(idName, text);
  // The inactive field keeps its initial text despite the scripted typing.
  EXPECT_EQ(text, "pKw");
  std::vector<std::string> log = kit::test::widgetLog();
  EXPECT_NE(
      std::find(log.begin(), log.end(), "msgbox Modifying the initial parameters:||Choose ..."),
      log.end());
  // The cursor entry stayed for CSRPOS.
  CSRMOD("READ", "POS");
  // The key left in the script after OK is read by the first CSRPOS once READ mode is set.
  int x = 0, y = 0, key = 0;
  CSRPOS(x, y, key);
  EXPECT_EQ(key, 13);
}

TEST(KitWidgets, SettingRoutinesNeverCallTheCallback) {
  kit::test::forceHeadless(true);
  buildDialog();
  // Setting routines change state without any report, unlike the same changes made through
  // scripted input.
  SWGLIS(idList, 2);
  SWGTXT(idValue, "  4.000000E+02");
  SWGBUT(idFitted, 0);
  SWGATT(idList, "a|b|c|d", "LIST");
  EXPECT_TRUE(reported.empty());
  int item = 0;
  GWGLIS(idList, item);
  EXPECT_EQ(item, 2);  // a new item list keeps the selected position
  SWGATT(idList, "only", "LIST");
  GWGLIS(idList, item);
  EXPECT_EQ(item, 1);  // ... as far as the new list reaches
  std::string text;
  GWGTXT(idValue, text);
  EXPECT_EQ(text, "  4.000000E+02");
  kit::test::pushScript("toggle Fitted");  // from 0 to 1
  kit::test::pushScript("press OK");
  WGFIN();
  EXPECT_EQ(reported, (std::vector<int>{idFitted}));
}

TEST(KitWidgets, TextAreaKeepsItsLastLinesCutTo256Characters) {
  kit::test::forceHeadless(true);
  int main = 0, area = 0;
  WGINI("VERT", main);
  WGSTXT(main, 12, 11, area);
  // Thirteen lines, then one of 300 characters. The area keeps only the last 11 lines, matching
  // WGSTXT's last size argument, and the long line is cut to 256 characters.
  for (int i = 1; i <= 13; ++i) SWGTXT(area, "line " + std::to_string(i));
  SWGTXT(area, std::string(300, 'x'));
  // findWidget exposes the kit's own record of the widget; it is read before WGFIN closes the
  // window.
  const std::vector<std::string>& lines = kit::findWidget(area)->lines;
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines.front(), "line 4");  // 14 lines given, the oldest three dropped
  EXPECT_EQ(lines[9], "line 13");
  EXPECT_EQ(lines.back(), std::string(256, 'x'));
  WGFIN();
}

TEST(KitWidgets, FileFieldTakesThePickedPathAndReportsIt) {
  kit::test::forceHeadless(true);
  reported.clear();
  int main = 0, row = 0, ok = 0, field = 0, edit = 0;
  WGINI("VERT", main);
  WGBAS(main, "HORI", row);
  WGOK(row, ok);
  // Pressing the button runs "true", and the widget log records it as "command true".
  WGCMD(row, "Edit a file", "true", edit);
  SWGCBK(edit, onEvent);
  WGFIL(row, "Change TASKNAME", "zelmor", "*.tid", field);
  SWGCBK(field, onEvent);
  kit::test::pushScript("press \"Edit a file\"");  // runs the command, then reports it
  // A file line stands for a path picked through the named file field. The field is reported after
  // it takes the path.
  kit::test::pushScript("file \"Change TASKNAME\" /data/run2.tid");
  kit::test::pushScript("press OK");
  WGFIN();
  // Order follows the script: the command button first, then the file field.
  EXPECT_EQ(reported, (std::vector<int>{edit, field}));
  std::string file;
  GWGFIL(field, file);
  EXPECT_EQ(file, "/data/run2.tid");
  std::vector<std::string> log = kit::test::widgetLog();
  EXPECT_NE(std::find(log.begin(), log.end(), "command true"), log.end());
}

// A command button tells whether its command started: the shell's 127 (not found) and 126 (not
// executable) are the command's failure to start; any status of a command that ran is not.
TEST(KitWidgets, CommandButtonTellsWhetherItsCommandStarted) {
  kit::test::forceHeadless(true);
  const std::filesystem::path plain =
      std::filesystem::temp_directory_path() / ("kit-plain-" + std::to_string(::getpid()));
  // The only permission is owner read, so the shell cannot run this file by its path, and the
  // command counts as not started.
  std::ofstream(plain) << "true\n";
  std::filesystem::permissions(plain, std::filesystem::perms::owner_read);
  struct Case {
    std::string command;
    int started;
  };
  // Exit status 3 and a command that kills its own shell still count as started. An unknown name,
  // the unexecutable file and an empty command count as not started.
  const Case cases[] = {{"true", 1},          {"exit 3", 1},
                        {"kill -TERM $$", 1}, {"no-such-editor-of-zelmor", 0},
                        {plain.string(), 0},  {"", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    int main = 0, row = 0, edit = 0;
    WGINI("VERT", main);
    WGBAS(main, "HORI", row);
    WGCMD(row, "Edit a file", c.command, edit);
    SWGCBK(edit, onEvent);
    // Preset to 7 so the test proves that GWGCMD writes -1 before any press.
    int started = 7;
    GWGCMD(edit, started);
    EXPECT_EQ(started, -1);  // not pressed yet
    reported.clear();
    kit::test::pushScript("press \"Edit a file\"");
    WGFIN();
    EXPECT_EQ(reported, std::vector<int>{edit});  // reported once the command returned
    GWGCMD(edit, started);
    EXPECT_EQ(started, c.started);
  }
  std::filesystem::remove(plain);
}

TEST(KitWidgets, WithoutScriptAWaitingWindowActsAsOk) {
  kit::test::forceHeadless(true);
  buildDialog();
  WGFIN();
  EXPECT_TRUE(reported.empty());
  std::vector<std::string> log = kit::test::widgetLog();
  // With no script, the wait closes the window as if OK were pressed. The main container's id is
  // two below OK's because main and row were created just before OK.
  EXPECT_EQ(log.back(), "close " + std::to_string(idOk - 2));
}

TEST(KitWidgets, SendokClosesTheWindowAtTheNextWgfin) {
  kit::test::forceHeadless(true);
  int form = 0;
  // The title set before WGINI goes to this window.
  SWGTIT("Zelmor is fitting ...");
  WGINI("FORM", form);
  // REAWGT shows the window without waiting, so the pushed OK stays in the script until
  // clearScript below.
  REAWGT();
  kit::test::pushScript("press OK");  // not for this window: it never waits
  // The next WGFIN closes the window at once instead of waiting for input.
  SENDOK();
  WGFIN();
  std::vector<std::string> log = kit::test::widgetLog();
  EXPECT_EQ(log.back(), "close " + std::to_string(form));
  SENDOK();  // no window open: nothing to do
  WGFIN();
  // Drops the unused "press OK" so a later test does not consume it.
  kit::test::clearScript();
}

// Quit ends the process with status 0 and the files written so far are complete.
std::ofstream& resultStream() {
  // A function-local static lives outside the lambda. The parent checks that its contents reached
  // the file after Quit's exit.
  static std::ofstream stream;
  return stream;
}

TEST(KitWidgetsDeathTest, QuitEndsTheProcessWithStatusZeroAfterFlushingFiles) {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kit-quit-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::path results = dir / "task.res";
  std::filesystem::path cfile = dir / "c.txt";
  auto quitAfterWriting = [&]() {
    kit::test::forceHeadless(true);
    resultStream().open(results);
    resultStream() << "results so far\n";
    // A C stdio stream is left open and unflushed, to show that Quit's exit also flushes C
    // streams.
    std::FILE* c = std::fopen(cfile.c_str(), "w");
    std::fputs("c stream\n", c);
    buildDialog();
    kit::test::pushScript("press Quit");
    WGFIN();
    std::abort();  // Quit never comes back
  };
  // EXPECT_EXIT runs the lambda in a child process. The files are read back here in the parent,
  // after the child has ended.
  EXPECT_EXIT(quitAfterWriting(), ::testing::ExitedWithCode(0), "");
  std::ifstream in(results);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "results so far");
  std::ifstream cin(cfile);
  std::getline(cin, line);
  EXPECT_EQ(line, "c stream");
  std::filesystem::remove_all(dir);
}

TEST(KitWidgetsDeathTest, NoDisplayWritesOneLineToTheLogOnceItIsNamed) {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kit-log-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::path log = dir / "zelmor.log";
  auto runWithoutDisplay = [&]() {
    kit::test::forceHeadless(true);
    buildDialog();
    WGFIN();  // no display, no script: taken as OK
    // The second wait also has no display, yet the failure to reach one must be written only once.
    buildDialog();
    WGFIN();
    // The log file is named only after both waits, and the line must still reach it once it is
    // named.
    ERRDEV("FILE");
    ERRFIL(log.string());
    CSRMOD("READ", "POS");
    int x = 0, y = 0, key = 0;
    CSRPOS(x, y, key);
    std::exit(key == 0 ? 0 : 3);  // the window counts as closed
  };
  EXPECT_EXIT(runWithoutDisplay(), ::testing::ExitedWithCode(0), "");
  std::ifstream in(log);
  std::stringstream all;
  all << in.rdbuf();
  std::string text = all.str();
  EXPECT_NE(text.find("No display could be reached"), std::string::npos) << text;
  // find and rfind agree only if the phrase occurs exactly once.
  EXPECT_EQ(text.find("No display"), text.rfind("No display"));  // once
  std::filesystem::remove_all(dir);
}

// With ZELMOR_KIT_DUMP set, every finished page and every closed window leave a text file.
TEST(KitDump, PagesAndWindowTreesGoToTheDumpDirectory) {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kit-dump-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  ::setenv("ZELMOR_KIT_DUMP", dir.c_str(), 1);
  kit::test::forceHeadless(true);
  METAFL("CONS");
  PAGE(2970, 2306);
  SCRMOD("REVERS");
  DISINI();
  PAGORG("BOTTOM");
  HEIGHT(30);
  TXTJUS("CENT");
  // The dump shows this text at y=1851 with h=30, which is 1881 minus the height of 30.
  MESSAG("working...", 2480, 1881);
  WINMOD("NOHOLD");
  // Finishing the page writes the first dump file, named after the CONS device and DISFIN.
  DISFIN();
  buildDialog();
  // Closing the window writes the second file, numbered after the page.
  WGFIN();
  ::unsetenv("ZELMOR_KIT_DUMP");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  // Sorted so the names follow the dump counter.
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names,
            (std::vector<std::string>{"dump-001-page-CONS-DISFIN.txt", "dump-002-window.txt"}));
  std::ifstream page(dir / names[0]);
  std::string first, second, third;
  std::getline(page, first);
  std::getline(page, second);
  std::getline(page, third);
  EXPECT_EQ(first, "page w=2970 h=2306 device=CONS background=ffffff");
  EXPECT_EQ(second, "fill rgb=ffffff");
  EXPECT_EQ(third.rfind("text x=", 0), 0u);
  EXPECT_NE(third.find(" y=1851 h=30 angle=0 rgb=000000 \"working...\""), std::string::npos)
      << third;
  std::ifstream window(dir / names[1]);
  std::stringstream tree;
  tree << window.rdbuf();
  // No script changed the window, so the value field still shows its label and initial text.
  EXPECT_NE(tree.str().find("field " + std::to_string(idValue) + " parent="), std::string::npos);
  EXPECT_NE(tree.str().find("label=\"Initial value: \" text=\"  1.400000E+01\""), std::string::npos)
      << tree.str();
  std::filesystem::remove_all(dir);
}

// Reads a file as lines without their newlines. A missing file gives an empty vector.
std::vector<std::string> linesOfFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The dump of a window shows it as the user leaves it, and a message box carries the title of
// the window it was opened from, or of the latest window once that is closed.
TEST(KitDump, AWindowIsDumpedAsItStandsWhenItCloses) {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kit-window-dump-" + std::to_string(::getpid()));
  // Cleared first so files left by an earlier run with the same process id don't change the count
  // of three.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  ::setenv("ZELMOR_KIT_DUMP", dir.c_str(), 1);
  kit::test::forceHeadless(true);
  kit::test::clearScript();
  SWGWTH(0);  // an earlier window's width would hold for the button row
  buildDialog();
  // The focus shows in the window line as focus=, next to default=, which is OK's id as well.
  SWGFOC(idOk);
  for (const char* line : {"select #1 3", "text \"Initial value: \" 1.5E3", "toggle Fitted",
                           "press Help", "msgbox ok", "press OK"}) {
    kit::test::pushScript(line);
  }
  WGFIN();
  // Opened after the window closed, so it carries the title of the latest window.
  MSGBOX("after the window");
  ::unsetenv("ZELMOR_KIT_DUMP");
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) files.push_back(entry.path());
  // After sorting, the message box opened during the wait comes first, then the window dumped when
  // it closed, then the later message box.
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(linesOfFile(files[0]),
            (std::vector<std::string>{
                "message \"zelmor test\" text=\"Modifying the initial parameters:||Choose ...\""}));
  // Container ids come from creation order: main and row were made just before OK, and form and
  // column just after Help.
  const std::string main = std::to_string(idOk - 2), row = std::to_string(idOk - 1);
  const std::string form = std::to_string(idHelp + 1), column = std::to_string(idHelp + 2);
  const std::string ok = std::to_string(idOk);
  // The dump shows the script's changes: item 3 selected, the typed value, and the check box
  // switched from its initial 1 to off.
  EXPECT_EQ(
      linesOfFile(files[1]),
      (std::vector<std::string>{
          "window " + main + " \"zelmor test\" pos=64,51 size=636x460 focus=" + ok +
              " default=" + ok,
          "container " + main + " parent=0 layout=VERT",
          "container " + row + " parent=" + main + " layout=HORI",
          "ok " + ok + " parent=" + row + " label=\"OK\" chars=7",
          "quit " + std::to_string(idQuit) + " parent=" + row + " label=\"Quit\" chars=8",
          "button " + std::to_string(idHelp) + " parent=" + row + " label=\"Help\" chars=8",
          "container " + form + " parent=" + main + " layout=FORM chars=8",
          "container " + column + " parent=" + form + " layout=VERT chars=30 pos=0,0 size=596x10",
          "list " + std::to_string(idList) + " parent=" + column + " items=3 selected=3 chars=30",
          "  item 1 \"Parameter  1: pKw\"",
          "  item 2 \"Parameter  2: E0\"",
          "  item 3 \"Parameter  3: ln10RTzF\"",
          "field " + std::to_string(idName) + " parent=" + column +
              " label=\"Parameter: \" text=\"pKw\" inactive chars=30",
          "field " + std::to_string(idValue) + " parent=" + column +
              " label=\"Initial value: \" text=\"1.5E3\" chars=30",
          "checkbox " + std::to_string(idFitted) + " parent=" + column +
              " label=\"Fitted\" off chars=30",
      }));
  EXPECT_EQ(linesOfFile(files[2]),
            (std::vector<std::string>{"message \"zelmor test\" text=\"after the window\""}));
  std::filesystem::remove_all(dir);
}

// ---- Cursor input ----

TEST(KitCursor, ScriptedClicksAndKeysGiveTheirCodesAndPositions) {
  kit::test::forceHeadless(true);
  // A click at a page position, typed characters that come back one key each, a key code, and a
  // typed byte above 127.
  kit::test::pushScript("click 2480 416");
  kit::test::pushScript("type -S3");
  kit::test::pushScript("key 13");
  kit::test::pushScript("type \xe9");
  // In SET mode CSRPOS only moves the pointer to the given x and y.
  CSRMOD("SET", "POS");
  int x = 2480, y = 416, key = 0;
  CSRPOS(x, y, key);  // sets the pointer, reads nothing
  CSRMOD("READ", "POS");
  struct Expected {
    int x, y, key;
  };
  // A click gives code 5, and each typed character gives its own code in order. The byte above 127
  // comes back negative, and once the script is empty the window counts as closed with 0.
  const Expected expected[] = {{2480, 416, 5},   {2480, 416, '-'}, {2480, 416, 'S'},
                               {2480, 416, '3'}, {2480, 416, 13},  {2480, 416, -23},
                               {2480, 416, 0}};  // nobody left: closed
  for (const Expected& e : expected) {
    // Reset to -99 each round so every field must be written by CSRPOS.
    x = y = key = -99;
    CSRPOS(x, y, key);
    EXPECT_EQ(key, e.key);
    EXPECT_EQ(x, e.x);
    EXPECT_EQ(y, e.y);
  }
}

}  // namespace
