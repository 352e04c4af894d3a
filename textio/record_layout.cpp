// The record-layout writer. A layout string is parsed item by item while the line is written;
// the layouts are short literals of the program, so nothing is cached.
//
// Numbers are rounded with std::to_chars, which gives the decimal form nearest to the exact
// binary value of the double and sends an exact tie to the even digit: 0.125 is exactly
// representable and becomes 0.12 in F4.2, while the double nearest to 0.05 lies above the tie
// and becomes 0.1 in F4.1.
#include "textio/record_layout.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string asterisks(int width) {
  return std::string(std::max(width, 0), '*');
}

std::string rightJustified(std::string_view form, int width) {
  if (static_cast<int>(form.size()) > width) return asterisks(width);
  std::string field(width - form.size(), ' ');
  field += form;
  return field;
}

// Infinity and NaN have no decimal form; they are named so that a reader sees what went wrong.
std::string nonFiniteField(double value, int width) {
  if (std::isnan(value)) return rightJustified("NaN", width);
  return rightJustified(value < 0 ? "-Inf" : "Inf", width);
}

std::string integerField(long long value, int width) {
  return rightJustified(std::to_string(value), width);
}

// Fw.d under scale factor 0.
std::string fixedField(double value, int width, int decimals) {
  if (!std::isfinite(value)) return nonFiniteField(value, width);
  // Up to 309 digits before the point, the decimals, sign and point.
  std::vector<char> buffer(330 + static_cast<std::size_t>(decimals));
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::fixed, decimals);
  std::string digits(buffer.data(), result.ptr);
  bool negative = false;
  if (!digits.empty() && digits.front() == '-') {
    negative = true;
    digits.erase(0, 1);
  }
  if (decimals == 0) digits += '.';
  // A form whose digits are all 0 is written without a sign, also for -0.00001 and -0.0.
  if (digits.find_first_not_of("0.") == std::string::npos) negative = false;
  std::string form = negative ? "-" + digits : digits;
  if (static_cast<int>(form.size()) == width + 1 && form.starts_with("0.")) {
    // The 0 before the point is optional: it gives way when the field is one column short.
    // A minus sign is not: a negative value one column too wide gets asterisks.
    form.erase(0, 1);
  }
  return rightJustified(form, width);
}

// Ew.d under scale factor 1: one digit before the point, d after it, and the exponent as "E",
// sign and two digits, or as sign and three digits without the letter when it needs three.
std::string exponentField(double value, int width, int decimals) {
  if (!std::isfinite(value)) return nonFiniteField(value, width);
  char buffer[400];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, decimals);
  std::string_view text(buffer, result.ptr - buffer);
  const bool negative = text.front() == '-' && value != 0.0;
  if (text.front() == '-') text.remove_prefix(1);
  const std::size_t letter = text.find('e');
  std::string mantissa(text.substr(0, letter));
  if (decimals == 0) mantissa += '.';
  int exponent = 0;
  std::from_chars(text.data() + letter + 2, text.data() + text.size(), exponent);
  const bool exponentNegative = text[letter + 1] == '-';
  std::string form = negative ? "-" + mantissa : mantissa;
  char exponentText[16];
  if (exponent < 100) {
    std::snprintf(exponentText, sizeof exponentText, "E%c%02d", exponentNegative ? '-' : '+',
                  exponent);
  } else {
    std::snprintf(exponentText, sizeof exponentText, "%c%03d", exponentNegative ? '-' : '+',
                  exponent);
  }
  form += exponentText;
  return rightJustified(form, width);
}

}  // namespace

double exponentFieldValue(double value, int decimals) {
  if (!std::isfinite(value)) return value;
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer - 1, value,
                                    std::chars_format::scientific, decimals);
  *result.ptr = '\0';
  return std::strtod(buffer, nullptr);
}

namespace {

// A text in w columns: right-justified when shorter, its first w characters when longer.
std::string textField(std::string_view text, int width) {
  if (static_cast<int>(text.size()) >= width) return std::string(text.substr(0, width));
  return rightJustified(text, width);
}

// Reads an unsigned decimal number at `pos`; returns `fallback` when no digit stands there.
int readCount(std::string_view layout, std::size_t& pos, int fallback) {
  if (pos >= layout.size() || !std::isdigit(static_cast<unsigned char>(layout[pos]))) {
    return fallback;
  }
  int count = 0;
  while (pos < layout.size() && std::isdigit(static_cast<unsigned char>(layout[pos]))) {
    count = std::min(count * 10 + (layout[pos] - '0'), 1'000'000);
    ++pos;
  }
  return count;
}

// The shortest decimal form that reads back as exactly this number (an exponent with "E").
std::string exactForm(const LayoutValue& value) {
  if (value.kind() == LayoutValue::Kind::Integer) return std::to_string(value.integer());
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value.real());
  std::string form(buffer, result.ptr);
  for (char& c : form) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return form;
}

