// The plot page: set-up for a device, the three panels with their ranges, and the legend.
#include "run/plot_page.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "kit/dislin.h"
#include "model/calibration_data.h"
#include "run/fit.h"
#include "run/fit_results.h"
#include "run/fitting_window.h"
#include "run/plot_menus.h"
#include "run/plot_window.h"
#include "run/run_state.h"
#include "textio/free_format_writer.h"
#include "textio/record_layout.h"

PlotState plotState;

namespace {

constexpr int kLegendBufferLength = 300;
constexpr int kLegendLineLength = 16;
constexpr int kDashedLegendStyle = 5;  // the kit's style number of DASHM
constexpr int kSolidLegendStyle = 0;
constexpr int kSolidFillPattern = 16;

// Calculated pH of every point for the E-residual panel, kept apart from pointLgH so that the
// model's lg[H] values are never disturbed by drawing.
double calculatedPH[kPointCapacity];

struct Range {
  double low = 0.0;
  double high = 0.0;

  void include(double value) {
    low = std::min(low, value);
    high = std::max(high, value);
  }
  // Margins on both sides, so that the extreme points do not sit on the axes.
  Range widened(double fraction) const {
    const double margin = fraction * (high - low);
    return {low - margin, high + margin};
  }
};

Range rangeOf(const double* values, int count) {
  if (count == 0) return {};
  Range range{values[0], values[0]};
  for (int i = 1; i < count; ++i) range.include(values[i]);
  return range;
}

bool isDevice(std::string_view device) {
  return plotState.plotDevice == device;
}

bool isRasterSizedDevice() {
  for (std::string_view device : {"SVG ", "TIFF", "PNG ", "PPM ", "BMP ", "GIF "}) {
    if (isDevice(device)) return true;
  }
  return false;
}

// The page has the aspect of the drawing widget, 2970 units wide. A widget without a usable
// size (no screen to settle the window against) gives the page of the raster files instead.
// The page is at most four times as high as wide and at least a quarter as high, which leaves
// the panels room below the menus whatever size the configuration gives the raster files.
int pageHeightFor(int pixelWidth, int pixelHeight) {
  if (pixelWidth < 1 || pixelHeight < 1) {
    pixelWidth = std::max(runState.rasterWidth, 1);
    pixelHeight = std::max(runState.rasterHeight, 1);
  }
  const double height = 2970.0 / pixelWidth * pixelHeight;
  return static_cast<int>(std::clamp(height, 2970.0 / 4, 2970.0 * 4));
}

}  // namespace

int pageSize(int configured) {
  return std::clamp(configured, 0, kMaxPageSize);
}

int curveThickness(int configured) {
  return std::clamp(configured, 1, kMaxCurveThickness);
}

