#include "kit/out_hpgl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <variant>

#include "kit/out_geometry.h"
#include "kit/text.h"

namespace kit {

namespace {

// HP-GL/2 allows many pens, but plotters and viewers are happiest with few; a page uses a
// dozen colours at most, and any beyond this share the nearest pen.
constexpr int kMaxPens = 255;
// Helvetica's capital letters stand 0.718 em high; SI sets the cap height.
constexpr double kCapHeightPerEm = 0.718;
// The pen width of texts: about the stem of the kit's sans face.
constexpr double kStrokePerEm = 0.05;

long plotter(double pageUnits) {
  return std::lround(pageUnits * kHpglUnitsPerPageUnit);
}

// The plotter's character set has no Greek. Capitals that look like Latin ones are set as those;
// the others, and the small letters, are drawn as strokes from this table.
char latinLookalike(char32_t c) {
  switch (c) {
    case U'\u0391': return 'A';
    case U'\u0392': return 'B';
    case U'\u0395': return 'E';
    case U'\u0396': return 'Z';
    case U'\u0397': return 'H';
    case U'\u0399': return 'I';
    case U'\u039A': return 'K';
    case U'\u039C': return 'M';
    case U'\u039D': return 'N';
    case U'\u039F': return 'O';
    case U'\u03A1': return 'P';
    case U'\u03A4': return 'T';
    case U'\u03A5': return 'Y';
    case U'\u03A7': return 'X';
    default: return 0;
  }
}

// The letters of Latin-1 in the plotter's own extended set, HP Roman-8, which HP-GL/2 selects by
// default and hp2xx reads as the upper half of character set 0: each is one byte of a label.
struct Roman8Letter {
  char32_t letter;
  unsigned char code;
};

constexpr Roman8Letter kRoman8Letters[] = {
    {U'\u00AA', 0xF9}, {U'\u00B5', 0xF3}, {U'\u00BA', 0xFA}, {U'\u00C0', 0xA1}, {U'\u00C1', 0xE0},
    {U'\u00C2', 0xA2}, {U'\u00C3', 0xE1}, {U'\u00C4', 0xD8}, {U'\u00C5', 0xD0}, {U'\u00C6', 0xD3},
    {U'\u00C7', 0xB4}, {U'\u00C8', 0xA3}, {U'\u00C9', 0xDC}, {U'\u00CA', 0xA4}, {U'\u00CB', 0xA5},
    {U'\u00CC', 0xE6}, {U'\u00CD', 0xE5}, {U'\u00CE', 0xA6}, {U'\u00CF', 0xA7}, {U'\u00D0', 0xE3},
    {U'\u00D1', 0xB6}, {U'\u00D2', 0xE8}, {U'\u00D3', 0xE7}, {U'\u00D4', 0xDF}, {U'\u00D5', 0xE9},
    {U'\u00D6', 0xDA}, {U'\u00D8', 0xD2}, {U'\u00D9', 0xAD}, {U'\u00DA', 0xED}, {U'\u00DB', 0xAE},
    {U'\u00DC', 0xDB}, {U'\u00DD', 0xB1}, {U'\u00DE', 0xF0}, {U'\u00DF', 0xDE}, {U'\u00E0', 0xC8},
    {U'\u00E1', 0xC4}, {U'\u00E2', 0xC0}, {U'\u00E3', 0xE2}, {U'\u00E4', 0xCC}, {U'\u00E5', 0xD4},
    {U'\u00E6', 0xD7}, {U'\u00E7', 0xB5}, {U'\u00E8', 0xC9}, {U'\u00E9', 0xC5}, {U'\u00EA', 0xC1},
    {U'\u00EB', 0xCD}, {U'\u00EC', 0xD9}, {U'\u00ED', 0xD5}, {U'\u00EE', 0xD1}, {U'\u00EF', 0xDD},
    {U'\u00F0', 0xE4}, {U'\u00F1', 0xB7}, {U'\u00F2', 0xCA}, {U'\u00F3', 0xC6}, {U'\u00F4', 0xC2},
    {U'\u00F5', 0xEA}, {U'\u00F6', 0xCE}, {U'\u00F8', 0xD6}, {U'\u00F9', 0xCB}, {U'\u00FA', 0xC7},
    {U'\u00FB', 0xC3}, {U'\u00FC', 0xCF}, {U'\u00FD', 0xB2}, {U'\u00FE', 0xF1}, {U'\u00FF', 0xEF},
};

char roman8(char32_t c) {
  for (const Roman8Letter& letter : kRoman8Letters) {
    if (letter.letter == c) return static_cast<char>(letter.code);
  }
  return 0;
}

// A stroked letter: its body is `width` grid units wide; y counts tenths of the em from the
// base line (x-height 5, capitals and ascenders 7, descenders -2). Strokes are separated by
// "|", points by blanks.
struct StrokedLetter {
  char32_t letter;
  double width;
  const char* strokes;
};

constexpr StrokedLetter kStrokedLetters[] = {
    {U'\u03B1', 4, "4,5 3.2,2 2.5,0.5 1.5,0 0.5,0.5 0,2 0.5,4 1.5,5 2.5,4.5 3.2,2 4,0"},
    {U'\u03B2', 4,
     "0,-2 0,5.5 0.5,6.6 1.5,7 2.5,6.7 3,5.8 2.6,4.6 1.2,4.1 2.6,3.9 3.5,2.8 3.5,1.2 2.8,0.2 "
     "1.8,0 0.8,0.3 0,1"},
    {U'\u03B3', 4, "0,4.6 0.6,5 2,0.5 2,-1.5 1.8,-2 1.5,-1.5 2,0.5|4,5 2,0.5"},
    {U'\u03B4', 4,
     "3.5,6.5 2.5,7 1.2,7 0.8,6.2 1.5,5.2 3,4.3 3.8,3 3.8,1.2 3,0.2 2,0 1,0.2 0.2,1.2 0.2,3 1,4.3 "
     "2.3,5"},
    {U'\u03B5', 4,
     "3.5,4.5 2.8,5 1.2,5 0.4,4.3 0.6,3 1.8,2.6 2.8,2.6|1.8,2.6 0.5,2.2 0,1.2 0.5,0.2 1.5,0 2.8,0 "
     "3.6,0.6"},
    {U'\u03B6', 4,
     "1,7 1.2,6.5 3.5,6.5 1.5,4.5 0.3,2.5 0.3,1 1,0.2 2.5,0 3.3,-0.5 3.3,-1.5 2.6,-2"},
    {U'\u03B7', 4, "0,4.6 0.5,5 0.5,0|0.5,3.5 1.5,4.8 2.5,5 3.3,4.5 3.5,3.5 3.5,-2"},
    {U'\u03B8', 4,
     "2,7 3.2,6.3 3.8,4.5 3.8,2.5 3.2,0.7 2,0 0.8,0.7 0.2,2.5 0.2,4.5 0.8,6.3 2,7|0.2,3.5 3.8,3.5"},
    {U'\u03B9', 3, "1.2,5 1.2,0.8 1.8,0 2.6,0.3"},
    {U'\u03BA', 4, "0.5,5 0.5,0|3.5,5 0.5,2.2|1.5,3 3.6,0"},
    {U'\u03BB', 4, "0.5,7 1.2,7 3.8,0|2.2,4 0,0"},
    {U'\u03BC', 4, "0.5,-2 0.5,5|0.5,1.5 1.2,0.3 2,0 3,0.4 3.5,1.5|3.5,5 3.5,0.8 4,0"},
    {U'\u03BD', 4, "0,5 0.6,5 1.8,0 3,2.5 3.6,5"},
    {U'\u03BE', 4,
     "1,7 3.5,7|2.8,7 1.2,6.5 0.8,5.7 1.5,4.8 2.8,4.5|2.8,4.5 1.2,4.2 0.3,3 0.3,1.3 1.2,0.3 2.7,0 "
     "3.3,-0.6 3.3,-1.5 2.6,-2"},
    {U'\u03BF', 4, "2,5 3.3,4.4 3.8,2.5 3.3,0.6 2,0 0.7,0.6 0.2,2.5 0.7,4.4 2,5"},
    {U'\u03C0', 4, "0,4.3 0.6,5 4,5|1.2,5 1,0|3,5 3,0.6 3.6,0"},
    {U'\u03C1', 4, "0.5,-2 0.5,2.5 0.9,4.2 2,5 3.2,4.5 3.8,3 3.5,1 2.5,0 1.5,0 0.5,0.8"},
    {U'\u03C2', 4,
     "3.5,4.6 2.5,5 1.2,4.7 0.3,3.5 0.3,1.8 1.3,0.8 2.7,0.3 3.2,-0.5 3,-1.5 2.2,-2"},
    {U'\u03C3', 4, "4,5 1.8,5 0.6,4.4 0.2,2.5 0.7,0.6 1.8,0 3,0.6 3.5,2.5 3,4.4 1.8,5"},
    {U'\u03C4', 4, "0,4.3 0.6,5 4,5|2,5 2,0.6 2.6,0"},
    {U'\u03C5', 4, "0,4.6 0.5,5 0.8,4.2 0.8,1.5 1.5,0.2 2.3,0 3.3,0.6 3.8,2.5 3.6,5"},
    {U'\u03C6', 4, "2,5 3.3,4.4 3.8,2.5 3.3,0.6 2,0 0.7,0.6 0.2,2.5 0.7,4.4 2,5|2,7 2,-2"},
    {U'\u03C7', 4, "0,5 0.7,5 3.3,-2 4,-2|3.8,5 0.2,-2"},
    {U'\u03C8', 4, "0,5 0.3,4.6 0.5,2 1.2,0.5 2,0 2.8,0.5 3.5,2 3.7,4.6 4,5|2,7 2,-2"},
    {U'\u03C9', 4,
     "0.8,5 0.1,3 0.3,1 1,0 1.6,0.3 2,1.5 2,2.8|2,1.5 2.4,0.3 3,0 3.7,1 3.9,3 3.2,5"},
    {U'\u0393', 5, "0.5,0 0.5,7 4.5,7"},
    {U'\u0394', 5, "0,0 2.5,7 5,0 0,0"},
    {U'\u0398', 5,
     "2.5,7 4.2,6.2 5,3.5 4.2,0.8 2.5,0 0.8,0.8 0,3.5 0.8,6.2 2.5,7|1.5,3.5 3.5,3.5"},
    {U'\u039B', 5, "0,0 2.5,7 5,0"},
    {U'\u039E', 5, "0.3,7 4.7,7|1,3.5 4,3.5|0.3,0 4.7,0"},
    {U'\u03A0', 5, "0.5,0 0.5,7 4.5,7 4.5,0"},
    {U'\u03A3', 5, "4.7,7 0.3,7 2.6,3.5 0.3,0 4.7,0"},
    {U'\u03A6', 5,
     "2.5,5.8 4.3,5.2 5,3.5 4.3,1.8 2.5,1.2 0.7,1.8 0,3.5 0.7,5.2 2.5,5.8|2.5,7 2.5,0"},
    {U'\u03A8', 5, "0,5 0.3,3.2 1.2,2.2 2.5,1.8 3.8,2.2 4.7,3.2 5,5|2.5,7 2.5,0"},
    {U'\u03A9', 5,
     "0.2,0 1.6,0 1.6,0.8 0.6,2 0.2,3.6 0.7,5.6 1.6,6.7 2.5,7 3.4,6.7 4.3,5.6 4.8,3.6 4.4,2 "
     "3.4,0.8 3.4,0 4.8,0"},
};

const StrokedLetter* strokedLetter(char32_t c) {
  for (const StrokedLetter& letter : kStrokedLetters) {
    if (letter.letter == c) return &letter;
  }
  return nullptr;
}

// The letter's strokes in page units, for a letter whose advance starts `at` page units along
// the base line of a run and spans `advance`: the body keeps an eighth of the advance free on
// each side.
std::vector<std::vector<Point>> letterStrokes(const StrokedLetter& letter, const TextRun& run,
                                              double at, double advance) {
  const double radians = run.angle * 3.14159265358979323846 / 180.0;
  const double c = std::cos(radians), s = std::sin(radians);
  std::vector<std::vector<Point>> strokes(1);
  const char* p = letter.strokes;
  while (*p) {
    if (*p == '|') {
      strokes.emplace_back();
      ++p;
      continue;
    }
    char* end = nullptr;
    const double x = std::strtod(p, &end);
    const double y = std::strtod(end + 1, &end);
    p = end;
    while (*p == ' ') ++p;
    const double u = at + advance * (0.125 + 0.75 * x / letter.width);
    const double v = y / 10.0 * run.size;
    strokes.back().push_back({run.origin.x + u * c - v * s, run.origin.y + u * s + v * c});
  }
  return strokes;
}

class HpglWriter {
 public:
  explicit HpglWriter(const Page& page) : page_(page) {}

