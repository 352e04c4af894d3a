// The preselection window in zelmort and zelmorx run as processes without a display, the user's
// actions played from a script file named by ZELMOR_KIT_SCRIPT.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Streams the whole file in binary. When the file is missing, the ifstream fails, nothing is
// inserted and the result is an empty string, which is how Outcome::msg comes out empty.
std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Outcome holds what one run of a program leaves behind. status stays -1 unless the shell reports
// a normal exit.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
  std::string msg;                 // zelmor.msg; empty when missing
  std::vector<std::string> files;  // the names in the directory afterwards
};

// Runs `program` without arguments in a fresh directory holding `files`, with `script` as the
// user's actions.
Outcome runWithScript(const std::string& program, const std::string& script,
                      const std::vector<std::pair<std::string, std::string>>& files) {
  // mkdtemp rewrites the trailing XXXXXX in place, so pattern itself becomes the new directory's
  // path. The check is an EXPECT, so a failure is recorded but the run still goes on.
  std::string pattern =
      (std::filesystem::temp_directory_path() / "zelmor-preselection-process-XXXXXX").string();
  EXPECT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path dir = pattern;
  // Each ofstream is a temporary that closes at the end of its statement, so every file is
  // complete on disk before the program starts.
  for (const auto& [name, content] : files) std::ofstream(dir / name) << content;
  std::ofstream(dir / "script.txt") << script;
  // Changing into the directory makes every relative output (the two captured streams, zelmor.msg,
  // the task's results) land there. Emptying DISPLAY keeps the program off any display. The single
  // quotes only hold as long as no path contains a single quote.
  const std::string command = "cd '" + pattern + "' && DISPLAY= ZELMOR_KIT_SCRIPT='" + pattern +
                              "/script.txt' '" + program + "' >stdout.txt 2>stderr.txt";
  const int raw = std::system(command.c_str());
  Outcome outcome;
  // WEXITSTATUS means something only after WIFEXITED. A death by signal, or a shell that could not
  // run, gives -1.
  outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  outcome.out = readText(dir / "stdout.txt");
  outcome.err = readText(dir / "stderr.txt");
  outcome.msg = readText(dir / "zelmor.msg");
  // The names are listed after the run and sorted, so the comparison with an expected list does
  // not depend on the order the directory iterator returns.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    outcome.files.push_back(entry.path().filename().string());
  }
  std::sort(outcome.files.begin(), outcome.files.end());
  std::filesystem::remove_all(dir);
  return outcome;
}

// regex_match must cover the whole text: a space, the version, a dash, eight digits and one
// newline. Any further message line makes it fail.
const std::regex kBannerOnly(R"( Zelmor v1\.0\.0a-\d{8}\n)");

TEST(PreselectionProcess, quit_ends_either_variant_with_status_zero_before_the_task) {
  struct Case {
    const char* program;
    bool messagesInFile;
  };
  // zelmort writes its messages to stdout and zelmorx writes them to zelmor.msg, which is what
  // messagesInFile selects.
  const Case cases[] = {{ZELMORT_PATH, false}, {ZELMORX_PATH, true}};
  for (const Case& c : cases) {
    const Outcome outcome = runWithScript(c.program, "press Quit\n", {});
    EXPECT_EQ(outcome.status, 0) << c.program;
    EXPECT_EQ(outcome.err, "") << "no stop line: " << c.program;
    const std::string& messages = c.messagesInFile ? outcome.msg : outcome.out;
    EXPECT_TRUE(std::regex_match(messages, kBannerOnly)) << c.program << ": " << messages;
    // No task ran: nothing but the script, the two captured streams and the message file.
    std::vector<std::string> expected = {"script.txt", "stderr.txt", "stdout.txt"};
    if (c.messagesInFile) expected.push_back("zelmor.msg");
    EXPECT_EQ(outcome.files, expected) << c.program;
  }
}

// A one-curve task of three points in mV.
const char* kTask =
    "0.1            UE\n"
    "0.001 0.001    UVabs UVrel\n"
    "14.0 0         pKw\n"
    "400.0 1        E0\n"
    "59.16 0        ln10RTzF\n"
    "0.0 0          JH\n"
    "0.0 0          JOH\n"
    "0.1 1          C_base\n"
    "0.0 0          C_CO3\n"
    "10.0 0         lgB1_CO3\n"
    "16.5 0         lgB2_CO3\n"
    "0              protonation steps\n"
    "0.0            H:A ratio\n"
    "50.0 0         V0\n"
    "0.01 1         +TH0\n"
    "0.001 0        TA0\n"
    "0.0 0          shift\n"
    "0.0 350.0 1\n"
    "0.1 300.0 1\n"
    "0.2 250.0 1\n"
    "-10.0 /\n";

TEST(PreselectionProcess, ok_runs_the_task_file_picked_in_the_window) {
  // Both other.TID and other.tid exist. The script picks other.TID in the file field, and the test
  // then expects outputs named after "other", with no zelmor.res.
  const Outcome outcome = runWithScript(ZELMORT_PATH,
                                        "file \"Change TASKNAME\" other.TID\n"
                                        "press OK\n",
                                        {{"other.TID", kTask}, {"other.tid", kTask}});
  EXPECT_EQ(outcome.status, 0);
  // A run that reaches the task ends with this stop line on stderr, unlike the Quit case, where
  // stderr stays empty.
  EXPECT_EQ(outcome.err, "STOP Zelmor statement executed\n");
  EXPECT_NE(outcome.out.find(": Reading data ..."), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.out.find("cannot be found"), std::string::npos) << outcome.out;
  for (const char* name : {"other.cin", "other.res", "other.crv"}) {
    EXPECT_NE(std::find(outcome.files.begin(), outcome.files.end(), name), outcome.files.end())
        << name;
  }
  EXPECT_EQ(std::find(outcome.files.begin(), outcome.files.end(), "zelmor.res"),
            outcome.files.end());
}

}  // namespace
