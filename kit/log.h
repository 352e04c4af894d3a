// The kit's message channel: warnings go to the ERRFIL file (zelmor.log), never to the terminal.
#pragma once

#include <string_view>

namespace kit {

// Appends one line to the kit's log file; the file is created (replacing an old one) at the
// first message of the process. A log that cannot be written is ignored: a message must never
// end or disturb a run.
void logWarning(std::string_view message);

}  // namespace kit
