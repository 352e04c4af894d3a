// The free-format reader: every value the program takes from a text input (zelmor.cfg, the task
// file with its conversion pairs, the dialog's value, the count typed in the plot window) goes
// through it. One read fills an ordered list of integer, real, logical and text targets and
// returns a status: 0 read, positive a wrong value, negative the end of the input.
//
// Input rules in short: values are separated by blanks, tabs and line ends, or by one comma
// directly after a value; a comma where a value is due is an empty value that leaves its target
// unchanged; "r*" repeats a value r times; "/" ends the read; while targets are unfilled the read
// goes on into the next lines, and once they are all filled the rest of the line is a comment.
// A number must be set off from the next value: one that runs straight into a character that
// begins another value (1..120) is a wrong value while a target is still to be filled; only a
// sign behind a complete exponent begins the next value (-2.50000E+00-1).
#pragma once

#include <array>
#include <cstdio>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

// One variable that a read may fill. The reference must outlive the read.
class ReadTarget {
 public:
  enum class Kind { Integer, Real, Logical, Text };

  // An integer target: 32-bit signed; refuses a decimal point and an exponent letter.
  ReadTarget(int& value) : kind_(Kind::Integer), integer_(&value) {}
  // A real target: double precision.
  ReadTarget(double& value) : kind_(Kind::Real), real_(&value) {}

  // A logical target: true is stored as 1, false as 0.
  static ReadTarget logical(int& value);
  static ReadTarget logical(bool& value);
  // A text target of fixed length: the value is copied from the left, blank padded or cut.
  static ReadTarget text(char* chars, int length);
  // A text target whose fixed length is the string's current size.
  static ReadTarget text(std::string& chars);
  template <std::size_t N>
  static ReadTarget text(std::array<char, N>& chars) {
    return text(chars.data(), static_cast<int>(N));
  }

  Kind kind() const { return kind_; }
  int* integer() const { return integer_; }
  bool* flag() const { return flag_; }
  double* real() const { return real_; }
  char* textChars() const { return text_; }
  int textLength() const { return textLength_; }

 private:
  ReadTarget() = default;
  Kind kind_ = Kind::Integer;
  int* integer_ = nullptr;
  bool* flag_ = nullptr;  // a logical target held as bool
  double* real_ = nullptr;
  char* text_ = nullptr;
  int textLength_ = 0;
};

// Reads one input: an open text file (lines end with a line feed; a carriage return is an
// ordinary character) or a text of a given length, which counts as one line of exactly that
// length. The reader never opens or closes the file. One reader per input, kept by its caller
// for as long as it reads that input.
//
// A file's position is the file's own: every read and skip ends at the start of a line, so a
// later reader (or another stage holding this one) goes on where the last read stopped. The
// at-end flag is the file's end-of-file indicator: once any read or skip has met the end of the
// file, every further read or skip reports the end at once, until the file is closed.
//
// A file line longer than 65536 characters holds no values of the program's files (a device such
// as /dev/zero, a generator that never ends its line): the read or skip that meets it reports a
// wrong value at that line, and so does every later one on this reader, without reading on.
class FreeFormatReader {
 public:
  explicit FreeFormatReader(std::FILE* file);
  // `text` must stay alive while the reader is used. Every read starts at its first character.
  FreeFormatReader(const char* text, int length);
  explicit FreeFormatReader(std::string_view text);

  // One free-format read into `targets`, in their order. Returns 0 when the read ended normally
  // (whether or not every target received a value), positive for a wrong value (the targets
  // before it keep the values just read, it and the later ones keep theirs; on a file the rest of
  // the line is passed over), negative for the end of the input (the targets filled before it
  // keep their values). An empty list passes over one line.
  //
  // `endAccepted` says whether the caller handles the end of the input. A premature end where it
  // does not is reported all the same as a negative status, which such callers report as a wrong
  // value; no value is invented for the unfilled targets.
  int readValues(std::span<const ReadTarget> targets, bool endAccepted);
  int readValues(std::initializer_list<ReadTarget> targets, bool endAccepted) {
    return readValues(std::span<const ReadTarget>(targets.begin(), targets.size()), endAccepted);
  }

  // Passes over `count` whole lines, the rest of the current line being the first. Returns 0, or
  // negative when the end of the file is met first (the lines present are consumed either way),
  // or positive for a line too long (below). A text input holds one line: passing over more than
  // one meets its end.
  int skipLines(int count);

  // Passes over the lines that a skip layout stands for: each "/" ends one line and the end of
  // the layout one more, so "(34(/))" passes over 35 lines, "(1(/))" over 2 and "(1X)" over 1.
  int skipLines(std::string_view skipLayout);

  // Line ends passed over so far on this reader (a file's lines read through other readers are
  // not counted).
  int linesPassed() const { return linesPassed_; }

 private:
  std::FILE* file_ = nullptr;
  const char* text_ = nullptr;
  int textLength_ = 0;
  int linesPassed_ = 0;
  bool lineTooLong_ = false;
};

// The number of lines a skip layout such as "(34(/))" stands for.
int linesOfSkipLayout(std::string_view skipLayout);
