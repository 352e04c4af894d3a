// The batch run end to end, as a chemist runs it: `zelmort TASK -` in a folder of its own, on the
// example task files of examples/ (made by scripts/make_examples.py from known true values).
// The fitted values, and the p[H] of the readings converted with them, must lie within three
// standard deviations of the true ones, the written files must have the columns of their record
// layouts, the modified task file must start a task that fits to the same values, and the
// message channel must show the batch run's progress.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "process_support.h"

namespace {

namespace fs = std::filesystem;
using process_support::Folder;
using process_support::readText;

fs::path zelmortPath() {
#ifdef ZELMORT_PATH
  return ZELMORT_PATH;
#else
  // Built in the same tree: build/tests/run/<test program> and build/entry/zelmort.
  return fs::canonical("/proc/self/exe").parent_path() / ".." / ".." / "entry" / "zelmort";
#endif
}

fs::path examplesFolder() {
#ifdef ZELMOR_EXAMPLES
  return ZELMOR_EXAMPLES;
#else
  return fs::path(ZELMOR_RUN_FIXTURES) / ".." / ".." / ".." / "examples";
#endif
}

fs::path shapeFixture(const std::string& name) {
  return fs::path(ZELMOR_RUN_FIXTURES) / "batch" / name;
}

struct Outcome {
  int exitStatus = -1;
  std::string out;
  std::string err;
};

std::vector<std::string> readLines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs zelmort with the task name and mode in `folder`, with no display.
Outcome runZelmort(const fs::path& folder, const std::string& task, const std::string& mode) {
  const fs::path out = folder / "stdout.txt";
  const fs::path err = folder / "stderr.txt";
  const std::string program = zelmortPath().string();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(127);
    if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) {
      _exit(127);
    }
    unsetenv("DISPLAY");
    execl(program.c_str(), program.c_str(), task.c_str(), mode.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  Outcome outcome;
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) outcome.exitStatus = WEXITSTATUS(status);
  outcome.out = readText(out);
  outcome.err = readText(err);
  return outcome;
}

// Copies examples/<task>.tid into the folder and runs it in batch mode.
Outcome runExample(const fs::path& folder, const std::string& task) {
  fs::copy_file(examplesFolder() / (task + ".tid"), folder / (task + ".tid"));
  return runZelmort(folder, task, "-");
}

// A shape line gives each column of the expected line: '#' a digit, '%' a digit or a blank, '~' a
// sign of an exponent, '?' a blank or a minus sign; every other character stands for itself.
bool matchesShape(const std::string& line, const std::string& shape) {
  if (line.size() != shape.size()) return false;
  for (std::size_t c = 0; c < shape.size(); ++c) {
    const char s = shape[c];
    const char l = line[c];
    const bool digit = l >= '0' && l <= '9';
    bool ok = false;
    switch (s) {
      case '#':
        ok = digit;
        break;
      case '%':
        ok = digit || l == ' ';
        break;
      case '~':
        ok = l == '+' || l == '-';
        break;
      case '?':
        ok = l == ' ' || l == '-';
        break;
      default:
        ok = l == s;
    }
    if (!ok) return false;
  }
  return true;
}

void expectShapes(const std::vector<std::string>& lines, const std::vector<std::string>& shapes,
                  const std::string& what) {
  ASSERT_EQ(lines.size(), shapes.size()) << what;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(matchesShape(lines[i], shapes[i]))
        << what << " line " << i + 1 << "\n  got:   [" << lines[i] << "]\n  shape: [" << shapes[i]
        << "]";
  }
}

struct TrueValue {
  double value;
  int flag;
};

// examples/<task>.truth: "name true-value start-value fitted-flag" per parameter.
std::map<std::string, TrueValue> readTruth(const std::string& task) {
  std::map<std::string, TrueValue> truth;
  for (const std::string& line : readLines(examplesFolder() / (task + ".truth"))) {
    if (line.empty() || line[0] == '#' || line.starts_with("conversion")) continue;
    std::istringstream in(line);
    std::string name;
    double value = 0, start = 0;
    int flag = 0;
    in >> name >> value >> start >> flag;
    truth[name] = {value, flag};
  }
  return truth;
}

