// The cycles of a task and its fit through ODRPACK's DODRC.
#include "run/fit.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "model/titration_model.h"
#include "odr/odrpack.h"
#include "run/calibration_run.h"
#include "run/fitting_window.h"
#include "run/modified_task_file.h"
#include "run/parameter_dialog.h"
#include "run/plot_page.h"
#include "run/plot_window.h"
#include "run/results_files.h"
#include "run/run_state.h"
#include "textio/free_format_writer.h"

FitResults fitResults;

namespace {

// Work arrays of the library, sized once for kPointCapacity points: the
// positions of the results in them depend on the actual number of points, which
// DODRC receives as N.
double odrWork[kOdrWorkLength];
int odrIntWork[kOdrIntWorkLength];

// The library zeroes its work array at the start of every fit: 12 MB, first touched there. In
// pages of 2 MB instead of 4 kB the system fills it with a few hundred times fewer faults. A
// system without them ignores the advice.
void adviseLargeWorkPages() {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  static bool advised = false;
  if (advised) return;
  advised = true;
  constexpr std::uintptr_t kLargePage = std::uintptr_t{1} << 21;
  const auto begin = reinterpret_cast<std::uintptr_t>(odrWork);
  const auto end = reinterpret_cast<std::uintptr_t>(odrWork + kOdrWorkLength);
  const std::uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t last = end & ~(kLargePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

// A non-positive first element asks the library for its default steps and
// scales.
const double defaultParamSteps[kParameterCount] = {-1.0};
const double defaultVolumeSteps[kPointCapacity] = {-1.0};
const double defaultParamScales[kParameterCount] = {-1.0};
const double defaultVolumeScales[kPointCapacity] = {-1.0};

// Derivative arrays the direct evaluation of the model must be given but does
// not fill.
double unusedParamJacobian[kPointCapacity * kParameterCount];
double unusedVolumeJacobian[kPointCapacity];

// The start of a cycle in a mode that does not begin with "-": the kit's widget
// windows lose their built-in OK, Quit and Help entries, the parameter dialog
// is shown (not in ":" mode) and the fitting window stands where the plot
// window will open.
void openCycleWindows() {
  ++runState.dialogCycles;
  if (runState.dialogCycles > 1 && runState.screenWidth == 0 && runState.screenHeight == 0) {
    // No display: the kit takes every window as confirmed, so the dialog would hand back its
    // values at once and the task would repeat without end. Nobody can answer it; the task ends
    // as the dialog's Quit ends it, after the last cycle's files are complete.
    std::fflush(nullptr);
    std::exit(0);
  }
  showParameterDialog();
  showFittingWindow();
}

// In every mode but batch mode: the plot window with its refits, until
// "save&Quit" or a plot file.
void runPlotWindow() {
  drawPlot();
  plotWindowLoop();
}

}  // namespace

void fitTask() {
  writeProgressMessage(": Starting the computation ...");
  CalibrationData& data = calibrationData;
  const int n = data.pointCount;
  // The readings the model predicts at the starting values, for the dashed
  // initial curves and the curves file. A refused parameter vector leaves them
  // as they were: ISTOP is not examined, the library reports the refusal
  // itself.
  int istop = 0;
  titrationModel(n, 1, kParameterCount, 1, n, 1, kParameterCount, data.paramValue, data.pointVolume,
                 data.paramFitted, data.volumeFree, kPointCapacity, 3, data.initialPrediction,
                 unusedParamJacobian, unusedVolumeJacobian, istop);
  fitParameters();
}

// Each line stands on one line of the message channel, with the blank it begins with.
static_assert([] {
  for (const UnconvergedFitMessage& m : kUnconvergedFitMessages) {
    if (m.text.size() + 1 >= 80) return false;
  }
  return true;
}());

std::string_view unconvergedFitMessage(int info) {
  // Below 10000 the stopping reason counts, and a refused last trial with a convergence (no
  // standard deviations); the other warning digits (a questionable derivative, rank deficiency)
  // do not make a converged fit unconverged.
  const int reason = info % 10;
  const bool refusedLastTrial = info / 100 % 10 == 1 && reason >= 1 && reason <= 3;
  const int code = info >= 10000 ? info : (refusedLastTrial ? 100 : 0) + reason;
  for (const UnconvergedFitMessage& m : kUnconvergedFitMessages) {
    if (code >= m.firstInfo && code <= m.lastInfo) return m.text;
  }
  return {};
}

void fitParameters(const FitOptions& options) {
  CalibrationData& data = calibrationData;
  // Unit 0 makes the library write no report at all.
  const int unit = runState.odrReportFile != nullptr ? kOdrReportUnit : 0;
  // The points' volumes and which of them the fit corrects are fixed for this fit.
  settleVolumeStepFloor();
  adviseLargeWorkPages();
  int info = 0;
  DODRC(titrationModel, data.pointCount, 1, kParameterCount, 1, data.paramValue, data.pointReading,
        kPointCapacity, data.pointVolume, kPointCapacity, data.pointWeightE, kPointCapacity, 1,
        data.pointWeightV, kPointCapacity, 1, data.paramFitted, data.volumeFree, kPointCapacity,
        options.job, options.ndigit, options.taufac, options.sstol, options.partol, options.maxit,
        options.iprint, unit, unit, defaultParamSteps, defaultVolumeSteps, kPointCapacity,
        defaultParamScales, defaultVolumeScales, kPointCapacity, odrWork, kOdrWorkLength,
        odrIntWork, kOdrIntWorkLength, info);
  // The result files are written as the library left them either way; a fit that did not
  // converge would otherwise pass for one that did.
  const std::string_view message = unconvergedFitMessage(info);
  if (!message.empty()) writeMessage({message});
}

void collectFitResults() {
  const int n = calibrationData.pointCount;
  int deltai, epsi, xplusi, fni, sdi, vcvi, rvari, wssi, wssdei, wssepi, rcondi, etai, olmavi, taui,
      alphai, actrsi, pnormi, rnorsi, prersi, partli, sstoli, taufci, epsmai, beta0i, betaci,
      betasi, betani, si, ssi, ssfi, qrauxi, ui, fsi, fjacbi, we1i, diffi, deltsi, deltni, ti, tti,
      omegai, fjacdi, wrk1i, wrk2i, wrk3i, wrk4i, wrk5i, wrk6i, wrk7i, lwkmn;
  DWINF(n, 1, kParameterCount, 1, kPointCapacity, 1, true, deltai, epsi, xplusi, fni, sdi, vcvi,
        rvari, wssi, wssdei, wssepi, rcondi, etai, olmavi, taui, alphai, actrsi, pnormi, rnorsi,
        prersi, partli, sstoli, taufci, epsmai, beta0i, betaci, betasi, betani, si, ssi, ssfi,
        qrauxi, ui, fsi, fjacbi, we1i, diffi, deltsi, deltni, ti, tti, omegai, fjacdi, wrk1i, wrk2i,
        wrk3i, wrk4i, wrk5i, wrk6i, wrk7i, lwkmn);
  int msgbi, msgdi, ifix2i, istopi, nnzwi, nppi, idfi, jobi, iprini, luneri, lunrpi, nrowi, ntoli,
      netai, maxiti, niteri, nfevi, njevi, int2i, iranki, ldtti, liwkmn;
  DIWINF(1, kParameterCount, 1, msgbi, msgdi, ifix2i, istopi, nnzwi, nppi, idfi, jobi, iprini,
         luneri, lunrpi, nrowi, ntoli, netai, maxiti, niteri, nfevi, njevi, int2i, iranki, ldtti,
         liwkmn);

  // Positions are 1-based.
  fitResults.volumeCorrection = odrWork + (deltai - 1);
  fitResults.readingCorrection = odrWork + (epsi - 1);
  fitResults.adjustedVolume = odrWork + (xplusi - 1);
  fitResults.fittedReading = odrWork + (fni - 1);
  fitResults.paramStdDev = odrWork + (sdi - 1);
  fitResults.paramStartValue = odrWork + (beta0i - 1);
  fitResults.iterationCount = odrIntWork[niteri - 1];
  fitResults.functionEvaluationCount = odrIntWork[nfevi - 1];
  fitResults.jacobianEvaluationCount = odrIntWork[njevi - 1];
  fitResults.rankDeficiency = odrIntWork[iranki - 1];
  fitResults.estimatedParamCount = odrIntWork[nppi - 1];
}

bool writeResultFiles() {
  const TaskTexts& texts = runState.task;
  return writeModifiedTask(calibrationData, texts) &&
         writeBackCalculation(calibrationData, fitResults, texts) &&
         writeResults(calibrationData, fitResults, texts) &&
         writeCurves(calibrationData, fitResults, texts);
}

bool decideNextCycle() {
  // Another cycle starts in the parameter dialog, which waits for the user's OK; its Quit is the
  // only way out of a repeating task, so the modes without the dialog never repeat.
  if (runModeStartsWith('-') || runModeStartsWith(':') || !runState.returnToDialog) return false;
  writeProgressMessage(": Task has been finished.");
  return true;
}

void runCycles() {
  for (;;) {
    if (!runModeStartsWith('-')) openCycleWindows();
    fitTask();
    if (!isBatchMode()) runPlotWindow();
    collectFitResults();
    if (!writeResultFiles()) return;
    if (!decideNextCycle()) return;
  }
}
