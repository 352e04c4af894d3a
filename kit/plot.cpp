// The device, session and page routines, colours, line styles, texts and shapes: everything that
// records primitives outside an axis system.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "kit/colors.h"
#include "kit/devices.h"
#include "kit/dislin.h"
#include "kit/draw.h"
#include "kit/dump.h"
#include "kit/keyword.h"
#include "kit/log.h"
#include "kit/screen.h"
#include "kit/state.h"
#include "kit/test_seam.h"

namespace kit {

namespace {

// The PostScript page "PS4L": A4 landscape less a margin, in page units.
constexpr int kPs4lWidth = 2800;
constexpr int kPs4lHeight = 1970;

bool isScreen(const std::string& device) {
  return device == "CONS";
}

bool isRaster(const std::string& device) {
  return device == "TIFF" || device == "PNG" || device == "PPM" || device == "BMP" ||
         device == "GIF";
}

bool usesPsFont(const std::string& device) {
  return device == "PS" || device == "EPS" || device == "PDF" || device == "SVG";
}

// A METAFL keyword in the form the page and the devices carry it: upper case, no blanks.
std::string deviceName(std::string_view given) {
  return keywordOf(given);
}

bool transparentBackground(const DeviceState& device) {
  const std::string& name = device.settings.device;
  return (name == "GIF" && device.transparentGif) || (name == "PNG" && device.transparentPng);
}

bool darkDevice(const std::string& device) {
  return isScreen(device) || isRaster(device);
}

// The page as the device gives it: paper stays white; the screen and the images start black
// unless the colours are reversed.
Rgb devicePage(const std::string& device, bool reverse) {
  return (darkDevice(device) && !reverse) ? vgaColor(0) : vgaColor(15);
}

}  // namespace

void warn(std::string_view message) {
  logWarning(message);
}

void record(Primitive primitive) {
  KitState& kit = state();
  if (kit.level == 0) return;  // nothing is drawn outside DISINI ... DISFIN
  if (isScreen(kit.page.device)) screenDraw(primitive);
  kit.page.primitives.push_back(std::move(primitive));
}

Rgb colorOf(int color) {
  const KitState& kit = state();
  return drawingColor(color, kit.device.reverse, kit.pageColor);
}

Rgb currentColor() {
  return colorOf(state().plot.color);
}

Point pagePoint(double x, double y) {
  const KitState& kit = state();
  if (kit.plot.originTop) return Point{x, kit.page.height - y};
  return Point{x, y};
}

std::vector<double> dashPattern(LineStyle style) {
  switch (style) {
    case LineStyle::Solid:
      return {};
    case LineStyle::Dot:
      return {1, 10};
    case LineStyle::Dash:
      return {10, 10};
    case LineStyle::ChainDash:
      return {30, 10, 10, 10};
    case LineStyle::ChainDot:
      return {30, 10, 1, 10};
    case LineStyle::DashMid:
      return {20, 15};
    case LineStyle::DotLong:
      return {1, 20};
    case LineStyle::DashLong:
      return {40, 20};
  }
  return {};
}

LineStyle legendLineStyle(int number) {
  if (number < 0 || number > 7) return LineStyle::Solid;
  return static_cast<LineStyle>(number);
}

Polyline styledLine(std::vector<Point> points) {
  const PlotState& plot = state().plot;
  Polyline line;
  line.points = std::move(points);
  line.color = currentColor();
  line.width = plot.lineWidth;
  line.hairlines = 1;
  line.style = plot.lineStyle;
  line.dashes = dashPattern(plot.lineStyle);
  // Dots of one unit only show with round ends.
  bool dotted = plot.lineStyle == LineStyle::Dot || plot.lineStyle == LineStyle::DotLong ||
                plot.lineStyle == LineStyle::ChainDot;
  line.cap = dotted ? LineCap::Round : LineCap::Butt;
  return line;
}

FontFace currentFace() {
  const KitState& kit = state();
  if (kit.plot.psFont && usesPsFont(kit.page.device)) return *kit.plot.psFont;
  return FontFace::Sans;
}

TextCodes currentCodes() {
  const PlotState& plot = state().plot;
  return TextCodes{plot.mixedAlphabet, plot.greekShift, plot.instructionShift};
}

double measureText(std::string_view text, double height) {
  return layoutText(trimTrailing(text), currentCodes(), height, currentFace()).width;
}

void drawText(std::string_view text, double x, double topY, double height, Justify justify,
              double angle, Rgb color) {
  TextLayout layout = layoutText(trimTrailing(text), currentCodes(), height, currentFace());
  if (layout.runs.empty()) return;
  double along = 0;  // offset of the text's start along its base line
  if (justify == Justify::Center) along = -layout.width / 2;
  if (justify == Justify::Right) along = -layout.width;
  double radians = angle * std::numbers::pi / 180.0;
  double ux = std::cos(radians), uy = std::sin(radians);  // along the base line
  double vx = -uy, vy = ux;                               // toward the top of the letters
  // The base line lies one cap height below the top edge.
  double startX = x + along * ux - height * vx;
  double startY = topY + along * uy - height * vy;
  for (TextRun& run : layout.runs) {
    double dx = run.origin.x, dy = run.origin.y;
    run.origin = Point{startX + dx * ux + dy * vx, startY + dx * uy + dy * vy};
    run.angle = angle;
    run.color = color;
    record(std::move(run));
  }
}

}  // namespace kit