struct Conversion {
  double vm, em, pH;
};

// The readings of the conversion section with their true p[H], in task-file order.
std::vector<Conversion> readTrueConversions(const std::string& task) {
  std::vector<Conversion> conversions;
  for (const std::string& line : readLines(examplesFolder() / (task + ".truth"))) {
    if (!line.starts_with("conversion ")) continue;
    std::istringstream in(line.substr(11));
    Conversion c{};
    in >> c.vm >> c.em >> c.pH;
    conversions.push_back(c);
  }
  return conversions;
}

struct ResultLine {
  double value = 0;
  double stdDev = 0;
  bool fitted = false;
};

// The parameter table of a results file: name in columns 2-9, final value in 10-23, and on a
// fitted line the standard deviation in 24-37.
std::map<std::string, ResultLine> readParameterTable(const fs::path& resFile) {
  std::map<std::string, ResultLine> table;
  bool inTable = false;
  for (const std::string& line : readLines(resFile)) {
    if (line.starts_with("     Name  Final value")) {
      inTable = true;
      continue;
    }
    if (line.starts_with("*****")) inTable = false;
    if (!inTable || line.size() < 30) continue;
    std::string name = line.substr(1, 8);
    name.erase(0, name.find_first_not_of(' '));
    ResultLine result;
    result.value = std::stod(line.substr(9, 14));
    result.fitted = line.substr(25, 5) != "fixed";
    if (result.fitted) result.stdDev = std::stod(line.substr(23, 14));
    table[name] = result;
  }
  return table;
}

TEST(BatchRun, fitted_values_and_converted_p_h_lie_within_three_standard_deviations_of_the_truth) {
  struct Electrode {
    const char* task;
    const char* e0;  // the names of parameters 2 and 3 in the task's reading mode
    const char* slope;
  };
  for (const Electrode& electrode :
       {Electrode{"calib_mv", "E0", "ln10RTzF"}, Electrode{"calib_ph", "Id", "m"}}) {
    const std::string task = electrode.task;
    Folder folder;
    const Outcome outcome = runExample(folder.path(), task);
    ASSERT_EQ(outcome.exitStatus, 0) << task << outcome.err;
    const std::map<std::string, ResultLine> table =
        readParameterTable(folder.path() / (task + ".res"));
    const std::map<std::string, TrueValue> truth = readTruth(task);
    ASSERT_FALSE(truth.empty()) << task;
    for (const auto& [name, expected] : truth) {
      const auto found = table.find(name);
      if (found == table.end()) {
        ADD_FAILURE() << task << ": " << name << " is missing from the results file";
        continue;
      }
      const ResultLine& got = found->second;
      EXPECT_EQ(got.fitted, expected.flag != 0) << task << ": " << name;
      if (expected.flag == 0) {
        EXPECT_NEAR(got.value, expected.value, 1e-6 * std::fabs(expected.value))
            << task << ": fixed " << name << " keeps its value";
        continue;
      }
      EXPECT_GT(got.stdDev, 0.0) << task << ": " << name;
      EXPECT_LE(std::fabs(got.value - expected.value), 3.0 * got.stdDev)
          << task << ": " << name << " = " << got.value << " +- " << got.stdDev << ", true "
          << expected.value;
    }

    // The readings of the conversion section are converted with the fitted electrode:
    // p[H] = (E0 - Em)/s. With the fitted E0 + a and s + b against the true E0 and s, the
    // converted p[H] differs from the true one by exactly (a - b p[H]true)/(s + b); the
    // readings themselves are exact in the truth file, so their own uncertainty does not enter.
    // The fit's E0 and slope lie within three standard deviations of the truth (checked
    // above), so |a| + |b| p[H] <= 3 (SD(E0) + SD(s) p[H]) bounds the error whatever the
    // correlation of the two, and F10.4 adds half a unit of its last digit.
    const ResultLine& e0 = table.at(electrode.e0);
    const ResultLine& slope = table.at(electrode.slope);
    ASSERT_TRUE(e0.fitted && slope.fitted) << task;
    const std::vector<Conversion> conversions = readTrueConversions(task);
    const std::vector<std::string> phv = readLines(folder.path() / (task + ".phv"));
    ASSERT_FALSE(conversions.empty()) << task;
    ASSERT_EQ(phv.size(), conversions.size() + 1) << task << ": a heading and a line per reading";
    for (std::size_t i = 0; i < conversions.size(); ++i) {
      const Conversion& c = conversions[i];
      const std::string& line = phv[i + 1];
      ASSERT_GE(line.size(), 33u) << line;
      EXPECT_DOUBLE_EQ(std::stod(line.substr(0, 10)), c.vm) << line;
      EXPECT_DOUBLE_EQ(std::stod(line.substr(20, 13)), c.em) << line;
      const double tolerance =
          3.0 * (e0.stdDev + slope.stdDev * std::fabs(c.pH)) / std::fabs(slope.value) + 5e-5;
      EXPECT_NEAR(std::stod(line.substr(10, 10)), c.pH, tolerance) << task << ": " << line;
    }
  }
}

