// The free-format reader. A read walks its targets in order; for each it either hands out a
// pending copy of a repeated value or reads characters: blanks, tabs and line ends are passed, a
// comma is an empty value, a "/" ends the read, anything else starts a value of the target's
// kind. After the last target the rest of the line is passed over, so text behind the values is
// a comment.
//
// A repeated value "r*c" stands for r values c in a row, whatever the kinds of the targets that
// receive them: the characters of c are kept, and each copy reads them again by the rules of its
// own target, so 2*0 fills a real and an integer, and 2*1.5 is a wrong value at an integer.
#include "textio/free_format_reader.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Characters of the input, and two marks that are not characters.
constexpr int kLineEnd = -2;
constexpr int kEnd = -1;

// No more digits than this take part in a number's value; further digits before the point only
// move the magnitude, further digits after it are ignored.
constexpr int kSignificantDigits = 40;
constexpr long long kMaxExponent = 99'999'999;

// No line of the program's input files comes near this length: the longest value, a command of
// 256 characters quoted with every quote doubled, takes 514 characters, and comments behind the
// values are a few words. A longer line is a file that is not one of them (/dev/zero, a generator
// that never writes a line end), and reading on would never end.
constexpr long kLongestLine = 65'536;

bool isBlank(int c) {
  return c == ' ' || c == '\t';
}
bool isDigit(int c) {
  return c >= '0' && c <= '9';
}

enum class Outcome { Value, Empty, Wrong, End };

// A value read for one target.
struct Value {
  bool empty = true;
  double real = 0.0;
  int integer = 0;  // integer and logical values
  std::string text;
};

void store(const ReadTarget& target, const Value& value) {
  switch (target.kind()) {
    case ReadTarget::Kind::Integer:
      *target.integer() = value.integer;
      break;
    case ReadTarget::Kind::Logical:
      if (target.flag() != nullptr) {
        *target.flag() = value.integer != 0;
      } else {
        *target.integer() = value.integer;
      }
      break;
    case ReadTarget::Kind::Real:
      *target.real() = value.real;
      break;
    case ReadTarget::Kind::Text: {
      char* chars = target.textChars();
      const int length = target.textLength();
      for (int i = 0; i < length; ++i) {
        chars[i] = i < static_cast<int>(value.text.size()) ? value.text[i] : ' ';
      }
      break;
    }
  }
}

}  // namespace

ReadTarget ReadTarget::logical(int& value) {
  ReadTarget target;
  target.kind_ = Kind::Logical;
  target.integer_ = &value;
  return target;
}

ReadTarget ReadTarget::logical(bool& value) {
  ReadTarget target;
  target.kind_ = Kind::Logical;
  target.flag_ = &value;
  return target;
}

ReadTarget ReadTarget::text(char* chars, int length) {
  ReadTarget target;
  target.kind_ = Kind::Text;
  target.text_ = chars;
  target.textLength_ = length < 0 ? 0 : length;
  return target;
}

ReadTarget ReadTarget::text(std::string& chars) {
  return text(chars.data(), static_cast<int>(chars.size()));
}

namespace {

// The characters of one read, with one character of look-ahead. A file's look-ahead character
// is handed back to the file when the read ends, so the file's position is always exact.
class Source {
 public:
  Source(std::FILE* file, const char* text, int textLength, int& linesPassed, bool& lineTooLong)
      : file_(file),
        text_(text),
        textLength_(textLength),
        linesPassed_(linesPassed),
        lineTooLong_(lineTooLong) {}
  // The kept characters of a repeated value, read again for one copy: a line-feed character in
  // them stands for the line end that a quoted text ran over.
  Source(const std::string& keptCharacters, int& linesPassed, bool& lineTooLong)
      : Source(nullptr, keptCharacters.data(), static_cast<int>(keptCharacters.size()), linesPassed,
               lineTooLong) {
    lineFeedIsLineEnd_ = true;
  }
  ~Source() {
    if (file_ != nullptr && held_ && look_ != kEnd) {
      std::ungetc(look_ == kLineEnd ? '\n' : look_, file_);
    }
  }
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  bool isFile() const { return file_ != nullptr; }
  // Whether the end of the input has been met (for a file: its at-end flag).
  bool endMet() const { return endMet_; }
  // A failure of the file, or a line longer than kLongestLine: the read reports a wrong value.
  bool failed() const { return failed_ || lineTooLong_; }

