// The run's shared state and the small helpers on it.
#include "run/run_state.h"

RunState runState;

std::string taskText(std::string_view text) {
  std::string padded(text.substr(0, kTaskTextLength));
  padded.resize(kTaskTextLength, ' ');
  return padded;
}

void closeTaskFile() {
  runState.taskReader.reset();
  if (runState.taskFile != nullptr) std::fclose(runState.taskFile);
  runState.taskFile = nullptr;
}

bool runModeStartsWith(char c) {
  return !runState.task.runMode.empty() && runState.task.runMode.front() == c;
}

bool isBatchMode() {
  const std::string& mode = runState.task.runMode;
  return !mode.empty() && mode.front() == '-' &&
         mode.find_first_not_of(' ', 1) == std::string::npos;
}