TEST(BatchRun, modified_task_file_read_back_gives_the_same_fit) {
  Folder folder;
  ASSERT_EQ(runExample(folder.path(), "calib_mv").exitStatus, 0);
  const std::map<std::string, ResultLine> first =
      readParameterTable(folder.path() / "calib_mv.res");
  fs::copy_file(folder.path() / "calib_mv.cin", folder.path() / "again.tid");
  const std::vector<std::string> firstPhv = readLines(folder.path() / "calib_mv.phv");

  const Outcome outcome = runZelmort(folder.path(), "again", "-");
  ASSERT_EQ(outcome.exitStatus, 0) << outcome.err;
  const std::map<std::string, ResultLine> second = readParameterTable(folder.path() / "again.res");
  // Both tables hold a row for every parameter the task uses: those of the truth file.
  std::vector<std::string> names;
  for (const auto& [name, expected] : readTruth("calib_mv")) names.push_back(name);
  ASSERT_FALSE(names.empty());
  const auto namesOf = [](const std::map<std::string, ResultLine>& table) {
    std::vector<std::string> keys;
    for (const auto& [name, result] : table) keys.push_back(name);
    return keys;
  };
  ASSERT_EQ(namesOf(first), names);
  ASSERT_EQ(namesOf(second), names);
  for (const auto& [name, result] : first) {
    const ResultLine& again = second.at(name);
    EXPECT_EQ(again.fitted, result.fitted) << name;
    if (!result.fitted) {
      EXPECT_EQ(again.value, result.value) << name;
      continue;
    }
    // The modified task file holds six significant digits, so the refit starts a little off the
    // optimum and must come back to it.
    EXPECT_NEAR(again.value, result.value, 0.01 * result.stdDev) << name;
    EXPECT_NEAR(again.stdDev, result.stdDev, 0.01 * result.stdDev) << name;
  }
  // The conversion section travels with the modified task file and converts the same readings.
  const std::vector<std::string> secondPhv = readLines(folder.path() / "again.phv");
  ASSERT_EQ(secondPhv.size(), firstPhv.size());
  EXPECT_EQ(secondPhv[0], firstPhv[0]);
  for (std::size_t i = 1; i < firstPhv.size(); ++i) {
    // Volume and p[H] (columns 1-10 and 11-20); the p[H] moves with the refitted E0 and slope
    // by far less than their uncertainty.
    EXPECT_EQ(secondPhv[i].substr(0, 10), firstPhv[i].substr(0, 10)) << "p[H] line " << i + 1;
    EXPECT_NEAR(std::stod(secondPhv[i].substr(10, 10)), std::stod(firstPhv[i].substr(10, 10)), 3e-4)
        << "p[H] line " << i + 1;
  }
}

