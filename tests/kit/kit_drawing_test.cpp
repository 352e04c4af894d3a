// The kit's drawing rules, checked on the recorded page without a display.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kit/axes.h"
#include "kit/colors.h"
#include "kit/dislin.h"
#include "kit/keyword.h"
#include "kit/symbols.h"
#include "kit/test_seam.h"
#include "kit/text.h"

namespace {

using kit::Point;
using kit::Rgb;

// Box is a bounding box grown one point at a time. It starts inverted (left and bottom at the
// largest double, right and top at its negative), so the first add sets all four sides, and an
// empty box keeps left > right.
struct Box {
  // bottom copies left, which works because members are initialised in declaration order.
  double left = std::numeric_limits<double>::max(), bottom = left;
  double right = -left, top = -left;
  void add(const Point& p) {
    left = std::min(left, p.x);
    right = std::max(right, p.x);
    bottom = std::min(bottom, p.y);
    top = std::max(top, p.y);
  }
};

// Copies every primitive of type T in drawing order, so back() is the one drawn most recently.
template <typename T>
std::vector<T> primitivesOf(const kit::Page& page) {
  std::vector<T> found;
  for (const kit::Primitive& p : page.primitives) {
    if (const T* item = std::get_if<T>(&p)) found.push_back(*item);
  }
  return found;
}

// Cap height and advance of a text in Nimbus Sans, asked of cairo directly.
struct CairoMeasure {
  double capRatio = 0;
  double advancePerEm = 0;
};
// Measures at font size 1000 and divides by 1000 to get per-em values. capRatio is the height of
// "H" above the base line, negated because cairo's y grows downward. advancePerEm is the text's
// advance width.
CairoMeasure cairoMeasure(const std::string& text) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(surface);
  cairo_font_options_t* options = cairo_font_options_create();
  // With hinting off, metrics are not rounded to whole pixels, so dividing by 1000 gives an exact
  // per-em figure.
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  cairo_select_font_face(cr, "Nimbus Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 1000);
  cairo_text_extents_t h{}, t{};
  cairo_text_extents(cr, "H", &h);
  cairo_text_extents(cr, text.c_str(), &t);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return {-h.y_bearing / 1000, t.x_advance / 1000};
}

// A screen page without a display, origin at the bottom, as the program opens its plot.
void openScreenPage(int width = 2970, int height = 2099) {
  // Headless mode is set before METAFL and DISINI, so the page is recorded instead of shown.
  // PAGORG comes after DISINI, as the program calls it.
  kit::test::forceHeadless(true);
  METAFL("CONS");
  PAGE(width, height);
  SCRMOD("REVERS");
  DISINI();
  PAGORG("BOTTOM");
}

// ---- Colours ----

struct ColorCase {
  int color;
  bool reverse;
  Rgb expected;
};

// Each case pairs a colour setting and the reverse flag with the colour resolveColor must return.
TEST(KitColors, ResolvesIndicesExplicitColoursAndReverseMode) {
  const ColorCase cases[] = {
      {4, false, {170, 0, 0}},       // red: the first curve's default
      {8, false, {85, 85, 85}},      // dark grey: the axes
      {14, false, {255, 255, 85}},   // yellow: the highlight
      {7, true, {170, 170, 170}},    // reverse mode keeps the other indices
      {0, false, {0, 0, 0}},         // background
      {0, true, {255, 255, 255}},    // reversed: white paper
      {15, true, {0, 0, 0}},         // reversed foreground draws black
      {-1, false, {255, 255, 255}},  // -1 is the foreground
      {-1, true, {0, 0, 0}},
      {16777216 + 255 + 256 * 128 + 65536 * 1, false, {255, 128, 1}},  // 2^24 + r + 256g + 65536b
      {16777216 + 10 + 256 * 20 + 65536 * 30, true, {10, 20, 30}},     // explicit: never swapped
      {16777216, false, {0, 0, 0}},
      {99, true, {0, 0, 0}},  // outside the table: the foreground
  };
  for (const ColorCase& c : cases) {
    EXPECT_EQ(kit::resolveColor(c.color, c.reverse), c.expected)
        << "colour " << c.color << " reverse " << c.reverse;
  }
}

// drawingColor also takes the page colour. Foreground settings (15, -1 or an index outside the
// table) become black or white, whichever stands out against the page. Every other setting ignores
// the page.
TEST(KitColors, TheForegroundStandsOutAgainstThePageAndTheOtherColoursKeepTheTable) {
  constexpr Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0};
  struct Case {
    int color;
    bool reverse;
    Rgb page;
    Rgb expected;
  };
  const Case cases[] = {
      {15, false, kWhite, kBlack},            // white paper: the foreground draws black
      {-1, false, kWhite, kBlack},            //
      {99, false, kWhite, kBlack},            // outside the table: the foreground
      {15, false, kBlack, kWhite},            // the black screen and images: white, as set
      {-1, true, kWhite, kBlack},             // reversed: black on white, as before
      {-1, true, {0, 0, 170}, kWhite},        // a dark fill (blue) under reversed colours
      {15, false, {170, 170, 170}, kBlack},   // a light fill (light grey)
      {15, false, {0, 170, 170}, kWhite},     // cyan counts as dark
      {15, false, {255, 255, 85}, kBlack},    // yellow as light
      {0, false, kBlack, kBlack},             // the background index is not the foreground
      {0, true, kWhite, kWhite},              //
      {14, false, kWhite, {255, 255, 85}},    // other indices keep the table's colour
      {16777216 + 255 + 256 * 255 + 65536 * 255, false, kWhite, kWhite},  // explicit: as given
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kit::drawingColor(c.color, c.reverse, c.page), c.expected)
        << "colour " << c.color << " reverse " << c.reverse;
  }
}