  std::string write() {
    out_ = "IN;";
    collectPens();
    out_ += "NP" + std::to_string(std::max<std::size_t>(pens_.size(), 1)) + ";";
    for (const auto& [key, pen] : pens_) {
      out_ += "PC" + std::to_string(pen) + "," + std::to_string((key >> 16) & 0xFF) + "," +
              std::to_string((key >> 8) & 0xFF) + "," + std::to_string(key & 0xFF) + ";";
    }
    out_ += "\n";
    for (const Primitive& primitive : page_.primitives) {
      std::visit([this](const auto& p) { emit(p); }, primitive);
    }
    out_ += "PU;SP0;\n";
    return std::move(out_);
  }

 private:
  static std::uint32_t key(const Rgb& c) { return (c.r << 16) | (c.g << 8) | c.b; }

  void addPen(const Rgb& c) {
    if (pens_.size() < kMaxPens) pens_.emplace(key(c), static_cast<int>(pens_.size()) + 1);
  }

  void collectPens() {
    for (const Primitive& primitive : page_.primitives) {
      if (const auto* fill = std::get_if<Fill>(&primitive)) addPen(fill->color);
      if (const auto* line = std::get_if<Polyline>(&primitive)) addPen(line->color);
      if (const auto* run = std::get_if<TextRun>(&primitive)) addPen(run->color);
      if (const auto* polygon = std::get_if<Polygon>(&primitive)) {
        addPen(polygon->fill);
        if (polygon->outline) addPen(*polygon->outline);
      }
    }
  }