using kit::state;

// ---- Device, session and page ----

void METAFL(std::string_view device) {
  state().device.settings.device = kit::deviceName(device);
}

void SETFIL(std::string_view file) {
  state().device.settings.file = std::string(kit::trimTrailing(file));
}

void WINSIZ(int width, int height) {
  // The drawing library takes at most 32767 pixels a side, and the image is held in memory several
  // times over while it is drawn and encoded (some 200 MB and seconds of work for 25 million
  // pixels, more than an A3 page at 300 dpi): a size beyond these bounds is scaled down to them,
  // keeping its aspect so that the page is not distorted.
  constexpr double kMaxSide = 20000.0;
  constexpr double kMaxPixels = 25e6;
  const double w = std::max(width, 1);
  const double h = std::max(height, 1);
  const double scale = std::min({1.0, kMaxSide / w, kMaxSide / h, std::sqrt(kMaxPixels / (w * h))});
  const int usedWidth = static_cast<int>(std::clamp(std::round(w * scale), 1.0, kMaxSide));
  const int usedHeight = static_cast<int>(std::clamp(std::round(h * scale), 1.0, kMaxSide));
  if (usedWidth != width || usedHeight != height) {
    kit::logWhenPossible("Warning: WINSIZ " + std::to_string(width) + " x " +
                         std::to_string(height) + " is out of range, " + std::to_string(usedWidth) +
                         " x " + std::to_string(usedHeight) + " pixels used");
  }
  state().device.settings.pixelWidth = usedWidth;
  state().device.settings.pixelHeight = usedHeight;
}

void WINMOD(std::string_view mode) {
  state().device.hold = !kit::keywordIs(mode, "NOHOLD");
}

void WINKEY(std::string_view key) {
  state().device.holdKey = kit::keywordOf(key);
}

void SCRMOD(std::string_view mode) {
  if (kit::keywordIs(mode, "REVERS")) {
    state().device.reverse = true;
  } else if (kit::keywordIs(mode, "NORMAL") || kit::keywordIs(mode, "AUTO")) {
    state().device.reverse = false;
  }
}

namespace {
bool transparencyOn(std::string_view onOff, std::string_view what) {
  return kit::keywordIs(onOff, "ON") && kit::keywordIs(what, "TRANSPARENCY");
}
}  // namespace