// What a device's page shows where the program draws in the foreground and fills the page: the
// fill keeps the table's colour, and the foreground drawn after it stands out against it.
TEST(KitColors, EachDeviceDrawsTheForegroundAgainstItsOwnPage) {
  struct Case {
    const char* device;
    bool reverse;
    // A negative fill skips PAGFLL, leaving the device's own page colour.
    int fill;  // -1: no PAGFLL
    Rgb fillColor;
    Rgb text;
  };
  const Case cases[] = {
      {"PDF ", false, -1, {}, {0, 0, 0}},   // white paper
      {"SVG ", false, -1, {}, {0, 0, 0}},   //
      {"HPGL", false, -1, {}, {0, 0, 0}},   //
      {"PNG ", false, -1, {}, {255, 255, 255}},  // black image, white texts as set
      {"CONS", false, -1, {}, {255, 255, 255}},  //
      {"PDF ", true, -1, {}, {0, 0, 0}},         //
      {"PDF ", false, 0, {0, 0, 0}, {255, 255, 255}},      // a black fill on paper
      {"WMF ", false, 15, {255, 255, 255}, {0, 0, 0}},     // a white fill stays white
      {"TIFF", false, 7, {170, 170, 170}, {0, 0, 0}},      // a light fill on a black image
      {"PS  ", true, 1, {0, 0, 170}, {255, 255, 255}},     // a dark fill, reversed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    kit::test::forceHeadless(true);
    METAFL(c.device);
    // A path that cannot be written. Only the recorded page is inspected, not the output file.
    SETFIL("/dev/null/never");  // the file does not matter, the page does
    PAGE(2970, 2099);
    SCRMOD(c.reverse ? "REVERS" : "NORMAL");
    DISINI();
    PAGORG("BOTTOM");
    // The fill comes before SETCLR, so the text and the line drawn afterwards are resolved against
    // the filled page.
    if (c.fill >= 0) PAGFLL(c.fill);
    SETCLR(-1);
    MESSAG("Results", 100, 100);
    SETCLR(15);
    LINE(0, 0, 100, 100);
    const kit::Page& page = kit::test::lastPage();
    if (c.fill >= 0) {
      const auto fills = primitivesOf<kit::Fill>(page);
      ASSERT_FALSE(fills.empty());
      EXPECT_EQ(fills.back().color, c.fillColor);
    }
    const auto texts = primitivesOf<kit::TextRun>(page);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].color, c.text);
    // The line is drawn with 15 and the text with -1. Both must give the same colour, so the two
    // foreground settings resolve alike on every device.
    EXPECT_EQ(primitivesOf<kit::Polyline>(page).at(0).color, c.text);
    DISFIN();
  }
  SCRMOD("NORMAL");  // the device setting outlives the page: back to the kit's default
}

// Negatives other than -1 and indices from 16 up count as unknown. 2^24, an explicit colour, does
// not.
TEST(KitColors, KnowsWhichSettingsAreOutsideTheTable) {
  const std::pair<int, bool> cases[] = {{-1, false}, {0, false}, {15, false},      {16, true},
                                        {255, true}, {-2, true}, {16777216, false}};
  for (auto [color, unknown] : cases) EXPECT_EQ(kit::isUnknownColor(color), unknown) << color;
}

// ---- Keywords ----

TEST(KitKeywords, MatchOnFirstFourLettersIgnoringCaseAndBlanks) {
  struct Case {
    const char* given;
    const char* keyword;
    bool same;
  };
  const Case cases[] = {
      {"CENTER", "CENT", true},    {"cent", "CENTER", true}, {"PS  ", "PS", true},
      {"revers", "REVERSE", true}, {"PNG ", "PNG", true},    {"NOHOLD", "NOHO", true},
      {"RIGHT", "LEFT", false},    {"PS", "PDF", false},     {"", "X", false},
      {"  VERT", "VERT", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kit::keywordIs(c.given, c.keyword), c.same) << c.given << " / " << c.keyword;
  }
  // "XY" names y even when y is asked in lower case. A string without the letter names no axis.
  EXPECT_TRUE(kit::namesAxis("XY", 'y'));
  EXPECT_FALSE(kit::namesAxis("X", 'Y'));
}

// ---- Axis scaling ----

struct ScaleCase {
  // values are the data to cover. lower and upper are the axis range, first and step place the
  // labels, and decimals is what labelDecimals derives from the step.
  std::vector<double> values;
  bool integerLabels;
  double lower, upper, first, step;
  std::vector<double> labels;
  int decimals;
};