  int peek() {
    if (!held_) {
      look_ = fetch();
      held_ = true;
    }
    return look_;
  }

  void advance() {
    const int c = peek();
    held_ = false;
    look_ = kEnd;
    if (c == kLineEnd) ++linesPassed_;
    if (keeping_ && c != kEnd) kept_.push_back(c == kLineEnd ? '\n' : static_cast<char>(c));
  }

  // Keeps every character passed over from here on, until takeKept hands them out: the
  // characters of a repeated value, behind its "r*".
  void beginKeeping() {
    kept_.clear();
    keeping_ = true;
  }
  std::string takeKept() {
    keeping_ = false;
    return std::move(kept_);
  }

  // Passes over the rest of the line, its line end included. Returns false when the end of the
  // input comes first.
  bool passLine() {
    for (;;) {
      const int c = peek();
      if (c == kEnd) return false;
      advance();
      if (c == kLineEnd) return true;
    }
  }

 private:
  int fetch() {
    if (file_ != nullptr) {
      // A line too long ends the input for this reader: every character read after it would
      // belong to the same line.
      if (lineTooLong_) return kEnd;
      const int c = std::getc(file_);
      if (c == EOF) {
        endMet_ = true;
        if (std::ferror(file_)) failed_ = true;
        return kEnd;
      }
      if (c == '\n') {
        column_ = 0;
        return kLineEnd;
      }
      if (++column_ > kLongestLine) {
        lineTooLong_ = true;
        return kEnd;
      }
      return c;
    }
    // A text is one line of exactly its length, followed by its line end and the end.
    const int at = textPosition_;
    if (at < textLength_) {
      ++textPosition_;
      if (lineFeedIsLineEnd_ && text_[at] == '\n') return kLineEnd;
      return static_cast<unsigned char>(text_[at]);
    }
    if (at == textLength_) {
      ++textPosition_;
      return kLineEnd;
    }
    endMet_ = true;
    return kEnd;
  }