void GIFMOD(std::string_view onOff, std::string_view what) {
  state().device.transparentGif = transparencyOn(onOff, what);
}

void PNGMOD(std::string_view onOff, std::string_view what) {
  state().device.transparentPng = transparencyOn(onOff, what);
}

void ERRDEV(std::string_view device) {
  state().log.toFile = kit::keywordIs(device, "FILE");
  kit::flushPendingLog();
}

void ERRFIL(std::string_view file) {
  kit::LogSettings& log = state().log;
  std::string name(kit::trimTrailing(file));
  if (name != log.file) log.opened = false;
  log.file = name;
  kit::flushPendingLog();
}

void ERRMOD(std::string_view key, std::string_view onOff) {
  if (kit::keywordIs(key, "PROTOCOL") || kit::keywordIs(key, "ALL")) {
    state().log.protocol = kit::keywordIs(onOff, "ON");
  }
}

void PAGE(int width, int height) {
  kit::DeviceState& device = state().device;
  device.pageWidth = std::max(width, 1);
  device.pageHeight = std::max(height, 1);
  device.settings.pageFormat.clear();
}

void SETPAG(std::string_view format) {
  kit::DeviceState& device = state().device;
  if (kit::keywordIs(format, "PS4L")) {
    device.pageWidth = kit::kPs4lWidth;
    device.pageHeight = kit::kPs4lHeight;
  } else if (kit::keywordIs(format, "PS4P")) {
    device.pageWidth = kit::kPs4lHeight;
    device.pageHeight = kit::kPs4lWidth;
  } else if (kit::keywordIs(format, "DA4L")) {
    device.pageWidth = 2970;
    device.pageHeight = 2100;
  } else {
    kit::warn("SETPAG: unknown page format " + std::string(format) + ", A4 landscape used");
    device.pageWidth = 2970;
    device.pageHeight = 2100;
  }
  device.settings.pageFormat = kit::keywordOf(format);
}

void PAGMOD(std::string_view mode) {
  state().device.settings.pageMode = kit::keywordOf(mode);
}

void PAGORG(std::string_view origin) {
  state().plot.originTop = !kit::keywordIs(origin, "BOTTOM");
}

void DISINI() {
  kit::KitState& kit = state();
  kit::DeviceState& device = kit.device;
  kit.page = kit::Page{};
  kit.page.width = device.pageWidth;
  kit.page.height = device.pageHeight;
  kit.page.device = device.settings.device;
  // The foreground follows the page (colorOf): black on the paper, white on the black page.
  kit.page.background = kit::devicePage(kit.page.device, device.reverse);
  kit.pageColor = kit.page.background;
  kit::resetPlotState(kit.plot, kit.page.width, kit.page.height);
  kit.axisSystem = kit::AxisSystem{};
  kit.level = 1;
  if (kit::isScreen(kit.page.device)) kit::screenBegin(kit.page);
  if (kit::darkDevice(kit.page.device) && !kit::transparentBackground(device)) {
    kit::record(kit::Fill{kit.page.background});
  }
}

void ERASE() {
  kit::KitState& kit = state();
  if (kit.level == 0) return;
  kit.page.primitives.clear();
  kit.page.symbols.clear();
  kit.page.background = kit::devicePage(kit.page.device, kit.device.reverse);
  kit.pageColor = kit.page.background;
  if (kit::isScreen(kit.page.device)) kit::screenClear(kit.page);
  if (kit::darkDevice(kit.page.device) && !kit::transparentBackground(kit.device)) {
    kit::record(kit::Fill{kit.page.background});
  }
}

