// The record-layout writer: one fixed-column line from a layout string such as
// "(1X,A8,1P2E14.6,1P1E16.6)" and its values. Items: nH followed by n characters, nX, kP (0 or
// 1), Iw, Fw.d, Ew.d, Aw, A, and a repeat count in front of I, F, E or A. Blanks between items
// carry no meaning; the comma after a scale factor may be left out.
//
// Fields: Iw right-justified; Fw.d the correctly rounded fixed-point form (exact ties to even),
// the 0 before the point left out only when the field is one column too narrow; Ew.d one digit
// before the point (the system writes every exponent field under 1P), d digits after it, and
// "E+nn", or sign and three digits without the letter for a three-digit exponent; Aw
// right-justified when shorter, cut to its first w characters when longer. A value too wide for
// its field fills it with asterisks. Every fixed-point field stands under 0P and every exponent
// field under 1P whatever scale factor the layout sets.
#pragma once

#include <concepts>
#include <cstdio>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

// One value of a layout write: an integer for I, a double for F and E, a text for A.
class LayoutValue {
 public:
  enum class Kind { Integer, Real, Text };

  template <std::integral T>
  LayoutValue(T value) : kind_(Kind::Integer), integer_(static_cast<long long>(value)) {}
  template <std::floating_point T>
  LayoutValue(T value) : kind_(Kind::Real), real_(static_cast<double>(value)) {}
  LayoutValue(const char* text) : kind_(Kind::Text), text_(text) {}
  LayoutValue(std::string_view text) : kind_(Kind::Text), text_(text) {}
  LayoutValue(const std::string& text) : kind_(Kind::Text), text_(text) {}
  // A real that a readable line (readableLayoutLine) writes in its exact form whatever its field.
  static LayoutValue exactReal(double value) {
    LayoutValue exact(value);
    exact.exact_ = true;
    return exact;
  }

  Kind kind() const { return kind_; }
  bool exact() const { return exact_; }
  long long integer() const { return integer_; }
  double real() const { return real_; }
  std::string_view text() const { return text_; }

 private:
  Kind kind_;
  long long integer_ = 0;
  double real_ = 0.0;
  std::string_view text_;
  bool exact_ = false;
};

// The number that an exponent field with `decimals` digits after the point gives back to a reader:
// the value rounded to decimals + 1 significant digits, infinite when the rounding leaves the
// double range.
double exponentFieldValue(double value, int decimals);

// The line that `layout` makes of `values`, without a line end. Each field takes the next value;
// after the last value the items up to the end of the layout are still carried out, so literal
// texts behind the last field are written. Blanks owed by nX at the end are not written.
std::string layoutLine(std::string_view layout, std::span<const LayoutValue> values);
std::string layoutLine(std::string_view layout, std::initializer_list<LayoutValue> values);

// The line for an input file that the free-format reader reads back: a finite number too wide for
// its field, or one whose rounding in the field would leave the double range, is written whole, in
// the shortest form that reads back as exactly that number (the line then grows past its columns),
// as is every LayoutValue::exactReal; a number whose digits would run into the number before it is
// set off by a blank (a flag of 10 behind a value).
std::string readableLayoutLine(std::string_view layout, std::span<const LayoutValue> values);
std::string readableLayoutLine(std::string_view layout, std::initializer_list<LayoutValue> values);
void writeReadableLayout(std::FILE* file, std::string_view layout,
                         std::initializer_list<LayoutValue> values);

// Writes the line onto an open output file, ended by a line feed.
void writeLayout(std::FILE* file, std::string_view layout, std::span<const LayoutValue> values);
void writeLayout(std::FILE* file, std::string_view layout,
                 std::initializer_list<LayoutValue> values);

// Writes the line into a text of `length` characters from its first character; the rest is
// filled with blanks, and a line longer than the text is cut.
void writeLayout(char* text, int length, std::string_view layout,
                 std::span<const LayoutValue> values);
void writeLayout(char* text, int length, std::string_view layout,
                 std::initializer_list<LayoutValue> values);
// The same into a string of fixed length: its current size.
void writeLayout(std::string& text, std::string_view layout,
                 std::initializer_list<LayoutValue> values);