  std::FILE* file_;
  const char* text_;
  int textLength_;
  int& linesPassed_;
  bool& lineTooLong_;
  long column_ = 0;  // characters of the current line read so far; every read starts a line
  int look_ = kEnd;
  bool held_ = false;
  bool endMet_ = false;
  bool failed_ = false;
  int textPosition_ = 0;
  bool lineFeedIsLineEnd_ = false;
  bool keeping_ = false;
  std::string kept_;
};

// Whether `c` ends an unquoted word or the place of a value.
bool endsWord(int c) {
  return isBlank(c) || c == ',' || c == '/' || c == kLineEnd || c == kEnd;
}

// Reads a run of digits as a repeat count candidate; saturates, since copies beyond the last
// target are dropped anyway.
long long readDigits(Source& in, std::string* spelled) {
  long long value = 0;
  while (isDigit(in.peek())) {
    const int c = in.peek();
    if (spelled != nullptr) *spelled += static_cast<char>(c);
    value = value > INT_MAX ? value : value * 10 + (c - '0');
    in.advance();
  }
  return value;
}

// A number for an integer or real target. `afterCount` tells that "r*" came just before, so a
// blank, tab or line end in the place of the value gives empty copies. `count` receives a repeat
// count found in front of the value (1 when there is none).
Outcome readNumber(Source& in, ReadTarget::Kind kind, Value& value, long long& count,
                   bool afterCount) {
  const bool integerTarget = kind == ReadTarget::Kind::Integer;
  bool negative = false;
  bool signed_ = false;
  if (in.peek() == '+' || in.peek() == '-') {
    negative = in.peek() == '-';
    signed_ = true;
    in.advance();
  }
  std::string significant;
  long long shift = 0;       // power of ten that the significant digits are to be scaled by
  long long wholeValue = 0;  // the digits as an integer while they could be a repeat count
  int digitCount = 0;
  bool point = false;
  for (;;) {
    const int c = in.peek();
    if (isDigit(c)) {
      ++digitCount;
      wholeValue = wholeValue > INT_MAX ? wholeValue : wholeValue * 10 + (c - '0');
      if (significant.empty() && c == '0') {
        if (point) --shift;
      } else if (static_cast<int>(significant.size()) < kSignificantDigits) {
        significant += static_cast<char>(c);
        if (point) --shift;
      } else if (!point) {
        ++shift;
      }
      in.advance();
    } else if (c == '.' && !point) {
      if (integerTarget) return Outcome::Wrong;
      point = true;
      in.advance();
    } else {
      break;
    }
  }

  if (digitCount == 0) {
    // No digit: an empty value before a comma or "/", or empty copies after "r*".
    const int c = in.peek();
    if (c == ',' || c == '/') return Outcome::Empty;
    if (afterCount && (isBlank(c) || c == kLineEnd || c == kEnd)) return Outcome::Empty;
    return Outcome::Wrong;
  }

  if (in.peek() == '*') {
    // Only an unsigned whole number of at least 1, ahead of the value, is a repeat count.
    if (afterCount || signed_ || point || wholeValue == 0) return Outcome::Wrong;
    in.advance();
    count = wholeValue;
    in.beginKeeping();
    const int c = in.peek();
    if (endsWord(c)) return Outcome::Empty;
    long long ignored = 1;
    return readNumber(in, kind, value, ignored, true);
  }

  long long exponent = 0;
  const int c = in.peek();
  const bool letter = c == 'E' || c == 'e' || c == 'D' || c == 'd';
  if (letter || c == '+' || c == '-') {
    if (letter && integerTarget) return Outcome::Wrong;
    in.advance();
    bool exponentNegative = c == '-';
    if (letter && (in.peek() == '+' || in.peek() == '-')) {
      exponentNegative = in.peek() == '-';
      in.advance();
    }
    if (!isDigit(in.peek())) return Outcome::Wrong;
    while (isDigit(in.peek())) {
      exponent = exponent * 10 + (in.peek() - '0');
      if (exponent > kMaxExponent) return Outcome::Wrong;
      in.advance();
    }
    if (exponentNegative) exponent = -exponent;
  }
  if (in.peek() == '*') return Outcome::Wrong;

  double magnitude = 0.0;
  if (!significant.empty()) {
    // glibc's strtod rounds the decimal form to the nearest double.
    const std::string decimal = significant + "e" + std::to_string(shift + exponent);
    magnitude = std::strtod(decimal.c_str(), nullptr);
  }
  // Beyond the largest double the nearest one is infinite, which no quantity of a task can be;
  // below the smallest, the nearest double (a subnormal or 0) stands.
  if (std::isinf(magnitude)) return Outcome::Wrong;
  const double number = negative ? -magnitude : magnitude;
  value.empty = false;
  if (integerTarget) {
    // Truncated toward zero; a number outside the 32-bit range cannot be held and is wrong.
    if (!(number > static_cast<double>(INT_MIN) - 1.0 &&
          number < static_cast<double>(INT_MAX) + 1.0)) {
      return Outcome::Wrong;
    }
    value.integer = static_cast<int>(number);
  } else {
    value.real = number;
  }
  return Outcome::Value;
}

Outcome readLogical(Source& in, Value& value, long long& count, bool afterCount) {
  if (!afterCount && isDigit(in.peek())) {
    const long long digits = readDigits(in, nullptr);
    if (in.peek() != '*' || digits == 0) return Outcome::Wrong;
    in.advance();
    count = digits;
    in.beginKeeping();
  }
  if (in.peek() == '.') in.advance();
  const int c = in.peek();
  if (isBlank(c) || c == ',' || c == '/' || c == kLineEnd || c == kEnd) return Outcome::Empty;
  if (c != 'T' && c != 't' && c != 'F' && c != 'f') return Outcome::Wrong;
  // The rest of the word is skipped, so T, .TRUE. and true all read as true. A tab does not end
  // the word.
  for (;;) {
    const int d = in.peek();
    if (d == ' ' || d == ',' || d == '/' || d == kLineEnd || d == kEnd) break;
    in.advance();
  }
  value.empty = false;
  value.integer = (c == 'T' || c == 't') ? 1 : 0;
  return Outcome::Value;
}

// A quoted text: ends at the next unpaired quote of the same kind; a doubled quote stands for
// one; a line end inside it is dropped, unless a backslash stands right before it, which then
// becomes a line-end character of the text.
Outcome readQuoted(Source& in, std::string& text) {
  const int quote = in.peek();
  in.advance();
  bool lastWasBackslash = false;
  for (;;) {
    const int c = in.peek();
    if (c == kEnd) return Outcome::End;
    in.advance();
    if (c == kLineEnd) {
      if (lastWasBackslash) text.back() = '\n';
      lastWasBackslash = false;
      continue;
    }
    if (c == quote) {
      if (in.peek() != quote) return Outcome::Value;
      in.advance();
    }
    text += static_cast<char>(c);
    lastWasBackslash = c == '\\';
  }
}

Outcome readText(Source& in, Value& value, long long& count, bool afterCount) {
  std::string text;
  if (!afterCount && isDigit(in.peek())) {
    // Digits and "*" are a repeat count; digits followed by anything else begin a word.
    const long long digits = readDigits(in, &text);
    if (in.peek() == '*' && digits > 0) {
      in.advance();
      count = digits;
      in.beginKeeping();
      text.clear();
      if (endsWord(in.peek())) return Outcome::Empty;
    }
  }
  if (text.empty() && (in.peek() == '\'' || in.peek() == '"')) {
    const Outcome outcome = readQuoted(in, text);
    if (outcome != Outcome::Value) return outcome;
  } else {
    while (!endsWord(in.peek())) {
      text += static_cast<char>(in.peek());
      in.advance();
    }
  }
  value.empty = false;
  value.text = std::move(text);
  return Outcome::Value;
}

// A value for a target of `kind`. `afterCount` tells that the characters stand behind "r*",
// where no further count may begin.
Outcome readValue(Source& in, ReadTarget::Kind kind, Value& value, long long& count,
                  bool afterCount) {
  switch (kind) {
    case ReadTarget::Kind::Integer:
    case ReadTarget::Kind::Real:
      return readNumber(in, kind, value, count, afterCount);
    case ReadTarget::Kind::Logical:
      return readLogical(in, value, count, afterCount);
    case ReadTarget::Kind::Text:
      break;
  }
  return readText(in, value, count, afterCount);
}

// One copy of a repeated value for a target of `kind`: the kept characters read as though they
// stood behind the "r*" in the target's place. The copy is one value, so characters that the
// target's kind cannot take make it a wrong value.
Outcome readCopy(const std::string& kept, ReadTarget::Kind kind, Value& value) {
  int linesPassed = 0;
  bool lineTooLong = false;
  Source copy(kept, linesPassed, lineTooLong);
  long long count = 1;
  const Outcome outcome = readValue(copy, kind, value, count, /*afterCount=*/true);
  if (outcome == Outcome::Empty) return outcome;
  if (outcome != Outcome::Value || copy.peek() != kLineEnd) return Outcome::Wrong;
  return outcome;
}

void skipBlanks(Source& in) {
  while (isBlank(in.peek())) in.advance();
}

// After a value: blanks and tabs are passed and one comma is taken as its separator.
void passSeparator(Source& in) {
  skipBlanks(in);
  if (in.peek() == ',') in.advance();
}

}  // namespace