// Example for {-0.031, 0.012}: the range stays exactly the data, and the labels fall on multiples
// of 0.01 inside it, from -0.03 to 0.01, so two decimals are shown.
TEST(KitAxes, AutomaticScalingCoversTheValuesWithReadableLabels) {
  const ScaleCase cases[] = {
      {{-0.2, 10.2}, false, -0.2, 10.2, 0, 2, {0, 2, 4, 6, 8, 10}, 0},
      {{0.0, 0.037},
       false,
       0,
       0.037,
       0,
       0.005,
       {0, 0.005, 0.01, 0.015, 0.02, 0.025, 0.03, 0.035},
       3},
      {{10.2, -0.2}, false, -0.2, 10.2, 0, 2, {0, 2, 4, 6, 8, 10}, 0},  // order does not matter
      {{-0.031, 0.012}, false, -0.031, 0.012, -0.03, 0.01, {-0.03, -0.02, -0.01, 0, 0.01}, 2},
      {{5, 5}, false, 4.5, 5.5, 4.6, 0.2, {4.6, 4.8, 5.0, 5.2, 5.4}, 1},  // zero width widened
      {{0, 0}, false, -1, 1, -1, 0.5, {-1, -0.5, 0, 0.5, 1}, 1},
      {{0, 0.5}, true, 0, 0.5, 0, 1, {0}, 0},  // integer labels: step at least 1
      {{150, 650}, false, 150, 650, 200, 100, {200, 300, 400, 500, 600}, 0},  // 62.5 raises to 100
  };
  for (const ScaleCase& c : cases) {
    kit::AxisScale scale = kit::autoScale(c.values, c.integerLabels);
    EXPECT_DOUBLE_EQ(scale.lower, c.lower);
    EXPECT_DOUBLE_EQ(scale.upper, c.upper);
    // first and step come from floating arithmetic. The step's tolerance is relative, because
    // steps range from 0.005 to 100 in these cases.
    EXPECT_NEAR(scale.first, c.first, 1e-12);
    EXPECT_NEAR(scale.step, c.step, 1e-12 * c.step);
    std::vector<double> labels = kit::labelValues(scale);
    ASSERT_EQ(labels.size(), c.labels.size()) << c.values[0] << " to " << c.values[1];
    for (std::size_t i = 0; i < labels.size(); ++i) EXPECT_NEAR(labels[i], c.labels[i], 1e-12);
    // Without a given count, decimals follow the step: 2 gives 0, 0.2 gives 1 and 0.005 gives 3.
    EXPECT_EQ(kit::labelDecimals(std::nullopt, scale.step), c.decimals);
  }
}

TEST(KitAxes, SameRangeGivesSameLabels) {
  kit::AxisScale a = kit::autoScale({1.234, 9.87}, false);
  kit::AxisScale b = kit::autoScale({9.87, 1.234}, false);
  // The data in either order must yield identical label values, not just nearly equal ones.
  EXPECT_EQ(kit::labelValues(a), kit::labelValues(b));
}

TEST(KitAxes, FormatsLabels) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  // Decimals of -1 print an integer without a point. -0.0001 at two decimals and -0.0 both lose
  // their minus sign.
  const Case cases[] = {{12.0, -1, "12"},     {-3.0, -1, "-3"}, {0.035, 3, "0.035"},
                        {-0.0001, 2, "0.00"}, {-0.0, 0, "0"},   {2.5, 1, "2.5"}};
  for (const Case& c : cases) EXPECT_EQ(kit::formatLabel(c.value, c.decimals), c.text);
}

// GRAF as given, with an ascending and a descending axis: the curve's end points land on the
// corners of the axis system, and the descending axis labels 12 down to 2.
TEST(KitAxes, GrafMapsAscendingAndDescendingAxes) {
  openScreenPage();
  HEIGHT(25);
  AXSPOS(250, 155);
  AXSLEN(1000, 520);
  LABDIG(-1, "Y");
  // x runs 0 to 10 with labels from 0 by 2. y runs from 12.2 at the bottom to 1.8 at the top, with
  // labels from 12 by -1.
  GRAF(0, 10, 0, 2, 12.2, 1.8, 12, -1);
  const double x[] = {0, 10, 5};
  const double y[] = {12.2, 1.8, 7.0};
  CURVE(x, y, 3);
  const kit::Page& page = kit::test::lastPage();
  std::vector<kit::Polyline> lines = primitivesOf<kit::Polyline>(page);
  ASSERT_FALSE(lines.empty());
  const kit::Polyline& curve = lines.back();
  ASSERT_EQ(curve.points.size(), 3u);
  EXPECT_NEAR(curve.points[0].x, 250, 1e-9);
  EXPECT_NEAR(curve.points[0].y, 155, 1e-9);
  EXPECT_NEAR(curve.points[1].x, 1250, 1e-9);
  EXPECT_NEAR(curve.points[1].y, 675, 1e-9);
  EXPECT_NEAR(curve.points[2].x, 750, 1e-9);
  // Worked: 7.0 lies (12.2 - 7.0) / 10.4 = 0.5 of the way up, so y = 155 + 260 = 415.
  EXPECT_NEAR(curve.points[2].y, 155 + (12.2 - 7.0) / 10.4 * 520, 1e-9);
  ASSERT_TRUE(curve.clip.has_value());
  // The clip is the axis rectangle as x, y, width and height, so curves are cut at the axes.
  EXPECT_EQ(*curve.clip, (kit::ClipRect{250, 155, 1000, 520}));

  // The y labels: 12 at the bottom, falling upward, each vertically centred on its value.
  std::vector<std::pair<std::string, double>> yLabels;
  for (const kit::TextRun& run : primitivesOf<kit::TextRun>(page)) {
    // Keeps unrotated texts left of the axis and above 140, which selects the y labels.
    if (run.origin.x < 250 && run.origin.y > 140 && run.angle == 0)
      yLabels.push_back({run.text, run.origin.y});
  }
  ASSERT_EQ(yLabels.size(), 11u);
  for (int k = 0; k < 11; ++k) {
    double value = 12 - k;
    EXPECT_EQ(yLabels[static_cast<std::size_t>(k)].first, std::to_string(12 - k));
    double centre = 155 + (12.2 - value) / 10.4 * 520;
    // HEIGHT is the cap height, so a centred label's base line lies half a height below its value.
    // Worked: 12 sits at 155 + 0.2 / 10.4 * 520 = 165, giving a base line of 152.5.
    EXPECT_NEAR(yLabels[static_cast<std::size_t>(k)].second, centre - 25.0 / 2, 1e-6);
  }
  ENDGRF();
  DISFIN();
}

