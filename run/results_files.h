// The results file TASKNAME.res and the curves file TASKNAME.crv, written after the modified
// task file each time the results of a fit are written.
//
// TASKNAME.res: the version, the task file's name, a summary line per curve, the parameter table
// (final value, standard deviation, value at the start of the last fit), the experimental
// uncertainties, the fitting library's counts and the goodness-of-fit statistics.
// TASKNAME.crv: a heading, then per curve a separator line and one line per point with the
// measured, initial and fitted volume and reading, both corrections, p[H], the measured values
// again (or two asterisks) and the junction term.
#pragma once

#include <cstdio>
#include <string>

#include "model/calibration_data.h"
#include "run/fit_results.h"
#include "run/run_state.h"

// Writes the progress message ": Writing the results ..." and TASKNAME.res (texts.resFileName).
// Returns false, after a message, when the file cannot be created or completed (the previous file
// of that name then stays as it was).
bool writeResults(const CalibrationData& data, const FitResults& fit, const TaskTexts& texts);

// Writes TASKNAME.crv (texts.crvFileName). Returns false, after a message, when the file cannot
// be created or completed.
bool writeCurves(const CalibrationData& data, const FitResults& fit, const TaskTexts& texts);
