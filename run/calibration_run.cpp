// The spine of one task: the name check, the configuration, the fitting report file, the task
// file, the cycles, and the end of the task. Every message of a stage ends the task at once.
#include "run/calibration_run.h"

#include <cstdio>

#include "model/calibration_data.h"
#include "odr/odrpack.h"
#include "run/run_config.h"
#include "run/run_state.h"
#include "run/task_file.h"
#include "textio/free_format_writer.h"

namespace {

// zelmor.odr is created before the task file is read, so a task that fails there still leaves
// an empty report. A report file that cannot be created leaves the fit without a report.
void openOdrReport() {
  if (!runState.writeOdrReport) return;
  runState.odrReportFile = std::fopen("zelmor.odr", "w");
  if (runState.odrReportFile == nullptr) return;
  odrBindUnit(kOdrReportUnit, runState.odrReportFile);
}

// The fitting library takes a negative first element of its weight, flag and fixed-volume arrays
// as "use the defaults"; these markers stand until the task file overwrites them.
void presetLibraryDefaults() {
  calibrationData.pointWeightE[0] = -1.0;
  calibrationData.pointWeightV[0] = -1.0;
  calibrationData.paramFitted[0] = -1;
  calibrationData.volumeFree[0] = -1;
}

}  // namespace

bool checkOutputName(const std::string& tidFileName, const std::string& cinFileName) {
  // Equal names happen when a very long task name leaves no room for the extensions; writing the
  // modified task file would then destroy the task file.
  if (withoutTrailingBlanks(tidFileName) != withoutTrailingBlanks(cinFileName)) return true;
  writeMessage({"The name of the original and modified input", " files cannot be the same!"});
  return false;
}

void finishTask() {
  writeProgressMessage(": Task has been finished.");
  if (runState.odrReportFile != nullptr) {
    odrBindUnit(kOdrReportUnit, nullptr);
    std::fclose(runState.odrReportFile);
    runState.odrReportFile = nullptr;
  }
  if (runState.windowVariant) closeMessageFile();
}

void runCalibrationTask(const std::string& taskName, const std::string& tidFileName,
                        const std::string& runMode, const std::string& crvFileName,
                        const std::string& resFileName, const std::string& phvFileName,
                        const std::string& cinFileName, const std::string& versionText) {
  runState.task = TaskTexts{taskText(taskName),    taskText(tidFileName), taskText(runMode),
                            taskText(crvFileName), taskText(resFileName), taskText(phvFileName),
                            taskText(cinFileName), taskText(versionText)};

  if (!checkOutputName(runState.task.tidFileName, runState.task.cinFileName) || !readRunConfig()) {
    finishTask();
    return;
  }
  openOdrReport();
  presetLibraryDefaults();
  if (!readTaskFile(runState.task.tidFileName)) {
    finishTask();
    return;
  }
  runCycles();
  finishTask();
}
