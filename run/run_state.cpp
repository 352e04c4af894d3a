// The run's shared state and the small helpers on it.
#include "run/run_state.h"

#include <sys/stat.h>

RunState runState;

std::string taskText(std::string_view text) {
  std::string padded(text.substr(0, kTaskTextLength));
  padded.resize(kTaskTextLength, ' ');
  return padded;
}

std::FILE* openInputFile(const std::string& name) {
  std::FILE* file = std::fopen(name.c_str(), "r");
  if (file == nullptr) return nullptr;
  struct stat status {};
  if (fstat(fileno(file), &status) != 0 || S_ISDIR(status.st_mode)) {
    std::fclose(file);
    return nullptr;
  }
  // Some editors begin a text file with the UTF-8 byte-order mark; it is no part of line 1.
  unsigned char mark[3] = {};
  if (std::fread(mark, 1, 3, file) != 3 || mark[0] != 0xEF || mark[1] != 0xBB || mark[2] != 0xBF) {
    std::rewind(file);
  }
  return file;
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
