#include "kit/out_wmf.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <variant>
#include <vector>

#include "kit/out_geometry.h"
#include "kit/text.h"

namespace kit {

namespace {

// Record functions of the metafile format.
enum : std::uint16_t {
  kEof = 0x0000,
  kSetBkMode = 0x0102,
  kSetMapMode = 0x0103,
  kSetPolyFillMode = 0x0106,
  kSetTextColor = 0x0209,
  kSetWindowOrg = 0x020B,
  kSetWindowExt = 0x020C,
  kSelectObject = 0x012D,
  kSetTextAlign = 0x012E,
  kDeleteObject = 0x01F0,
  kCreatePenIndirect = 0x02FA,
  kCreateFontIndirect = 0x02FB,
  kCreateBrushIndirect = 0x02FC,
  kPolygon = 0x0324,
  kPolyline = 0x0325,
  kExtTextOut = 0x0A32,
};

constexpr std::uint16_t kPenSolid = 0x0000;
constexpr std::uint16_t kPenNull = 0x0005;
constexpr std::uint16_t kPenCapFlat = 0x0200;  // the round cap is the pen's default
constexpr std::uint16_t kBrushSolid = 0;
constexpr std::uint16_t kTransparentBackground = 1;
constexpr std::uint16_t kOpaqueBackground = 2;
constexpr std::uint16_t kAnisotropic = 8;
constexpr std::uint16_t kAlternateFill = 1;
constexpr std::uint16_t kAlignBaselineLeft = 24;
constexpr std::uint8_t kAnsiCharset = 0;
constexpr std::uint8_t kSymbolCharset = 2;
// A record holds its point count in 16 bits; longer lines are split into several records.
constexpr std::size_t kMaxPointsPerRecord = 16383;

std::uint32_t colorRef(const Rgb& c) {
  return c.r | (c.g << 8) | (c.b << 16);
}

std::int16_t coordinate(double value) {
  return static_cast<std::int16_t>(std::clamp<long>(std::lround(value), -32768, 32767));
}

class WmfWriter {
 public:
  explicit WmfWriter(const Page& page) : page_(page) {}

  std::string write() {
    record(kSetWindowOrg, {0, 0});
    record(kSetWindowExt, {word(page_.height), word(page_.width)});
    record(kSetMapMode, {kAnisotropic});
    record(kSetPolyFillMode, {kAlternateFill});
    record(kSetTextAlign, {kAlignBaselineLeft});
    // The page's background first: readers that size the picture by what it draws (libwmf)
    // then show the whole page, as the header's bounding box says, and not just its drawing.
    emit(Fill{page_.background});
    for (const Primitive& primitive : page_.primitives) {
      std::visit([this](const auto& p) { emit(p); }, primitive);
    }
    for (int* slot : {&pen_, &brush_, &font_}) release(*slot);
    record(kEof, {});
    return assemble();
  }

 private:
  struct Font {
    FontFace face;
    long height;
    long escapement;
    std::uint8_t charset;
    friend bool operator==(const Font&, const Font&) = default;
  };

  static std::uint16_t word(long value) { return static_cast<std::uint16_t>(value); }

  void record(std::uint16_t function, const std::vector<std::uint16_t>& params) {
    const std::uint32_t size = 3 + static_cast<std::uint32_t>(params.size());
    body_.push_back(size & 0xFFFF);
    body_.push_back(size >> 16);
    body_.push_back(function);
    body_.insert(body_.end(), params.begin(), params.end());
    maxRecord_ = std::max(maxRecord_, size);
  }

  // A new object takes the lowest free slot of the object table, as a reader assigns them.
  int create(std::uint16_t function, const std::vector<std::uint16_t>& params) {
    record(function, params);
    auto free = std::find(slots_.begin(), slots_.end(), false);
    const int slot = static_cast<int>(free - slots_.begin());
    if (free == slots_.end()) {
      slots_.push_back(true);
    } else {
      *free = true;
    }
    record(kSelectObject, {word(slot)});
    return slot;
  }

  void release(int& slot) {
    if (slot < 0) return;
    record(kDeleteObject, {word(slot)});
    slots_[slot] = false;
    slot = -1;
  }

  void usePen(std::uint16_t style, long width, const Rgb& color) {
    const std::uint32_t ref = colorRef(color);
    const std::vector<std::uint16_t> params{style, word(width), 0, word(ref & 0xFFFF),
                                            word(ref >> 16)};
    if (pen_ >= 0 && params == penParams_) return;
    const int old = pen_;
    pen_ = create(kCreatePenIndirect, params);
    penParams_ = params;
    int previous = old;
    release(previous);
  }

