/*
 * Log lines are written to the file that state().log names when toFile is set. Messages that
 * arrive before then wait in a process-wide list and are written, in order, ahead of the next
 * message. The first append that opens the file truncates it, and every later one appends.
 */
#include "kit/log.h"

#include <fstream>
#include <string>
#include <vector>

#include "kit/state.h"

namespace kit {

namespace {

std::vector<std::string>& pending() {
  static std::vector<std::string> messages;
  return messages;
}

void append(std::string_view message) {
  LogSettings& log = state().log;
  std::ofstream out(log.file, log.opened ? std::ios::app : std::ios::trunc);
  if (!out) return;
  log.opened = true;
  out << message << '\n';
}

bool logKnown() {
  const LogSettings& log = state().log;
  return log.toFile && !log.file.empty();
}

}  // namespace

void flushPendingLog() {
  if (!logKnown() || pending().empty()) return;
  std::vector<std::string> messages;
  // Swapping the list out empties pending() before any line is written.
  messages.swap(pending());
  for (const std::string& message : messages) append(message);
}

void logWarning(std::string_view message) {
  if (!logKnown()) return;
  flushPendingLog();
  append(message);
}

void logWhenPossible(std::string_view message) {
  if (logKnown()) {
    logWarning(message);
  } else {
    pending().emplace_back(message);
  }
}

}  // namespace kit