FreeFormatReader::FreeFormatReader(std::FILE* file) : file_(file) {}

FreeFormatReader::FreeFormatReader(const char* text, int length)
    : text_(text), textLength_(length < 0 ? 0 : length) {}

FreeFormatReader::FreeFormatReader(std::string_view text)
    : FreeFormatReader(text.data(), static_cast<int>(text.size())) {}

int FreeFormatReader::readValues(std::span<const ReadTarget> targets, bool /*endAccepted*/) {
  // The end of the input is reported as a negative status whether or not the caller accepts
  // it: a caller that does not report it as a wrong value, and no target is invented a value.
  if (lineTooLong_) return 1;
  if (file_ != nullptr && std::feof(file_)) return -1;
  Source in(file_, text_, textLength_, linesPassed_, lineTooLong_);
  int status = 0;
  long long pendingCopies = 0;
  bool copiesEmpty = false;
  std::string copyCharacters;
  // A number ran straight into a character that would begin another value. Behind the last
  // target that is a comment; while a target is still to be filled it is a mistyped number
  // (1..120, 1.1.20), which would otherwise be read as two values and move every later value of
  // the line into the wrong target without a word. A sign is the exception: it can only follow a
  // number whose exponent is complete, and fixed columns set a negative value off that way
  // (-2.50000E+00-1 is a parameter's value and its flag).
  bool numberRanOn = false;
  for (const ReadTarget& target : targets) {
    if (in.endMet() && in.isFile()) {
      status = -1;
      break;
    }
    if (pendingCopies > 0) {
      --pendingCopies;
      if (!copiesEmpty) {
        Value copy;
        const Outcome outcome = readCopy(copyCharacters, target.kind(), copy);
        if (outcome == Outcome::Wrong) {
          status = 1;
          break;
        }
        if (!copy.empty) store(target, copy);
      }
      if (pendingCopies == 0) passSeparator(in);
      continue;
    }
    if (numberRanOn) {
      status = 1;
      break;
    }
    while (isBlank(in.peek()) || in.peek() == kLineEnd) in.advance();
    const int c = in.peek();
    if (c == kEnd) {
      status = -1;
      break;
    }
    if (c == ',') {
      in.advance();
      continue;
    }
    if (c == '/') {
      in.advance();
      break;
    }
    Value value;
    long long count = 1;
    const Outcome outcome = readValue(in, target.kind(), value, count, /*afterCount=*/false);
    copyCharacters = in.takeKept();
    if (outcome == Outcome::Wrong) {
      status = 1;
      break;
    }
    if (outcome == Outcome::End) {
      status = -1;
      break;
    }
    if (!value.empty) store(target, value);
    const bool number =
        target.kind() == ReadTarget::Kind::Integer || target.kind() == ReadTarget::Kind::Real;
    const int next = in.peek();
    numberRanOn = number && !value.empty && !endsWord(next) && next != '+' && next != '-';
    if (count > 1) {
      pendingCopies = count - 1;
      // Empty copies stay empty for every kind of target.
      copiesEmpty = value.empty;
      skipBlanks(in);
    } else {
      passSeparator(in);
    }
  }
  if (in.isFile()) {
    if (status == 0) {
      // The rest of the line is a comment. Meeting the end of the file while passing over it
      // is reported, though the targets are filled, unless the end was met already.
      if (!in.endMet() && !in.passLine()) status = -1;
    } else if (status > 0 && !in.endMet()) {
      in.passLine();
    }
    if (in.failed()) status = 1;
  }
  return status;
}