  void useBrush(const Rgb& color) {
    const std::uint32_t ref = colorRef(color);
    const std::vector<std::uint16_t> params{kBrushSolid, word(ref & 0xFFFF), word(ref >> 16), 0};
    if (brush_ >= 0 && params == brushParams_) return;
    int old = brush_;
    brush_ = create(kCreateBrushIndirect, params);
    brushParams_ = params;
    release(old);
  }

  void useFont(const Font& font) {
    if (font_ >= 0 && font == fontKey_) return;
    std::string name = font.charset == kSymbolCharset           ? "Symbol"
                       : font.face == FontFace::HelveticaNarrow ? "Arial Narrow"
                                                                : "Arial";
    std::vector<std::uint16_t> params{word(-font.height),      0,   word(font.escapement),
                                      word(font.escapement),   400, 0,
                                      word(font.charset << 8), 0,   0};
    // LOGFONT's bytes: italic, underline, strike-out, charset, then the precisions, quality and
    // pitch; the face name fills 32 bytes with its terminating zeros.
    name.resize(32, '\0');
    for (std::size_t i = 0; i < name.size(); i += 2) {
      params.push_back(word(static_cast<unsigned char>(name[i]) |
                            (static_cast<unsigned char>(name[i + 1]) << 8)));
    }
    int old = font_;
    font_ = create(kCreateFontIndirect, params);
    fontKey_ = font;
    release(old);
  }

  void setTextColor(const Rgb& color) {
    const std::uint32_t ref = colorRef(color);
    if (textColor_ == static_cast<long>(ref)) return;
    record(kSetTextColor, {word(ref & 0xFFFF), word(ref >> 16)});
    textColor_ = ref;
  }

  std::vector<std::uint16_t> points(const std::vector<Point>& pts, std::size_t from,
                                    std::size_t count) {
    std::vector<std::uint16_t> params{word(static_cast<long>(count))};
    for (std::size_t i = from; i < from + count; ++i) {
      params.push_back(static_cast<std::uint16_t>(coordinate(pts[i].x)));
      params.push_back(static_cast<std::uint16_t>(coordinate(page_.height - pts[i].y)));
    }
    return params;
  }

  void polyline(const std::vector<Point>& pts) {
    // Consecutive records share their end point, so the line stays joined.
    for (std::size_t from = 0; from + 1 < pts.size(); from += kMaxPointsPerRecord - 1) {
      const std::size_t count = std::min(kMaxPointsPerRecord, pts.size() - from);
      record(kPolyline, points(pts, from, count));
    }
  }

  // Texts need a transparent background mode, or their cells are painted over; solid pens and
  // brushes do not depend on it, but some readers draw areas half transparent in that mode.
  void setBackgroundMode(std::uint16_t mode) {
    if (mode == backgroundMode_) return;
    record(kSetBkMode, {mode});
    backgroundMode_ = mode;
  }

  void polygon(const std::vector<Point>& pts, const Rgb& fill) {
    setBackgroundMode(kOpaqueBackground);
    useBrush(fill);
    usePen(kPenNull, 0, fill);
    if (pts.size() <= kMaxPointsPerRecord) {
      record(kPolygon, points(pts, 0, pts.size()));
      return;
    }
    // A polygon too large for one record: a fan of pieces from the first corner.
    for (std::size_t from = 1; from + 1 < pts.size(); from += kMaxPointsPerRecord - 2) {
      const std::size_t count = std::min(kMaxPointsPerRecord - 1, pts.size() - from);
      std::vector<Point> piece{pts[0]};
      piece.insert(piece.end(), pts.begin() + from, pts.begin() + from + count);
      record(kPolygon, points(piece, 0, piece.size()));
    }
  }

  void emit(const Fill& fill) {
    const double w = page_.width, h = page_.height;
    polygon({{0, 0}, {w, 0}, {w, h}, {0, h}}, fill.color);
  }

  void emit(const Polyline& line) {
    const auto pieces = visiblePieces(line);
    if (pieces.empty()) return;
    const std::uint16_t cap = line.cap == LineCap::Round ? 0 : kPenCapFlat;
    usePen(kPenSolid | cap, std::max(1L, std::lround(strokeWidth(line))), line.color);
    for (const auto& piece : pieces) polyline(piece);
  }

