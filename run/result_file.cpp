#include "run/result_file.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "kit/replacement_file.h"
#include "textio/free_format_writer.h"

namespace {

// Room for the suffix within the 255 bytes a file name may have: a target that can be created
// always has a temporary name that can be created too.
constexpr std::size_t kTemporaryStemLength = 200;

// The folder part of `name` including its last slash, and the rest.
std::string folderOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

std::string baseOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Whether the run may replace the file `name`: it does not exist yet, or the run could open it for
// writing (with the effective user's rights, as an open would check them). A rename ignores the
// target's mode and owner, so a result protected by its mode (or owned by another user) would be
// replaced without a word; as when the file was opened for writing, it is kept and named instead.
// The superuser may write any file, a read-only one too, and so replaces it.
bool mayReplace(const std::string& name) {
  return faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) == 0 || errno == ENOENT;
}

}  // namespace

void writeFileNotCreatedMessage(const std::string& name) {
  writeMessage({"\"" + name + "\" file cannot be created."});
}

ResultFile::~ResultFile() {
  discard();
}

bool ResultFile::create(const std::string& name) {
  discard();
  target_ = name;
  if (!mayReplace(target_)) {
    writeFileNotCreatedMessage(target_);
    return false;
  }
  // In the target's own folder, so that the rename never crosses a file system. The process id
  // keeps two runs in one folder apart; the counter two files of one run whose names share the
  // cut stem. The file gets the mode of the target it replaces (a private TASK.cin stays
  // private), or the mode a new file gets.
  const std::string stem = folderOf(name) + baseOf(name).substr(0, kTemporaryStemLength);
  int descriptor = -1;
  for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
    temporary_ = stem + "." + std::to_string(getpid()) +
                 (attempt > 0 ? std::string("-") + std::to_string(attempt) : std::string()) + ".tmp";
    descriptor = kit::createReplacement(temporary_, target_, O_EXCL);
    if (descriptor < 0 && errno != EEXIST) break;
  }
  if (descriptor >= 0) file_ = fdopen(descriptor, "w");
  if (file_ == nullptr) {
    if (descriptor >= 0) {
      close(descriptor);
      kit::dropReplacement(temporary_);
    }
    temporary_.clear();
    writeFileNotCreatedMessage(target_);
    return false;
  }
  return true;
}

bool ResultFile::commit() {
  if (file_ == nullptr) return true;
  // The error flag keeps a write that failed on the way (a full disk, a file-size limit).
  bool written = std::fflush(file_) == 0 && !std::ferror(file_);
  written = written && fsync(fileno(file_)) == 0;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!written || !closed || !mayReplace(target_) || !kit::commitReplacement(temporary_, target_)) {
    return fail();
  }
  temporary_.clear();
  return true;
}

void ResultFile::discard() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  if (!temporary_.empty()) kit::dropReplacement(temporary_);
  temporary_.clear();
}

bool ResultFile::fail() {
  discard();
  writeFileNotCreatedMessage(target_);
  return false;
}
