// The calibration run of one task: from the configuration file through the task file to the
// cycles of dialog, fit, plot window and result writers, and the end of the task.
#pragma once

#include <string>

#include "run/run_state.h"

// Runs one task. The eight texts are 256 characters each, blank padded, in the order the program
// entry passes them. Returns after the end of the task (finishTask), whatever ended it; only a
// Quit button of a window ends the process earlier, inside the plotting kit. A stage that cannot
// get its memory ends the task with writeNotEnoughMemoryMessage; the files not yet put in place
// (the fitting report among them) then keep their earlier contents.
//
// Stages: the name check, the configuration (zelmor.cfg), the fitting report file (zelmor.odr,
// when configuration line 33 asks for it), the task file, then runCycles.
void runCalibrationTask(const std::string& taskName, const std::string& tidFileName,
                        const std::string& runMode, const std::string& crvFileName,
                        const std::string& resFileName, const std::string& phvFileName,
                        const std::string& cinFileName, const std::string& versionText);

// The task's cycles (dialog, fitting window, fit, plot window, result writers, the decision on
// another cycle), run after the task file has been read with all its checks; defined in
// run/fit.cpp. It returns when the task is to end, also after a message of its own stages (a
// wrong value among the readings to be converted); runCalibrationTask then calls finishTask, so
// runCycles never calls finishTask itself. The task file is still open (runState.taskReader) when
// it starts.
void runCycles();

// The name check: true when the names of the task file and of the four files the run writes
// (each without its trailing blanks) all end with their own extensions (".tid", ".cin", ".phv",
// ".res", ".crv"), so none was cut and no two are the same; otherwise writes the message and
// returns false.
bool checkOutputName(const TaskTexts& texts);

// The message of a run that cannot get the memory it needs: "There is not enough memory for the
// task!".
void writeNotEnoughMemoryMessage();

// Ends the task: puts the fitting report file in place (with its message when it cannot be
// completed), writes the progress message ": Task has been finished." and, in the window
// variant, closes the message file zelmor.msg.
void finishTask();
