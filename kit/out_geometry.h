// Shapes and measures shared by the writers that walk the display list themselves (HPGL, WMF,
// JAVA): they cannot lean on cairo for dashes and clipping, so they cut lines into the same
// pieces that cairo would draw.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kit/displaylist.h"

namespace kit {

inline constexpr double kPointsPerPageUnit = 72.0 / 254.0;

// The drawn pieces of a dashed polyline: the on-lengths of `dashes` (on, off, on, off, ...),
// carried on across the vertices, as separate open polylines. A solid line (no dashes, or a
// pattern of zero total length) comes back whole.
std::vector<std::vector<Point>> dashPieces(const std::vector<Point>& points,
                                           const std::vector<double>& dashes);

// The parts of an open polyline inside the rectangle, each a polyline of its own.
std::vector<std::vector<Point>> clipPolyline(const std::vector<Point>& points,
                                             const ClipRect& clip);

// A polygon cut to the rectangle (Sutherland-Hodgman); empty when nothing of it is inside.
std::vector<Point> clipPolygon(const std::vector<Point>& points, const ClipRect& clip);

// The outline of a polygon that has one, as a closed polyline (the first point again at its end)
// in the outline's colour under the polygon's clip.
Polyline polygonOutline(const Polygon& polygon);

// The visible pieces of a polyline after its dash pattern and its clip rectangle.
std::vector<std::vector<Point>> visiblePieces(const Polyline& line);

// Unicode code points of a UTF-8 text; a malformed byte comes back as U+FFFD.
std::vector<char32_t> decodeUtf8(std::string_view utf8);

// The Latin letter that stands for a Greek one in the Symbol font's layout (beta is "b"),
// or 0 when the code point is not a Greek letter.
char greekKey(char32_t c);

}  // namespace kit
