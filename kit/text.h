// Text layout: the kit's text codes (exponents, indices, Greek letters, instructions) turned
// into runs of one size and base line each, measured with the same font metrics that the
// renderer draws with.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kit/displaylist.h"

namespace kit {

struct TextCodes {
  bool mixed = false;         // MIXALF: "[" exponent, "]" index, "$" back to the base line
  char greekShift = 0;        // SMXALF("GREEK", c, c, 1)
  char instructionShift = 0;  // SMXALF("INSTRUCTION", c, c, 2)
};

// A text laid out from the start of its base line at (0, 0), unrotated.
struct TextLayout {
  std::vector<TextRun> runs;  // origins relative to the start of the base line
  double width = 0;           // advance of the whole text
};

// Height of "H" relative to the em size of the face: a text of cap height h is set at em size
// h / capHeightRatio(face).
double capHeightRatio(FontFace face);

// Advance width of a UTF-8 string set at em size `size`.
double textAdvance(std::string_view utf8, FontFace face, double size);

// Lays out `text` (trailing blanks already removed by the caller where they must not count) at
// cap height `height`.
TextLayout layoutText(std::string_view text, const TextCodes& codes, double height, FontFace face);

// The text as valid UTF-8: bytes that do not form UTF-8 are read as Latin-1.
std::string toValidUtf8(std::string_view text);

// Appends one code point to a UTF-8 string.
void appendUtf8(std::string& out, char32_t c);

}  // namespace kit
