// The modified task file TASKNAME.cin and the p[H] file TASKNAME.phv.
//
// TASKNAME.cin is a task file in the layout the task file reader takes, holding the task as it
// stands now: the uncertainties as read, every parameter's current (fitted) value and flag, the
// H:A ratios and the points of every curve in task-file order with the weights now in effect.
// Reading it back as a task file continues the work from the fitted values.
//
// TASKNAME.phv converts the readings of the task file's conversion section to p[H] with the
// fitted electrode parameters, and corrects each by interpolation on the blank curve.
#pragma once

#include "model/calibration_data.h"
#include "run/fit_results.h"
#include "run/run_state.h"

// Creates TASKNAME.cin (texts.cinFileName) and writes the task into it; the file stays open for
// writeBackCalculation, which puts it in place. Returns false, after a message, when the file
// cannot be created.
bool writeModifiedTask(const CalibrationData& data, const TaskTexts& texts);

// Processes the conversion section when the task file announced one (terminatorVolume below
// -999) and the task has a blank curve: reads the pairs of volume and reading from the task file
// left open in runState, copies each into TASKNAME.cin and writes its p[H] into TASKNAME.phv.
// Puts TASKNAME.cin and TASKNAME.phv in place and closes the task file (the conversion section is
// read in the first cycle only). Returns false, after its message, for a wrong value among the
// pairs (the files then hold the pairs before it) or when TASKNAME.phv or TASKNAME.cin cannot be
// created or completed (the previous file of that name then stays); the task then ends.
bool writeBackCalculation(const CalibrationData& data, const FitResults& fit,
                          const TaskTexts& texts);

// Drops TASKNAME.cin when it is still open (a stage between the two writers failed): the
// previous file of that name stays.
void dropModifiedTask();