void PAGFLL(int color) {
  if (kit::isUnknownColor(color))
    kit::warn("PAGFLL: colour " + std::to_string(color) + " not in the table");
  // The fill takes the table's colour; what is drawn on it afterwards is measured against it.
  kit::KitState& kit = state();
  if (kit.level == 0) return;
  const kit::Rgb fill = kit::resolveColor(color, kit.device.reverse);
  kit.pageColor = fill;
  if (kit::transparentBackground(kit.device)) {
    // A GIF or PNG with a clear background stays clear: the fill only names the page it is
    // meant to be shown on, which the file states as its background colour.
    kit.page.background = fill;
    return;
  }
  kit::record(kit::Fill{fill});
}

void SENDBF() {
  kit::KitState& kit = state();
  if (kit.level == 0 || !kit::isScreen(kit.page.device)) return;
  kit::screenShow();
  kit::dumpPageIfAsked(kit.page, "SENDBF");
}

namespace {
// Whether the last DISFIN on a file device put its file in place.
bool plotFileInPlace = false;
}  // namespace

bool kit::plotFileWritten() {
  return plotFileInPlace;
}

void DISFIN() {
  kit::KitState& kit = state();
  if (kit.level == 0) return;
  kit.level = 0;
  kit.axisSystem = kit::AxisSystem{};
  kit::dumpPageIfAsked(kit.page, "DISFIN");
  if (kit::isScreen(kit.page.device)) {
    if (kit.device.hold) kit::waitToEndScreenPlot();
    kit::screenEnd();
  } else {
    kit::DeviceSettings settings = kit.device.settings;
    settings.device = kit.page.device;
    settings.font = kit.plot.psFont.value_or(kit::FontFace::Sans);
    settings.transparent = kit::transparentBackground(kit.device);
    plotFileInPlace = kit::writeDeviceFile(
        kit.page, settings, [](std::string_view message) { kit::logWarning(message); });
  }
  if (kit.log.protocol) {
    kit::logWarning("End of plot: device " + kit.page.device +
                    (kit.device.settings.file.empty() ? "" : ", file " + kit.device.settings.file));
  }
  kit::finishedPage() = std::move(kit.page);
  kit.page = kit::Page{};
}

void GETPAG(int& width, int& height) {
  const kit::KitState& kit = state();
  if (kit.level > 0) {
    width = kit.page.width;
    height = kit.page.height;
  } else {
    width = kit.device.pageWidth;
    height = kit.device.pageHeight;
  }
}

// ---- Colours and lines ----

void SETVLT(std::string_view table) {
  if (!kit::keywordIs(table, "VGA")) kit::warn("SETVLT: only the VGA table is known");
}

void SETCLR(int color) {
  if (kit::isUnknownColor(color)) {
    kit::warn("SETCLR: colour " + std::to_string(color) + " not in the table, foreground used");
  }
  state().plot.color = color;
}

void SHDPAT(int pattern) {
  state().plot.shading = pattern;
}

void LINWID(int width) {
  state().plot.lineWidth = std::max(width, 0);
}

void SOLID() {
  state().plot.lineStyle = kit::LineStyle::Solid;
}
void DASHM() {
  state().plot.lineStyle = kit::LineStyle::DashMid;
}
void DOTL() {
  state().plot.lineStyle = kit::LineStyle::DotLong;
}

void THKCRV(int thickness) {
  state().plot.curveThickness = std::max(thickness, 1);
}

// Curve attributes never change by themselves from one curve to the next in this kit, so
// CHNCRV("NONE") is what the kit does anyway.
void CHNCRV(std::string_view) {}

// ---- Texts ----

void HEIGHT(int height) {
  state().plot.height = std::max(height, 1);
}

void TXTJUS(std::string_view justification) {
  state().plot.justification = kit::keywordOf(justification);
}

void MESSAG(std::string_view text, int x, int y) {
  const kit::PlotState& plot = state().plot;
  kit::Justify justify = kit::Justify::Left;
  if (plot.justification == "CENT") justify = kit::Justify::Center;
  if (plot.justification == "RIGH") justify = kit::Justify::Right;
  kit::Point at = kit::pagePoint(x, y);
  kit::drawText(text, at.x, at.y, plot.height, justify, 0, kit::currentColor());
}

