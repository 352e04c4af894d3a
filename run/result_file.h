// A file the run writes (TASKNAME.cin, .phv, .res, .crv and zelmor.odr), made so that its name
// never shows a part of it: the lines go into a temporary file in the same folder, which replaces
// the file of that name by a rename only once every byte has been handed to the disk. A full disk,
// a file-size limit or a process killed while writing leaves the previous file (or none) in
// place, and the temporary file is removed when the failure is seen, or by the interrupt (SIGINT,
// SIGTERM, SIGHUP) that ends the run. The new file has the mode of the one it replaces. A file that
// the run could not open for writing (read-only, or another user's) is kept, as it would be without
// the rename.
#pragma once

#include <cstdio>
#include <string>

class ResultFile {
 public:
  ResultFile() = default;
  ResultFile(const ResultFile&) = delete;
  ResultFile& operator=(const ResultFile&) = delete;
  // A file still open is dropped: its target stays as it was.
  ~ResultFile();

  // Opens the temporary file for `name` (the target's name without padding). When it cannot be
  // created, or the target exists and the run may not write it, writes the message made of a double
  // quote, the name and "" file cannot be created." and returns false.
  bool create(const std::string& name);

  // The open temporary file, nullptr when none is open.
  std::FILE* file() const { return file_; }
  bool isOpen() const { return file_ != nullptr; }

  // Hands every line to the disk, closes the file and renames it over the target. Any failure on
  // the way (a write that did not reach the file, the flush, the close, the rename) removes the
  // temporary file, leaves the target untouched and writes the message of create; so does a
  // target that the run may no longer write. Returns true
  // when nothing was open.
  bool commit();

  // Closes and removes the temporary file; the target stays as it was.
  void discard();

 private:
  bool fail();

  std::FILE* file_ = nullptr;
  std::string target_;
  std::string temporary_;
};

// The message for a result file that cannot be created or completed.
void writeFileNotCreatedMessage(const std::string& name);