TEST(BatchRun, results_and_p_h_files_have_the_columns_of_their_layouts) {
  struct ShapeCase {
    const char* task;
    const char* file;
    const char* shape;
  };
  const ShapeCase cases[] = {
      {"calib_mv", "calib_mv.res", "calib_mv.res.shape"},
      {"calib_ph", "calib_ph.res", "calib_ph.res.shape"},
      {"calib_mv", "calib_mv.phv", "calib_mv.phv.shape"},
  };
  for (const ShapeCase& c : cases) {
    Folder folder;
    ASSERT_EQ(runExample(folder.path(), c.task).exitStatus, 0) << c.task;
    expectShapes(readLines(folder.path() / c.file), readLines(shapeFixture(c.shape)), c.file);
  }
}

// A point line of the modified task file: volume, reading and weight.
const std::string kCinPointShape = "#.#####E~## ?#.#####E~##  #.#E~##";

TEST(BatchRun, modified_task_file_has_the_task_lines_and_the_points_in_task_file_order) {
  Folder folder;
  ASSERT_EQ(runExample(folder.path(), "calib_mv").exitStatus, 0);
  const std::vector<std::string> cin = readLines(folder.path() / "calib_mv.cin");

  // Every line that is not a point follows the hand-written layout; the conversion pairs follow
  // the announcement line.
  std::vector<std::string> taskLines;
  std::vector<std::string> pointLines;
  std::vector<std::string> pairLines;
  bool inConversion = false;
  for (const std::string& line : cin) {
    if (inConversion) {
      pairLines.push_back(line);
    } else if (matchesShape(line, kCinPointShape)) {
      pointLines.push_back(line);
    } else {
      taskLines.push_back(line);
      inConversion = line == "-1000.0 /";
    }
  }
  expectShapes(taskLines, readLines(shapeFixture("calib_mv.cin.shape")), "calib_mv.cin");

  // The points and pairs of the example's task file, in its order: data lines hold three
  // values, pairs two.
  std::vector<std::vector<double>> points;
  std::vector<std::vector<double>> pairs;
  bool pastData = false;
  for (const std::string& line : readLines(examplesFolder() / "calib_mv.tid")) {
    std::istringstream in(line);
    std::vector<double> values;
    for (double v; in >> v;) values.push_back(v);
    if (line.starts_with("-1000.0")) pastData = true;
    if (pastData && values.size() == 2) pairs.push_back(values);
    if (!pastData && values.size() == 3) points.push_back(values);
  }
  ASSERT_EQ(pointLines.size(), points.size());
  for (std::size_t n = 0; n < points.size(); ++n) {
    std::istringstream in(pointLines[n]);
    double v = 0, e = 0, w = 0;
    in >> v >> e >> w;
    EXPECT_DOUBLE_EQ(v, points[n][0]) << "point " << n + 1;
    EXPECT_DOUBLE_EQ(e, points[n][1]) << "point " << n + 1;
    EXPECT_NEAR(w, points[n][2], 1e-12 + 0.05 * points[n][2]) << "point " << n + 1;
  }
  ASSERT_EQ(pairLines.size(), pairs.size());
  for (std::size_t n = 0; n < pairs.size(); ++n) {
    EXPECT_TRUE(matchesShape(pairLines[n], "#.#####E~## ?#.#####E~##")) << pairLines[n];
    std::istringstream in(pairLines[n]);
    double vm = 0, em = 0;
    in >> vm >> em;
    EXPECT_DOUBLE_EQ(vm, pairs[n][0]);
    EXPECT_DOUBLE_EQ(em, pairs[n][1]);
  }
}