TEST(KitAxes, SetsclOverridesGrafValuesAndResetGivesThemBack) {
  openScreenPage();
  AXSPOS(250, 155);
  AXSLEN(800, 400);
  const double range[] = {-0.2, 10.2};
  // The x range from SETSCL replaces GRAF's x values until RESET, so -0.2 and 10.2 reach the axis
  // ends 250 and 1050.
  SETSCL(range, 2, "X");
  GRAF(100, 200, 100, 50, 0, 1, 0, 0.5);  // x values carry no meaning now
  const double x[] = {-0.2, 10.2};
  const double y[] = {0, 1};
  CURVE(x, y, 2);
  kit::Polyline curve = primitivesOf<kit::Polyline>(kit::test::lastPage()).back();
  EXPECT_NEAR(curve.points[0].x, 250, 1e-9);
  EXPECT_NEAR(curve.points[1].x, 1050, 1e-9);
  ENDGRF();
  RESET("SETSCL");
  // After RESET, GRAF's own 100 to 200 apply, and those ends land on the same two places.
  GRAF(100, 200, 100, 50, 0, 1, 0, 0.5);
  const double x2[] = {100, 200};
  CURVE(x2, y, 2);
  curve = primitivesOf<kit::Polyline>(kit::test::lastPage()).back();
  EXPECT_NEAR(curve.points[0].x, 250, 1e-9);
  EXPECT_NEAR(curve.points[1].x, 1050, 1e-9);
  ENDGRF();
  DISFIN();
}

// With TICKS(0), NOLINE and LABELS("NONE") the x axis leaves nothing at its line, while GRID(1, 1)
// still stands at the x labels' places.
TEST(KitAxes, SuppressedAxisPartsAndGridLines) {
  openScreenPage();
  AXSPOS(250, 1599);
  AXSLEN(1000, 480);
  AX2GRF();
  TICKS(0, "X");
  NOLINE("X");
  LABELS("NONE", "X");
  const double xRange[] = {-0.2, 10.2};
  const double yRange[] = {-0.01, 0.01};
  SETSCL(xRange, 2, "X");
  SETSCL(yRange, 2, "Y");
  GRAF(0, 1, 0, 1, 0, 1, 0, 1);
  // The count before the grid is drawn splits the page: later primitives are grid lines, earlier
  // ones belong to the axes.
  std::size_t before = kit::test::lastPage().primitives.size();
  DOTL();
  GRID(1, 1);
  const kit::Page& page = kit::test::lastPage();
  int vertical = 0;
  for (std::size_t i = before; i < page.primitives.size(); ++i) {
    const auto& line = std::get<kit::Polyline>(page.primitives[i]);
    EXPECT_EQ(line.style, kit::LineStyle::DotLong);
    if (line.points[0].x == line.points[1].x) {
      ++vertical;
      // Maps a page x back to an x value: (x - 250) / 1000 of the span 10.4, starting at -0.2.
      // Adding 100 keeps fmod's argument positive.
      double value = (line.points[0].x - 250) / 1000 * 10.4 - 0.2;
      EXPECT_NEAR(std::fmod(value + 100, 2.0), 0, 1e-9);  // at 0, 2, ..., 10
    }
  }
  // One vertical line for each x label: 0, 2, 4, 6, 8 and 10.
  EXPECT_EQ(vertical, 6);
  for (std::size_t i = 0; i < before; ++i) {
    if (const auto* line = std::get_if<kit::Polyline>(&page.primitives[i])) {
      // Anything right of the y axis at the x axis' height: its line or its ticks.
      bool onXAxis = std::all_of(line->points.begin(), line->points.end(),
                                 [](const Point& p) { return std::abs(p.y - 1599) < 40; }) &&
                     std::any_of(line->points.begin(), line->points.end(),
                                 [](const Point& p) { return p.x > 260; });
      EXPECT_FALSE(onXAxis) << "x axis line or tick drawn";
    }
    if (const auto* run = std::get_if<kit::TextRun>(&page.primitives[i])) {
      EXPECT_LT(run->origin.x, 250) << "x label drawn: " << run->text;
    }
  }
  ENDGRF();
  DISFIN();
}

// ---- Texts ----

