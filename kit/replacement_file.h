// Files that replace their target whole: the bytes go into a temporary file beside the target,
// which a rename puts in the target's place once it is complete. Every temporary file open in the
// process is noted in a fixed table, so that an interrupt (SIGINT, SIGTERM, SIGHUP) removes them
// before the process ends and leaves only the earlier targets behind.
#pragma once

#include <string>

namespace kit {

// Creates the temporary file `temporary` for writing (O_WRONLY | O_CREAT | O_CLOEXEC and
// `flags`) and notes it. It gets the permission bits of `target` when that exists, so that a
// private file stays private from its first byte; a new target keeps the mode that the umask
// leaves of 0666. Returns the descriptor, or -1 with errno set.
int createReplacement(const std::string& temporary, const std::string& target, int flags);

// Renames `temporary` over `target` and forgets it. On failure returns false with errno set; the
// temporary file is still noted, for dropReplacement.
bool commitReplacement(const std::string& temporary, const std::string& target);

// Removes `temporary` and forgets it.
void dropReplacement(const std::string& temporary);

// From here on SIGINT, SIGTERM and SIGHUP remove the noted temporary files and then end the
// process with the signal's own default action. A signal that the process was started with
// ignored (nohup) stays ignored.
void removeReplacementsOnInterrupt();

}  // namespace kit
