// Curves and symbols in an axis system, and symbols at page points.
#include <algorithm>
#include <cmath>

#include "kit/dislin.h"
#include "kit/draw.h"
#include "kit/state.h"
#include "kit/symbols.h"

namespace kit {

// Symbol numbers outside 0 to kSymbolCount − 1 are warned about and skipped. The placement records
// which run of page primitives holds the symbol's shapes, and it is kept only when at least one
// shape was recorded.
void recordSymbol(int number, Point centre, double size, Rgb color,
                  const std::optional<ClipRect>& clip) {
  if (number < 0 || number >= kSymbolCount) {
    warn("symbol " + std::to_string(number) + " does not exist, nothing drawn");
    return;
  }
  Page& page = state().page;
  SymbolPlacement placement{page.primitives.size(), 0, number, size, centre};
  for (Primitive& p : symbolShapes(number, centre, size, color, clip)) record(std::move(p));
  placement.count = page.primitives.size() - placement.first;
  if (placement.count > 0) page.symbols.push_back(placement);
}

namespace {

// The symbol CURVE marks points with when INCMRK asks for symbols.
constexpr int kCurveMarker = 0;

}  // namespace
}  // namespace kit

using kit::state;

void INCMRK(int increment) {
  state().plot.markerIncrement = increment;
}

void HSYMBL(int size) {
  state().plot.symbolSize = std::max(size, 0);
}

// Requires level 2 and an active system. Non-finite points are dropped, and points outside the
// system are counted for the warning but still recorded with clipping. With an increment of 0 or
// more, two or more points give a line; any nonzero increment marks points. Example: 3 marks
// points 0, 3, 6 and so on, and a negative value marks every point and draws no line.
void CURVE(const double* x, const double* y, int count) {
  kit::KitState& kit = state();
  const kit::AxisSystem& system = kit.axisSystem;
  if (kit.level < 2 || !system.active || x == nullptr || y == nullptr || count <= 0) return;
  const kit::PlotState& plot = kit.plot;
  std::vector<kit::Point> points;
  points.reserve(static_cast<std::size_t>(count));
  int outside = 0;
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(x[i]) || !std::isfinite(y[i])) continue;
    kit::Point p{system.mapX(x[i]), system.mapY(y[i])};
    if (p.x < system.x0 || p.x > system.x0 + system.width || p.y < system.y0 ||
        p.y > system.y0 + system.height) {
      ++outside;
    }
    points.push_back(p);
  }
  if (outside > 0 && plot.checkPoints) {
    kit::warn("CURVE: " + std::to_string(outside) + " points outside the axis system");
  }
  int increment = plot.markerIncrement;
  if (increment >= 0 && points.size() >= 2) {
    kit::Polyline line = kit::styledLine(points);
    line.hairlines = plot.curveThickness;
    line.clip = system.clip();
    kit::record(std::move(line));
  }
  if (increment != 0) {
    std::size_t every = increment < 0 ? 1 : static_cast<std::size_t>(increment);
    for (std::size_t i = 0; i < points.size(); i += every) {
      kit::recordSymbol(kit::kCurveMarker, points[i], plot.symbolSize, kit::currentColor(),
                        system.clip());
    }
  }
}

// Takes user coordinates, mapped through the axis system and clipped to it.
void RLSYMB(int symbol, double x, double y) {
  kit::KitState& kit = state();
  const kit::AxisSystem& system = kit.axisSystem;
  if (kit.level < 2 || !system.active || !std::isfinite(x) || !std::isfinite(y)) return;
  kit::recordSymbol(symbol, {system.mapX(x), system.mapY(y)}, kit.plot.symbolSize,
                    kit::currentColor(), system.clip());
}

// Takes page coordinates with no clipping, and needs only a nonzero level.
void SYMBOL(int symbol, int x, int y) {
  if (state().level == 0) return;
  kit::recordSymbol(symbol, kit::pagePoint(x, y), state().plot.symbolSize, kit::currentColor(),
                    std::nullopt);
}
