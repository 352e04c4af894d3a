#include "kit/text.h"

#include <cairo.h>

#include <array>
#include <charconv>
#include <cstdlib>
#include <map>

#include "kit/fonts.h"

namespace kit {

namespace {

// Exponents and indices shrink the height by this factor and move the base line by this share
// of the height in force before the change.
constexpr double kScriptShrink = 0.8;
constexpr double kScriptShift = 0.6;
constexpr double kMeasureSize = 1000.0;

// Asks the fonts for their metrics with the unhinted settings the renderer uses. Each question
// gets a context of its own, so no font face stays referenced between texts.
cairo_text_extents_t measure(std::string_view utf8, FontFace face) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(surface);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  selectFace(cr, face);
  cairo_set_font_size(cr, kMeasureSize);
  std::string text(utf8);
  cairo_text_extents_t extents{};
  cairo_text_extents(cr, text.c_str(), &extents);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return extents;
}

// Latin letters to Greek as the Symbol font assigns them (c chi, f phi, q theta, y psi ...);
// j and v have no Greek letter and stay.
unsigned greekLetter(char c) {
  static constexpr std::array<unsigned, 26> kLower = {
      0x3B1, 0x3B2, 0x3C7, 0x3B4, 0x3B5, 0x3C6, 0x3B3, 0x3B7, 0x3B9, 0,     0x3BA, 0x3BB, 0x3BC,
      0x3BD, 0x3BF, 0x3C0, 0x3B8, 0x3C1, 0x3C3, 0x3C4, 0x3C5, 0,     0x3C9, 0x3BE, 0x3C8, 0x3B6};
  if (c >= 'a' && c <= 'z') return kLower[static_cast<std::size_t>(c - 'a')];
  if (c >= 'A' && c <= 'Z') {
    unsigned lower = kLower[static_cast<std::size_t>(c - 'A')];
    return lower == 0 ? 0 : lower - 0x20;
  }
  return 0;
}

// Runs the instruction between two instruction shifts. Only "C" with a signed number (a move of
// the pen by that many tenths of the height) means anything to the kit.
void runInstruction(std::string_view instruction, double height, double& penX) {
  if (instruction.empty() || (instruction[0] != 'C' && instruction[0] != 'c')) return;
  std::string_view number = instruction.substr(1);
  while (!number.empty() && number.front() == ' ') number.remove_prefix(1);
  if (!number.empty() && number.front() == '+') number.remove_prefix(1);
  double tenths = 0;
  auto result = std::from_chars(number.data(), number.data() + number.size(), tenths);
  if (result.ec != std::errc()) return;
  penX += tenths / 10.0 * height;
}

}  // namespace

double capHeightRatio(FontFace face) {
  static std::map<FontFace, double> ratios;
  auto found = ratios.find(face);
  if (found != ratios.end()) return found->second;
  cairo_text_extents_t extents = measure("H", face);
  double ratio = -extents.y_bearing / kMeasureSize;
  // A missing font can report nothing; Helvetica's cap height is 0.718 em.
  if (!(ratio > 0.3 && ratio < 1.2)) ratio = 0.718;
  ratios[face] = ratio;
  return ratio;
}

double textAdvance(std::string_view utf8, FontFace face, double size) {
  if (utf8.empty()) return 0;
  return measure(utf8, face).x_advance / kMeasureSize * size;
}

std::string toValidUtf8(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length = byte < 0x80           ? 1
                         : (byte >> 5) == 0x6  ? 2
                         : (byte >> 4) == 0xE  ? 3
                         : (byte >> 3) == 0x1E ? 4
                                               : 0;
    bool valid = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    }
    if (valid && byte != 0) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      if (byte != 0) appendUtf8(out, byte);
      ++i;
    }
  }
  return out;
}

TextLayout layoutText(std::string_view text, const TextCodes& codes, double height, FontFace face) {
  TextLayout layout;
  double ratio = capHeightRatio(face);
  double currentHeight = height;
  double baseline = 0;
  double penX = 0;
  bool greek = false;
  std::string pending;

  auto flush = [&]() {
    if (pending.empty()) return;
    TextRun run;
    run.text = toValidUtf8(pending);
    run.origin = Point{penX, baseline};
    run.font = face;
    run.size = currentHeight / ratio;
    penX += textAdvance(run.text, face, run.size);
    layout.runs.push_back(std::move(run));
    pending.clear();
  };

  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (codes.instructionShift != 0 && c == codes.instructionShift) {
      std::size_t end = text.find(codes.instructionShift, i + 1);
      if (end == std::string_view::npos) end = text.size();
      flush();
      runInstruction(text.substr(i + 1, end - i - 1), currentHeight, penX);
      i = end;
      continue;
    }
    if (codes.greekShift != 0 && c == codes.greekShift) {
      greek = !greek;
      continue;
    }
    if (codes.mixed && (c == '[' || c == ']' || c == '$')) {
      flush();
      if (c == '$') {
        baseline = 0;
        currentHeight = height;
      } else {
        baseline += (c == '[' ? kScriptShift : -kScriptShift) * currentHeight;
        currentHeight *= kScriptShrink;
      }
      continue;
    }
    unsigned letter = greek ? greekLetter(c) : 0;
    if (letter != 0) {
      appendUtf8(pending, letter);
    } else {
      pending.push_back(c);
    }
  }
  flush();
  layout.width = penX;
  return layout;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace kit