namespace {

bool isMillivoltPlot() {
  const CalibrationData& data = calibrationData;
  return std::abs(data.readingMax - data.readingMin) > kMillivoltSpan;
}

int panelWidth() {
  return 52 * plotState.pageWidth / 100 - 310;
}

void setScale(const Range& range, std::string_view axis) {
  const double values[2] = {range.low, range.high};
  SETSCL(values, 2, axis);
}

void drawGrid() {
  SETCLR(runState.plotSettings.axisColor);
  DOTL();
  GRID(1, 1);
}

void drawPointSymbols(const double* x, const double* y, int first, int last) {
  const PlotSettings& settings = runState.plotSettings;
  for (int p = first; p <= last; ++p) {
    const bool omitted = calibrationData.pointUsedFlag[p - 1] == '0';
    RLSYMB(omitted ? settings.omittedPointSymbol : settings.usedPointSymbol, x[p - 1], y[p - 1]);
  }
}

// A residual panel's curves: per curve a thin solid line through its residuals and a symbol at
// every point.
void drawResidualCurves(const double* x, const double* y, int symbolSize) {
  const PlotSettings& settings = runState.plotSettings;
  const CalibrationData& data = calibrationData;
  for (int k = 1; k <= data.curveCount; ++k) {
    const int first = curveFirstPoint(data, k);
    const int last = data.curveLastPoint[k - 1];
    SETCLR(settings.curveColor[k - 1]);
    THKCRV(curveThickness(settings.residualCurveThickness));
    SOLID();
    INCMRK(0);
    HSYMBL(pageSize(symbolSize));
    CURVE(x + first - 1, y + first - 1, last - first + 1);
    INCMRK(-1);
    drawPointSymbols(x, y, first, last);
  }
}

void drawLegend() {
  const PlotSettings& settings = runState.plotSettings;
  const CalibrationData& data = calibrationData;
  std::string& buffer = plotState.legendBuffer;
  buffer.assign(kLegendBufferLength, ' ');
  HEIGHT(pageSize(settings.legendTextHeight));
  LINESP(2.0);
  LEGINI(buffer, data.curveCount + 4, kLegendLineLength);
  LEGTIT("");
  LEGOPT(4.0, 0.5, 0.01);
  SETCLR(settings.foregroundColor);
  LEGPAT(-1, 1, settings.omittedPointSymbol, -1, -1, 1);
  LEGLIN(buffer, "omitted data", 1);
  LEGPAT(-1, 1, settings.usedPointSymbol, -1, -1, 2);
  LEGLIN(buffer, "fitted data", 2);
  LEGPAT(kDashedLegendStyle, curveThickness(settings.initialCurveThickness), -1, -1, -1, 3);
  LEGLIN(buffer, "initial curve(s)", 3);
  LEGPAT(kSolidLegendStyle, curveThickness(settings.fittedCurveThickness), -1, -1, -1, 4);
  LEGLIN(buffer, "fitted curve(s)", 4);
  for (int k = 1; k <= data.curveCount; ++k) {
    LEGPAT(-1, 1, -1, settings.curveColor[k - 1], kSolidFillPattern, 4 + k);
    std::string text(kTaskTextLength, ' ');
    writeLayout(text, "(A6,I2)", {"curve ", k});
    LEGLIN(buffer, text, 4 + k);
  }
  // In mV readings fall as the titration goes on, in pH they rise: the legend takes the corner
  // that the curves leave free.
  LEGEND(buffer, isMillivoltPlot() ? 7 : 6);
  ENDGRF();
}

// The main panel: volume against reading, with every curve's dashed initial curve, its measured
// points and its solid fitted curve through the adjusted volumes.
Range drawMainPanel() {
  const PlotSettings& settings = runState.plotSettings;
  const CalibrationData& data = calibrationData;
  const int n = data.pointCount;
  const double* adjustedVolume = fitResults.adjustedVolume;
  const double* fittedReading = fitResults.fittedReading;

  Range x{data.volumeMin, data.volumeMax};
  Range y = rangeOf(&data.readingMin, 1);
  y.include(data.readingMax);
  for (int i = 0; i < n; ++i) {
    x.include(adjustedVolume[i]);
    y.include(data.initialPrediction[i]);
    y.include(fittedReading[i]);
  }
  x = x.widened(0.02);
  y = y.widened(0.02);

  HEIGHT(pageSize(settings.mainTextHeight));
  AXSPOS(250, 155);
  AXSLEN(panelWidth(), plotState.pageHeight - 685);
  TICPOS("REVERS", "XY");
  LABDIG(-1, "Y");
  AX2GRF();
  FRAME(0);
  NAME("V]$ (cm[3$)", "X");
  NAME(isMillivoltPlot() ? "E (mV)" : "pH", "Y");
  setScale(x, "X");
  setScale(y, "Y");
  GRAF(x.low, x.high, x.low, x.high - x.low, y.low, y.high, y.low, y.high - y.low);
  drawGrid();

  for (int k = 1; k <= data.curveCount; ++k) {
    const int first = curveFirstPoint(data, k);
    const int last = data.curveLastPoint[k - 1];
    const int count = last - first + 1;
    SETCLR(settings.curveColor[k - 1]);
    INCMRK(0);
    THKCRV(curveThickness(settings.initialCurveThickness));
    DASHM();
    CURVE(data.pointVolume + first - 1, data.initialPrediction + first - 1, count);
    INCMRK(-1);
    HSYMBL(pageSize(settings.mainSymbolSize));
    drawPointSymbols(data.pointVolume, data.pointReading, first, last);
    INCMRK(0);
    THKCRV(curveThickness(settings.fittedCurveThickness));
    SOLID();
    CURVE(adjustedVolume + first - 1, fittedReading + first - 1, count);
  }
  drawLegend();
  return x;
}

// The E-residual panel: the reading correction of every point against its calculated pH. The pH
// axis runs the way the readings run in the main panel: falling upward in mV, rising in pH.
void drawEResidualPanel() {
  const PlotSettings& settings = runState.plotSettings;
  const CalibrationData& data = calibrationData;
  const int n = data.pointCount;
  const double* readingCorrection = fitResults.readingCorrection;
  for (int i = 0; i < n; ++i) calculatedPH[i] = -data.pointLgH[i];
  const Range x = rangeOf(readingCorrection, n).widened(0.02);
  const Range pH = rangeOf(calculatedPH, n).widened(0.02);

  HEIGHT(pageSize(settings.residualTextHeight));
  AXSPOS(48 * plotState.pageWidth / 100 + 250, 155);
  AXSLEN(panelWidth(), plotState.pageHeight - 685);
  LABDIG(-1, "Y");
  AX2GRF();
  FRAME(0);
  NAME("pH]c$", "Y");
  double ya, ye, yOrigin, yStep;
  if (isMillivoltPlot()) {
    NAME("E]c$-E]m$ (mV)", "X");
    ya = pH.high;
    ye = pH.low;
    yOrigin = std::min(14.0, std::floor(ya));
    yStep = -1.0;
  } else {
    NAME("pH]c$-pH]m$", "X");
    ya = pH.low;
    ye = pH.high;
    yOrigin = std::max(0.0, std::ceil(ya));
    yStep = 1.0;
  }
  NAMJUS("RIGHT", "Y");
  RESET("SETSCL");
  if (settings.fixedEResidualRange) {
    SETSCL(settings.eResidualRange, 2, "X");
  } else {
    setScale(x, "X");
  }
  GRAF(x.low, x.high, x.low, x.high - x.low, ya, ye, yOrigin, yStep);
  drawGrid();
  drawResidualCurves(readingCorrection, calculatedPH, settings.eResidualSymbolSize);
  ENDGRF();
}

// The V-residual panel: the volume correction of every point against its volume, above the main
// panel and on its volume scale, so that its grid lines stand at the main panel's volume labels.
void drawVResidualPanel(const Range& volumes) {
  const PlotSettings& settings = runState.plotSettings;
  const CalibrationData& data = calibrationData;
  const double* volumeCorrection = fitResults.volumeCorrection;
  const Range y = rangeOf(volumeCorrection, data.pointCount).widened(0.03);

  AXSPOS(250, plotState.pageHeight - 500);
  AXSLEN(panelWidth(), 480);
  TICPOS("CENTER", "XY");
  RESET("LABELS");
  LABELS("NONE", "X");
  AX2GRF();
  FRAME(0);
  RESET("LABDIG");
  NAME("V]c$-V]m$ (cm[3$)", "Y");
  NAME("", "X");
  RESET("NOLINE");
  RESET("TICKS");
  NAMJUS("CENTER", "Y");
  NOLINE("X");
  TICKS(0, "X");
  setScale(volumes, "X");
  if (settings.fixedVResidualRange) {
    SETSCL(settings.vResidualRange, 2, "Y");
  } else {
    setScale(y, "Y");
  }
  GRAF(volumes.low, volumes.high, volumes.low, volumes.high - volumes.low, y.low, y.high, y.low,
       y.high - y.low);
  drawGrid();
  drawResidualCurves(data.pointVolume, volumeCorrection, settings.vResidualSymbolSize);
  ENDGRF();
  // The suppressed axis line, labels and ticks belong to this panel alone.
  RESET("NOLINE");
  RESET("LABELS");
  RESET("TICKS");
  SETCLR(settings.foregroundColor);
}

}  // namespace

