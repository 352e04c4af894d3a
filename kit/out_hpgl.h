// HP-GL/2 plotter files, written by walking the display list: a pen per colour, lines as pen
// moves, areas in polygon mode, texts in the plotter's own font and Greek letters in strokes.
#pragma once

#include <string>

#include "kit/displaylist.h"

namespace kit {

// Plotter units per page unit: HP-GL counts 0.025 mm, the page 0.1 mm.
inline constexpr int kHpglUnitsPerPageUnit = 4;

std::string encodeHpgl(const Page& page);

}  // namespace kit