// The kit's own sans face serves for the simplex font.
void SIMPLX() {}

void PSFONT(std::string_view font) {
  std::string name(kit::trimTrailing(font));
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name == "helvetica-narrow") {
    state().plot.psFont = kit::FontFace::HelveticaNarrow;
  } else if (name == "helvetica") {
    state().plot.psFont = kit::FontFace::Helvetica;
  } else {
    kit::warn("PSFONT: font " + std::string(font) + " not available, Helvetica used");
    state().plot.psFont = kit::FontFace::Helvetica;
  }
}

void MIXALF() {
  state().plot.mixedAlphabet = true;
}

void SMXALF(std::string_view alphabet, std::string_view shiftIn, std::string_view shiftOut,
            int number) {
  (void)number;
  char in = shiftIn.empty() ? 0 : shiftIn[0];
  if (!shiftOut.empty() && shiftOut[0] != in) {
    kit::warn("SMXALF: different shift characters are not supported");
  }
  if (kit::keywordIs(alphabet, "GREEK")) {
    state().plot.greekShift = in;
  } else if (kit::keywordIs(alphabet, "INSTRUCTION")) {
    state().plot.instructionShift = in;
  } else {
    kit::warn("SMXALF: unknown alphabet " + std::string(alphabet));
  }
}

void LINESP(double factor) {
  state().plot.lineSpacing = factor;
}

// ---- Shapes ----

namespace {

// Records a closed outline or a filled area, as SHDPAT chooses.
void recordShape(std::vector<kit::Point> corners) {
  if (state().plot.shading == 16) {
    kit::Polygon polygon;
    polygon.points = std::move(corners);
    polygon.fill = kit::currentColor();
    kit::record(std::move(polygon));
    return;
  }
  corners.push_back(corners.front());
  kit::Polyline outline = kit::styledLine(std::move(corners));
  outline.cap = kit::LineCap::Butt;
  kit::record(std::move(outline));
}

}  // namespace

void RECTAN(int x, int y, int width, int height) {
  // The corner given is the lower left one with the origin at the bottom; with the origin at the
  // top it is the upper left one, as y grows downward there.
  kit::Point corner = kit::pagePoint(x, y);
  double w = width;
  double h = state().plot.originTop ? -height : height;
  recordShape(
      {corner, {corner.x + w, corner.y}, {corner.x + w, corner.y + h}, {corner.x, corner.y + h}});
}

void RNDREC(int x, int y, int width, int height, int option) {
  // The corner given is the upper left one (origin at the bottom).
  kit::Point topLeft = kit::pagePoint(x, y);
  double w = width, h = height;
  double left = topLeft.x, top = topLeft.y, right = left + w, bottom = top - h;
  double radius = std::max(option, 0) * std::min(std::abs(w), std::abs(h)) / 20.0;
  radius = std::min(radius, std::min(std::abs(w), std::abs(h)) / 2);
  std::vector<kit::Point> corners;
  constexpr int kArcSteps = 8;
  auto arc = [&](double cx, double cy, double startDegrees) {
    for (int i = 0; i <= kArcSteps; ++i) {
      double a = (startDegrees + 90.0 * i / kArcSteps) * std::numbers::pi / 180.0;
      corners.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a)});
    }
  };
  if (radius <= 0) {
    corners = {{left, bottom}, {right, bottom}, {right, top}, {left, top}};
  } else {
    arc(right - radius, bottom + radius, 270);
    arc(right - radius, top - radius, 0);
    arc(left + radius, top - radius, 90);
    arc(left + radius, bottom + radius, 180);
  }
  recordShape(std::move(corners));
}

void LINE(int x1, int y1, int x2, int y2) {
  kit::record(kit::styledLine({kit::pagePoint(x1, y1), kit::pagePoint(x2, y2)}));
}