TEST(KitText, MessagPutsTheTopEdgeAtYAndJustifiesAtX) {
  // HEIGHT fixes the cap height, so the font size is 30 / capRatio and the text's width is
  // advancePerEm times that size.
  CairoMeasure m = cairoMeasure("working...");
  double width = m.advancePerEm * 30 / m.capRatio;
  struct Case {
    const char* justification;
    double start;
  };
  // LEFT starts at x, CENT half a width to its left, RIGHT a full width to its left.
  const Case cases[] = {{"LEFT", 1544}, {"CENT", 1544 - width / 2}, {"RIGHT", 1544 - width}};
  for (const Case& c : cases) {
    openScreenPage();
    HEIGHT(30);
    TXTJUS(c.justification);
    MESSAG("working...   ", 1544, 1700);  // trailing blanks do not count
    std::vector<kit::TextRun> runs = primitivesOf<kit::TextRun>(kit::test::lastPage());
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, "working...");
    EXPECT_NEAR(runs[0].origin.x, c.start, 0.01) << c.justification;
    EXPECT_NEAR(runs[0].origin.y, 1700 - 30, 1e-9);  // base line one cap height below the top
    // size is the font's em size. Times capRatio it gives back the requested cap height.
    EXPECT_NEAR(runs[0].size * m.capRatio, 30, 1e-6);
    DISFIN();
  }
}

TEST(KitText, TextInTheMiddleOfAMenuBox) {
  // A text of height 30 with its top at bottom + 45 stands in the middle of a 60-unit box.
  openScreenPage();
  HEIGHT(30);
  TXTJUS("CENT");
  MESSAG("Calculate", 2480, 1629 + 45);
  kit::TextRun run = primitivesOf<kit::TextRun>(kit::test::lastPage()).at(0);
  // The base line is 30 below the cap top, so the text's middle is at 1629 + 30, the middle of the
  // box from 1629 to 1689.
  double capTop = run.origin.y + 30, capBottom = run.origin.y;
  EXPECT_NEAR((capTop + capBottom) / 2, 1629 + 30, 1e-9);
  DISFIN();
}

TEST(KitText, PageOriginAtTheTopMeasuresYDownward) {
  openScreenPage(2970, 2099);
  PAGORG("TOP");
  HEIGHT(30);
  MESSAG("x", 100, 100);
  kit::TextRun run = primitivesOf<kit::TextRun>(kit::test::lastPage()).at(0);
  EXPECT_NEAR(run.origin.y, 2099 - 100 - 30, 1e-9);
  DISFIN();
}

// Expected run: x, baseline and height are all in units of the requested height h. height is the
// cap height.
struct RunCase {
  std::string text;
  double x;  // in units of the height, -1 when not checked
  double baseline;
  double height;
};

TEST(KitText, TextCodesGiveExponentsIndicesGreekAndInstructions) {
  // The first case shows '[' raising the following text by 0.6 h at 0.8 of the height, and ']'
  // lowering it by the same. '#' and '^' are the characters given here for the Greek and
  // instruction codes.
  kit::TextCodes codes{true, '#', '^'};
  const double h = 100;
  struct Case {
    std::string input;
    std::vector<RunCase> runs;
  };
  const Case cases[] = {
      {"cm[3$", {{"cm", 0, 0, 1}, {"3", -1, 0.6, 0.8}}},
      {"V]c$-V]m$ (cm[3$)",
       {{"V", 0, 0, 1},
        {"c", -1, -0.6, 0.8},
        {"-V", -1, 0, 1},
        {"m", -1, -0.6, 0.8},
        {" (cm", -1, 0, 1},
        {"3", -1, 0.6, 0.8},
        {")", -1, 0, 1}}},
      {"pK]w$", {{"pK", 0, 0, 1}, {"w", -1, -0.6, 0.8}}},
      // Three indices deep: 0.6 + 0.48 + 0.384 of the height below the base line.
      {"lg]]] $#b#]1$^C-3^[A$",
       {{"lg", 0, 0, 1},
        {" ", -1, -1.464, 0.512},
        {"\u03b2", -1, 0, 1},
        {"1", -1, -0.6, 0.8},
        {"A", -1, 0.6, 0.8}}},
      {"c]CO]3$][2-$",
       {{"c", 0, 0, 1},
        {"CO", -1, -0.6, 0.8},
        {"3", -1, -1.08, 0.64},
        {"2-", -1, -0.12, 0.64}}},  // "][" after "$": up again from the index
      {"[.$10[", {{".", 0, 0.6, 0.8}, {"10", -1, 0, 1}}},
  };
  // The ratio turns each run's em size into the cap height the expected values are given in.
  double ratio = kit::capHeightRatio(kit::FontFace::Sans);
  for (const Case& c : cases) {
    kit::TextLayout layout = kit::layoutText(c.input, codes, h, kit::FontFace::Sans);
    ASSERT_EQ(layout.runs.size(), c.runs.size()) << c.input;
    for (std::size_t i = 0; i < c.runs.size(); ++i) {
      const kit::TextRun& run = layout.runs[i];
      EXPECT_EQ(run.text, c.runs[i].text) << c.input;
      if (c.runs[i].x >= 0) {
        EXPECT_NEAR(run.origin.x, c.runs[i].x * h, 1e-9);
      }
      EXPECT_NEAR(run.origin.y, c.runs[i].baseline * h, 1e-9) << c.input << " run " << i;
      EXPECT_NEAR(run.size * ratio, c.runs[i].height * h, 1e-9) << c.input << " run " << i;
    }
    // Runs follow one another along the base line.
    for (std::size_t i = 1; i < layout.runs.size(); ++i) {
      // A run may start up to 0.31 h before the previous one, room for an instruction's 0.3 h step
      // back.
      EXPECT_GE(layout.runs[i].origin.x, layout.runs[i - 1].origin.x - 0.31 * h);
    }
  }
  // The instruction steps back three tenths of the height: "A" starts 0.3 h before the end of "1".
  kit::TextLayout layout = kit::layoutText("b]1$^C-3^[A$", codes, h, kit::FontFace::Sans);
  const kit::TextRun& index = layout.runs[1];
  // The index run ends where its advance, at its own reduced size, takes it.
  double indexEnd = index.origin.x + kit::textAdvance(index.text, kit::FontFace::Sans, index.size);
  EXPECT_NEAR(layout.runs[2].origin.x, indexEnd - 0.3 * h, 1e-9);
}

