// Until the fit stage defines the task's cycles (run/fit.cpp), a task ends right after its task
// file has been read.
#include "run/calibration_run.h"

#ifndef ZELMOR_RUN_HAS_CYCLES
void runCycles() {}
#endif
