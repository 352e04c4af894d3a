#include "test_page.h"

#include <cmath>

namespace zelmor_test {

using kit::ClipRect;
using kit::Fill;
using kit::FontFace;
using kit::LineCap;
using kit::LineStyle;
using kit::Page;
using kit::Point;
using kit::Polygon;
using kit::Polyline;
using kit::Rgb;
using kit::TextRun;

namespace {

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kDarkGrey{85, 85, 85};
constexpr Rgb kRed{170, 0, 0};
constexpr Rgb kBlue{0, 0, 170};
constexpr Rgb kGreen{0, 170, 0};
constexpr Rgb kMagenta{170, 0, 170};

struct StyleCase {
  LineStyle style;
  std::vector<double> dashes;
  LineCap cap;
};

const std::vector<StyleCase>& lineStyles() {
  static const std::vector<StyleCase> styles = {
      {LineStyle::Solid, {}, LineCap::Butt},
      {LineStyle::Dot, {1, 10}, LineCap::Round},
      {LineStyle::Dash, {10, 10}, LineCap::Butt},
      {LineStyle::ChainDash, {30, 10, 10, 10}, LineCap::Butt},
      {LineStyle::ChainDot, {30, 10, 1, 10}, LineCap::Round},
      {LineStyle::DashMid, {20, 15}, LineCap::Butt},
      {LineStyle::DotLong, {1, 20}, LineCap::Round},
      {LineStyle::DashLong, {40, 20}, LineCap::Butt},
  };
  return styles;
}

Polyline line(std::vector<Point> points, Rgb color, double width = 0, int hairlines = 1) {
  Polyline l;
  l.points = std::move(points);
  l.color = color;
  l.width = width;
  l.hairlines = hairlines;
  return l;
}

TextRun text(std::string s, double x, double y, double size, Rgb color = kBlack, double angle = 0) {
  TextRun t;
  t.text = std::move(s);
  t.origin = {x, y};
  t.size = size;
  t.angle = angle;
  t.color = color;
  return t;
}

Polygon rectangle(double x, double y, double w, double h, Rgb fill,
                  std::optional<Rgb> outline = std::nullopt) {
  Polygon p;
  p.points = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
  p.fill = fill;
  p.outline = outline;
  return p;
}

// A filled circle of 16 corners, the used-point symbol.
Polygon dot(double x, double y, double size, Rgb color) {
  Polygon p;
  for (int k = 0; k < 16; ++k) {
    const double a = k * 2 * M_PI / 16;
    p.points.push_back({x + size / 2 * std::cos(a), y + size / 2 * std::sin(a)});
  }
  p.fill = color;
  return p;
}

// An open square, the omitted-point symbol.
Polyline square(double x, double y, double size, Rgb color) {
  const double h = size / 2;
  return line({{x - h, y - h}, {x + h, y - h}, {x + h, y + h}, {x - h, y + h}, {x - h, y - h}},
              color);
}

}  // namespace

Page makeTestPage() {
  Page page;
  page.width = 2970;
  page.height = 2099;
  page.background = {255, 255, 255};
  auto& list = page.primitives;
  list.push_back(Fill{{255, 255, 255}});

  // Axis system: lower left (250, 155), 1235 by 1414.
  const ClipRect axes{250, 155, 1235, 1414};
  list.push_back(line({{250, 155}, {1485, 155}}, kDarkGrey));
  list.push_back(line({{250, 155}, {250, 1569}}, kDarkGrey));
  for (int k = 0; k <= 5; ++k) {
    const double x = 250 + k * 247;
    list.push_back(line({{x, 155}, {x, 171}}, kDarkGrey));
    list.push_back(text(std::to_string(2 * k), x - 9, 100, 30, kDarkGrey));
    Polyline grid = line({{x, 155}, {x, 1569}}, kDarkGrey);
    grid.style = LineStyle::DotLong;
    grid.dashes = {1, 20};
    grid.cap = LineCap::Round;
    list.push_back(grid);
  }
  // Axis titles: V (cm with a raised 3) and an upright E (mV).
  list.push_back(text("V", 800, 40, 36, kDarkGrey));
  list.push_back(text(" (cm", 824, 40, 36, kDarkGrey));
  list.push_back(text("3", 892, 62, 28.8, kDarkGrey));
  list.push_back(text(")", 909, 40, 36, kDarkGrey));
  list.push_back(text("E (mV)", 150, 800, 36, kDarkGrey, 90));

  // One curve per line style, each a damped wave across the axis system.
  const Rgb colors[] = {kRed, kBlue, kMagenta, kGreen};
  int n = 0;
  for (const StyleCase& style : lineStyles()) {
    Polyline curve = line({}, colors[n % 4], 0, 1 + n % 3);
    for (int i = 0; i <= 60; ++i) {
      const double x = 250 + i * 1235.0 / 60;
      curve.points.push_back({x, 300 + n * 150 + 60 * std::sin(i / 6.0)});
    }
    curve.style = style.style;
    curve.dashes = style.dashes;
    curve.cap = style.cap;
    curve.clip = axes;
    list.push_back(curve);
    ++n;
  }
  // A curve that leaves its axis system at the top and comes back: only the inside is drawn.
  Polyline steep = line({}, kBlue, 0, 3);
  for (int i = 0; i <= 40; ++i) {
    const double x = 300 + i * 25.0;
    steep.points.push_back({x, 1300 + 400 * std::sin(i / 8.0)});
  }
  steep.clip = axes;
  list.push_back(steep);

  // Symbols: used points as filled dots, omitted ones as open squares.
  for (int i = 0; i < 10; ++i) {
    list.push_back(dot(350 + i * 100, 1450, 30, kRed));
    list.push_back(square(350 + i * 100, 1500, 30, kBlue));
  }

  // The upper right frame with rectangles, filled and outlined, and the results text with an
  // exponent, an index and Greek letters.
  list.push_back(
      line({{1500, 2089}, {2960, 2089}, {2960, 1609}, {1500, 1609}, {1500, 2089}}, kBlack, 5));
  list.push_back(rectangle(1550, 1650, 200, 100, kGreen));
  list.push_back(rectangle(1800, 1650, 200, 100, kRed, kBlack));
  list.push_back(rectangle(2050, 1650, 200, 100, kBlue, kRed));
  list.push_back(text("lg", 1550, 1900, 36));
  list.push_back(text("\u03b2", 1582, 1900, 36));             // beta
  list.push_back(text("1", 1602, 1878, 28.8));                // index
  list.push_back(text("A", 1602, 1922, 28.8));                // exponent
  list.push_back(text(" = 9.87 \u00b7 10", 1625, 1900, 36));  // middle dot
  list.push_back(text("-5", 1790, 1922, 28.8));               // exponent
  list.push_back(text("\u0394pK\u03c9 \"q\" \\ 100%", 1550, 1800, 36, kMagenta));
  list.push_back(text("Helvetica narrow", 2300, 1800, 36, kBlack));
  std::get<TextRun>(list.back()).font = FontFace::HelveticaNarrow;

  // The legend: line patterns with their texts, and colour bars.
  const double lx = 2000, ly = 1300;
  Polyline dashed = line({{lx, ly}, {lx + 144, ly}}, kBlack, 0, 2);
  dashed.style = LineStyle::DashMid;
  dashed.dashes = {20, 15};
  list.push_back(dashed);
  list.push_back(text("initial curve(s)", lx + 162, ly - 13, 36));
  list.push_back(line({{lx, ly - 72}, {lx + 144, ly - 72}}, kBlack, 0, 3));
  list.push_back(text("fitted curve(s)", lx + 162, ly - 85, 36));
  list.push_back(dot(lx + 72, ly - 144, 36, kBlack));
  list.push_back(text("fitted data", lx + 162, ly - 157, 36));
  for (int k = 0; k < 3; ++k) {
    list.push_back(rectangle(lx, ly - 230 - k * 72, 144, 22, colors[k]));
    list.push_back(text("curve  " + std::to_string(k + 1), lx + 162, ly - 229 - k * 72, 36));
  }
  return page;
}

Page makeLargePage(int curves, int points) {
  // Per curve, as the plot page draws a fit: the dashed initial and the solid fitted curve
  // with a symbol at every point in the main panel, and a line with symbols in each of the
  // two residual panels.
  Page page = makeTestPage();
  const ClipRect panels[] = {
      {250, 155, 1235, 1414}, {1676, 155, 1235, 1414}, {250, 1599, 1235, 480}};
  for (int c = 0; c < curves; ++c) {
    const Rgb color{static_cast<std::uint8_t>(20 * c), 0, 170};
    for (int panel = 0; panel < 3; ++panel) {
      const ClipRect& box = panels[panel];
      const int lines = panel == 0 ? 2 : 1;
      for (int l = 0; l < lines; ++l) {
        Polyline curve = line({}, color, 0, 2);
        for (int i = 0; i < points; ++i) {
          const double x = box.x + i * box.width / (points - 1);
          curve.points.push_back(
              {x, box.y + box.height * (0.5 + 0.4 * std::sin(i / 50.0 + c + 0.1 * l))});
        }
        if (l == 1) {
          curve.style = LineStyle::DashMid;
          curve.dashes = {20, 15};
        }
        curve.clip = box;
        if (l == 0) {
          // Each dot is noted as a placement of one symbol, as the kit's symbol routines do.
          for (const Point& p : curve.points) {
            page.symbols.push_back({page.primitives.size(), 1, 21, 12, p});
            page.primitives.emplace_back(dot(p.x, p.y, 12, color));
          }
        }
        page.primitives.emplace_back(std::move(curve));
      }
    }
  }
  return page;
}

}  // namespace zelmor_test
