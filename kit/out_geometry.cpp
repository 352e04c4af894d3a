/*
 * Cuts display-list lines and areas into the pieces a writer draws itself. visiblePieces splits a
 * polyline by its dash pattern with dashPieces, then clips each dash with clipPolyline.
 * clipPolygon cuts a filled area one rectangle edge at a time. It also decodes UTF-8 into code
 * points and maps Greek letters to Symbol keys. No state is shared; each function reads only its
 * arguments.
 */
#include "kit/out_geometry.h"

#include <algorithm>
#include <cmath>

#include "kit/render_cairo.h"

namespace kit {

std::vector<std::vector<Point>> dashPieces(const std::vector<Point>& points,
                                           const std::vector<double>& dashes) {
  // Negative entries count as zero, so {-2, -3} sums to zero and the line comes back as one
  // unbroken piece.
  double period = 0;
  for (double d : dashes) period += std::max(d, 0.0);
  if (dashes.empty() || period <= 0) return {points};

  std::vector<std::vector<Point>> pieces;
  std::size_t dash = 0;                    // index into the pattern; even entries draw
  double left = std::max(dashes[0], 0.0);  // what is left of the current entry
  std::vector<Point> piece;
  auto drawing = [&] { return dash % 2 == 0; };
  // dash is 0 here, so a line with points always opens its first piece at points[0].
  if (!points.empty() && drawing()) piece.push_back(points[0]);
  for (std::size_t i = 1; i < points.size(); ++i) {
    Point a = points[i - 1];
    const Point b = points[i];
    double length = std::hypot(b.x - a.x, b.y - a.y);
    // Example: dashes {2, 1} on (0,0)-(5,0). The line is cut at x=2, closing piece (0,0)-(2,0),
    // then at x=3, where the next piece opens. At x=5 length equals left, so the loop stops and
    // (5,0) joins the open piece.
    while (length > left) {
      // The pattern changes inside this segment.
      double t = left / length;
      Point cut{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
      if (drawing()) {
        piece.push_back(cut);
        pieces.push_back(std::move(piece));
        piece.clear();
      } else {
        // Coming off an off-entry, piece is empty, so the cut point opens the next drawn piece.
        piece.push_back(cut);
      }
      length -= left;
      a = cut;
      // The pattern wraps, so it repeats and carries on from one vertex to the next.
      dash = (dash + 1) % dashes.size();
      left = std::max(dashes[dash], 0.0);
    }
    left -= length;
    if (drawing()) piece.push_back(b);
  }
  // A drawn piece with a single point is dropped.
  if (drawing() && piece.size() >= 2) pieces.push_back(std::move(piece));
  return pieces;
}

std::vector<std::vector<Point>> clipPolyline(const std::vector<Point>& points,
                                             const ClipRect& clip) {
  const double xmin = clip.x, xmax = clip.x + clip.width;
  const double ymin = clip.y, ymax = clip.y + clip.height;
  std::vector<std::vector<Point>> pieces;
  std::vector<Point> piece;
  bool joined = false;  // the previous segment reached its end point inside the rectangle
  for (std::size_t i = 1; i < points.size(); ++i) {
    const Point a = points[i - 1], b = points[i];
    const double dx = b.x - a.x, dy = b.y - a.y;
    // Liang-Barsky: the part of the segment a + t (b - a), 0 <= t <= 1, inside all four edges.
    double t0 = 0, t1 = 1;
    bool visible = true;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - xmin, xmax - a.x, a.y - ymin, ymax - a.y};
    for (int k = 0; k < 4 && visible; ++k) {
      // A segment parallel to this edge is either wholly outside it (q < 0) or gets no limit on t
      // from it.
      if (p[k] == 0) {
        if (q[k] < 0) visible = false;
      } else {
        double t = q[k] / p[k];
        // Negative p means the segment enters across this edge, which raises t0. Positive p means
        // it leaves, which lowers t1.
        if (p[k] < 0) {
          t0 = std::max(t0, t);
        } else {
          t1 = std::min(t1, t);
        }
        if (t0 > t1) visible = false;
      }
    }
    if (!visible) {
      if (piece.size() >= 2) pieces.push_back(std::move(piece));
      piece.clear();
      joined = false;
      continue;
    }
    const Point from{a.x + t0 * dx, a.y + t0 * dy};
    const Point to{a.x + t1 * dx, a.y + t1 * dy};
    // A segment extends the current piece only if the last one ended inside and this one starts
    // inside. A line that leaves and re-enters therefore yields two pieces.
    if (!(joined && t0 == 0)) {
      if (piece.size() >= 2) pieces.push_back(std::move(piece));
      piece.clear();
      piece.push_back(from);
    }
    piece.push_back(to);
    joined = t1 == 1;
  }
  if (piece.size() >= 2) pieces.push_back(std::move(piece));
  return pieces;
}

Polyline polygonOutline(const Polygon& polygon) {
  Polyline outline;
  outline.points = polygon.points;
  // Reads points[0] and *outline, so the polygon needs both a point and an outline.
  outline.points.push_back(polygon.points[0]);
  outline.clip = polygon.clip;
  outline.color = *polygon.outline;
  return outline;
}

std::vector<Point> clipPolygon(const std::vector<Point>& points, const ClipRect& clip) {
  // One pass per rectangle edge; `inside` and `cross` are written for that edge.
  struct Edge {
    int axis;      // 0: x, 1: y
    double limit;  // the edge's coordinate
    bool keepAbove;
  };
  const Edge edges[4] = {{0, clip.x, true},
                         {0, clip.x + clip.width, false},
                         {1, clip.y, true},
                         {1, clip.y + clip.height, false}};
  std::vector<Point> polygon = points;
  for (const Edge& edge : edges) {
    if (polygon.empty()) break;
    auto coord = [&](const Point& p) { return edge.axis == 0 ? p.x : p.y; };
    auto inside = [&](const Point& p) {
      return edge.keepAbove ? coord(p) >= edge.limit : coord(p) <= edge.limit;
    };
    std::vector<Point> out;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
      const Point cur = polygon[i];
      const Point prev = polygon[(i + polygon.size() - 1) % polygon.size()];
      // The crossing is added before cur, and for i = 0 prev is the last point. Example: for edge
      // x >= 0, prev (-1,0) and cur (1,2) give t = 0.5, so (0,1). The coordinates differ whenever
      // the inside tests differ, so t never divides by zero.
      if (inside(cur) != inside(prev)) {
        const double t = (edge.limit - coord(prev)) / (coord(cur) - coord(prev));
        out.push_back({prev.x + t * (cur.x - prev.x), prev.y + t * (cur.y - prev.y)});
      }
      if (inside(cur)) out.push_back(cur);
    }
    polygon = std::move(out);
  }
  if (polygon.size() < 3) polygon.clear();
  return polygon;
}

