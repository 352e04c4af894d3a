// The kit's settings: the device settings that stay until set again, the plot parameters that
// DISINI and RESET put back to their defaults, and the log channel.
#pragma once

#include <string>

#include "kit/displaylist.h"

namespace kit {

struct LogSettings {
  std::string file;      // ERRFIL name; empty: messages are dropped
  bool toFile = true;    // ERRDEV("FILE")
  bool opened = false;   // the file was created by this process
  bool protocol = true;  // ERRMOD("PROTOCOL", ...)
};

struct KitState {
  LogSettings log;
};

KitState& state();

}  // namespace kit