void closeOpenWidgetWindow() {
  SENDOK();
  WGFIN();
}

void drawPlot() {
  writeProgressMessage(": Creating plot ...");
  plotState.plotDevice = "CONS";
  // A mode that begins with "-" (but is not batch mode) shows no fitting window, whose step
  // settles the plot window's place and size; they are settled here by the same rule, so the
  // window never opens with the unusable zeros of a missing configuration file.
  if (runModeStartsWith('-')) settlePlotWindowGeometry();
  setUpPlotPage();
  drawPlotPanels();
}

void setUpPlotPage() {
  const PlotSettings& settings = runState.plotSettings;
  const RunState& s = runState;
  METAFL(plotState.plotDevice);
  closeOpenWidgetWindow();

  const int drawingWidth = s.plotWindowWidth - 11;
  const int drawingHeight = s.plotWindowHeight - 36;
  SWGPOS(s.plotWindowX, s.plotWindowY);
  SWGSIZ(s.plotWindowWidth, s.plotWindowHeight);
  SWGTIT("Zelmor (use keyboard or mouse button 1 to choose)");
  SWGHLP(kPlotWindowHelp);
  WGINI("FORM", plotState.idPlotForm);
  SWGPOS(1, 1);
  SWGSIZ(drawingWidth, drawingHeight);
  WGDRAW(plotState.idPlotForm, plotState.idPlotDrawing);
  REAWGT();
  SETXID(plotState.idPlotDrawing, "WIDGET");

  if (isDevice("PS  ")) {
    SETPAG("PS4L");
  } else if (isRasterSizedDevice()) {
    PAGE(2970, pageHeightFor(s.rasterWidth, s.rasterHeight));
  } else {
    if (isDevice("EPS ")) PAGMOD("NONE");
    PAGE(2970, pageHeightFor(drawingWidth, drawingHeight));
  }
  if (settings.reverseVideo) SCRMOD("REVERS");
  if (settings.transparentRaster) {
    GIFMOD("ON", "TRANSPARENCY");
    PNGMOD("ON", "TRANSPARENCY");
  }
  ERRDEV("FILE");
  ERRFIL("zelmor.log");
  DISINI();
  ERASE();
  ERRMOD("PROTOCOL", "OFF");
  CSRTYP("NONE");
  PAGORG("BOTTOM");
  GETPAG(plotState.pageWidth, plotState.pageHeight);
  layoutPlotMenus(plotState.pageWidth, plotState.pageHeight);
  SETVLT("VGA");
  CHNCRV("NONE");
  NOCHEK();
  SIMPLX();
  SMXALF("GREEK", "#", "#", 1);
  SMXALF("INSTRUCTION", "^", "^", 2);
  if (isDevice("PDF ")) {
    PSFONT("Helvetica");
  } else if (isDevice("EPS ") || isDevice("PS  ") || isDevice("SVG ")) {
    PSFONT("Helvetica-Narrow");
  }
  if (isDevice("CONS")) {
    WINKEY("RETURN");
    WINTIT(std::string(withoutTrailingBlanks(s.task.versionText)) +
           " (use keyboard or mouse button 1 to choose)");
  }
  MIXALF();
  AXCLRS(settings.axisColor, "ALL", "XY");
  TICLEN(pageSize(settings.majorTickLength), pageSize(settings.minorTickLength));
  // A GIF or PNG with a clear background stays unfilled: the kit takes the fill there as the page
  // the picture is meant for, draws the foreground to stand out against it and names it as the
  // file's background colour.
  if (settings.backgroundColor >= 0) PAGFLL(settings.backgroundColor);
  plotState.selectedCurve = 1;
}

void drawPlotPanels() {
  // The fit's corrections, adjusted volumes and fitted readings, from the latest DODRC call.
  collectFitResults();
  const Range volumes = drawMainPanel();
  drawEResidualPanel();
  drawVResidualPanel(volumes);
  if (!isDevice("CONS")) return;
  const int a = 52 * plotState.pageWidth / 100;
  RNDREC(a - 50, plotState.pageHeight - 10, plotState.pageWidth - 10 - (a - 50), 480, 2);
  drawPlotMenus();
}
