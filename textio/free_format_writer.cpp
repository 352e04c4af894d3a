// The free-format line: text and integer pieces under the line rule, onto a file or into a text.
#include "textio/free_format_writer.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

// The line limit of files and of the message channel.
constexpr int kFileLineLimit = 80;

// Number of decimal digits of |value|; 0 has one digit. The sign is not counted, so a line can
// reach one column more than the rule seems to allow when a negative integer ends it.
int decimalDigitCount(long long magnitude) {
  int digits = 1;
  while (magnitude >= 10) {
    magnitude /= 10;
    ++digits;
  }
  return digits;
}

// Lays out the pieces as lines under the limit. Every line begins with a blank: a text piece
// that begins a line gets one in front, an integer piece always writes one of its own.
std::vector<std::string> freeLines(std::span<const FreePiece> pieces, int limit) {
  std::vector<std::string> lines(1);
  for (const FreePiece& piece : pieces) {
    std::string& line = lines.back();
    const long long length = static_cast<long long>(line.size());
    if (piece.isInteger()) {
      const long long value = piece.integer();
      const long long magnitude = value < 0 ? -value : value;
      if (length > 0 && length + decimalDigitCount(magnitude) >= limit) lines.emplace_back();
      std::string& target = lines.back();
      target += ' ';
      target += std::to_string(value);
    } else {
      const std::string_view text = piece.text();
      if (length > 0 && length + static_cast<long long>(text.size()) >= limit) {
        lines.emplace_back();
      }
      std::string& target = lines.back();
      if (target.empty()) target += ' ';
      target += text;
    }
  }
  return lines;
}

void fillText(char* text, int length, std::string_view line) {
  if (length <= 0) return;
  const int used = std::min(length, static_cast<int>(line.size()));
  std::copy_n(line.data(), used, text);
  std::fill(text + used, text + length, ' ');
}

}  // namespace

void writeFreeLine(std::FILE* file, std::span<const FreePiece> pieces) {
  for (const std::string& line : freeLines(pieces, kFileLineLimit)) {
    std::fwrite(line.data(), 1, line.size(), file);
    std::fputc('\n', file);
  }
}

void writeFreeLine(std::FILE* file, std::initializer_list<FreePiece> pieces) {
  writeFreeLine(file, std::span<const FreePiece>(pieces.begin(), pieces.size()));
}

void writeFreeLine(char* text, int length, std::span<const FreePiece> pieces) {
  fillText(text, length, freeLines(pieces, length).front());
}

void writeFreeLine(char* text, int length, std::initializer_list<FreePiece> pieces) {
  writeFreeLine(text, length, std::span<const FreePiece>(pieces.begin(), pieces.size()));
}

void writeFreeLine(std::string& text, std::initializer_list<FreePiece> pieces) {
  writeFreeLine(text.data(), static_cast<int>(text.size()), pieces);
}

// Each message is forced out at once: a user can follow the progress of a long fit in zelmor.msg,
// and the lines of a run that is killed are not lost in a buffer.
void writeMessage(std::span<const FreePiece> pieces) {
  writeFreeLine(messageChannel(), pieces);
  std::fflush(messageChannel());
}

void writeMessage(std::initializer_list<FreePiece> pieces) {
  writeMessage(std::span<const FreePiece>(pieces.begin(), pieces.size()));
}

void writeProgressMessage(std::string_view stage) {
  const std::string now = dateTimeText();
  writeMessage({"at ", now, stage});
}

std::string dateTimeText(const std::tm& time) {
  // Names in English whatever the locale, as the C library's asctime writes them.
  static constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const int weekday = std::clamp(time.tm_wday, 0, 6);
  const int month = std::clamp(time.tm_mon, 0, 11);
  char text[64];
  std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %4d", kWeekdays[weekday],
                kMonths[month], time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec,
                time.tm_year + 1900);
  return text;
}

std::string dateTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return dateTimeText(local);
}

void stopProgram(std::string_view code) {
  if (!code.empty()) {
    std::fprintf(stderr, "STOP %.*s statement executed\n", static_cast<int>(code.size()),
                 code.data());
  }
  // exit closes every open stream, so buffered lines reach their files.
  std::exit(0);
}

std::string_view withoutTrailingBlanks(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}
