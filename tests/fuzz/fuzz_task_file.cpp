// Feeds arbitrary bytes to the task file reader as a whole task file, and a task it accepts on to
// the modified task file's writer, whose TASKNAME.cin must read back with the same curves and
// points, each point used or omitted as before, and the same blank curve. The files live in a
// private folder; the run's messages go nowhere.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// What a task read back from its TASKNAME.cin must share with the task it was written from: its
// counts, the blank curve, the reading mode (mV or pH, which terminators' readings and a last line
// cut by the end of the file take part in), and which points are used and which omitted, each
// point known by its curve and its place in the file (TASKNAME.cin keeps the task file's order).
// Its values are rounded to the file's columns, so they are not compared, only the meaning the
// reader gives them.
struct TaskMeaning {
  int curves, points, steps;
  int blankFirst, blankLast;
  bool phReadings;
  std::vector<char> usedInFileOrder;
  bool operator==(const TaskMeaning&) const = default;
};

TaskMeaning meaningOf(const CalibrationData& data) {
  TaskMeaning meaning{data.curveCount,
                      data.pointCount,
                      data.protonationStepCount,
                      data.blankFirstPoint,
                      data.blankLastPoint,
                      hasPhParamNames(data),
                      {}};
  meaning.usedInFileOrder.assign(static_cast<std::size_t>(data.pointCount), ' ');
  for (int i = 1; i <= data.pointCount; ++i) {
    meaning.usedInFileOrder[static_cast<std::size_t>(data.pointInputIndex[i - 1] - 1)] =
        data.pointUsedFlag[i - 1];
  }
  return meaning;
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

  // TASKNAME.cin of the task as read, then read back: every accepted task must come back.
  const TaskMeaning first = meaningOf(calibrationData);
  const FitResults fit = emptyFit();
  if (!writeModifiedTask(calibrationData, texts())) return 0;
  if (!writeBackCalculation(calibrationData, fit, texts())) return 0;
  if (!readTask(inFolder("fuzz.cin"))) std::abort();
  if (!(meaningOf(calibrationData) == first)) std::abort();
  closeTaskFile();
  return 0;
}
