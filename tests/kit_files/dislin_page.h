// The test plot drawn through the kit's DISLIN routines into a file device, set up the way the
// plot page sets up a plot file: page size by device, PostScript font, transparency, log file.
#pragma once

#include <cstdint>
#include <string>

namespace zelmor_test {

// The page's fill, 0xRRGGBB: a light yellow given as an explicit colour.
constexpr std::uint32_t kTestPageFill = 0xFFFFE0;

struct PlotFileSetup {
  std::string device;   // METAFL keyword, e.g. "PNG "
  std::string file;     // SETFIL
  std::string logFile;  // ERRFIL
  int rasterWidth = 853;
  int rasterHeight = 603;
  bool transparent = false;  // GIFMOD and PNGMOD ("ON", "TRANSPARENCY")
};

// Axes with a descending axis, curves in every line style the plot uses, symbols, a grid, a
// legend, filled and outlined rectangles, a rounded frame and texts with exponents, indices and
// Greek letters; DISFIN writes the file.
void drawTestPlot(const PlotFileSetup& setup);

}  // namespace zelmor_test