TEST(BatchRun, curves_file_has_a_heading_a_separator_per_curve_and_one_line_per_point) {
  Folder folder;
  ASSERT_EQ(runExample(folder.path(), "calib_mv").exitStatus, 0);
  const std::vector<std::string> crv = readLines(folder.path() / "calib_mv.crv");
  const std::string e14 = " ?#.######E~##";
  std::string measured;
  for (int f = 0; f < 7; ++f) measured += e14;
  measured += " %#.####";  // p[H], F8.4
  const std::string withRepeat = measured + e14 + e14 + e14;
  const std::string withAsterisks = measured + "             *             *" + e14;

  // Curves of 61, 71 and 69 points; the first point of curve 3 has a weight below the omission
  // limit and so a volume weight of 1: asterisks in place of the repeated measured values.
  std::vector<std::string> shapes = {
      "            Vm            Em           Ec0            Vc            Ec          Verr"
      "          Eerr    p[H]            Vm            Em -JH*[H]-JOH*[OH]"};
  const int pointsPerCurve[] = {61, 71, 69};
  for (int k = 1; k <= 3; ++k) {
    shapes.push_back(" * * * * * * * * * * * Curve " + std::to_string(k) + ":");
    for (int i = 0; i < pointsPerCurve[k - 1]; ++i) {
      shapes.push_back(k == 3 && i == 0 ? withAsterisks : withRepeat);
    }
  }
  expectShapes(crv, shapes, "calib_mv.crv");
  // Columns 107-120 repeat the measured volume of columns 1-14.
  ASSERT_GE(crv.size(), 3u);
  EXPECT_EQ(crv[2].substr(106, 14), crv[2].substr(0, 14));
}

const std::regex kProgress(
    R"( at (Sun|Mon|Tue|Wed|Thu|Fri|Sat) [A-Z][a-z]{2} [ 123][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}(: .*))");

// The message lines after the banner, each progress message reduced to its stage text.
std::vector<std::string> stagesAfterBanner(const std::string& out) {
  std::vector<std::string> stages;
  const std::vector<std::string> lines = splitLines(out);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::smatch match;
    stages.push_back(std::regex_match(lines[i], match, kProgress) ? match[2].str() : lines[i]);
  }
  return stages;
}

TEST(BatchRun, batch_mode_writes_the_progress_messages_without_a_plot) {
  const std::vector<std::string> batchStages = {
      ": Reading data ...", ": Starting the computation ...", ": Writing the results ...",
      ": Task has been finished."};
  struct MessageCase {
    const char* name;
    bool withConfiguration;  // zelmor.cfg asking for the report and for a return to the dialog
  };
  const MessageCase cases[] = {{"no configuration file", false},
                               {"report and return to the dialog asked for", true}};
  for (const MessageCase& c : cases) {
    Folder folder;
    if (c.withConfiguration) {
      fs::copy_file(shapeFixture("report_and_repeat.cfg"), folder.path() / "zelmor.cfg");
    }
    const Outcome outcome = runExample(folder.path(), "calib_mv");
    EXPECT_EQ(outcome.exitStatus, 0) << c.name;
    EXPECT_EQ(outcome.err, "STOP Zelmor statement executed\n") << c.name;
    const std::vector<std::string> lines = splitLines(outcome.out);
    ASSERT_FALSE(lines.empty()) << c.name;
    EXPECT_TRUE(lines[0].starts_with(" Zelmor v")) << lines[0];
    EXPECT_EQ(stagesAfterBanner(outcome.out), batchStages) << c.name << "\n" << outcome.out;
    EXPECT_EQ(outcome.out.find("Creating plot"), std::string::npos) << c.name;
    // The fitting report exists exactly when configuration line 33 asks for it, and holds the
    // library's report of the fit.
    const fs::path report = folder.path() / "zelmor.odr";
    EXPECT_EQ(fs::exists(report), c.withConfiguration) << c.name;
    if (c.withConfiguration) {
      EXPECT_GT(fs::file_size(report), 1000u) << c.name;
    }
  }
}

