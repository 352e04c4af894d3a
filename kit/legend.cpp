/*
 * Keeps the legend's settings in the kit state and draws them. LEGINI sizes the table of lines,
 * which LEGTIT, LEGLIN, LEGPAT and LEGOPT then fill. LEGEND reads the table back, lets legendBlock
 * size and place the block from the same rows, then records strokes, symbols, bars, texts and an
 * optional frame row by row from the top.
 */
#include "kit/legend.h"

#include <algorithm>

#include "kit/dislin.h"
#include "kit/draw.h"
#include "kit/keyword.h"

namespace kit {

namespace {

struct LegendRow {
  const LegendLine* line = nullptr;  // nullptr for the title
  std::string text;
};

std::vector<LegendRow> legendRows(const LegendSettings& legend) {
  std::vector<LegendRow> rows;
  if (!legend.title.empty()) rows.push_back({nullptr, legend.title});
  // Lines without text are skipped here and in LEGEND's loop alike, so the measured block and the
  // drawn rows agree.
  for (const LegendLine& line : legend.lines) {
    if (!line.text.empty()) rows.push_back({&line, line.text});
  }
  return rows;
}

// Distance between the tops of consecutive rows: with lineSpacing 1.5, extraFactor 0 and height 36
// it is 54; LEGEND computes the same value itself.
double rowPitch(const LegendSettings& legend, double height, double lineSpacing) {
  return lineSpacing * height + legend.extraFactor * height;
}

}  // namespace

ClipRect legendBlock(const LegendSettings& legend, double height, double lineSpacing,
                     const AxisSystem& system, int pageWidth, int pageHeight, int corner) {
  std::vector<LegendRow> rows = legendRows(legend);
  double pattern = legend.patternFactor * height;
  double gap = legend.gapFactor * height;
  double width = 0;
  for (const LegendRow& row : rows) {
    double text = measureText(row.text, height);
    // Line rows start their text after the pattern and the gap; the title row has neither.
    width = std::max(width, row.line ? pattern + gap + text : text);
  }
  // The last row adds only its own height: three rows with pitch 54 and height 36 give 2 * 54 + 36
  // = 144.
  double blockHeight =
      rows.empty() ? 0 : (rows.size() - 1) * rowPitch(legend, height, lineSpacing) + height;
  double margin = height / 2;
  double left = 0, bottom = 0, right = pageWidth, top = pageHeight;
  // Corners 5 to 8 fall back to the page when no axis system is active.
  if (corner >= 5 && system.active) {
    left = system.x0;
    bottom = system.y0;
    right = system.x0 + system.width;
    top = system.y0 + system.height;
  }
  // Corners count counter-clockwise from the lower left: 1 to 4 on the page, 5 to 8 in the axis
  // system.
  int position = (corner - 1) % 4;
  // Corner 7 gives position 2, the upper right; corner 1 gives 0, the lower left.
  bool atRight = position == 1 || position == 2;
  bool atTop = position == 2 || position == 3;
  ClipRect block;
  block.width = width;
  block.height = blockHeight;
  // On a page 2970 wide, a block 500 wide with height 36 has margin 18, so at the right x = 2970 -
  // 18 - 500 = 2452.
  block.x = atRight ? right - margin - width : left + margin;
  block.y = atTop ? top - margin - blockHeight : bottom + margin;
  return block;
}

}  // namespace kit

using kit::state;

void LEGINI(std::string& buffer, int lines, int maxChars) {
  (void)buffer;  // the kit keeps the lines itself; the program's buffer stays as it is
  kit::LegendSettings& legend = state().plot.legend;
  legend.lineCount = std::max(lines, 0);
  legend.maxChars = std::max(maxChars, 0);
  // Reassigning discards the texts and patterns of any earlier legend; a negative count gives an
  // empty table.
  legend.lines.assign(static_cast<std::size_t>(legend.lineCount), kit::LegendLine{});
}

void LEGTIT(std::string_view title) {
  state().plot.legend.title = std::string(kit::trimTrailing(title));
}

void LEGOPT(double patternFactor, double gapFactor, double extraFactor) {
  kit::LegendSettings& legend = state().plot.legend;
  legend.patternFactor = patternFactor;
  legend.gapFactor = gapFactor;
  legend.extraFactor = extraFactor;
}

