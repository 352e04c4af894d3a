// The run's shared state and the small helpers on it.
#include "run/run_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

RunState runState;

std::string taskText(std::string_view text) {
  std::string padded(text.substr(0, kTaskTextLength));
  padded.resize(kTaskTextLength, ' ');
  return padded;
}

namespace {

// The bytes that the look for a byte-order mark took from an input that cannot go back (a pipe),
// handed out again before the rest of the input.
struct ReadAhead {
  int descriptor;
  std::string bytes;
  std::size_t next = 0;
};

ssize_t readAfterLook(void* cookie, char* buffer, std::size_t size) {
  ReadAhead& ahead = *static_cast<ReadAhead*>(cookie);
  if (ahead.next < ahead.bytes.size()) {
    const std::size_t count = std::min(size, ahead.bytes.size() - ahead.next);
    std::memcpy(buffer, ahead.bytes.data() + ahead.next, count);
    ahead.next += count;
    return static_cast<ssize_t>(count);
  }
  return read(ahead.descriptor, buffer, size);
}

int closeAfterLook(void* cookie) {
  ReadAhead* ahead = static_cast<ReadAhead*>(cookie);
  const int result = close(ahead->descriptor);
  delete ahead;
  return result;
}

}  // namespace

std::FILE* openInputFile(const std::string& name) {
  const int descriptor = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  struct stat status {};
  if (fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
    close(descriptor);
    return nullptr;
  }
  // Some editors begin a text file with the UTF-8 byte-order mark; it is no part of line 1. It is
  // looked for one byte at a time, so that no byte after a differing one is taken.
  constexpr unsigned char kMark[3] = {0xEF, 0xBB, 0xBF};
  std::string ahead;
  while (ahead.size() < sizeof kMark) {
    unsigned char c = 0;
    const ssize_t count = read(descriptor, &c, 1);
    if (count < 0 && errno == EINTR) continue;
    if (count != 1) break;
    ahead += static_cast<char>(c);
    if (c != kMark[ahead.size() - 1]) break;
  }
  const bool marked =
      ahead.size() == sizeof kMark && static_cast<unsigned char>(ahead[2]) == kMark[2];
  if (marked || ahead.empty() || lseek(descriptor, 0, SEEK_SET) == 0) {
    std::FILE* file = fdopen(descriptor, "r");
    if (file == nullptr) close(descriptor);
    return file;
  }
  // A pipe or a terminal cannot go back: one byte goes back through the stream, more through a
  // stream that hands them out first.
  if (ahead.size() == 1) {
    std::FILE* file = fdopen(descriptor, "r");
    if (file == nullptr) {
      close(descriptor);
    } else {
      std::ungetc(static_cast<unsigned char>(ahead[0]), file);
    }
    return file;
  }
  ReadAhead* cookie = new ReadAhead{descriptor, std::move(ahead)};
  std::FILE* file = fopencookie(cookie, "r", {readAfterLook, nullptr, nullptr, closeAfterLook});
  if (file == nullptr) closeAfterLook(cookie);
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