TEST(KitText, WithoutMixedAlphabetTheCodesAreCharacters) {
  // Default TextCodes leave mixed alphabet off, so every code character stays literal and the
  // whole text is one run.
  kit::TextLayout layout = kit::layoutText("cm[3$ #b#", kit::TextCodes{}, 30, kit::FontFace::Sans);
  ASSERT_EQ(layout.runs.size(), 1u);
  EXPECT_EQ(layout.runs[0].text, "cm[3$ #b#");
}

TEST(KitText, InvalidUtf8IsReadAsLatin1) {
  // A lone 0xE9 byte is not valid UTF-8, so it is taken as Latin-1 and becomes U+00E9. Text that
  // is already valid UTF-8 passes unchanged.
  EXPECT_EQ(kit::toValidUtf8("caf\xe9"), "caf\u00e9");
  EXPECT_EQ(kit::toValidUtf8("\u03b2 ok"), "\u03b2 ok");
}

// ---- Shapes ----

Box boxOf(const std::vector<Point>& points) {
  Box box;
  for (const Point& p : points) box.add(p);
  return box;
}

// RECTAN's (x, y) is the lower-left corner and RNDREC's the upper-left: 1544 to 1754 by 1629 to
// 1689, and the frame reaches down 480 to 1609.
TEST(KitShapes, RectanTakesTheLowerLeftCornerAndRndrecTheUpperLeft) {
  openScreenPage();
  SHDPAT(16);
  RECTAN(1544, 1629, 210, 60);
  SHDPAT(0);
  RECTAN(1544, 1629, 210, 60);
  RNDREC(1494, 2089, 1466, 480, 2);
  const kit::Page& page = kit::test::lastPage();
  std::vector<kit::Polygon> filled = primitivesOf<kit::Polygon>(page);
  std::vector<kit::Polyline> outlines = primitivesOf<kit::Polyline>(page);
  // Pattern 16 yields only the filled polygon, and pattern 0 only an outline. RNDREC adds the
  // second outline.
  ASSERT_EQ(filled.size(), 1u);
  ASSERT_EQ(outlines.size(), 2u);
  Box fill = boxOf(filled[0].points), outline = boxOf(outlines[0].points);
  for (const Box& b : {fill, outline}) {
    EXPECT_DOUBLE_EQ(b.left, 1544);
    EXPECT_DOUBLE_EQ(b.right, 1754);
    EXPECT_DOUBLE_EQ(b.bottom, 1629);
    EXPECT_DOUBLE_EQ(b.top, 1689);
  }
  EXPECT_EQ(outlines[0].points.front(), outlines[0].points.back());  // closed
  Box frame = boxOf(outlines[1].points);
  EXPECT_NEAR(frame.left, 1494, 1e-9);
  EXPECT_NEAR(frame.right, 2960, 1e-9);
  EXPECT_NEAR(frame.top, 2089, 1e-9);
  EXPECT_NEAR(frame.bottom, 1609, 1e-9);
  // Rounded: no point at the sharp corner.
  for (const Point& p : outlines[1].points) {
    EXPECT_FALSE(std::abs(p.x - 1494) < 1e-6 && std::abs(p.y - 2089) < 1e-6);
  }
  DISFIN();
}

TEST(KitShapes, LineUsesCurrentColourAndWidth) {
  openScreenPage();
  SETCLR(4);
  LINWID(5);
  LINE(1649, 1629, 1649, 1688);
  kit::Polyline line = primitivesOf<kit::Polyline>(kit::test::lastPage()).at(0);
  // Index 4 resolves as in the colour table, and LINWID's 5 becomes the width unchanged.
  EXPECT_EQ(line.color, (Rgb{170, 0, 0}));
  EXPECT_DOUBLE_EQ(line.width, 5);
  EXPECT_EQ(line.points, (std::vector<Point>{{1649, 1629}, {1649, 1688}}));
  DISFIN();
}

// ---- Symbols ----

