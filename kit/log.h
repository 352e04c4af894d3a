// The kit's message channel: warnings go to the ERRFIL file (zelmor.log), never to the terminal.
#pragma once

#include <string_view>

namespace kit {

// Appends one line to the kit's log file; the file is created (replacing an old one) at the
// first message of the process. A log that cannot be written is ignored: a message must never
// end or disturb a run. Without a log file the message is dropped.
void logWarning(std::string_view message);

// Like logWarning, but a message given before any log file is named waits for the first one.
void logWhenPossible(std::string_view message);

// Writes the waiting messages once a log file is named.
void flushPendingLog();

}  // namespace kit
