// Helpers shared by the run's tests: a private working directory per test, files in it, and the
// messages of a run caught in zelmor.msg with their date-and-time texts masked.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "model/calibration_data.h"
#include "run/run_state.h"
#include "textio/free_format_writer.h"

namespace run_test {

// Makes a fresh directory, works in it for the test's lifetime, then removes it.
class WorkingDirectory {
 public:
  WorkingDirectory() {
    previous_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "zelmor-run-XXXXXX").string();
    const char* made = mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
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

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

inline void writeFile(const std::string& name, const std::string& content) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << content;
}

inline std::string readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string fixturePath(const std::string& name) {
  return std::string(ZELMOR_RUN_FIXTURES) + "/" + name;
}

inline std::string readFixture(const std::string& name) {
  return readFile(fixturePath(name));
}

// The lines of a text, without their line feeds.
inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The 24-character date-and-time text of progress messages replaced by "DATE".
inline std::string maskDates(const std::string& text) {
  static const std::regex dateTime(R"([A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d \d{4})");
  return std::regex_replace(text, dateTime, "DATE");
}

// Sends the messages of `action` to zelmor.msg in the working directory and returns their
// lines with masked dates. The window-variant switch of the run closes the file at the end of a
// task; closing it again here is harmless.
template <typename Action>
std::vector<std::string> messagesOf(Action action) {
  openMessageFile();
  action();
  closeMessageFile();
  return linesOf(maskDates(readFile("zelmor.msg")));
}

// A fresh run state and the calibration record as at process start.
inline void resetRun() {
  closeTaskFile();
  if (runState.odrReportFile != nullptr) std::fclose(runState.odrReportFile);
  runState = RunState{};
  for (int p = 0; p < kParameterCount; ++p) {
    calibrationData.paramValue[p] = 0.0;
    calibrationData.paramFitted[p] = 0;
  }
  calibrationData.paramName = kMillivoltParamNames;
}

}  // namespace run_test

namespace run_test {

// Lines 1 to 12 of an mV task file (n protonation constants follow line 12 when stepCount > 0).
inline std::string taskHeaderText(int stepCount = 0, const std::string& e0Line = "400.0 1") {
  std::string text =
      "0.1            UE\n"
      "0.001 0.001    UVabs UVrel\n"
      "14.0 0         pKw\n" +
      e0Line +
      "\n"
      "59.16 0        ln10RTzF\n"
      "0.0 0          JH\n"
      "0.0 0          JOH\n"
      "0.1 1          C_base\n"
      "0.0 0          C_CO3\n"
      "10.0 0         lgB1_CO3\n"
      "16.5 0         lgB2_CO3\n" +
      std::to_string(stepCount) + "              protonation steps\n";
  for (int j = 1; j <= stepCount; ++j) text += std::to_string(10 - j) + ".5 0\n";
  return text;
}

// The five header lines of a curve: H:A ratio, V0, +TH0, TA0 and the shift line.
inline std::string curveHeaderText(const std::string& ta0 = "0.001",
                                   const std::string& shiftLine = "0.0 0") {
  return "0.0            H:A ratio\n"
         "50.0 0         V0\n"
         "0.01 1         +TH0\n" +
         ta0 + " 0       TA0\n" + shiftLine + "\n";
}

// A complete one-curve task as a list of lines, for cases that replace one of them: lines 1 to
// 12 of the header, the curve header at lines 13 to 17, three points and the terminator "-10 /".
inline std::vector<std::string> simpleTaskLines() {
  return linesOf(taskHeaderText() + curveHeaderText() +
                 "0.0 350.0 1\n"
                 "0.1 300.0 1\n"
                 "0.2 250.0 1\n"
                 "-10.0 /\n");
}

inline std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace run_test
