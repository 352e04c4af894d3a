/*
 * Serves lines of a script file, named by ZELMOR_KIT_SCRIPT, one at a time: the file is read once,
 * at the first call, into a queue that lasts for the process. peekScript splits the front line
 * into a word and the rest without taking it; popScript takes it.
 */
#include "kit/script.h"

#include <cstdlib>
#include <deque>
#include <fstream>

namespace kit {

namespace {

std::deque<std::string>& queue() {
  static std::deque<std::string> lines;
  static bool loaded = false;
  if (!loaded) {
    loaded = true;
    const char* file = std::getenv("ZELMOR_KIT_SCRIPT");
    if (file != nullptr && *file != '\0') {
      std::ifstream in(file);
      std::string line;
      while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Lines of only spaces are skipped, and so is a '#' in the first column; an indented '#'
        // line is kept.
        if (line.find_first_not_of(' ') == std::string::npos || line[0] == '#') continue;
        lines.push_back(line);
      }
    }
  }
  return lines;
}

}  // namespace

std::pair<std::string, std::string> splitWord(std::string_view text) {
  std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return {"", ""};
  text.remove_prefix(start);
  if (text.front() == '"') {
    // A quoted label may hold blanks: "Initial value: ".
    std::size_t close = text.find('"', 1);
    if (close == std::string_view::npos) return {std::string(text.substr(1)), ""};
    std::string_view rest = text.substr(close + 1);
    if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    return {std::string(text.substr(1, close - 1)), std::string(rest)};
  }
  std::size_t end = text.find(' ');
  if (end == std::string_view::npos) return {std::string(text), ""};
  // Only one space goes with the split: "a  b" gives "a" and " b".
  return {std::string(text.substr(0, end)), std::string(text.substr(end + 1))};
}

std::optional<ScriptLine> peekScript() {
  std::deque<std::string>& lines = queue();
  if (lines.empty()) return std::nullopt;
  auto [verb, rest] = splitWord(lines.front());
  return ScriptLine{verb, rest};
}

void popScript() {
  std::deque<std::string>& lines = queue();
  if (!lines.empty()) lines.pop_front();
}

void pushScriptLine(std::string_view line) {
  queue().emplace_back(line);
}

void clearScript() {
  // The file is not read again after clearing, since the loaded flag stays set.
  queue().clear();
}

}  // namespace kit
