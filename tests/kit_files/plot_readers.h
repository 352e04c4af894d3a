// Tiny readers of the HPGL and WMF files, written for the tests from the formats' published
// descriptions, so that the writers' coordinates can be checked without trusting the writers.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zelmor_test {

struct PlotPoint {
  long x = 0;
  long y = 0;
  friend bool operator==(const PlotPoint&, const PlotPoint&) = default;
};

struct HpglStroke {
  int pen = 0;
  double widthMm = 0;
  std::vector<PlotPoint> points;
};

struct HpglLabel {
  int pen = 0;
  PlotPoint at;
  double run = 1, rise = 0;          // DI
  double widthCm = 0, heightCm = 0;  // SI
  std::string text;
};

struct HpglPlot {
  std::map<int, std::uint32_t> penColor;  // PC: 0xRRGGBB
  std::vector<HpglStroke> strokes;        // pen-down moves, one per PU
  std::vector<HpglStroke> areas;          // PM0 ... PM2 FP
  std::vector<HpglLabel> labels;
  std::vector<std::string> unknown;  // mnemonics the reader does not know
};

// Reads the absolute-coordinate subset the kit writes (IN NP PC SP PW PU PD PA PM FP DI SI LB).
HpglPlot readHpgl(const std::string& text);

struct WmfPen {
  int style = 0;
  int width = 0;
  std::uint32_t color = 0;  // 0x00BBGGRR as in the file
};

struct WmfFont {
  int height = 0;
  int escapement = 0;
  int charset = 0;
  std::string face;
};

struct WmfShape {
  std::vector<PlotPoint> points;
  WmfPen pen;
  std::uint32_t brushColor = 0;
};

struct WmfText {
  PlotPoint at;
  std::string bytes;
  std::vector<int> dx;  // each character's advance, when the record gives them
  WmfFont font;
  std::uint32_t color = 0;
  int backgroundMode = 0;
};

struct WmfPlot {
  bool placeable = false;
  bool checksumGood = false;
  bool sizeGood = false;  // the header's size and every record's size add up to the file
  int left = 0, top = 0, right = 0, bottom = 0, unitsPerInch = 0;
  int windowWidth = 0, windowHeight = 0;
  std::vector<WmfShape> polylines;
  std::vector<WmfShape> polygons;
  std::vector<WmfText> texts;
  int unknownRecords = 0;
  int deleteOfFreeSlot = 0;  // DELETEOBJECT of a slot that holds nothing
  bool endsWithEof = false;
};

WmfPlot readWmf(const std::string& bytes);

// The background colour that a raster file names for a viewer, as 0xRRGGBB, read from what the
// format's own checker prints: the bKGD chunk in the output of `pngcheck -v` (8-bit samples), or
// the colour-map entry of the screen's background index in the output of `giftext -c`. Empty
// when the output names none.
std::optional<std::uint32_t> pngcheckBackground(const std::string& pngcheckOutput);
std::optional<std::uint32_t> giftextBackground(const std::string& giftextOutput);

}  // namespace zelmor_test
