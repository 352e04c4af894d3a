// The plot page: its size from the window or the raster size, the panels' places, the frame, the
// menu boxes, the legend and the axis titles of mV and pH tasks.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "test_calibration_run_support.h"
#include "test_plot_support.h"

namespace {

using namespace plot_test;

constexpr kit::Rgb kYellow{255, 255, 85};      // VGA 14: highlight, the selected curve's box
constexpr kit::Rgb kLightGrey{170, 170, 170};  // VGA 7: an existing curve's box
constexpr kit::Rgb kDarkGrey{85, 85, 85};      // VGA 8: no such curve; the idle working box

struct BoxCase {
  bool curveSkip;  // a box of the curve-and-skip menu, else of the command menu
  int number;
  int left, right, bottom;
};

// Page 2970 by 2306: a = 1544; every box 60 high.
constexpr BoxCase kBoxes[] = {
    {true, 1, 1544, 1754, 2136},   {true, 5, 1544, 1754, 1836},   {true, 6, 1774, 1984, 2136},
    {true, 8, 1774, 1984, 1986},   {true, 10, 1774, 1984, 1836},  {true, 11, 2094, 2244, 2136},
    {true, 12, 2094, 2244, 2061},  {true, 13, 2094, 2244, 1911},  {true, 14, 2094, 2244, 1836},
    {false, 1, 2650, 2770, 2211},  {false, 6, 2650, 2770, 1836},  {false, 7, 2790, 2910, 2211},
    {false, 9, 2790, 2910, 2061},  {false, 12, 2790, 2910, 1836}, {false, 13, 2360, 2600, 2211},
    {false, 14, 2360, 2600, 1836}, {false, 15, 2360, 2600, 1911}, {false, 16, 2360, 2600, 2136},
    {false, 17, 2360, 2600, 2061}};

TEST(PlotMenus, boxes_are_laid_out_from_the_page_size) {
  layoutPlotMenus(2970, 2306);
  for (const BoxCase& c : kBoxes) {
    const MenuBox& box = c.curveSkip ? curveSkipBox(c.number) : commandBox(c.number);
    SCOPED_TRACE((c.curveSkip ? "curve/skip box " : "command box ") + std::to_string(c.number));
    EXPECT_EQ(box.left, c.left);
    EXPECT_EQ(box.right, c.right);
    EXPECT_EQ(box.bottom, c.bottom);
    EXPECT_EQ(box.top, c.bottom + 60);
  }
}

TEST(PlotMenus, another_aspect_moves_every_box_with_the_top_of_the_page) {
  layoutPlotMenus(2970, 1980);
  for (const BoxCase& c : kBoxes) {
    const MenuBox& box = c.curveSkip ? curveSkipBox(c.number) : commandBox(c.number);
    EXPECT_EQ(box.left, c.left) << c.number;
    EXPECT_EQ(box.bottom, c.bottom - (2306 - 1980)) << c.number;
  }
}

TEST(PlotMenus, a_point_on_an_edge_lies_in_no_box) {
  const MenuBox box{10, 20, 30, 40};
  const std::tuple<int, int, bool> cases[] = {{15, 35, true},  {10, 35, false}, {20, 35, false},
                                              {15, 30, false}, {15, 40, false}, {11, 31, true}};
  for (const auto& [x, y, inside] : cases) EXPECT_EQ(box.contains(x, y), inside) << x << "," << y;
}

struct PageCase {
  int windowWidth, windowHeight;
  int pageHeight;  // 2970 / (width - 11) * (height - 36), truncated
};

// The page keeps the drawing widget's aspect; the three panels and the frame follow its size.
TEST(PlotPage, panels_and_frame_stand_where_the_page_size_puts_them) {
  const PageCase cases[] = {{1152, 922, 2306}, {611, 436, 1980}};
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.windowWidth);
    setUpTask(3, 12);
    setUpRun(c.windowWidth, c.windowHeight);
    fitQuietly();
    runWindow({});
    EXPECT_EQ(plotState.pageWidth, 2970);
    EXPECT_EQ(plotState.pageHeight, c.pageHeight);
    // Every curve line is clipped to its panel's axis system: a = 1544, b = 1425.
    std::set<std::tuple<int, int, int, int>> clips;
    for (const kit::Polyline& line : primitivesOf<kit::Polyline>(kit::test::lastPage())) {
      if (line.clip) {
        clips.insert(
            {int(line.clip->x), int(line.clip->y), int(line.clip->width), int(line.clip->height)});
      }
    }
    const int h = c.pageHeight;
    EXPECT_TRUE(clips.count({250, 155, 1234, h - 685})) << "main panel";
    EXPECT_TRUE(clips.count({1675, 155, 1234, h - 685})) << "E-residual panel";
    EXPECT_TRUE(clips.count({250, h - 500, 1234, 480})) << "V-residual panel";
    // The curve boxes of the three curves and of the seven missing ones.
    const kit::Page& page = kit::test::lastPage();
    EXPECT_TRUE(hasFilledBox(page, 1544, h - 170, 210, 60, kYellow));
    EXPECT_TRUE(hasFilledBox(page, 1544, h - 245, 210, 60, kLightGrey));
    EXPECT_TRUE(hasFilledBox(page, 1544, h - 320, 210, 60, kLightGrey));
    EXPECT_TRUE(hasFilledBox(page, 1544, h - 395, 210, 60, kDarkGrey));
    EXPECT_TRUE(hasFilledBox(page, 1774, h - 470, 210, 60, kDarkGrey));
    EXPECT_TRUE(hasFilledBox(page, 2360, h - 395, 240, 60, kDarkGrey)) << "working...";
  }
}

