// The recorder: turns the kit's current settings into primitives of the page being drawn.
// Shared by the routines of the plot, the axis systems, the symbols and the legend.
#pragma once

#include <string_view>
#include <vector>

#include "kit/displaylist.h"
#include "kit/state.h"
#include "kit/text.h"

namespace kit {

enum class Justify { Left, Center, Right };

// Appends a primitive to the page (and draws it on the screen when the page is the screen's).
void record(Primitive primitive);

// Records symbol `number` (0 to 23, else a warning and nothing) centred on `centre`, and notes
// its placement on the page.
void recordSymbol(int number, Point centre, double size, Rgb color,
                  const std::optional<ClipRect>& clip);

// The current colour (SETCLR) resolved to RGB.
Rgb currentColor();
Rgb colorOf(int color);

// A program's page point in the kit's own coordinates (origin lower left, y up), whatever
// PAGORG chose.
Point pagePoint(double x, double y);

// The on/off lengths, in page units, of a line style; empty for a solid line.
std::vector<double> dashPattern(LineStyle style);
LineStyle legendLineStyle(int number);

// A polyline in the current colour, line style and line width.
Polyline styledLine(std::vector<Point> points);

// The face that texts are set in on this page: PSFONT's choice on the vector devices, the sans
// face everywhere else.
FontFace currentFace();
TextCodes currentCodes();

// Lays out a text and records its runs. (x, topY) is the point at which the text is justified:
// its left end, centre or right end, at the top edge of its capitals. With `angle` 90 the text
// reads upward and the justification runs along the rotated base line, the top edge to the left.
void drawText(std::string_view text, double x, double topY, double height, Justify justify,
              double angle, Rgb color);

// Width of a text in page units as drawText would set it.
double measureText(std::string_view text, double height);

// Warns through the log.
void warn(std::string_view message);

}  // namespace kit
