#include "kit/log.h"

#include <fstream>

#include "kit/state.h"

namespace kit {

void logWarning(std::string_view message) {
  LogSettings& log = state().log;
  if (log.file.empty()) return;
  std::ofstream out(log.file, log.opened ? std::ios::app : std::ios::trunc);
  if (!out) return;
  log.opened = true;
  out << message << '\n';
}

}  // namespace kit
