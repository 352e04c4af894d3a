// The free-format writer and the message channel. A free-format line is built from text and
// integer pieces under one line rule: a text piece is written unchanged, with one blank in front
// when it begins a line; an integer piece as one blank, a minus sign when negative, and its
// digits; before a piece the line is ended when it is not empty and its length plus the piece's
// length (for an integer, its number of digits) reaches the limit, 80 on the message channel
// and on files, the text's length in a text. Messages, the curve separator lines of the curves
// file and short integer texts are all written this way.
#pragma once

#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

// One piece of a free-format line: a text (with its length, blanks included) or an integer.
class FreePiece {
 public:
  FreePiece(const char* text) : text_(text) {}
  FreePiece(std::string_view text) : text_(text) {}
  FreePiece(const std::string& text) : text_(text) {}
  FreePiece(int value) : isInteger_(true), integer_(value) {}

  bool isInteger() const { return isInteger_; }
  std::string_view text() const { return text_; }
  int integer() const { return integer_; }

 private:
  bool isInteger_ = false;
  std::string_view text_;
  int integer_ = 0;
};

// Writes the pieces as one free-format line (more lines when the rule breaks it) onto an open
// output file, each line ended by a line feed.
void writeFreeLine(std::FILE* file, std::span<const FreePiece> pieces);
void writeFreeLine(std::FILE* file, std::initializer_list<FreePiece> pieces);

// Writes the pieces into a text of `length` characters with `length` as the limit; the rest of
// the text is filled with blanks. The text holds one line: should the rule break the line, the
// later lines are dropped, and characters beyond the text's end are cut.
void writeFreeLine(char* text, int length, std::span<const FreePiece> pieces);
void writeFreeLine(char* text, int length, std::initializer_list<FreePiece> pieces);
// The same into a string of fixed length: its current size.
void writeFreeLine(std::string& text, std::initializer_list<FreePiece> pieces);

// The message channel: standard output, or the message file once it is open.
std::FILE* messageChannel();
// Connects the message channel to the file zelmor.msg (created or rewritten). When it cannot
// be opened the channel stays on standard output. Returns whether the file is open.
bool openMessageFile();
// Closes the message file when it is open; later messages go to standard output.
void closeMessageFile();

// A message: one free-format line on the message channel, flushed at once.
void writeMessage(std::span<const FreePiece> pieces);
void writeMessage(std::initializer_list<FreePiece> pieces);

// A progress message: "at ", the date-and-time text and the stage's text, such as
// ": Reading data ...".
void writeProgressMessage(std::string_view stage);

// The current local time as 24 characters: weekday, month, day of the month right-justified in
// two columns, hh:mm:ss and the four-digit year ("Mon Jan  5 09:03:27 2009").
std::string dateTimeText();
// The same text for a given broken-down time.
std::string dateTimeText(const std::tm& time);

// Ends the program: when `code` is not empty writes "STOP ", the code and " statement executed"
// on standard error, then closes every open file and exits with status 0.
[[noreturn]] void stopProgram(std::string_view code);

// `text` without its trailing blanks, as callers pass fixed-length texts as pieces.
std::string_view withoutTrailingBlanks(std::string_view text);