TEST(BatchRun, wrong_value_among_the_conversion_pairs_keeps_the_pairs_before_it_only) {
  Folder folder;
  // The example with its third reading to be converted spoilt.
  std::vector<std::string> lines = readLines(examplesFolder() / "calib_mv.tid");
  int pairIndex = -1;
  for (std::string& line : lines) {
    if (line.starts_with("-1000.0"))
      pairIndex = 0;
    else if (pairIndex >= 0 && ++pairIndex == 3)
      line = "    3.000     x12.400";
  }
  ASSERT_GE(pairIndex, 3);
  {
    std::ofstream out(folder.path() / "calib_mv.tid");
    for (const std::string& line : lines) out << line << '\n';
  }
  const Outcome outcome = runZelmort(folder.path(), "calib_mv", "-");
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(stagesAfterBanner(outcome.out),
            (std::vector<std::string>{": Reading data ...", ": Starting the computation ...",
                                      " Incorrect syntax for an experimental value.",
                                      ": Task has been finished."}))
      << outcome.out;
  EXPECT_FALSE(fs::exists(folder.path() / "calib_mv.res"));
  EXPECT_FALSE(fs::exists(folder.path() / "calib_mv.crv"));

  const std::vector<std::string> cin = readLines(folder.path() / "calib_mv.cin");
  ASSERT_GE(cin.size(), 3u);
  EXPECT_EQ(cin[cin.size() - 3], "-1000.0 /");
  EXPECT_EQ(cin[cin.size() - 2], "1.00000E+00  2.50000E+02");
  EXPECT_EQ(cin[cin.size() - 1], "2.00000E+00  1.50300E+02");
  const std::vector<std::string> shape = readLines(shapeFixture("calib_mv.phv.shape"));
  expectShapes(readLines(folder.path() / "calib_mv.phv"),
               std::vector<std::string>(shape.begin(), shape.begin() + 3), "calib_mv.phv");
}

TEST(BatchRun, a_fit_that_stops_without_convergence_says_why_before_the_results) {
  Folder folder;
  // A negative starting titrant concentration, which the model refuses.
  std::vector<std::string> lines = readLines(examplesFolder() / "calib_mv.tid");
  bool replaced = false;
  for (std::string& line : lines) {
    if (line.find("/ C_base") == std::string::npos) continue;
    line = " -1.000000E-01  1  / C_base";
    replaced = true;
  }
  ASSERT_TRUE(replaced);
  {
    std::ofstream out(folder.path() / "calib_mv.tid");
    for (const std::string& line : lines) out << line << '\n';
  }
  const Outcome outcome = runZelmort(folder.path(), "calib_mv", "-");
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(stagesAfterBanner(outcome.out),
            (std::vector<std::string>{
                ": Reading data ...", ": Starting the computation ...",
                " The fit stopped without convergence: the model refused the starting values.",
                ": Writing the results ...", ": Task has been finished."}))
      << outcome.out;
  // The result files are written as after any fit.
  EXPECT_TRUE(fs::exists(folder.path() / "calib_mv.res"));
  EXPECT_TRUE(fs::exists(folder.path() / "calib_mv.crv"));
}

// The counts of the results file's goodness-of-fit block.
struct FitCounts {
  int iterations = -1, functionEvaluations = -1, jacobianEvaluations = -1, rankDeficiency = -1;
};

FitCounts readFitCounts(const fs::path& resFile) {
  FitCounts counts;
  for (const std::string& line : readLines(resFile)) {
    const auto value = [&line](const char* label, int& into) {
      const std::size_t at = line.find(label);
      if (at != std::string::npos) into = std::stoi(line.substr(at + std::string(label).size()));
    };
    value("Number of iterations:", counts.iterations);
    value("Number of function evaluations:", counts.functionEvaluations);
    value("Number of Jacobian evaluations:", counts.jacobianEvaluations);
    value("Rank deficiency:", counts.rankDeficiency);
  }
  return counts;
}

// A task file from an example with some of its lines replaced: line number (from 1) -> text.
void writeVariant(const fs::path& file, const std::string& example,
                  const std::map<int, std::string>& replaced) {
  std::vector<std::string> lines = readLines(examplesFolder() / (example + ".tid"));
  std::ofstream out(file);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto found = replaced.find(static_cast<int>(i + 1));
    out << (found != replaced.end() ? found->second : lines[i]) << '\n';
  }
}

