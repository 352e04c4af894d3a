// zelmor.cfg as the guide and the example describe it, against the program that reads it:
// - the guide's table of configuration lines numbers as many lines as examples/zelmor.cfg holds,
//   and that is the readers' count: a wrong value in any of these lines of the example is reported
//   with that line's number, a wrong value in the line after them is not read at all;
// - the example task gives the same result files with the example configuration as without any.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "process_support.h"

namespace {

namespace fs = std::filesystem;
using process_support::Folder;
using process_support::linesOf;
using process_support::readText;

const fs::path kSourceDir = ZELMOR_SOURCE_DIR;

// The line numbers in the first column of the guide's table of configuration lines: the table
// whose heading row begins with "| line |" under the configuration heading.
std::vector<int> guideConfigLines() {
  std::vector<int> numbers;
  bool inSection = false;
  bool inTable = false;
  static const std::regex row(R"(^\| (\d+) \|.*)");
  std::smatch match;
  for (const std::string& line : linesOf(readText(kSourceDir / "docs" / "guide.md"))) {
    if (line.rfind("## ", 0) == 0) inSection = line == "## The configuration file zelmor.cfg";
    if (line.rfind("|", 0) != 0) inTable = false;
    if (inSection && line.rfind("| line |", 0) == 0) inTable = true;
    if (inTable && std::regex_match(line, match, row)) numbers.push_back(std::stoi(match[1]));
  }
  return numbers;
}

// Runs zelmort in batch mode in `folder` and returns its standard output.
std::string runZelmort(const fs::path& folder, const std::string& task) {
  const std::string command = "cd '" + folder.string() + "' && '" ZELMORT_PATH "' " + task +
                              " - > out.txt 2> err.txt";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  return readText(folder / "out.txt");
}

std::string wrongValueMessage(int line) {
  return " There is a wrong value in line " + std::to_string(line) + " of \"zelmor.cfg\" file!\n";
}

TEST(GuideConfig, the_guide_numbers_every_line_of_the_example_once) {
  const std::vector<int> numbers = guideConfigLines();
  const std::size_t exampleLines = linesOf(readText(kSourceDir / "examples" / "zelmor.cfg")).size();
  ASSERT_EQ(numbers.size(), exampleLines);
  for (std::size_t k = 0; k < numbers.size(); ++k) EXPECT_EQ(numbers[k], int(k) + 1);
}

TEST(GuideConfig, a_wrong_value_in_each_line_of_the_guide_is_reported_with_its_number) {
  const int lineCount = static_cast<int>(guideConfigLines().size());
  ASSERT_GT(lineCount, 0);
  const std::vector<std::string> example =
      linesOf(readText(kSourceDir / "examples" / "zelmor.cfg"));
  ASSERT_EQ(static_cast<int>(example.size()), lineCount);

  // Line n holds a wrong value; n = lineCount + 1 is a line after the last one.
  for (int n = 1; n <= lineCount + 1; ++n) {
    SCOPED_TRACE("wrong value in line " + std::to_string(n));
    std::vector<std::string> lines = example;
    // A word is wrong wherever a number or a logical value is due; a text line takes any word,
    // but a quote that is never closed runs into the end of the file.
    const std::string wrong = example.size() >= std::size_t(n) &&
                                      example[n - 1].find('\'') == 0
                                  ? "'never closed"
                                  : "x";
    if (n <= lineCount) {
      lines[n - 1] = wrong;
    } else {
      lines.push_back(wrong);
    }
    Folder folder;
    std::ofstream config(folder.path() / "zelmor.cfg");
    for (const std::string& line : lines) config << line << '\n';
    config.close();

    const std::string out = runZelmort(folder.path(), "nosuchtask");
    if (n <= lineCount) {
      EXPECT_NE(out.find(wrongValueMessage(n)), std::string::npos) << out;
    } else {
      EXPECT_EQ(out.find("There is a wrong value"), std::string::npos) << out;
      // The run went past the configuration to the task file.
      EXPECT_NE(out.find("\"nosuchtask.tid\" file cannot be found."), std::string::npos) << out;
    }
  }
}

// The messages without their dates.
std::string withoutDates(const std::string& messages) {
  static const std::regex date(R"(at \w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}:)");
  return std::regex_replace(messages, date, "at DATE:");
}

std::vector<std::string> fileNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(GuideConfig, the_example_task_gives_the_same_results_with_the_example_config_as_without) {
  Folder without;
  Folder with;
  for (const Folder* folder : {&without, &with}) {
    fs::copy_file(kSourceDir / "examples" / "calib_mv.tid", folder->path() / "calib_mv.tid");
  }
  fs::copy_file(kSourceDir / "examples" / "zelmor.cfg", with.path() / "zelmor.cfg");

  const std::string messagesWithout = runZelmort(without.path(), "calib_mv");
  const std::string messagesWith = runZelmort(with.path(), "calib_mv");
  EXPECT_EQ(withoutDates(messagesWith), withoutDates(messagesWithout));
  EXPECT_NE(messagesWith.find(": Writing the results ..."), std::string::npos) << messagesWith;

  std::vector<std::string> filesWith = fileNames(with.path());
  filesWith.erase(std::find(filesWith.begin(), filesWith.end(), "zelmor.cfg"));
  EXPECT_EQ(filesWith, fileNames(without.path()));
  for (const char* name : {"calib_mv.res", "calib_mv.crv", "calib_mv.cin", "calib_mv.phv"}) {
    ASSERT_TRUE(fs::exists(without.path() / name)) << name;
    EXPECT_EQ(readText(with.path() / name), readText(without.path() / name)) << name;
  }
}

}  // namespace