void LEGPAT(int style, int thickness, int symbol, int color, int pattern, int line) {
  kit::LegendSettings& legend = state().plot.legend;
  if (line < 1 || line > legend.lineCount) {
    kit::warn("LEGPAT: legend line " + std::to_string(line) + " does not exist");
    return;
  }
  kit::LegendLine& entry = legend.lines[static_cast<std::size_t>(line - 1)];
  entry.style = style;
  // The thickness becomes the stroke's hairline count in LEGEND, so anything below 1 is one
  // hairline.
  entry.thickness = std::max(thickness, 1);
  entry.symbol = symbol;
  entry.color = color;
  entry.pattern = pattern;
  entry.hasPattern = true;
}

void LEGLIN(std::string& buffer, std::string_view text, int line) {
  (void)buffer;
  kit::LegendSettings& legend = state().plot.legend;
  if (line < 1 || line > legend.lineCount) {
    kit::warn("LEGLIN: legend line " + std::to_string(line) + " does not exist");
    return;
  }
  std::string_view trimmed = kit::trimTrailing(text);
  // A maxChars of 0 sets no limit.
  if (legend.maxChars > 0 && trimmed.size() > static_cast<std::size_t>(legend.maxChars)) {
    trimmed = trimmed.substr(0, static_cast<std::size_t>(legend.maxChars));
  }
  legend.lines[static_cast<std::size_t>(line - 1)].text = std::string(trimmed);
}

void LEGEND(const std::string& buffer, int corner) {
  (void)buffer;
  kit::KitState& kit = state();
  if (kit.level == 0) return;
  const kit::PlotState& plot = kit.plot;
  const kit::LegendSettings& legend = plot.legend;
  if (corner < 1 || corner > 8) {
    kit::warn("LEGEND: corner " + std::to_string(corner) + " does not exist, 7 used");
    corner = 7;
  }
  double height = plot.height;
  kit::ClipRect block = kit::legendBlock(legend, height, plot.lineSpacing, kit.axisSystem,
                                         kit.page.width, kit.page.height, corner);
  double pattern = legend.patternFactor * height;
  double gap = legend.gapFactor * height;
  double pitch = plot.lineSpacing * height + legend.extraFactor * height;
  kit::Rgb textColor = kit::currentColor();
  // Rows are placed downward from the block's top, each text justified at the top edge of its
  // capitals.
  double top = block.y + block.height;
  if (!legend.title.empty()) {
    kit::drawText(legend.title, block.x, top, height, kit::Justify::Left, 0, textColor);
    top -= pitch;
  }
  for (const kit::LegendLine& line : legend.lines) {
    if (line.text.empty()) continue;
    // Colour -1 means the current colour, the one the texts are drawn in.
    kit::Rgb color = line.color == -1 ? textColor : kit::colorOf(line.color);
    // Half a text height below the row's top: the level on which the pattern, symbol and bar are
    // centred.
    double middle = top - height / 2;
    if (line.style >= 0) {
      kit::Polyline stroke;
      stroke.points = {{block.x, middle}, {block.x + pattern, middle}};
      stroke.color = color;
      stroke.width = 0;
      stroke.hairlines = line.thickness;
      stroke.style = kit::legendLineStyle(line.style);
      stroke.dashes = kit::dashPattern(stroke.style);
      kit::record(std::move(stroke));
    }
    if (line.symbol >= 0) {
      // The symbol sits at the middle of the pattern, as wide as the text is high, unclipped.
      kit::recordSymbol(line.symbol, {block.x + pattern / 2, middle}, height, color, std::nullopt);
    }
    // Pattern 16 draws a filled bar 0.6 text heights tall along the pattern's length.
    if (line.pattern == 16) {
      double half = 0.3 * height;
      kit::Polygon bar;
      bar.fill = color;
      bar.points = {{block.x, middle - half},
                    {block.x + pattern, middle - half},
                    {block.x + pattern, middle + half},
                    {block.x, middle + half}};
      kit::record(std::move(bar));
    }
    kit::drawText(line.text, block.x + pattern + gap, top, height, kit::Justify::Left, 0,
                  textColor);
    top -= pitch;
  }
  // The frame stands a quarter text height clear of the block and closes by repeating its first
  // corner; plot.frame gives its hairline count.
  if (plot.frame > 0) {
    double m = height / 4;
    kit::Polyline frame;
    frame.color = textColor;
    frame.hairlines = plot.frame;
    double l = block.x - m, b = block.y - m, r = block.x + block.width + m,
           t = block.y + block.height + m;
    frame.points = {{l, b}, {r, b}, {r, t}, {l, t}, {l, b}};
    kit::record(std::move(frame));
  }
}