// The Jacobian is evaluated once by the derivative check before the first iteration, once in
// every iteration, and once at the solution for the standard deviations.
void expectJacobianPerIterationCheckAndCovariance(const fs::path& resFile) {
  const FitCounts counts = readFitCounts(resFile);
  ASSERT_GT(counts.iterations, 0) << resFile;
  EXPECT_EQ(counts.jacobianEvaluations, counts.iterations + 2) << resFile;
  EXPECT_GT(counts.functionEvaluations, counts.iterations) << resFile;
}

TEST(BatchRun, the_examples_evaluate_the_jacobian_once_per_iteration_and_twice_besides) {
  for (const char* task : {"calib_mv", "calib_ph"}) {
    Folder folder;
    ASSERT_EQ(runExample(folder.path(), task).exitStatus, 0) << task;
    expectJacobianPerIterationCheckAndCovariance(folder.path() / (std::string(task) + ".res"));
  }
}

// The commonest calibration: a strong-acid blank (0.01 M in 20 cm3, 0.1 M base to 1.6 cm3,
// readings of an electrode with E0 400 mV and slope 59.16 to 0.01 mV), pKw held at 13.78, E0
// and the slope fitted. From every start a chemist might guess the fit must reach the optimum
// that the fitting library itself (scipy.odr) finds on the same data: E0 400.0016897, slope
// 59.16062647, SD 0.00694035 and 0.00305102 (tests/run/blank_reference.py).
TEST(BatchRun, a_blank_with_p_kw_held_reaches_the_fitting_library_optimum_from_every_start) {
  const double readings[] = {281.68, 280.23, 278.72, 277.12, 275.44, 273.65, 271.76, 269.73, 267.55,
                             265.19, 262.62, 259.79, 256.64, 253.09, 249.01, 244.20, 238.35};
  struct Start {
    double e0, slope;
  };
  for (const Start start :
       {Start{380.0, 57.5}, Start{400.0, 59.16}, Start{420.0, 60.5}, Start{412.0, 58.1}}) {
    SCOPED_TRACE(testing::Message() << "start E0 " << start.e0 << ", slope " << start.slope);
    Folder folder;
    {
      std::ofstream out(folder.path() / "blank.tid");
      char line[80];
      out << "1.000E-01  / uncertainty of Em\n1.0E-03 1.0E-04  / uncertainty of Vm\n"
          << " 1.378000E+01  0  / pKw\n";
      std::snprintf(line, sizeof line, " %.6E  1  / E0\n %.6E  1  / ln10RTzF\n", start.e0,
                    start.slope);
      out << line
          << " 0.000000E+00  0  / JH\n 0.000000E+00  0  / JOH\n 1.000000E-01  0  / C_base\n"
             " 0.000000E+00  0  / C_CO3\n 1.000000E+01  0  / lgB1_CO3\n"
             " 1.610000E+01  0  / lgB2_CO3\n 0  / number of given formation constants (<=9)\n"
             " 0.000000E+00  / H:A ratio for curve 1\n 2.000000E+01  0  / V0_c1\n"
             " 1.000000E-02  0  / +TH0_c1\n 0.000000E+00  0  / TA0_c1\n"
             " 0.000000E+00  0  / Shft_c1\n";
      for (int i = 0; i <= 16; ++i) {
        std::snprintf(line, sizeof line, "    %.3f    %8.2f  1.00E+00\n", 0.1 * i, readings[i]);
        out << line;
      }
    }
    const Outcome outcome = runZelmort(folder.path(), "blank", "-");
    ASSERT_EQ(outcome.exitStatus, 0) << outcome.err;
    EXPECT_EQ(outcome.out.find("without convergence"), std::string::npos) << outcome.out;
    const std::map<std::string, ResultLine> table = readParameterTable(folder.path() / "blank.res");
    const ResultLine& e0 = table.at("E0");
    const ResultLine& slope = table.at("ln10RTzF");
    EXPECT_NEAR(e0.value, 400.0016897, e0.stdDev);
    EXPECT_NEAR(slope.value, 59.16062647, slope.stdDev);
    EXPECT_NEAR(e0.stdDev, 0.00694035, 1e-3 * 0.00694035);
    EXPECT_NEAR(slope.stdDev, 0.00305102, 1e-3 * 0.00305102);
    expectJacobianPerIterationCheckAndCovariance(folder.path() / "blank.res");
  }
}

