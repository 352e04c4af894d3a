// The spine of one task: the name check, the configuration, the fitting report file, the task
// file, the cycles, and the end of the task. Every message of a stage ends the task at once.
#include "run/calibration_run.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "model/calibration_data.h"
#include "odr/odrpack.h"
#include "run/modified_task_file.h"
#include "run/result_file.h"
#include "run/run_config.h"
#include "run/run_state.h"
#include "run/task_file.h"
#include "textio/free_format_writer.h"

namespace {

// The fitting report, written by the library through kOdrReportUnit during every fit of the
// task and put in place when the task ends.
ResultFile odrReport;

// Puts the report in place; a report that could not be completed (a full disk) is said so, and
// the previous zelmor.odr stays.
void finishOdrReport() {
  if (!odrReport.isOpen()) return;
  odrBindUnit(kOdrReportUnit, nullptr);
  runState.odrReportFile = nullptr;
  odrReport.commit();
}

// Drops a report that cannot be completed: the previous zelmor.odr stays.
void dropOdrReport() {
  odrBindUnit(kOdrReportUnit, nullptr);
  runState.odrReportFile = nullptr;
  odrReport.discard();
}

// zelmor.odr is created before the task file is read, so a task that fails there still leaves
// an empty report. A report file that cannot be created is said so, and the fit runs without a
// report.
void openOdrReport() {
  if (!runState.writeOdrReport) return;
  if (!odrReport.create("zelmor.odr")) return;
  runState.odrReportFile = odrReport.file();
  odrBindUnit(kOdrReportUnit, runState.odrReportFile);
  // A Quit in a later cycle's dialog ends the program inside the kit, without finishTask; the
  // reports of the cycles before it are kept all the same.
  static const bool atExitRegistered = std::atexit(finishOdrReport) == 0;
  (void)atExitRegistered;
}

// The fitting library takes a negative first element of its weight, flag and fixed-volume arrays
// as "use the defaults"; these markers stand until the task file overwrites them.
void presetLibraryDefaults() {
  calibrationData.pointWeightE[0] = -1.0;
  calibrationData.pointWeightV[0] = -1.0;
  calibrationData.paramFitted[0] = -1;
  calibrationData.volumeFree[0] = -1;
}

// The stages of the task after the name check; each that ends the task has written its message.
void runStages() {
  if (!readRunConfig()) return;
  openOdrReport();
  presetLibraryDefaults();
  if (!readTaskFile(runState.task.tidFileName)) return;
  runCycles();
}

}  // namespace

void writeNotEnoughMemoryMessage() {
  writeMessage({"There is not enough memory for the task!"});
}

bool checkOutputName(const TaskTexts& texts) {
  // A task name too long for its extensions leaves every file name cut to the length of the
  // texts: the task would read and write files of other names than its own, and equal names would
  // let one file overwrite another (the task file itself among them). Five names that keep five
  // different extensions whole also differ.
  const std::string_view names[] = {
      withoutTrailingBlanks(texts.tidFileName), withoutTrailingBlanks(texts.cinFileName),
      withoutTrailingBlanks(texts.phvFileName), withoutTrailingBlanks(texts.resFileName),
      withoutTrailingBlanks(texts.crvFileName)};
  constexpr std::string_view kExtensions[] = {".tid", ".cin", ".phv", ".res", ".crv"};
  bool namesWhole = true;
  for (std::size_t i = 0; i < std::size(names); ++i) {
    if (!names[i].ends_with(kExtensions[i])) namesWhole = false;
  }
  if (namesWhole) return true;
  writeMessage({"The name of the original and modified input", " files cannot be the same!"});
  return false;
}

void finishTask() {
  // The report's own message, when it cannot be completed, comes before the last line of the task.
  finishOdrReport();
  writeProgressMessage(": Task has been finished.");
  if (runState.windowVariant) closeMessageFile();
}

void runCalibrationTask(const std::string& taskName, const std::string& tidFileName,
                        const std::string& runMode, const std::string& crvFileName,
                        const std::string& resFileName, const std::string& phvFileName,
                        const std::string& cinFileName, const std::string& versionText) {
  try {
    runState.task = TaskTexts{taskText(taskName),    taskText(tidFileName), taskText(runMode),
                              taskText(crvFileName), taskText(resFileName), taskText(phvFileName),
                              taskText(cinFileName), taskText(versionText)};
    if (checkOutputName(runState.task)) runStages();
  } catch (const std::bad_alloc&) {
    // Whatever the stage was writing is dropped, so each file is the earlier one or complete.
    writeNotEnoughMemoryMessage();
    dropModifiedTask();
    dropOdrReport();
    closeTaskFile();
  }
  finishTask();
}
