#include "kit/out_hpgl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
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

long plotter(double pageUnits) {
  return std::lround(pageUnits * kHpglUnitsPerPageUnit);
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

  void emit(const TextRun& run) {
    // The plotter's font has no Greek: a Greek letter is set as its Latin key, as the Symbol
    // font would take it; any other character beyond ASCII becomes "?".
    std::string label;
    for (char32_t c : decodeUtf8(run.text)) {
      if (c >= 0x20 && c < 0x7F) {
        label += static_cast<char>(c);
      } else if (char key = greekKey(c)) {
        label += key;
      } else if (c >= 0x80) {
        label += '?';
      }
    }
    if (label.empty() || run.size <= 0) return;
    // SI gives the cap height and a character width whose cell (1.5 widths) steps the pen;
    // the width is chosen so that the label spans the run's measured advance.
    const double advance = textAdvance(run.text, run.font, run.size);
    const double width = advance / (1.5 * static_cast<double>(decodeUtf8(label).size()));
    const double radians = run.angle * 3.14159265358979323846 / 180.0;
    selectPen(run.color);
    char text[160];
    std::snprintf(text, sizeof text, "PU;PA%ld,%ld;DI%.4f,%.4f;SI%.4f,%.4f;LB",
                  plotter(run.origin.x), plotter(run.origin.y), std::cos(radians),
                  std::sin(radians), width / 100.0, kCapHeightPerEm * run.size / 100.0);
    out_ += text;
    out_ += label;
    out_ += '\3';
    out_ += "\n";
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
