// Legend layout: the block of pattern-and-text lines that LEGEND places at a corner.
#pragma once

#include "kit/displaylist.h"
#include "kit/state.h"

namespace kit {

// The rectangle the block takes (lower left corner, width, height) at `corner`, for the legend
// settings and text height in force, inside `system` (corners 5 to 8) or the page (1 to 4).
ClipRect legendBlock(const LegendSettings& legend, double height, double lineSpacing,
                     const AxisSystem& system, int pageWidth, int pageHeight, int corner);

}  // namespace kit