TEST(KitSymbols, EverySymbolFitsItsSquareCentredOnThePoint) {
  const Point centre{500, 400};
  const double size = 20;
  // Every symbol's bounding box must span between 0.9 and 1 of the size and be centred on the
  // point. Symbol 23 is held to a quarter of the size.
  for (int n = 0; n < kit::kSymbolCount; ++n) {
    std::vector<kit::Primitive> shapes =
        kit::symbolShapes(n, centre, size, {1, 2, 3}, std::nullopt);
    ASSERT_FALSE(shapes.empty()) << n;
    Box box;
    for (const kit::Primitive& p : shapes) {
      if (const auto* line = std::get_if<kit::Polyline>(&p)) {
        for (const Point& q : line->points) box.add(q);
      } else {
        for (const Point& q : std::get<kit::Polygon>(p).points) box.add(q);
      }
    }
    double expected = n == 23 ? size / 4 : size;
    EXPECT_LE(box.right - box.left, expected + 1e-9) << n;
    EXPECT_GE(box.right - box.left, 0.9 * expected) << n;
    EXPECT_LE(box.top - box.bottom, expected + 1e-9) << n;
    EXPECT_NEAR((box.left + box.right) / 2, centre.x, 1e-9) << n;
    // Vertical centring only needs to hold within 5% of the size.
    EXPECT_NEAR((box.bottom + box.top) / 2, centre.y, 0.05 * size) << n;
  }
  // Numbers 24 and -1 give no shapes at all.
  EXPECT_TRUE(kit::symbolShapes(24, centre, size, {}, std::nullopt).empty());
  EXPECT_TRUE(kit::symbolShapes(-1, centre, size, {}, std::nullopt).empty());
}

TEST(KitSymbols, UsedAndOmittedPointSymbolsDiffer) {
  // Counts filled polygons and outlines separately, so a filled symbol and an open one can be told
  // apart.
  auto kinds = [](int n) {
    std::pair<int, int> count;
    for (const kit::Primitive& p : kit::symbolShapes(n, {0, 0}, 10, {}, std::nullopt)) {
      if (std::holds_alternative<kit::Polygon>(p)) ++count.first;
      if (std::holds_alternative<kit::Polyline>(p)) ++count.second;
    }
    return count;
  };
  EXPECT_EQ(kinds(21), (std::pair<int, int>{1, 0}));  // a filled dot
  EXPECT_EQ(kinds(15), (std::pair<int, int>{0, 1}));  // an open circle
}

TEST(KitSymbols, RlsymbUsesSymbolSizeAndClipsToTheAxisSystem) {
  openScreenPage();
  AXSPOS(100, 100);
  AXSLEN(1000, 1000);
  GRAF(0, 10, 0, 1, 0, 10, 0, 1);
  std::size_t before = kit::test::lastPage().primitives.size();
  HSYMBL(12);
  // HSYMBL sets the symbol's width to 12. x = 5 of 0 to 10 maps to 100 + 500 = 600.
  RLSYMB(21, 5, 5);
  const auto& dot = std::get<kit::Polygon>(kit::test::lastPage().primitives.at(before));
  Box box = boxOf(dot.points);
  EXPECT_NEAR(box.right - box.left, 12, 1e-9);
  EXPECT_NEAR((box.left + box.right) / 2, 600, 1e-9);
  // The symbol's clip is the axis rectangle, as for curves.
  EXPECT_EQ(dot.clip, (kit::ClipRect{100, 100, 1000, 1000}));
  ENDGRF();
  DISFIN();
}

// ---- Legend ----

void drawLegend(int corner) {
  openScreenPage();
  AXSPOS(250, 155);
  AXSLEN(1234, 1414);
  GRAF(0, 1, 0, 1, 0, 1, 0, 1);
  // The legend keeps its lines in this buffer. LEGINI's 16 matches the 16-character texts passed
  // below, such as "initial curve(s)", and 6 lines of 16 fit in 300.
  std::string buffer(300, ' ');
  HEIGHT(25);
  LINESP(2.0);
  LEGINI(buffer, 6, 16);
  LEGTIT("");
  // The test expects bars 4 heights long, half a height before the text, and 0.01 of a height
  // added to the line pitch.
  LEGOPT(4.0, 0.5, 0.01);
  SETCLR(-1);
  LEGPAT(-1, 1, 15, -1, -1, 1);
  LEGLIN(buffer, "omitted data", 1);
  LEGPAT(-1, 1, 21, -1, -1, 2);
  LEGLIN(buffer, "fitted data", 2);
  LEGPAT(5, 1, -1, -1, -1, 3);
  LEGLIN(buffer, "initial curve(s)", 3);
  LEGPAT(0, 3, -1, -1, -1, 4);
  LEGLIN(buffer, "fitted curve(s)", 4);
  // Curve 1's entry asks for colour 4 with pattern 16, the red filled bar checked below.
  LEGPAT(-1, 1, -1, 4, 16, 5);
  LEGLIN(buffer, "curve  1        ", 5);
  LEGPAT(-1, 1, -1, 1, 16, 6);
  LEGLIN(buffer, "curve  2", 6);
  LEGEND(buffer, corner);
}

