// zelmort and zelmorx run as processes, each in a directory of its own, as a user would start
// them: their standard output, standard error, exit status and zelmor.msg.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Reads the whole file as raw bytes; a file that cannot be opened gives no characters, so the
// result is an empty string.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string maskDates(const std::string& text) {
  // Matches a time stamp made of a three-letter weekday, a three-letter month, a day padded with a
  // blank or a digit, hh:mm:ss and a four-digit year, and puts DATE in its place, so that expected
  // texts such as " at DATE: Task has been finished." compare on every run. The regex is static
  // and is built only once.
  static const std::regex dateTime(R"([A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d \d{4})");
  return std::regex_replace(text, dateTime, "DATE");
}

// What one run leaves behind. status stays -1 when the process did not exit normally, so a killed
// process cannot pass for exit code 0. msgExists tells a missing zelmor.msg apart from an empty
// one.
struct Outcome {
  int status = -1;
  std::string out;  // standard output, dates masked
  std::string err;
  std::string msg;  // zelmor.msg, dates masked; empty when missing
  bool msgExists = false;
};

// Runs `program` with `arguments` (already quoted for the shell) in a fresh directory holding
// the given files, without a display.
Outcome run(const std::string& program, const std::string& arguments,
            const std::vector<std::pair<std::string, std::string>>& files = {}) {
  // mkdtemp fills in the XXXXXX in place, so pattern becomes the name of the new directory and is
  // used for the cd and for reading the outputs back.
  std::string pattern = (std::filesystem::temp_directory_path() / "zelmor-process-XXXXXX");
  EXPECT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path dir = pattern;
  // Each temporary stream is closed at the end of its statement, so every file is complete before
  // the program starts.
  for (const auto& [name, content] : files) std::ofstream(dir / name) << content;
  // "DISPLAY=" clears the variable for this program only. The program path is single-quoted but
  // the arguments are not, so a caller quotes "?" and "/h" itself to keep the shell from expanding
  // them. Both output streams land inside the run's own directory.
  const std::string command = "cd '" + pattern + "' && DISPLAY= '" + program + "' " + arguments +
                              " >stdout.txt 2>stderr.txt";
  const int raw = std::system(command.c_str());
  Outcome outcome;
  // std::system returns a wait status. WEXITSTATUS is read only after WIFEXITED confirms a normal
  // exit.
  outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  outcome.out = maskDates(readFile(dir / "stdout.txt"));
  outcome.err = readFile(dir / "stderr.txt");
  outcome.msgExists = std::filesystem::exists(dir / "zelmor.msg");
  if (outcome.msgExists) outcome.msg = maskDates(readFile(dir / "zelmor.msg"));
  // The directory goes away after every run, so no run sees the files of an earlier one.
  std::filesystem::remove_all(dir);
  return outcome;
}

// Every run in these tests must end with this line on standard error.
const std::string kStopLine = "STOP Zelmor statement executed\n";
// The eight digits are matched by pattern, so the expected texts hold for any build date.
const std::regex kBanner(R"( Zelmor v1\.0\.0a-\d{8}\n)");

// The banner line, checked by pattern, and what follows it.
std::string afterBanner(const std::string& text) {
  std::smatch match;
  // regex_search finds a match anywhere, so the position check ensures the banner opens the text.
  // "<no banner>" never equals an expected text, so a missing banner fails the comparison.
  if (!std::regex_search(text, match, kBanner) || match.position(0) != 0) return "<no banner>";
  return text.substr(match.length(0));
}

std::string usageText() {
  return readFile(std::string(ZELMOR_ENTRY_FIXTURES) + "/usage.txt");
}

// The three lines printed when the task file is absent. The time stamp is already masked to DATE.
std::string missingTask(const std::string& fileName) {
  return " \"" + fileName +
         "\" file cannot be found.\n"
         " Type \"zelmor.exe -h\" for help!\n"
         " at DATE: Task has been finished.\n";
}

TEST(ConsoleVariant, help_arguments_print_the_usage_text_and_stop) {
  // A trailing blank ("'-h '") or extra words after -h still count as help. The slash and
  // question-mark forms are quoted for the shell.
  const char* arguments[] = {"-h", "-H", "'/h'", "'/H'", "'?'", "'/?'", "-h more args", "'-h '"};
  for (const char* argument : arguments) {
    SCOPED_TRACE(argument);
    const Outcome outcome = run(ZELMORT_PATH, argument);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(afterBanner(outcome.out), usageText());
    EXPECT_EQ(outcome.err, kStopLine);
    // The console variant writes no zelmor.msg, even for help.
    EXPECT_FALSE(outcome.msgExists);
  }
}

