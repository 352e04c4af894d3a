// Feeds arbitrary bytes to the task file reader as a whole task file, and a task it accepts on to
// the modified task file's writer, whose TASKNAME.cin must read back with the same curves and
// points. The files
// live in a private folder; the run's messages go nowhere.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/calibration_data.h"
#include "run/fit_results.h"
#include "run/modified_task_file.h"
#include "run/run_state.h"
#include "run/task_file.h"

namespace {

// Zero corrections and results, as a fit that changed nothing leaves them.
std::vector<double> zeros(kPointCapacity * 4 + kParameterCount * 2, 0.0);

FitResults emptyFit() {
  FitResults fit;
  fit.volumeCorrection = zeros.data();
  fit.readingCorrection = zeros.data() + kPointCapacity;
  fit.adjustedVolume = zeros.data() + 2 * kPointCapacity;
  fit.fittedReading = zeros.data() + 3 * kPointCapacity;
  fit.paramStdDev = zeros.data() + 4 * kPointCapacity;
  fit.paramStartValue = zeros.data() + 4 * kPointCapacity + kParameterCount;
  return fit;
}

// The private folder of the task's files, an absolute path: libFuzzer keeps its own files
// relative to the working directory.
std::string folder;

std::string inFolder(const char* name) {
  return folder + "/" + name;
}

TaskTexts texts() {
  TaskTexts t;
  t.taskName = taskText(inFolder("fuzz"));
  t.tidFileName = taskText(inFolder("fuzz.tid"));
  t.runMode = taskText("-");
  t.crvFileName = taskText(inFolder("fuzz.crv"));
  t.resFileName = taskText(inFolder("fuzz.res"));
  t.phvFileName = taskText(inFolder("fuzz.phv"));
  t.cinFileName = taskText(inFolder("fuzz.cin"));
  t.versionText = taskText("Zelmor fuzz");
  return t;
}

bool readTask(const std::string& name) {
  closeTaskFile();
  runState = RunState{};
  return readTaskFile(taskText(name));
}

// What a task read back from its TASKNAME.cin must share with the task it was written from (its
// values are rounded to the file's columns, so they are not compared).
struct TaskCounts {
  int curves, points, steps;
  bool operator==(const TaskCounts&) const = default;
};

TaskCounts countsOf(const CalibrationData& data) {
  return {data.curveCount, data.pointCount, data.protonationStepCount};
}

bool holdsNonNumber(const std::string& name) {
  std::ifstream in(name);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text.find("NaN") != std::string::npos || text.find("Inf") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char made[] = "/tmp/zelmor-fuzz-task-XXXXXX";
  if (mkdtemp(made) == nullptr) std::abort();
  folder = made;
  // The reader's messages would only slow the fuzzer down.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(inFolder("fuzz.tid").c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  if (!readTask(inFolder("fuzz.tid"))) return 0;

  // TASKNAME.cin of the task as read, then read back. Only a value that is not a number (a weight
  // after an uncertainty whose square leaves the double range) may keep it from being read.
  const TaskCounts first = countsOf(calibrationData);
  const FitResults fit = emptyFit();
  if (!writeModifiedTask(calibrationData, texts())) return 0;
  if (!writeBackCalculation(calibrationData, fit, texts())) return 0;
  if (readTask(inFolder("fuzz.cin"))) {
    if (!(countsOf(calibrationData) == first)) std::abort();
  } else if (!holdsNonNumber(inFolder("fuzz.cin"))) {
    std::abort();
  }
  closeTaskFile();
  return 0;
}