struct ModeCase {
  bool millivolt;
  const char* yTitle;
  const char* residualTitle;  // the run of the E-residual panel's x title after its index
};

// The axis titles and the legend of the main panel, for a task of ten curves.
TEST(PlotPage, titles_and_legend_follow_the_reading_mode) {
  const ModeCase cases[] = {{true, "E (mV)", "-E"}, {false, "pH", "-pH"}};
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.yTitle);
    setUpTask(10, 16);
    setUpRun();
    fitQuietly();
    if (!c.millivolt) {
      // A span of 30 units or less makes the page a pH page.
      calibrationData.readingMin = 2.0;
      calibrationData.readingMax = 12.0;
    }
    runWindow({});
    const std::vector<std::string> texts = textsOf(kit::test::lastPage());
    auto has = [&](const std::string& text) {
      return std::find(texts.begin(), texts.end(), text) != texts.end();
    };
    EXPECT_TRUE(has(c.yTitle));
    EXPECT_TRUE(has(c.residualTitle));
    for (const char* line : {"omitted data", "fitted data", "initial curve(s)", "fitted curve(s)",
                             "curve  1", "curve  9", "curve 10"}) {
      EXPECT_TRUE(has(line)) << line;
    }
    // The legend stands in the main panel's upper right corner in mV (axis top at y = 1776) and
    // in its lower right corner in pH (axis bottom at y = 155).
    for (const kit::TextRun& run : primitivesOf<kit::TextRun>(kit::test::lastPage())) {
      if (c.millivolt && run.text == "omitted data") {
        EXPECT_GT(run.origin.y, 1676);
      }
      if (!c.millivolt && run.text == "curve 10") {
        EXPECT_LT(run.origin.y, 255);
      }
    }
  }
}

struct PHAxisCase {
  bool millivolt;
  bool pHFallsUpward;
};

// Calculated pH from 2.0 to 12.0: the E-residual panel's pH axis covers 1.8 to 12.2 with labels
// 2 to 12; in mV it falls upward (12 at the bottom), in pH it rises.
TEST(PlotPage, e_residual_ph_axis_runs_the_way_the_readings_run) {
  const PHAxisCase cases[] = {{true, true}, {false, false}};
  for (const PHAxisCase& c : cases) {
    SCOPED_TRACE(c.millivolt ? "mV" : "pH");
    setUpTask(1, 11);
    setUpRun();
    fitQuietly();
    for (int i = 0; i < 11; ++i) calibrationData.pointLgH[i] = -(2.0 + i);
    if (!c.millivolt) {
      calibrationData.readingMin = 2.0;
      calibrationData.readingMax = 12.0;
    }
    runWindow({});
    // The y labels of the E-residual panel stand left of its axis at x = 1675, right of the main
    // panel, which ends at x = 1484.
    std::vector<std::pair<int, double>> labels;
    for (const kit::TextRun& run : primitivesOf<kit::TextRun>(kit::test::lastPage())) {
      // Below the menus, which begin at y = 1836.
      if (run.origin.x > 1500 && run.origin.x < 1675 && run.origin.y < 1800 && run.angle == 0) {
        labels.push_back({std::stoi(run.text), run.origin.y});
      }
    }
    ASSERT_EQ(labels.size(), 11u);
    std::sort(labels.begin(), labels.end(),
              [](const auto& l, const auto& r) { return l.second < r.second; });
    for (int i = 0; i < 11; ++i) {
      EXPECT_EQ(labels[i].first, c.pHFallsUpward ? 12 - i : 2 + i) << "label " << i;
    }
    // The lowest label stands 0.2 of 10.4 pH units above the axis's lower end at y = 155.
    const double panelHeight = 2306 - 685;
    EXPECT_NEAR(labels[0].second, 155 + 0.2 / 10.4 * panelHeight, 30.0);
    // lg[H] is the model's again after the page.
    EXPECT_EQ(calibrationData.pointLgH[0], -2.0);
  }
}

}  // namespace
