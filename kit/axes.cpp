/*
 * Turns axis ranges into label and tick values and label texts, and draws an axis system. The
 * setter routines write into `state().plot`; those that take an axes string reach entry 0 (X) and
 * entry 1 (Y) of its axis list through `forAxes`. GRAF reads those settings and picks a scale for
 * each axis, either from SETSCL's values through `autoScale` or from its own arguments. It stores
 * the value-to-page mapping in `state().axisSystem`, raises the level to 2, and then records the
 * lines, ticks, labels, titles and frame. GRID draws only at level 2 with an active system, and
 * ENDGRF returns to level 1.
 */
#include "kit/axes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kit/colors.h"
#include "kit/dislin.h"
#include "kit/draw.h"
#include "kit/keyword.h"
#include "kit/state.h"

namespace kit {

namespace {
// Slack in proportion to the axis length, so a label or tick that rounding puts just beyond an end
// still counts as inside.
constexpr double kRangeTolerance = 1e-9;
// Caps the label loop; tickValues gives up beyond twenty times this many ticks.
constexpr int kMaxLabels = 1000;
constexpr double kLabelDistance = 24;  // between tick ends and labels
constexpr double kNameDistance = 30;   // between labels and the axis title
}  // namespace

// Non-finite values are skipped, and with none left the range is 0 to 0, which the widening below
// turns into -1 to 1. Example: values 0 to 7 give raw 0.875 and power 0.1; the factors give 0.1,
// 0.2 and 0.5, all too small, then 1.0, so the step is 1 and the first label is 0.
AxisScale autoScale(const std::vector<double>& values, bool integerLabels, bool* widened) {
  double lo = 0, hi = 0;
  bool any = false;
  for (double v : values) {
    if (!std::isfinite(v)) continue;
    if (!any) {
      lo = hi = v;
      any = true;
    }
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  if (widened) *widened = false;
  // The zero-width test is relative to the values' size. Example: all values 5 give d = 0.5 and a
  // range of 4.5 to 5.5.
  if (hi - lo <= 1e-12 * std::max({1.0, std::abs(lo), std::abs(hi)})) {
    double d = lo == 0 ? 1.0 : 0.1 * std::abs(lo);
    lo -= d;
    hi += d;
    if (widened) *widened = true;
  }
  // The range is positive here, so log10 is defined; dividing by 8 aims at about eight label
  // intervals.
  double raw = (hi - lo) / 8;
  double power = std::pow(10.0, std::floor(std::log10(raw)));
  double step = 10 * power;
  for (double factor : {1.0, 2.0, 5.0, 10.0}) {
    // A small tolerance keeps a raw step of exactly 2 x 10^k from becoming 5 x 10^k.
    if (factor * power >= raw * (1 - 1e-12)) {
      step = factor * power;
      break;
    }
  }
  // Example: a range of 0 to 2 gives a step of 0.5, which becomes 1 here.
  if (integerLabels) step = std::max(step, 1.0);
  AxisScale scale;
  scale.lower = lo;
  scale.upper = hi;
  scale.step = step;
  // The smallest multiple of the step at or above `lo`. Example: lo = -0.35 and step 0.1 give
  // ceil(-3.5) = -3, so the first label is -0.3.
  scale.first = std::ceil(lo / step - 1e-9) * step;
  if (scale.first == 0) scale.first = 0;  // no negative zero
  return scale;
}

// Also serves descending axes: with lower > upper and a negative step the values fall, and the
// loop stops at the first value outside [low, high]. A zero or non-finite step yields at most the
// single label `first`.
std::vector<double> labelValues(const AxisScale& scale) {
  std::vector<double> labels;
  double low = std::min(scale.lower, scale.upper), high = std::max(scale.lower, scale.upper);
  double tolerance = kRangeTolerance * (high - low);
  if (scale.step == 0 || !std::isfinite(scale.step)) {
    if (scale.first >= low - tolerance && scale.first <= high + tolerance) {
      labels.push_back(scale.first);
    }
    return labels;
  }
  for (int k = 0; k < kMaxLabels; ++k) {
    double v = scale.first + k * scale.step;
    if (v < low - tolerance || v > high + tolerance) break;
    // Snaps rounding residue such as 3 × 0.1 − 0.3 to an exact 0, so the label does not print as a
    // tiny or signed number.
    labels.push_back(std::abs(v) < 1e-12 * std::abs(scale.step) ? 0.0 : v);
  }
  return labels;
}

// Ticks always ascend, because the absolute step is used. Nothing is returned for a non-positive
// count or an unusable step.
std::vector<double> tickValues(const AxisScale& scale, int perInterval) {
  std::vector<double> ticks;
  if (perInterval <= 0 || scale.step == 0 || !std::isfinite(scale.step)) return ticks;
  double low = std::min(scale.lower, scale.upper), high = std::max(scale.lower, scale.upper);
  double tolerance = kRangeTolerance * (high - low);
  double tickStep = std::abs(scale.step) / perInterval;
  // Refuses more than 20 × kMaxLabels ticks, so a tiny step cannot exhaust memory.
  if ((high - low) / tickStep > 20 * kMaxLabels) return ticks;
  // The ticks run on from the first label in both directions, over the whole axis.
  double start = scale.first - std::floor((scale.first - low + tolerance) / tickStep) * tickStep;
  for (double v = start; v <= high + tolerance; v += tickStep) ticks.push_back(v);
  return ticks;
}

// Example: step 0.05 gives log10 = -1.30 and floor -2, so 2 decimals; step 5 gives 0. The 1e-9
// keeps log10(0.1) from flooring to -2 and giving 2 decimals.
int labelDecimals(std::optional<int> digits, double step) {
  if (digits) return std::max(*digits, -1);
  if (step == 0 || !std::isfinite(step)) return 1;
  return std::max(0, static_cast<int>(-std::floor(std::log10(std::abs(step)) + 1e-9)));
}

// A decimals value of -1 prints like 0: "%.0f" writes a whole number with no point.
std::string formatLabel(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", std::max(decimals, 0), value);
  std::string text = buffer;
  // A value that rounds to zero is printed without its sign.
  if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  return text;
}

namespace {

// The scale GRAF settled on for one axis, together with the decimals of its labels.
struct AxisDrawing {
  AxisScale scale;
  int decimals = 0;
};

// How much of a tick of `length` lies outside the axis system. Labels puts all of it on the label
// side, Reverse puts all of it inside, and Center puts half on each side.
double tickOutside(const AxisSettings& axis, double length) {
  switch (axis.ticks) {
    case TickPosition::Labels:
      return length;
    case TickPosition::Reverse:
      return 0;
    case TickPosition::Center:
      return length / 2;
  }
  return length;
}

// Ticks of one axis: `at` maps a value to its position along the axis; `base` is the axis line's
// other coordinate and `outward` the direction (+1 or -1) that points away from the axis system.
void drawTicks(const AxisSettings& axis, const AxisScale& scale, bool horizontal, double base,
               double outward, Rgb color, const AxisSystem& system) {
  // A tick count of zero suppresses the major ticks at the labels as well as the minor ones.
  if (axis.tickCount <= 0) return;
  const PlotState& plot = state().plot;
  auto position = [&](double v) { return horizontal ? system.mapX(v) : system.mapY(v); };
  auto tick = [&](double v, double length) {
    double out = tickOutside(axis, length);
    // Runs from the outer end to the inner end. Example: Center with length 20 gives out = 10, so
    // the tick spans base + 10·outward to base − 10·outward.
    double from = base + outward * out, to = base + outward * (out - length);
    double p = position(v);
    Polyline line;
    line.color = color;
    line.width = 0;
    line.points = horizontal ? std::vector<Point>{{p, from}, {p, to}}
                             : std::vector<Point>{{from, p}, {to, p}};
    record(std::move(line));
  };
  std::vector<double> labels = labelValues(scale);
  for (double v : labels) tick(v, plot.majorTick);
  // Minor ticks that coincide with a label are skipped, so the label tick is not drawn a second
  // time at minor length.
  double tolerance = 1e-6 * std::abs(scale.step);
  for (double v : tickValues(scale, axis.tickCount)) {
    bool isLabel = std::any_of(labels.begin(), labels.end(),
                               [&](double l) { return std::abs(l - v) <= tolerance; });
    if (!isLabel) tick(v, plot.minorTick);
  }
}

void drawAxisLine(Point from, Point to, Rgb color) {
  Polyline line;
  line.color = color;
  line.width = 0;
  line.points = {from, to};
  record(std::move(line));
}

}  // namespace

}  // namespace kit

using kit::state;

// The point becomes the system's lower-left corner, since GRAF reads axisX as the left edge and
// axisY as the bottom. Both are stored truncated to int.
void AXSPOS(int x, int y) {
  kit::Point corner = kit::pagePoint(x, y);
  state().plot.axisX = static_cast<int>(corner.x);
  state().plot.axisY = static_cast<int>(corner.y);
}

// Keeps the system at least one unit wide and high, so the value-to-page mapping always has a
// nonzero extent.
void AXSLEN(int width, int height) {
  state().plot.axisWidth = std::max(width, 1);
  state().plot.axisHeight = std::max(height, 1);
}

namespace {
// Runs `action` on the X entry, the Y entry or both, as namesAxis finds those letters in `axes`.
template <typename Action>
void forAxes(std::string_view axes, Action action) {
  if (kit::namesAxis(axes, 'X')) action(state().plot.axes[0]);
  if (kit::namesAxis(axes, 'Y')) action(state().plot.axes[1]);
}
}  // namespace

// Any keyword other than REVERS or CENTER selects ticks on the label side.
void TICPOS(std::string_view position, std::string_view axes) {
  kit::TickPosition ticks = kit::TickPosition::Labels;
  if (kit::keywordIs(position, "REVERS")) ticks = kit::TickPosition::Reverse;
  if (kit::keywordIs(position, "CENTER")) ticks = kit::TickPosition::Center;
  forAxes(axes, [&](kit::AxisSettings& axis) { axis.ticks = ticks; });
}

void TICLEN(int major, int minor) {
  state().plot.majorTick = std::max(major, 0);
  state().plot.minorTick = std::max(minor, 0);
}

void TICKS(int count, std::string_view axes) {
  forAxes(axes, [&](kit::AxisSettings& axis) { axis.tickCount = std::max(count, 0); });
}

// Values below -1 are raised to -1, the whole-number setting.
void LABDIG(int digits, std::string_view axes) {
  forAxes(axes, [&](kit::AxisSettings& axis) { axis.digits = std::max(digits, -1); });
}

// Only NONE turns labels off; every other type turns them on.
void LABELS(std::string_view type, std::string_view axes) {
  bool on = !kit::keywordIs(type, "NONE");
  forAxes(axes, [&](kit::AxisSettings& axis) { axis.labels = on; });
}

void AX2GRF() {
  state().plot.twoAxes = true;
}

void FRAME(int thickness) {
  state().plot.frame = std::max(thickness, 0);
}

// GRAF draws no title for an empty name.
void NAME(std::string_view title, std::string_view axes) {
  std::string text(kit::trimTrailing(title));
  forAxes(axes, [&](kit::AxisSettings& axis) { axis.name = text; });
}

void NAMJUS(std::string_view justification, std::string_view axes) {
  kit::NameJustification j = kit::NameJustification::Center;
  if (kit::keywordIs(justification, "LEFT")) j = kit::NameJustification::Left;
  if (kit::keywordIs(justification, "RIGHT")) j = kit::NameJustification::Right;
  forAxes(axes, [&](kit::AxisSettings& axis) { axis.nameJustification = j; });
}

void NOLINE(std::string_view axes) {
  forAxes(axes, [](kit::AxisSettings& axis) { axis.line = false; });
}

// The values are copied. A null pointer or a non-positive count stores an empty list, so GRAF
// falls back to its own range arguments.
void SETSCL(const double* values, int count, std::string_view axes) {
  std::vector<double> list;
  if (values != nullptr && count > 0) list.assign(values, values + count);
  forAxes(axes, [&](kit::AxisSettings& axis) { axis.scaleValues = list; });
}

// ALL rebuilds the whole plot state for the current page size. Any other key resets one field on
// both axes to the value of a default-constructed AxisSettings. An unknown key warns once and
// changes nothing, because it returns while handling the first axis.
void RESET(std::string_view name) {
  kit::PlotState& plot = state().plot;
  kit::AxisSettings defaults;
  std::string key = kit::keywordOf(name);
  if (key == "ALL") {
    kit::KitState& kit = state();
    kit::resetPlotState(kit.plot, kit.page.width, kit.page.height);
    return;
  }
  for (kit::AxisSettings& axis : plot.axes) {
    if (key == "SETS") {
      axis.scaleValues.clear();
    } else if (key == "LABE") {
      axis.labels = defaults.labels;
    } else if (key == "LABD") {
      axis.digits = defaults.digits;
    } else if (key == "NOLI") {
      axis.line = defaults.line;
    } else if (key == "TICK") {
      axis.tickCount = defaults.tickCount;
    } else if (key == "TICP") {
      axis.ticks = defaults.ticks;
    } else if (key == "NAME") {
      axis.name = defaults.name;
    } else if (key == "NAMJ") {
      axis.nameJustification = defaults.nameJustification;
    } else {
      kit::warn("RESET: unknown setting " + std::string(name));
      return;
    }
  }
}

void GRAF(double xa, double xe, double xOrigin, double xStep, double ya, double ye, double yOrigin,
          double yStep) {
  kit::KitState& kit = state();
  // At level 0 nothing is stored or drawn.
  if (kit.level == 0) return;
  const kit::PlotState& plot = kit.plot;
  std::array<kit::AxisDrawing, 2> drawing;
  std::array<kit::AxisScale, 2> given = {kit::AxisScale{xa, xe, xOrigin, xStep},
                                         kit::AxisScale{ya, ye, yOrigin, yStep}};
  const char* axisNames[2] = {"X", "Y"};
  for (int i = 0; i < 2; ++i) {
    const kit::AxisSettings& axis = plot.axes[static_cast<std::size_t>(i)];
    kit::AxisScale scale = given[static_cast<std::size_t>(i)];
    if (!axis.scaleValues.empty()) {
      bool widened = false;
      // LABDIG(-1) asks for whole-number labels, which makes the automatic step at least 1.
      bool integers = axis.digits && *axis.digits == -1;
      scale = kit::autoScale(axis.scaleValues, integers, &widened);
      if (widened) {
        kit::warn(std::string("GRAF: the ") + axisNames[i] + " range has no width and was widened");
      }
    } else if (!(scale.upper != scale.lower) || !std::isfinite(scale.lower) ||
               !std::isfinite(scale.upper)) {
      // A range of zero width cannot be mapped; open it around its value.
      double v = std::isfinite(scale.lower) ? scale.lower : 0;
      // Example: a range of 5 to 5 becomes 4.5 to 5.5 with the first label at 5, and the step from
      // the arguments is kept.
      double d = v == 0 ? 1.0 : 0.1 * std::abs(v);
      scale.lower = v - d;
      scale.upper = v + d;
      scale.first = v;
      kit::warn(std::string("GRAF: the ") + axisNames[i] + " range has no width and was widened");
    }
    drawing[static_cast<std::size_t>(i)].scale = scale;
    // The decimals follow the final step, so an automatic scale decides them too.
    drawing[static_cast<std::size_t>(i)].decimals = kit::labelDecimals(axis.digits, scale.step);
  }

  // The system has to be filled before any drawing, because drawTicks and the labels map values
  // through system.mapX and system.mapY.
  kit::AxisSystem& system = kit.axisSystem;
  system.active = true;
  system.x0 = plot.axisX;
  system.y0 = plot.axisY;
  system.width = plot.axisWidth;
  system.height = plot.axisHeight;
  system.xa = drawing[0].scale.lower;
  system.xe = drawing[0].scale.upper;
  system.ya = drawing[1].scale.lower;
  system.ye = drawing[1].scale.upper;
  system.xFirst = drawing[0].scale.first;
  system.xStep = drawing[0].scale.step;
  system.yFirst = drawing[1].scale.first;
  system.yStep = drawing[1].scale.step;
  // Level 2 is what GRID, CURVE and RLSYMB require before they draw in the system.
  kit.level = 2;

  // A colour set by AXCLRS overrides the current colour for every part of the axes.
  kit::Rgb color = kit::colorOf(plot.axisColor.value_or(plot.color));
  const kit::AxisSettings& xAxis = plot.axes[0];
  const kit::AxisSettings& yAxis = plot.axes[1];
  double left = system.x0, bottom = system.y0;
  double right = left + system.width, top = bottom + system.height;
  double height = plot.height;

  // Lower X axis and left Y axis with their ticks; the upper and the right one unless AX2GRF.
  if (xAxis.line) kit::drawAxisLine({left, bottom}, {right, bottom}, color);
  if (yAxis.line) kit::drawAxisLine({left, bottom}, {left, top}, color);
  // An outward value of -1 points down from the lower axis and left from the left one; the upper
  // and right axes below use +1.
  kit::drawTicks(xAxis, drawing[0].scale, true, bottom, -1, color, system);
  kit::drawTicks(yAxis, drawing[1].scale, false, left, -1, color, system);
  if (!plot.twoAxes) {
    if (xAxis.line) kit::drawAxisLine({left, top}, {right, top}, color);
    if (yAxis.line) kit::drawAxisLine({right, bottom}, {right, top}, color);
    kit::drawTicks(xAxis, drawing[0].scale, true, top, +1, color, system);
    kit::drawTicks(yAxis, drawing[1].scale, false, right, +1, color, system);
  }

  // Labels.
  double xOut = xAxis.tickCount > 0 ? kit::tickOutside(xAxis, plot.majorTick) : 0;
  double yOut = yAxis.tickCount > 0 ? kit::tickOutside(yAxis, plot.majorTick) : 0;
  double xLabelTop = bottom - xOut - kit::kLabelDistance;
  double yLabelRight = left - yOut - kit::kLabelDistance;
  double widestYLabel = 0;
  if (xAxis.labels) {
    for (double v : kit::labelValues(drawing[0].scale)) {
      kit::drawText(kit::formatLabel(v, drawing[0].decimals), system.mapX(v), xLabelTop, height,
                    kit::Justify::Center, 0, color);
    }
  }
  if (yAxis.labels) {
    for (double v : kit::labelValues(drawing[1].scale)) {
      std::string text = kit::formatLabel(v, drawing[1].decimals);
      // The widest Y label is recorded so the Y title can sit beyond it.
      widestYLabel = std::max(widestYLabel, kit::measureText(text, height));
      kit::drawText(text, yLabelRight, system.mapY(v) + height / 2, height, kit::Justify::Right, 0,
                    color);
    }
  }

  // Axis titles.
  if (!xAxis.name.empty()) {
    // The X title goes one label height below the label top when labels are shown; otherwise it is
    // measured from the tick ends.
    double nameTop = (xAxis.labels ? xLabelTop - height : bottom - xOut) - kit::kNameDistance;
    kit::Justify justify = kit::Justify::Center;
    double x = (left + right) / 2;
    if (xAxis.nameJustification == kit::NameJustification::Left) {
      justify = kit::Justify::Left;
      x = left;
    } else if (xAxis.nameJustification == kit::NameJustification::Right) {
      justify = kit::Justify::Right;
      x = right;
    }
    kit::drawText(xAxis.name, x, nameTop, height, justify, 0, color);
  }
  if (!yAxis.name.empty()) {
    // The Y title's edge lies left of the widest label, the name distance and one text height, and
    // it is drawn turned by 90.
    double nameEdge =
        (yAxis.labels ? yLabelRight - widestYLabel : left - yOut) - kit::kNameDistance - height;
    kit::Justify justify = kit::Justify::Center;
    double along = (bottom + top) / 2;
    if (yAxis.nameJustification == kit::NameJustification::Left) {
      justify = kit::Justify::Left;
      along = bottom;
    } else if (yAxis.nameJustification == kit::NameJustification::Right) {
      justify = kit::Justify::Right;
      along = top;
    }
    kit::drawText(yAxis.name, nameEdge, along, height, justify, 90, color);
  }

  // A closed five-point outline whose first and last points coincide, drawn with the frame
  // thickness as its hairline count.
  if (plot.frame > 0) {
    kit::Polyline frame;
    frame.color = color;
    frame.hairlines = plot.frame;
    frame.points = {{left, bottom}, {right, bottom}, {right, top}, {left, top}, {left, bottom}};
    kit::record(std::move(frame));
  }
}

// The grid lines sit at tick positions, `nx` and `ny` per label interval; a count of zero or less
// draws none in that direction. The lines take the current line style.
void GRID(int nx, int ny) {
  kit::KitState& kit = state();
  const kit::AxisSystem& system = kit.axisSystem;
  if (kit.level < 2 || !system.active) return;
  double left = system.x0, bottom = system.y0;
  double right = left + system.width, top = bottom + system.height;
  auto lines = [&](double first, double step, double lower, double upper, int perInterval,
                   bool vertical) {
    kit::AxisScale scale{lower, upper, first, step};
    for (double v : kit::tickValues(scale, perInterval)) {
      std::vector<kit::Point> points =
          vertical ? std::vector<kit::Point>{{system.mapX(v), bottom}, {system.mapX(v), top}}
                   : std::vector<kit::Point>{{left, system.mapY(v)}, {right, system.mapY(v)}};
      kit::record(kit::styledLine(std::move(points)));
    }
  };
  lines(system.xFirst, system.xStep, system.xa, system.xe, nx, true);
  lines(system.yFirst, system.yStep, system.ya, system.ye, ny, false);
}

// After this, GRID, CURVE and RLSYMB draw nothing until the next GRAF.
void ENDGRF() {
  kit::KitState& kit = state();
  if (kit.level < 2) return;
  kit.axisSystem.active = false;
  kit.level = 1;
}

// Silences CURVE's warning about points outside the axis system.
void NOCHEK() {
  state().plot.checkPoints = false;
}

// An unknown colour is warned about and still stored.
void AXCLRS(int color, std::string_view what, std::string_view axes) {
  (void)what;  // lines, ticks, labels and titles all take the one axis colour
  (void)axes;
  if (kit::isUnknownColor(color))
    kit::warn("AXCLRS: colour " + std::to_string(color) + " not in the table");
  state().plot.axisColor = color;
}