  void emit(const Polygon& shape) {
    if (shape.points.size() < 3) return;
    const std::vector<Point> area =
        shape.clip ? clipPolygon(shape.points, *shape.clip) : shape.points;
    if (!area.empty()) polygon(area, shape.fill);
    if (shape.outline) emit(polygonOutline(shape));
  }

  // A text is written in pieces: Latin-1 characters in the run's face, Greek letters in the
  // Symbol font by their Latin keys; each piece starts where the run's font advances to. Every
  // character carries its advance as the kit measured it, so a reader whose fonts measure
  // differently still places each glyph where the kit did.
  void emit(const TextRun& run) {
    if (run.size <= 0) return;
    const std::vector<char32_t> chars = decodeUtf8(run.text);
    const double radians = run.angle * 3.14159265358979323846 / 180.0;
    std::string measured;  // the run up to the current character, UTF-8
    double advance = 0;
    std::size_t i = 0;
    setBackgroundMode(kTransparentBackground);
    setTextColor(run.color);
    while (i < chars.size()) {
      const bool greek = greekKey(chars[i]) != 0;
      const double x = run.origin.x + advance * std::cos(radians);
      const double y = run.origin.y + advance * std::sin(radians);
      std::string bytes;
      std::vector<std::uint16_t> widths;
      // Widths are differences of rounded positions, so rounding never adds up along the run.
      long placed = std::lround(advance);
      for (; i < chars.size() && (greekKey(chars[i]) != 0) == greek; ++i) {
        const char32_t c = chars[i];
        bytes += greek                                               ? greekKey(c)
                 : (c < 0x20 || (c >= 0x7F && c < 0xA0) || c > 0xFF) ? '?'
                                                                     : static_cast<char>(c);
        appendUtf8(measured, c);
        advance = textAdvance(measured, run.font, run.size);
        widths.push_back(word(std::lround(advance) - placed));
        placed = std::lround(advance);
      }
      useFont({run.font, std::lround(run.size), std::lround(run.angle * 10),
               greek ? kSymbolCharset : kAnsiCharset});
      std::vector<std::uint16_t> params{static_cast<std::uint16_t>(coordinate(page_.height - y)),
                                        static_cast<std::uint16_t>(coordinate(x)),
                                        word(static_cast<long>(bytes.size())), 0};
      if (bytes.size() % 2) bytes += '\0';
      for (std::size_t k = 0; k < bytes.size(); k += 2) {
        params.push_back(word(static_cast<unsigned char>(bytes[k]) |
                              (static_cast<unsigned char>(bytes[k + 1]) << 8)));
      }
      params.insert(params.end(), widths.begin(), widths.end());
      record(kExtTextOut, params);
    }
  }

  std::string assemble() const {
    std::vector<std::uint16_t> words;
    // Placeable header: key, handle, bounding box (left, top, right, bottom), units per inch,
    // reserved, and the XOR of the ten words before the checksum.
    words = {0xCDD7,           0x9AC6, 0, 0, 0, word(page_.width), word(page_.height),
             kWmfUnitsPerInch, 0,      0};
    std::uint16_t checksum = 0;
    for (std::uint16_t w : words) checksum ^= w;
    words.push_back(checksum);
    // The metafile header: in memory, 9 words long, version 3; its size counts itself too.
    const std::uint32_t total = 9 + static_cast<std::uint32_t>(body_.size());
    const std::vector<std::uint16_t> header{
        1,
        9,
        0x0300,
        word(total & 0xFFFF),
        word(total >> 16),
        word(static_cast<long>(std::max<std::size_t>(slots_.size(), 1))),
        word(maxRecord_ & 0xFFFF),
        word(maxRecord_ >> 16),
        0};
    words.insert(words.end(), header.begin(), header.end());
    words.insert(words.end(), body_.begin(), body_.end());
    std::string out;
    out.reserve(words.size() * 2);
    for (std::uint16_t w : words) {
      out += static_cast<char>(w & 0xFF);
      out += static_cast<char>(w >> 8);
    }
    return out;
  }

  const Page& page_;
  std::vector<std::uint16_t> body_;
  std::uint32_t maxRecord_ = 0;
  std::vector<bool> slots_;
  int pen_ = -1;
  int brush_ = -1;
  int font_ = -1;
  std::vector<std::uint16_t> penParams_;
  std::vector<std::uint16_t> brushParams_;
  Font fontKey_{};
  long textColor_ = -1;
  std::uint16_t backgroundMode_ = 0;
};

}  // namespace

std::string encodeWmf(const Page& page) {
  return WmfWriter(page).write();
}

}  // namespace kit