TEST(KitLegend, PlacedInsideTheUpperOrLowerRightCorner) {
  // Worked: LINESP 2.0 times 25 plus 0.01 times 25 gives a pitch of 50.25.
  const double height = 25, pitch = 2.0 * 25 + 0.01 * 25;
  const double right = 250 + 1234, top = 155 + 1414, bottom = 155;
  // Corner 7 places the legend at the upper right and 6 at the lower right.
  for (int corner : {7, 6}) {
    drawLegend(corner);
    const kit::Page& page = kit::test::lastPage();
    std::vector<kit::TextRun> texts;
    for (const kit::TextRun& run : primitivesOf<kit::TextRun>(page)) {
      if (run.origin.x > 300 && run.origin.y > 155) texts.push_back(run);  // not the x labels
    }
    ASSERT_EQ(texts.size(), 6u) << corner << " first " << (texts.empty() ? "" : texts[0].text);
    EXPECT_EQ(texts[4].text, "curve  1");  // trailing blanks dropped, inner ones kept
    double widest = 0;
    for (const kit::TextRun& run : texts) {
      widest = std::max(widest, run.origin.x + kit::textAdvance(run.text, run.font, run.size));
      EXPECT_DOUBLE_EQ(run.origin.x, texts[0].origin.x);  // one column
    }
    // The widest text ends half a height inside the axes' right side: 1484 - 12.5 = 1471.5.
    EXPECT_NEAR(widest, right - height / 2, 1e-6) << corner;
    if (corner == 7) {
      // The first base line is one and a half heights below the top: 1569 - 37.5 = 1531.5.
      EXPECT_NEAR(texts[0].origin.y, top - height / 2 - height, 1e-6);
    } else {
      // The last base line is half a height above the bottom: 155 + 12.5 = 167.5.
      EXPECT_NEAR(texts[5].origin.y, bottom + height / 2, 1e-6);
    }
    for (std::size_t i = 1; i < texts.size(); ++i) {
      EXPECT_NEAR(texts[i - 1].origin.y - texts[i].origin.y, pitch, 1e-6);
    }
    // The colour bar of curve 1 is red, 4 heights long, left of the text by half a height.
    std::vector<kit::Polygon> bars;
    for (const kit::Polygon& p : primitivesOf<kit::Polygon>(page)) {
      if (p.fill == Rgb{170, 0, 0}) bars.push_back(p);
    }
    ASSERT_EQ(bars.size(), 1u);
    Box bar = boxOf(bars[0].points);
    EXPECT_NEAR(bar.right - bar.left, 4 * height, 1e-9);
    EXPECT_NEAR(texts[4].origin.x - bar.right, 0.5 * height, 1e-9);
    DISFIN();
  }
}

// ---- Page and dump ----

TEST(KitPage, PageSizeAndTheDumpOfAPage) {
  kit::test::forceHeadless(true);
  METAFL("CONS");
  PAGE(2970, 2306);
  SCRMOD("REVERS");
  DISINI();
  int w = 0, h = 0;
  // GETPAG returns the size given to PAGE.
  GETPAG(w, h);
  EXPECT_EQ(w, 2970);
  EXPECT_EQ(h, 2306);
  PAGORG("BOTTOM");
  SETVLT("VGA");
  PAGFLL(0);
  SETCLR(4);
  LINE(100, 200, 300, 400);
  SHDPAT(16);
  // The explicit colour 1, 2, 3 dumps as 010203. RECTAN(10, 20, 30, 40) gives corners from (10,
  // 20) to (40, 60).
  SETCLR(16777216 + 1 + 256 * 2 + 65536 * 3);
  RECTAN(10, 20, 30, 40);
  std::vector<std::string> lines = kit::test::dumpLines(kit::test::lastPage());
  // PAGFLL(0) on a reversed page dumps as white, since index 0 reverses to white.
  const std::vector<std::string> expected = {
      "page w=2970 h=2306 device=CONS background=ffffff",
      "fill rgb=ffffff",
      "fill rgb=ffffff",
      "line rgb=aa0000 w=1 hair=1 style=SOLID pts=100,200 300,400",
      "polygon rgb=010203 pts=10,20 40,20 40,60 10,60",
  };
  EXPECT_EQ(lines, expected);
  DISFIN();
}

TEST(KitPage, PostscriptPageAndBackgrounds) {
  kit::test::forceHeadless(true);
  METAFL("PS  ");
  SETPAG("PS4L");
  SETFIL("/dev/null/never.ps");  // the device may fail; the page is what counts here
  DISINI();
  int w = 0, h = 0;
  GETPAG(w, h);
  EXPECT_EQ(w, 2800);
  EXPECT_EQ(h, 1970);
  // Paper stays white and unfilled.
  EXPECT_EQ(kit::test::lastPage().background, (Rgb{255, 255, 255}));
  // On paper no fill primitive is recorded at all.
  EXPECT_TRUE(kit::test::lastPage().primitives.empty());
  DISFIN();
}

TEST(KitPage, EraseKeepsTheBackgroundAndDropsTheDrawing) {
  openScreenPage();
  LINE(0, 0, 10, 10);
  ERASE();
  std::vector<std::string> lines = kit::test::dumpLines(kit::test::lastPage());
  EXPECT_EQ(lines, (std::vector<std::string>{"page w=2970 h=2099 device=CONS background=ffffff",
                                             "fill rgb=ffffff"}));
  DISFIN();
}

TEST(KitUtilities, UpstrRaisesOnlyTheLettersAToZ) {
  // Only a to z are raised. The byte 0xE9 and the digits stay as they are.
  std::string text = "+s3 q\xe9 Calc";
  UPSTR(text);
  EXPECT_EQ(text, "+S3 Q\xe9 CALC");
}

TEST(KitUtilities, GetscrGivesZeroWithoutADisplay) {
  kit::test::forceHeadless(true);
  int w = -1, h = -1;
  // Without a display, GETSCR overwrites both values with 0.
  GETSCR(w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
}

}  // namespace