  void selectPen(const Rgb& c) {
    int pen = 1;
    auto found = pens_.find(key(c));
    if (found != pens_.end()) {
      pen = found->second;
    } else {
      long best = -1;
      for (const auto& [k, p] : pens_) {
        const long dr = static_cast<long>((k >> 16) & 0xFF) - c.r;
        const long dg = static_cast<long>((k >> 8) & 0xFF) - c.g;
        const long db = static_cast<long>(k & 0xFF) - c.b;
        const long distance = dr * dr + dg * dg + db * db;
        if (best < 0 || distance < best) {
          best = distance;
          pen = p;
        }
      }
    }
    if (pen != pen_) {
      out_ += "SP" + std::to_string(pen) + ";";
      pen_ = pen;
    }
  }

  void setWidth(double pageUnits) {
    char text[32];
    std::snprintf(text, sizeof text, "PW%.3f;", pageUnits / 10.0);  // millimetres
    if (text != width_) {
      out_ += text;
      width_ = text;
    }
  }

  void moveTo(const Point& p) {
    out_ += "PU" + std::to_string(plotter(p.x)) + "," + std::to_string(plotter(p.y)) + ";";
  }

  void drawThrough(const std::vector<Point>& points, std::size_t from, bool close) {
    out_ += "PD";
    for (std::size_t i = from; i < points.size(); ++i) {
      if (i > from) out_ += ",";
      out_ += std::to_string(plotter(points[i].x)) + "," + std::to_string(plotter(points[i].y));
    }
    if (close) {
      out_ +=
          "," + std::to_string(plotter(points[0].x)) + "," + std::to_string(plotter(points[0].y));
    }
    out_ += ";";
  }

