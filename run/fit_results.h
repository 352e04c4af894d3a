// The results of the latest fit, named once for every reader (the plot, the modified task and
// p[H] files, the results and curves files). They are views into the fitting library's work
// arrays at the positions that DWINF and DIWINF give (`collectFitResults`, run/fit.h), valid
// until the next DODRC call. Point i is element [i - 1] and parameter k element [k - 1] of the
// arrays, as everywhere in calibrationData.
#pragma once

struct FitResults {
  // Per point (pointCount entries): with one explanatory variable and one response these four
  // blocks lie at WORK(i), WORK(N+i), WORK(2N+i) and WORK(3N+i).
  const double* volumeCorrection = nullptr;   // fitted volume minus measured volume (delta)
  const double* readingCorrection = nullptr;  // fitted reading minus measured reading (epsilon)
  const double* adjustedVolume = nullptr;     // measured volume plus its correction
  const double* fittedReading = nullptr;      // the model at the adjusted volume

  // Per parameter (70 entries).
  const double* paramStdDev = nullptr;      // 0 for a fixed parameter
  const double* paramStartValue = nullptr;  // the values the latest DODRC call started from

  int iterationCount = 0;
  int functionEvaluationCount = 0;
  int jacobianEvaluationCount = 0;
  int rankDeficiency = 0;
  int estimatedParamCount = 0;  // NPP: the parameters the library actually estimated
};

// The results as the last collectFitResults left them.
extern FitResults fitResults;
