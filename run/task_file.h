// The task file reader: TASKNAME.tid into calibrationData (model/calibration_data.h).
#pragma once

#include <string>

// A curve whose weak-acid concentration TA0 is below this holds no weak acid: the first such
// curve is the blank curve.
inline constexpr double kBlankAcidLimit = 1e-10;

// Reads the task file named by `tidFileName` (256 characters, blank padded): header lines,
// parameters, curves and their points; sorts each curve by volume, counts its omitted points at
// both ends, decides the reading mode (mV or pH) and checks that E0 and all shifts are not fitted
// together. Returns true when the task goes on; the task file then stays open in runState behind
// the line that ended the data. Returns false after the failure's message; the caller then ends
// the task.
bool readTaskFile(const std::string& tidFileName);

// Sorts the points first to last (one curve's, numbered from 1) by ascending volume. Stable:
// points of equal volume keep their order. Only neighbours are exchanged, and each exchange moves
// the volume, reading, the weights, volumeFree, the used flag and the input index together.
void sortCurvePoints(int first, int last);

// True unless E0 (Id in pH mode) and the shifts of all curves are fitted together, counting only
// positive flags; otherwise writes the message and returns false.
bool checkE0AndShifts();