  // The area of a polygon in polygon mode: the pen moves to the first corner before PM0, so
  // that the corner belongs to the polygon, and FP fills it with the selected pen. The pen is a
  // hairline, because readers that trace the area's edge with it would otherwise widen the area
  // (a symbol drawn after a thick curve grew by the curve's width).
  void fillArea(const std::vector<Point>& points) {
    setWidth(kHairlinePageUnits);
    moveTo(points[0]);
    out_ += "PM0;";
    drawThrough(points, 1, false);
    out_ += "PM2;FP;\n";
  }

  void emit(const Fill& fill) {
    selectPen(fill.color);
    fillArea({{0, 0},
              {double(page_.width), 0},
              {double(page_.width), double(page_.height)},
              {0, double(page_.height)}});
  }

  void emit(const Polyline& line) {
    const auto pieces = visiblePieces(line);
    if (pieces.empty()) return;
    selectPen(line.color);
    setWidth(strokeWidth(line));
    for (const auto& piece : pieces) {
      moveTo(piece[0]);
      drawThrough(piece, 1, false);
    }
    out_ += "\n";
  }

  void emit(const Polygon& polygon) {
    if (polygon.points.size() < 3) return;
    const std::vector<Point> area =
        polygon.clip ? clipPolygon(polygon.points, *polygon.clip) : polygon.points;
    if (area.empty()) return;
    selectPen(polygon.fill);
    fillArea(area);
    if (polygon.outline) emit(polygonOutline(polygon));
  }

