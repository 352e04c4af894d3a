/*
 * Builds the drawing primitives of one plot symbol. Each shape is a list of points in units of the
 * symbol size, centred on (0, 0), with every coordinate between -0.5 and 0.5. SymbolBuilder scales
 * each point by the size and moves it to the symbol's centre. It then adds closed outlines, filled
 * polygons or single strokes to `out`, all in one colour and clip. symbolShapes chooses the pieces
 * for a symbol number and returns what the builder collected.
 */
#include "kit/symbols.h"

#include <cmath>
#include <numbers>

namespace kit {

namespace {

using Shape = std::vector<Point>;  // in units of the symbol size, centred on (0, 0)

// Half the symbol size: the edge of the square that every shape fits in.
constexpr double kHalf = 0.5;

// Puts `corners` points evenly round a circle, counterclockwise from `startDegrees`; for example 4
// corners, radius 1 and start 0 give (1, 0), (0, 1), (-1, 0), (0, -1).
Shape regular(int corners, double radius, double startDegrees) {
  Shape shape;
  for (int i = 0; i < corners; ++i) {
    double a = (startDegrees + 360.0 * i / corners) * std::numbers::pi / 180.0;
    shape.push_back({radius * std::cos(a), radius * std::sin(a)});
  }
  return shape;
}

Shape square() {
  return {{-kHalf, -kHalf}, {kHalf, -kHalf}, {kHalf, kHalf}, {-kHalf, kHalf}};
}
// A radius of 0.5 / cos(22.5°), about 0.541, with the first corner at 22.5° puts the flat sides on
// x = ±0.5 and y = ±0.5, so the octagon fills the same square as square().
Shape octagon() {
  return regular(8, kHalf / std::cos(std::numbers::pi / 8), 22.5);
}
Shape triangleUp() {
  return {{-kHalf, -kHalf}, {kHalf, -kHalf}, {0, kHalf}};
}
Shape triangleDown() {
  return {{-kHalf, kHalf}, {kHalf, kHalf}, {0, -kHalf}};
}
Shape diamond() {
  return {{0, -kHalf}, {kHalf, 0}, {0, kHalf}, {-kHalf, 0}};
}
// A 24-corner polygon stands in for the circle, both as an outline and as a filled shape.
Shape circle(double radius) {
  return regular(24, radius, 0);
}

class SymbolBuilder {
 public:
  SymbolBuilder(Point centre, double size, Rgb color, const std::optional<ClipRect>& clip)
      : centre_(centre), size_(size), color_(color), clip_(clip) {}

  // The first point is appended again so that the polyline closes the shape.
  void outline(const Shape& shape) {
    Polyline line = line_();
    for (const Point& p : shape) line.points.push_back(place(p));
    line.points.push_back(line.points.front());
    out.emplace_back(std::in_place_type<Polyline>, std::move(line));
  }
  // Filled shapes are not closed by repeating a point, and they take the same colour as the lines.
  void filled(const Shape& shape) {
    Polygon polygon;
    polygon.fill = color_;
    polygon.clip = clip_;
    for (const Point& p : shape) polygon.points.push_back(place(p));
    out.emplace_back(std::in_place_type<Polygon>, std::move(polygon));
  }
  void stroke(Point a, Point b) {
    Polyline line = line_();
    line.points = {place(a), place(b)};
    out.emplace_back(std::in_place_type<Polyline>, std::move(line));
  }
  void plus() {
    stroke({-kHalf, 0}, {kHalf, 0});
    stroke({0, -kHalf}, {0, kHalf});
  }
  void cross(double reach) {
    stroke({-reach, -reach}, {reach, reach});
    stroke({-reach, reach}, {reach, -reach});
  }

  std::vector<Primitive> out;

 private:
  Polyline line_() const {
    Polyline line;
    line.color = color_;
    line.width = 0;
    line.clip = clip_;
    return line;
  }
  // Scales, then shifts; for example centre (100, 200) and size 35 take (0.5, -0.5) to (117.5,
  // 182.5).
  Point place(Point p) const { return {centre_.x + p.x * size_, centre_.y + p.y * size_}; }

  Point centre_;
  double size_;
  Rgb color_;
  std::optional<ClipRect> clip_;
};

}  // namespace

std::vector<Primitive> symbolShapes(int number, Point centre, double size, Rgb color,
                                    const std::optional<ClipRect>& clip) {
  SymbolBuilder b(centre, size, color, clip);
  // A circle's diagonal strokes end on the circle.
  const double onCircle = kHalf * std::numbers::sqrt2 / 2;
  // Numbers 16 to 22 are the filled forms of 0, 1, 2, 5, 6, 15 and 11. Any number outside 0 to 23
  // adds nothing, so the result is empty.
  switch (number) {
    case 0:
      b.outline(square());
      break;
    case 1:
      b.outline(octagon());
      break;
    case 2:
      b.outline(triangleUp());
      break;
    case 3:
      b.plus();
      break;
    case 4:
      b.cross(kHalf);
      break;
    case 5:
      b.outline(diamond());
      break;
    case 6:
      b.outline(triangleDown());
      break;
    case 7:
      b.outline(square());
      b.cross(kHalf);
      break;
    case 8:
      b.plus();
      b.cross(onCircle);
      break;
    case 9:
      b.outline(diamond());
      b.plus();
      break;
    case 10:
      b.outline(circle(kHalf));
      b.plus();
      break;
    case 11:
      b.outline(triangleUp());
      b.outline(triangleDown());
      break;
    case 12:
      b.outline(square());
      b.plus();
      break;
    case 13:
      b.outline(circle(kHalf));
      b.cross(onCircle);
      break;
    case 14:
      b.outline(square());
      // A dot a fifth of the symbol's width across (radius 0.1 of the size) in the middle of the
      // square.
      b.filled(circle(kHalf / 5));
      break;
    case 15:
      b.outline(circle(kHalf));
      break;
    case 16:
      b.filled(square());
      break;
    case 17:
      b.filled(octagon());
      break;
    case 18:
      b.filled(triangleUp());
      break;
    case 19:
      b.filled(diamond());
      break;
    case 20:
      b.filled(triangleDown());
      break;
    case 21:
      b.filled(circle(kHalf));
      break;
    case 22:
      b.filled(triangleUp());
      b.filled(triangleDown());
      break;
    case 23:
      b.filled(circle(kHalf / 4));
      break;
    default:
      break;
  }
  return std::move(b.out);
}

}  // namespace kit