// Two slips a chemist makes in calib_ph.tid: m typed as +1, and a volume of 1.550 typed as
// 11.550. The fit wanders through points the model refuses; once it has settled, the standard
// deviations are those of the point it accepted (the Jacobian evaluated there once more), not
// zeros left by a refused trial it stepped back from.
TEST(BatchRun, slips_in_a_task_keep_the_standard_deviations_of_the_accepted_point) {
  const std::map<int, std::string> slips[] = {
      {{5, " 1.000000E+00  1  / m"}},
      {{137, "   11.550       4.184  1.00E+00"}},
  };
  for (const auto& slip : slips) {
    SCOPED_TRACE(slip.begin()->second);
    Folder folder;
    writeVariant(folder.path() / "slip.tid", "calib_ph", slip);
    const Outcome outcome = runZelmort(folder.path(), "slip", "-");
    ASSERT_EQ(outcome.exitStatus, 0) << outcome.err;
    EXPECT_EQ(outcome.out.find("without convergence"), std::string::npos) << outcome.out;
    // Only a parameter dropped for rank deficiency (here the carbonate, fitted to nearly 0 in
    // the second slip) is left without a standard deviation.
    int withoutDeviation = 0;
    for (const auto& [name, result] : readParameterTable(folder.path() / "slip.res")) {
      if (result.fitted && result.stdDev == 0.0) ++withoutDeviation;
    }
    EXPECT_EQ(withoutDeviation, readFitCounts(folder.path() / "slip.res").rankDeficiency);
    expectJacobianPerIterationCheckAndCovariance(folder.path() / "slip.res");
  }
}

// A volume of 1.749 typed as 11.749: the last trial point is refused and the fit stops on its
// parameter test right after it, where the fitting library computes no covariance matrix.
TEST(BatchRun, a_fit_that_ends_on_a_refused_trial_says_that_it_has_no_covariance_matrix) {
  Folder folder;
  writeVariant(folder.path() / "slip.tid", "calib_ph", {{141, "   11.749       4.378  1.00E+00"}});
  const Outcome outcome = runZelmort(folder.path(), "slip", "-");
  ASSERT_EQ(outcome.exitStatus, 0) << outcome.err;
  EXPECT_EQ(stagesAfterBanner(outcome.out),
            (std::vector<std::string>{
                ": Reading data ...", ": Starting the computation ...",
                " The fit stopped without convergence: no covariance matrix could be computed.",
                ": Writing the results ...", ": Task has been finished."}))
      << outcome.out;
  for (const auto& [name, result] : readParameterTable(folder.path() / "slip.res")) {
    if (result.fitted) {
      EXPECT_EQ(result.stdDev, 0.0) << name;
    }
  }
  // No Jacobian at the solution.
  const FitCounts counts = readFitCounts(folder.path() / "slip.res");
  EXPECT_EQ(counts.jacobianEvaluations, counts.iterations + 1);
}

TEST(BatchRun, a_result_file_that_cannot_be_created_ends_the_task_with_a_message) {
  Folder folder;
  // A folder in the place of the results file.
  fs::create_directory(folder.path() / "calib_mv.res");
  const Outcome outcome = runExample(folder.path(), "calib_mv");
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(stagesAfterBanner(outcome.out),
            (std::vector<std::string>{
                ": Reading data ...", ": Starting the computation ...", ": Writing the results ...",
                " \"calib_mv.res\" file cannot be created.", ": Task has been finished."}))
      << outcome.out;
  EXPECT_FALSE(fs::exists(folder.path() / "calib_mv.crv"));
  EXPECT_TRUE(fs::exists(folder.path() / "calib_mv.phv"));
}

}  // namespace