class LayoutLine {
 public:
  void owe(int blanks) { owedBlanks_ += blanks; }
  void write(std::string_view text) {
    line_.append(owedBlanks_, ' ');
    owedBlanks_ = 0;
    line_ += text;
    afterNumber_ = false;
  }
  // A number whose digits would run into the number before it is set off by a blank, so that a
  // reader sees two values; a sign already ends the number before it.
  void writeNumber(std::string_view text) {
    if (afterNumber_ && owedBlanks_ == 0 && !line_.empty() && line_.back() != ' ' &&
        !text.empty() &&
        (std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.')) {
      owe(1);
    }
    write(text);
    afterNumber_ = true;
  }
  // Blanks owed at the end of the layout are not written.
  std::string take() { return std::move(line_); }

 private:
  std::string line_;
  int owedBlanks_ = 0;
  bool afterNumber_ = false;
};

std::string fieldOf(char descriptor, int width, int decimals, const LayoutValue& value) {
  using Kind = LayoutValue::Kind;
  switch (descriptor) {
    case 'I':
      assert(value.kind() == Kind::Integer);
      if (value.kind() != Kind::Integer) return asterisks(width);
      return integerField(value.integer(), width);
    case 'F':
    case 'E': {
      assert(value.kind() != Kind::Text);
      if (value.kind() == Kind::Text) return asterisks(width);
      const double number =
          value.kind() == Kind::Real ? value.real() : static_cast<double>(value.integer());
      return descriptor == 'F' ? fixedField(number, width, decimals)
                               : exponentField(number, width, decimals);
    }
    default:  // 'A'
      assert(value.kind() == Kind::Text);
      if (value.kind() != Kind::Text) return asterisks(width);
      return width < 0 ? std::string(value.text()) : textField(value.text(), width);
  }
}

// One line of a layout onto an output file, ended by a line feed.
void writeLine(std::FILE* file, const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), file);
  std::fputc('\n', file);
}

std::string anyLayoutLine(std::string_view layout, std::span<const LayoutValue> values,
                          bool readable) {
  LayoutLine line;
  std::size_t next = 0;  // the next value
  std::size_t pos = layout.find('(');
  pos = pos == std::string_view::npos ? 0 : pos + 1;
  while (pos < layout.size()) {
    const char c = layout[pos];
    if (c == ' ' || c == ',') {
      ++pos;
      continue;
    }
    if (c == ')') break;
    const int count = readCount(layout, pos, -1);
    if (pos >= layout.size()) break;
    const char item = static_cast<char>(std::toupper(static_cast<unsigned char>(layout[pos++])));
    if (item == 'H') {
      const std::size_t length = std::min<std::size_t>(std::max(count, 0), layout.size() - pos);
      line.write(layout.substr(pos, length));
      pos += length;
    } else if (item == 'X') {
      line.owe(count < 0 ? 1 : count);
    } else if (item == 'P') {
      // Exponent fields are always written under 1P and fixed-point fields under 0P, the only
      // pairings the program's layouts use, so the factor itself needs no keeping.
    } else if (item == 'I' || item == 'F' || item == 'E' || item == 'A') {
      const int width = readCount(layout, pos, -1);
      int decimals = 0;
      if (pos < layout.size() && layout[pos] == '.') {
        ++pos;
        decimals = readCount(layout, pos, 0);
      }
      const int repeat = count < 0 ? 1 : count;
      for (int r = 0; r < repeat; ++r) {
        // Output stops at the first field that has no value left.
        if (next >= values.size()) return line.take();
        const LayoutValue& value = values[next++];
        std::string field =
            fieldOf(item, item == 'A' ? width : std::max(width, 0), decimals, value);
        if (!readable || item == 'A') {
          line.write(field);
          continue;
        }
        const bool real = value.kind() == LayoutValue::Kind::Real;
        const bool finite = !real || std::isfinite(value.real());
        const bool overflows = real && finite && item == 'E' &&
                               !std::isfinite(exponentFieldValue(value.real(), decimals));
        if ((finite && field.find('*') != std::string::npos) || overflows || value.exact()) {
          field = exactForm(value);
        }
        line.writeNumber(field);
      }
    } else {
      assert(false && "unknown item in a record layout");
    }
  }
  assert(next == values.size() && "a record layout got more values than it has fields");
  return line.take();
}

}  // namespace

std::string layoutLine(std::string_view layout, std::span<const LayoutValue> values) {
  return anyLayoutLine(layout, values, false);
}

std::string readableLayoutLine(std::string_view layout, std::span<const LayoutValue> values) {
  return anyLayoutLine(layout, values, true);
}

std::string readableLayoutLine(std::string_view layout, std::initializer_list<LayoutValue> values) {
  return readableLayoutLine(layout, std::span<const LayoutValue>(values.begin(), values.size()));
}

void writeReadableLayout(std::FILE* file, std::string_view layout,
                         std::initializer_list<LayoutValue> values) {
  writeLine(file, readableLayoutLine(layout, values));
}

std::string layoutLine(std::string_view layout, std::initializer_list<LayoutValue> values) {
  return layoutLine(layout, std::span<const LayoutValue>(values.begin(), values.size()));
}

void writeLayout(std::FILE* file, std::string_view layout, std::span<const LayoutValue> values) {
  writeLine(file, layoutLine(layout, values));
}

void writeLayout(std::FILE* file, std::string_view layout,
                 std::initializer_list<LayoutValue> values) {
  writeLayout(file, layout, std::span<const LayoutValue>(values.begin(), values.size()));
}

void writeLayout(char* text, int length, std::string_view layout,
                 std::span<const LayoutValue> values) {
  if (length <= 0) return;
  const std::string line = layoutLine(layout, values);
  const int used = std::min(length, static_cast<int>(line.size()));
  std::copy_n(line.data(), used, text);
  std::fill(text + used, text + length, ' ');
}

void writeLayout(char* text, int length, std::string_view layout,
                 std::initializer_list<LayoutValue> values) {
  writeLayout(text, length, layout, std::span<const LayoutValue>(values.begin(), values.size()));
}

void writeLayout(std::string& text, std::string_view layout,
                 std::initializer_list<LayoutValue> values) {
  writeLayout(text.data(), static_cast<int>(text.size()), layout, values);
}