int FreeFormatReader::skipLines(int count) {
  if (file_ == nullptr) return count > 1 ? -1 : 0;
  if (lineTooLong_) return 1;
  if (std::feof(file_)) return -1;
  Source in(file_, text_, textLength_, linesPassed_, lineTooLong_);
  for (int line = 0; line < count; ++line) {
    if (!in.passLine()) return lineTooLong_ ? 1 : -1;
  }
  return 0;
}

int FreeFormatReader::skipLines(std::string_view skipLayout) {
  return skipLines(linesOfSkipLayout(skipLayout));
}

namespace {

// Slashes in a parenthesised group of a skip layout, with repeat counts in front of groups and
// slashes. `pos` stands after the group's "(" and ends after its ")".
long long slashesInGroup(std::string_view layout, std::size_t& pos) {
  long long slashes = 0;
  while (pos < layout.size()) {
    long long repeat = 1;
    if (isDigit(layout[pos])) {
      repeat = 0;
      while (pos < layout.size() && isDigit(layout[pos])) {
        repeat = std::min(repeat * 10 + (layout[pos] - '0'), 1'000'000LL);
        ++pos;
      }
    }
    if (pos >= layout.size()) break;
    const char c = layout[pos++];
    if (c == ')') break;
    if (c == '/') slashes += repeat;
    if (c == '(') slashes += repeat * slashesInGroup(layout, pos);
  }
  return slashes;
}

}  // namespace

int linesOfSkipLayout(std::string_view skipLayout) {
  std::size_t pos = skipLayout.find('(');
  pos = pos == std::string_view::npos ? 0 : pos + 1;
  const long long slashes = slashesInGroup(skipLayout, pos);
  return static_cast<int>(std::min<long long>(slashes + 1, INT_MAX));
}
