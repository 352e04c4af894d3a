// The page settings of zelmor.cfg as the plot page uses them: each case changes one line of the
// shipped configuration file to a value no other setting has, reads the file as the run does,
// draws the screen page of a small fitted task and reads back from the recorded page which panel
// took the value. Every case compares the whole page's settings, so a setting that lands in the
// wrong panel shows twice: where it is missing and where it does not belong.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kit/text.h"
#include "run/run_config.h"
#include "test_calibration_run_support.h"
#include "test_plot_support.h"

namespace {

using namespace plot_test;

// What the page shows of one panel's settings.
struct PanelView {
  std::map<int, int> symbols;  // symbol number: how many points are drawn with it
  std::set<int> symbolSizes;
  int titleHeight = 0;
  std::map<std::string, std::set<int>> curveThickness;  // line style: hairlines of the curves
  std::set<int> tickLengths;
  std::string residualAxis;  // the fixed axis of a residual panel as its label range, or "auto"
};

struct PageView {
  PanelView main, eResidual, vResidual;
  std::vector<std::pair<int, int>> legendSymbols;  // (number, size), top line first
  int legendTextHeight = 0;
  std::set<std::pair<int, int>> menuIcons;  // (number, size) of the skip buttons' dots
};

std::string setText(const std::set<int>& values) {
  std::string text;
  for (int v : values) text += " " + std::to_string(v);
  return text;
}

// One line per fact, so that a failing case names the fact that differs.
std::vector<std::string> describe(const PageView& view) {
  std::vector<std::string> lines;
  const std::pair<const char*, const PanelView*> panels[] = {
      {"main", &view.main}, {"E-residual", &view.eResidual}, {"V-residual", &view.vResidual}};
  for (const auto& [name, panel] : panels) {
    const std::string head = std::string(name) + " panel ";
    std::string symbols;
    for (const auto& [number, count] : panel->symbols) {
      symbols += " " + std::to_string(number) + "x" + std::to_string(count);
    }
    lines.push_back(head + "symbols" + symbols);
    lines.push_back(head + "symbol sizes" + setText(panel->symbolSizes));
    lines.push_back(head + "title height " + std::to_string(panel->titleHeight));
    for (const auto& [style, thickness] : panel->curveThickness) {
      lines.push_back(head + style + " curves" + setText(thickness));
    }
    lines.push_back(head + "tick lengths" + setText(panel->tickLengths));
    if (!panel->residualAxis.empty()) lines.push_back(head + "range " + panel->residualAxis);
  }
  std::string legend;
  for (const auto& [number, size] : view.legendSymbols) {
    legend += " " + std::to_string(number) + "@" + std::to_string(size);
  }
  lines.push_back("legend symbols" + legend);
  lines.push_back("legend text height " + std::to_string(view.legendTextHeight));
  std::string icons;
  for (const auto& [number, size] : view.menuIcons) {
    icons += " " + std::to_string(number) + "@" + std::to_string(size);
  }
  lines.push_back("menu icons" + icons);
  return lines;
}

constexpr kit::Rgb kAxisGrey{85, 85, 85};  // VGA 8, the axes of the shipped file

bool isNumber(const std::string& text) {
  char* end = nullptr;
  std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0';
}

// The range of a residual panel's fixed axis as its labels show it: "auto" for the data's own
// tiny residuals (every label below 1 in size), else the lowest and the highest label.
std::string axisRange(const std::vector<double>& labels) {
  if (labels.empty()) return "no labels";
  double low = labels.front(), high = labels.front();
  for (double v : labels) {
    low = std::min(low, v);
    high = std::max(high, v);
  }
  if (std::abs(low) < 1 && std::abs(high) < 1) return "auto";
  char text[64];
  std::snprintf(text, sizeof text, "%g to %g", low, high);
  return text;
}

// Reads the settings back from a screen page 2970 units wide: main panel at x 250 to 1484, the
// E-residual panel at x 1675 to 2909, both from y 155; the V-residual panel at x 250 to 1484
// from y = pageHeight - 500, 480 high.
PageView viewOf(const kit::Page& page, int pageHeight) {
  const kit::ClipRect mainClip{250, 155, 1234, double(pageHeight - 685)};
  const kit::ClipRect eClip{1675, 155, 1234, double(pageHeight - 685)};
  const kit::ClipRect vClip{250, double(pageHeight - 500), 1234, 480};
  PageView view;
  auto panelOf = [&](const std::optional<kit::ClipRect>& clip) -> PanelView* {
    if (!clip) return nullptr;
    if (*clip == mainClip) return &view.main;
    if (*clip == eClip) return &view.eResidual;
    if (*clip == vClip) return &view.vResidual;
    return nullptr;
  };
  auto clipOf = [](const kit::Primitive& p) -> std::optional<kit::ClipRect> {
    if (const auto* line = std::get_if<kit::Polyline>(&p)) return line->clip;
    if (const auto* polygon = std::get_if<kit::Polygon>(&p)) return polygon->clip;
    return std::nullopt;
  };

  std::set<std::size_t> symbolParts;
  for (const kit::SymbolPlacement& s : page.symbols) {
    for (std::size_t i = s.first; i < s.first + s.count; ++i) symbolParts.insert(i);
    const int size = int(std::lround(s.size));
    if (PanelView* panel = panelOf(clipOf(page.primitives[s.first]))) {
      ++panel->symbols[s.number];
      panel->symbolSizes.insert(size);
    } else if (s.centre.x < 1484) {
      view.legendSymbols.push_back({s.number, size});
    } else {
      view.menuIcons.insert({s.number, size});
    }
  }

  const double vBottom = pageHeight - 500;
  for (std::size_t i = 0; i < page.primitives.size(); ++i) {
    const auto* line = std::get_if<kit::Polyline>(&page.primitives[i]);
    if (line == nullptr || symbolParts.count(i)) continue;
    if (PanelView* panel = panelOf(line->clip)) {
      if (line->color == kAxisGrey) continue;  // the dotted grid
      panel->curveThickness[line->style == kit::LineStyle::DashMid ? "dashed" : "solid"].insert(
          line->hairlines);
      continue;
    }
    // Ticks: two-point strokes in the axis colour across the lower axis of the main and the
    // E-residual panel, and across the V-residual panel's vertical axis.
    if (line->clip || line->points.size() != 2 || !(line->color == kAxisGrey) ||
        line->style != kit::LineStyle::Solid) {
      continue;
    }
    const kit::Point a = line->points[0], b = line->points[1];
    const int length = int(std::lround(std::hypot(b.x - a.x, b.y - a.y)));
    if (a.x == b.x && std::min(a.y, b.y) == 155) {
      if (a.x > 250 && a.x <= 1484) view.main.tickLengths.insert(length);
      if (a.x > 1675 && a.x <= 2909) view.eResidual.tickLengths.insert(length);
    } else if (a.y == b.y && a.y >= vBottom && a.y <= vBottom + 480 && std::min(a.x, b.x) < 250 &&
               std::max(a.x, b.x) > 250) {
      view.vResidual.tickLengths.insert(length);
    }
  }

  std::vector<double> eLabels, vLabels;
  for (const kit::TextRun& run : primitivesOf<kit::TextRun>(page)) {
    const int height = int(std::lround(run.size * kit::capHeightRatio(run.font)));
    // The runs that only one title has: "E (mV)" of the main panel, "-E" of "E]c$-E]m$ (mV)" and
    // "-V" of "V]c$-V]m$ (cm[3$)".
    if (run.text == "E (mV)") view.main.titleHeight = height;
    if (run.text == "-E") view.eResidual.titleHeight = height;
    if (run.text == "-V") view.vResidual.titleHeight = height;
    if (run.text == "omitted data") view.legendTextHeight = height;
    if (run.angle != 0 || !isNumber(run.text)) continue;
    // The x labels hang below the axis at y = 155, lower than the pH labels beside the y axis.
    if (run.origin.y < 125 && run.origin.x > 1600) eLabels.push_back(std::stod(run.text));
    if (run.origin.x < 250 && run.origin.y > vBottom - 30) vLabels.push_back(std::stod(run.text));
  }
  view.eResidual.residualAxis = axisRange(eLabels);
  view.vResidual.residualAxis = axisRange(vLabels);
  return view;
}

// The page of the shipped configuration file, for a task of two curves of sixteen points (mV
// readings through the equivalence point) whose third point is omitted.
PageView shippedView() {
  PanelView main{{{15, 1}, {21, 31}}, {12}, 30, {{"dashed", {1}}, {"solid", {3}}}, {8, 16}, ""};
  PanelView e{{{15, 1}, {21, 31}}, {20}, 25, {{"solid", {1}}}, {8, 16}, "auto"};
  PanelView v{{{15, 1}, {21, 31}}, {16}, 25, {{"solid", {1}}}, {8, 16}, "auto"};
  // The skip buttons' dots are the kit's symbol 21 at four fifths of the main panel's size.
  return {main, e, v, {{15, 25}, {21, 25}}, 25, {{21, 9}}};
}

struct SettingCase {
  int line;
  const char* text;
  std::function<void(PageView&)> change;  // what the line changes on the shipped page
};

TEST(PlotSettings, each_page_setting_reaches_the_panel_it_names) {
  const SettingCase cases[] = {
      {14, "5",
       [](PageView& v) {
         for (PanelView* p : {&v.main, &v.eResidual, &v.vResidual}) p->symbols = {{5, 31}, {15, 1}};
         v.legendSymbols = {{15, 25}, {5, 25}};
       }},
      {15, "8",
       [](PageView& v) {
         for (PanelView* p : {&v.main, &v.eResidual, &v.vResidual}) p->symbols = {{8, 1}, {21, 31}};
         v.legendSymbols = {{8, 25}, {21, 25}};
       }},
      {16, "41",
       [](PageView& v) {
         v.main.symbolSizes = {41};
         v.menuIcons = {{21, 32}};
       }},
      {17, "37", [](PageView& v) { v.eResidual.symbolSizes = {37}; }},
      {18, "33", [](PageView& v) { v.vResidual.symbolSizes = {33}; }},
      {19, "47", [](PageView& v) { v.main.titleHeight = 47; }},
      {20, "39",
       [](PageView& v) {
         v.eResidual.titleHeight = 39;
         v.vResidual.titleHeight = 39;
       }},
      {21, "43",
       [](PageView& v) {
         v.legendTextHeight = 43;
         v.legendSymbols = {{15, 43}, {21, 43}};
       }},
      {22, "6", [](PageView& v) { v.main.curveThickness["dashed"] = {6}; }},
      {23, "9", [](PageView& v) { v.main.curveThickness["solid"] = {9}; }},
      {24, "5",
       [](PageView& v) {
         v.eResidual.curveThickness["solid"] = {5};
         v.vResidual.curveThickness["solid"] = {5};
       }},
      {25, "37",
       [](PageView& v) {
         for (PanelView* p : {&v.main, &v.eResidual, &v.vResidual}) p->tickLengths = {8, 37};
       }},
      {26, "23",
       [](PageView& v) {
         for (PanelView* p : {&v.main, &v.eResidual, &v.vResidual}) p->tickLengths = {16, 23};
       }},
      {31, "T -40.0 60.0", [](PageView& v) { v.eResidual.residualAxis = "-40 to 60"; }},
      {32, "T -3.0 2.0", [](PageView& v) { v.vResidual.residualAxis = "-3 to 2"; }},
  };
  const std::vector<std::string> shipped = run_test::linesOf(
      run_test::readFile(std::string(ZELMOR_RUN_FIXTURES) + "/../../../examples/zelmor.cfg"));
  ASSERT_EQ(shipped.size(), 40u);
  for (const SettingCase& c : cases) {
    SCOPED_TRACE("line " + std::to_string(c.line) + ": " + c.text);
    run_test::WorkingDirectory directory;
    std::vector<std::string> lines = shipped;
    lines[c.line - 1] = std::string(c.text) + "   / the value under test";
    std::string config;
    for (const std::string& line : lines) config += line + "\n";
    run_test::writeFile("zelmor.cfg", config);

    setUpTask(2, 16);
    setUpRun();
    ASSERT_TRUE(readRunConfig());
    // The file's settings on the window of setUpRun (its line 38 asks for the screen's size).
    const PlotSettings settings = runState.plotSettings;
    setUpRun();
    runState.plotSettings = settings;
    fitQuietly();
    calibrationData.pointUsedFlag[2] = '0';
    runWindow({});

    PageView expected = shippedView();
    c.change(expected);
    EXPECT_EQ(describe(viewOf(kit::test::lastPage(), plotState.pageHeight)), describe(expected));
  }
}

}  // namespace