TEST(ConsoleVariant, command_line_names_the_task_file_and_the_mode) {
  struct Case {
    const char* arguments;
    const char* taskFile;
  };
  // With no argument or "-" the task falls back to zelmor.tid. A .tid in any case is dropped and a
  // lower-case .tid is appended, so "Task1.TID" looks for Task1.tid. Any second word, even ":", is
  // taken as the mode.
  const Case cases[] = {
      {"", "zelmor.tid"},
      {"-", "zelmor.tid"},
      {"- -", "zelmor.tid"},
      {"Task1.TID -", "Task1.tid"},
      {"a.tid.tid -", "a.tid.tid"},
      {"ab :", "ab.tid"},
      {".tid -", ".tid"},
      {"-help -", "-help.tid"},
      // Only the first argument is tested for help: -h as the mode runs the task.
      {"task -h", "task.tid"},
      {"task - ignored further arguments", "task.tid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Outcome outcome = run(ZELMORT_PATH, c.arguments);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(afterBanner(outcome.out), missingTask(c.taskFile));
    EXPECT_EQ(outcome.err, kStopLine);
  }
}

// A complete task file. Only the first and the last messages are checked, not what the run prints
// in between.
TEST(ConsoleVariant, reads_a_task_file_and_ends_the_task) {
  const std::string task =
      "0.1\n0.001 0.001\n14.0 0\n400.0 1\n59.16 0\n0.0 0\n0.0 0\n0.1 1\n0.0 0\n10.0 0\n16.5 0\n"
      "0\n0.0\n50.0 0\n0.01 1\n0.001 0\n0.0 0\n0.0 350.0 1\n0.1 300.0 1\n0.2 250.0 1\n-10 /\n";
  const Outcome outcome = run(ZELMORT_PATH, "run1 -", {{"run1.tid", task}});
  EXPECT_EQ(outcome.status, 0);
  const std::string messages = afterBanner(outcome.out);
  // rfind with position 0 is a starts-with test.
  EXPECT_EQ(messages.rfind(" at DATE: Reading data ...\n", 0), 0u) << messages;
  const std::string finished = " at DATE: Task has been finished.\n";
  // Stops here when the output is shorter than the closing line, so the substr below cannot start
  // before the beginning.
  ASSERT_GE(messages.size(), finished.size());
  EXPECT_EQ(messages.substr(messages.size() - finished.size()), finished);
  EXPECT_EQ(outcome.err, kStopLine);
}

TEST(ConsoleVariant, wrong_entry_configuration_line_stops_before_the_task) {
  struct Case {
    int line;
    std::string content;
    int reportedLine;
  };
  const Case cases[] = {
      {37, "left top wide high", 37},
      {39, "maybe", 39},
      {39, "1", 39},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    // Copies the fixture line by line, counting from 1, and swaps in the case's text at c.line.
    std::ifstream in(std::string(ZELMOR_ENTRY_FIXTURES) + "/entry.cfg");
    std::string config;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      config += (number == c.line ? c.content : line) + "\n";
    }
    // No task file exists, yet only the wrong-value line is printed, so the configuration is
    // judged before the task file is looked for.
    const Outcome outcome = run(ZELMORT_PATH, "task -", {{"zelmor.cfg", config}});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(afterBanner(outcome.out), " There is a wrong value in line " +
                                            std::to_string(c.reportedLine) +
                                            " of \"zelmor.cfg\" file!\n");
    EXPECT_EQ(outcome.err, kStopLine);
  }
}

TEST(WindowVariant, writes_every_message_into_zelmor_msg) {
  struct Case {
    const char* arguments;
    std::string afterBanner;
  };
  const Case cases[] = {
      {"-h", usageText()},
      {"task -", missingTask("task.tid")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Outcome outcome = run(ZELMORX_PATH, c.arguments);
    EXPECT_EQ(outcome.status, 0);
    // In the window variant nothing reaches standard output. The banner and the messages go to
    // zelmor.msg.
    EXPECT_EQ(outcome.out, "");
    ASSERT_TRUE(outcome.msgExists);
    EXPECT_EQ(afterBanner(outcome.msg), c.afterBanner);
    // The stop line goes to standard error, never into zelmor.msg.
    EXPECT_EQ(outcome.err, kStopLine);
  }
}

TEST(WindowVariant, rewrites_an_old_message_file) {
  // The old content is longer than the new text and sits at the start. afterBanner needs the
  // banner at position 0, so the test passes only if the file is rewritten from its start and not
  // appended to.
  const Outcome outcome =
      run(ZELMORX_PATH, "-h", {{"zelmor.msg", std::string(5000, 'x') + "\nold messages\n"}});
  EXPECT_EQ(afterBanner(outcome.msg), usageText());
}

}  // namespace