std::vector<std::vector<Point>> visiblePieces(const Polyline& line) {
  if (line.points.size() < 2) return {};
  std::vector<std::vector<Point>> dashed = dashPieces(line.points, line.dashes);
  if (!line.clip) return dashed;
  std::vector<std::vector<Point>> pieces;
  for (const auto& dash : dashed) {
    for (auto& piece : clipPolyline(dash, *line.clip)) pieces.push_back(std::move(piece));
  }
  return pieces;
}

std::vector<char32_t> decodeUtf8(std::string_view utf8) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    // The lead byte's high bits give the number of continuation bytes: 110xxxxx one, 1110xxxx two,
    // 11110xxx three. A stray continuation byte or 0xF8 and above gives -1.
    const int extra = lead < 0x80           ? 0
                      : (lead >> 5) == 0x06 ? 1
                      : (lead >> 4) == 0x0E ? 2
                      : (lead >> 3) == 0x1E ? 3
                                            : -1;
    // For a sequence cut off by the end of the text, its lead byte becomes U+FFFD and decoding
    // moves one byte on.
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= utf8.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // 0x3F >> extra keeps 5, 4 or 3 payload bits of the lead byte.
    char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    bool good = true;
    for (int k = 1; k <= extra; ++k) {
      const unsigned char next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) good = false;
      c = (c << 6) | (next & 0x3F);
    }
    if (!good) {
      out.push_back(0xFFFD);
      // Only the lead byte is replaced; the bytes after it are decoded afresh.
      ++i;
      continue;
    }
    out.push_back(c);
    i += extra + 1;
  }
  return out;
}

char greekKey(char32_t c) {
  // Alpha to omega in code-point order, with the Symbol font's Latin key for each; the gap at
  // U+03A2 is unassigned, and the final sigma U+03C2 sits on "V" in Symbol.
  static constexpr std::string_view kUpper = "ABGDEZHQIKLMNXOPR\0STUFCYW";
  static constexpr std::string_view kLower = "abgdezhqiklmnxoprVstufcyw";
  if (c >= 0x391 && c <= 0x3A9) return kUpper[c - 0x391];
  // Example: beta U+03B2 is index 1 of kLower, giving "b".
  if (c >= 0x3B1 && c <= 0x3C9) return kLower[c - 0x3B1];
  if (c == 0x3D1) return 'J';  // theta symbol
  if (c == 0x3D5) return 'j';  // phi symbol
  if (c == 0x3D6) return 'v';  // pi symbol
  return 0;
}

}  // namespace kit
