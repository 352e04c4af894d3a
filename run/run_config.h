// The run's reading of the configuration file zelmor.cfg: its lines 1 to 35, 38 and 40 (the
// entry reads 36, 37 and 39). The settings land in runState (run/run_state.h).
#pragma once

// 2^24 + red + 256 x green + 65536 x blue, the kit's form of an explicit colour. The components
// are not tested: values outside 0 to 255 spill into the neighbouring component.
int packRgbColor(int red, int green, int blue);

// The message for a line of zelmor.cfg that holds a wrong value or is missing, for the run's
// lines and the entry's alike.
void writeConfigLineMessage(int line);

// Reads zelmor.cfg from the working directory into runState. Returns true when the task goes on:
// the file was read, or it is missing and every default stands. Returns false after the
// wrong-value message "There is a wrong value in line" n " of "zelmor.cfg" file!"; the caller then
// ends the task.
bool readRunConfig();
