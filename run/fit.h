// The cycles of a task after its task file has been read: the windows of the cycle, the fit,
// the plot window, the fit's results, the result writers, and the decision on another cycle.
// runCycles (run/calibration_run.h) is defined here.
//
// The fit is explicit orthogonal distance regression through DODRC: the titration model supplies
// its own derivatives, which the library checks; both the volumes and the readings carry errors,
// weighted by pointWeightV and pointWeightE. Every array handed to the library is sized once for
// the largest task, so no fit allocates anything.
#pragma once

#include <string_view>

#include "model/calibration_data.h"
#include "run/fit_results.h"

// The control values of every DODRC call of the task (ODRPACK 2.01's coding).
struct FitOptions {
  int job;        // 00020: explicit ODR, user derivatives checked by the library, covariance
                  // from derivatives at the solution, volume corrections start at zero
  int ndigit;     // reliable decimal digits of the model's readings
  double taufac;  // negative: the library's default trust-region factor
  double sstol;   // negative: default sum-of-squares tolerance
  double partol;  // negative: default parameter tolerance
  int maxit;      // iterations per call
  int iprint;     // long initial summary, long report at every iteration, long final summary
};
inline constexpr FitOptions fitOptions{20, 14, -1.0, -1.0, -1.0, 400, 2212};

// The library's minimum work-array lengths for kPointCapacity points, one explanatory variable,
// 70 parameters and one response with per-point reading weights: 27 + 12p + p^2 + 12n + 2np + n
// and 21 + 2p for n = 10001, p = 70.
inline constexpr int kOdrWorkLength = 1535920;
inline constexpr int kOdrIntWorkLength = 161;
static_assert(kOdrWorkLength == 27 + 12 * kParameterCount + kParameterCount * kParameterCount +
                                    12 * kPointCapacity + 2 * kPointCapacity * kParameterCount +
                                    kPointCapacity);
static_assert(kOdrIntWorkLength == 21 + 2 * kParameterCount);

// The message line for a fit that stopped without convergence, by DODRC's result code INFO.
// Below 10000 the last digit of INFO is the stopping reason (1 to 3 convergence, 4 the iteration
// limit) and the other digits are warnings; one of them counts: 100 says that the model refused
// the last trial point, and the library then computes no covariance matrix, so a convergence
// with it is matched as 101 to 103. From 10000 on INFO names the error that stopped the library,
// and its value is matched. The first entry that matches gives the line.
struct UnconvergedFitMessage {
  int firstInfo;
  int lastInfo;
  std::string_view text;
};
inline constexpr UnconvergedFitMessage kUnconvergedFitMessages[] = {
    {4, 4, "The fit stopped without convergence: the iteration limit was reached."},
    {101, 103, "The fit stopped without convergence: no covariance matrix could be computed."},
    {10000, 39999, "The fit stopped without convergence: the fitting library refused its input."},
    {40000, 49999, "The fit stopped without convergence: the derivative check failed."},
    {51000, 51999, "The fit stopped without convergence: the model refused a Jacobian evaluation."},
    {52000, 52999, "The fit stopped without convergence: the model refused the starting values."},
    {53000, 53999, "The fit stopped without convergence: the model refused the noise estimate."},
    {54000, 54999, "The fit stopped without convergence: the model refused the derivative check."},
    {60000, 69999, "The fit stopped without convergence: no acceptable step was found."},
    {10000, 2147483647, "The fit stopped without convergence: the fitting library gave up."},
};

// The line of kUnconvergedFitMessages for `info`, or an empty text when the fit converged.
std::string_view unconvergedFitMessage(int info);

// The fit of one cycle: the progress message ": Starting the computation ...", the model at the
// starting values for initialPrediction, then fitParameters.
void fitTask();

// One DODRC call on calibrationData, starting from the current paramValue and leaving the fitted
// values there; the plot window's "Calculate" makes the same call. A fit that stops without
// convergence says so and why in one message line. Every fit of the run uses `fitOptions`; other
// options serve tests that need a fit to run out of iterations.
void fitParameters(const FitOptions& options = fitOptions);

// Finds the results of the latest fit in the work arrays (DWINF, DIWINF) and sets fitResults.
void collectFitResults();

// The result writers in their order: TASKNAME.cin, TASKNAME.phv, TASKNAME.res, TASKNAME.crv.
// Returns false when a writer's message ends the task.
bool writeResultFiles();

// Whether another cycle follows. Modes beginning with "-" or ":" and a false configuration line
// 35 end the task; otherwise the message ": Task has been finished." is written and the task
// goes back to the parameter dialog.
bool decideNextCycle();