  // A text is set in pieces: runs of characters the plotter's font has (ASCII, the Latin-1
  // letters of its Roman-8 set, Greek capitals that look Latin), as labels whose character cell
  // is chosen so that each spans the advance the kit measured for it, and the Greek letters it
  // lacks, drawn as strokes in the measured advance. Any other character becomes "?".
  void emit(const TextRun& run) {
    if (run.size <= 0) return;
    const std::vector<char32_t> chars = decodeUtf8(run.text);
    const double radians = run.angle * 3.14159265358979323846 / 180.0;
    selectPen(run.color);
    // A stroke about as heavy as the kit's face, for labels and drawn letters alike.
    setWidth(kStrokePerEm * run.size);
    std::string measured;  // the run up to the current character, UTF-8
    double advance = 0;
    std::size_t i = 0;
    while (i < chars.size()) {
      if (const StrokedLetter* letter = strokedLetter(chars[i])) {
        appendUtf8(measured, chars[i++]);
        const double end = textAdvance(measured, run.font, run.size);
        for (const auto& stroke : letterStrokes(*letter, run, advance, end - advance)) {
          moveTo(stroke[0]);
          drawThrough(stroke, 1, false);
        }
        out_ += "\n";
        advance = end;
        continue;
      }
      std::string label;
      for (; i < chars.size() && !strokedLetter(chars[i]); ++i) {
        const char32_t c = chars[i];
        label += c >= 0x20 && c < 0x7F ? static_cast<char>(c)
                 : latinLookalike(c)   ? latinLookalike(c)
                 : roman8(c)           ? roman8(c)
                                       : '?';
        appendUtf8(measured, c);
      }
      const double end = textAdvance(measured, run.font, run.size);
      // SI gives the cap height and a character width whose cell (1.5 widths) steps the pen.
      const double width = (end - advance) / (1.5 * static_cast<double>(label.size()));
      const Point at{run.origin.x + advance * std::cos(radians),
                     run.origin.y + advance * std::sin(radians)};
      char text[160];
      std::snprintf(text, sizeof text, "PU;PA%ld,%ld;DI%.4f,%.4f;SI%.4f,%.4f;LB", plotter(at.x),
                    plotter(at.y), std::cos(radians), std::sin(radians), width / 100.0,
                    kCapHeightPerEm * run.size / 100.0);
      out_ += text;
      out_ += label;
      out_ += '\3';
      out_ += "\n";
      advance = end;
    }
  }

  const Page& page_;
  std::string out_;
  std::map<std::uint32_t, int> pens_;
  int pen_ = 0;
  std::string width_;
};

}  // namespace

std::string encodeHpgl(const Page& page) {
  return HpglWriter(page).write();
}

}  // namespace kit
