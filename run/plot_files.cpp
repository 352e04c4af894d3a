// The twelve plot-file formats and the results text block of a plot file.
#include "run/plot_files.h"

#include <initializer_list>
#include <string_view>

#include "kit/devices.h"
#include "kit/dislin.h"
#include "model/calibration_data.h"
#include "run/plot_page.h"
#include "run/result_file.h"
#include "run/run_state.h"
#include "textio/free_format_writer.h"
#include "textio/record_layout.h"

namespace {

// Entry j-1 belongs to format button j. Device names are padded to four characters because
// plot_page compares plotState.plotDevice with strings such as "PS  ". The six entries marked true
// get the configured pixel size through WINSIZ before the page is set up.
constexpr PlotFormat kPlotFormats[kPlotFormatCount] = {
    {"PS  ", ".ps", false},  {"EPS ", ".eps", false}, {"PDF ", ".pdf", false},
    {"HPGL", ".hpg", false}, {"SVG ", ".svg", true},  {"JAVA", ".jav", false},
    {"WMF ", ".wmf", false}, {"TIFF", ".tif", true},  {"PNG ", ".png", true},
    {"PPM ", ".ppm", true},  {"BMP ", ".bmp", true},  {"GIF ", ".gif", true}};

constexpr int kBlockTextHeight = 30;
constexpr int kLineTextLength = 256;
constexpr int kScratchLength = 105;

// Characters `from` to `to` (counted from 1) of a scratch line.
std::string_view columns(const std::string& scratch, int from, int to) {
  // `from` counts from 1, so columns(s, 5, 7) is s[4..6]. Each call here stays within the
  // 105-character scratch line.
  return std::string_view(scratch).substr(from - 1, to - from + 1);
}

// Writes the values into a blank 105-character line so that the caller can cut the formatted
// numbers apart by column.
std::string scratchLine(std::string_view layout, std::initializer_list<LayoutValue> values) {
  std::string scratch(kScratchLength, ' ');
  writeLayout(scratch, layout, values);
  return scratch;
}

std::string fixedText(int length) {
  return std::string(length, ' ');
}

void finishPlotFile() {
  // The block has to be drawn before DISFIN closes the page, or the file would not contain it;
  // SENDOK and WGFIN then close the widget window.
  if (runState.resultsInPlotFiles) drawResultsTextBlock();
  DISFIN();
  SENDOK();
  WGFIN();
}

}  // namespace

const PlotFormat& plotFormat(int j) {
  return kPlotFormats[j - 1];
}

std::string plotFileName(int j) {
  return std::string(withoutTrailingBlanks(runState.task.taskName)) + plotFormat(j).extension;
}

void writePlotFile(int j) {
  const PlotFormat& format = plotFormat(j);
  // The device is set first because setUpPlotPage passes it to METAFL and picks the page size and
  // fonts from it.
  plotState.plotDevice = format.device;
  if (format.rasterSized) WINSIZ(runState.rasterWidth, runState.rasterHeight);
  WINMOD("NOHOLD");
  // Ends the screen plot before the file's page is opened.
  DISFIN();
  SETFIL(plotFileName(j));
  setUpPlotPage();
  drawPlotPanels();
  finishPlotFile();
  // The kit keeps the earlier plot file when the new one cannot be completed; the run goes on to
  // its result files all the same.
  if (!kit::plotFileWritten()) writeFileNotCreatedMessage(plotFileName(j));
}

ResultsTextLines resultsTextLines() {
  const CalibrationData& data = calibrationData;
  const double* value = data.paramValue;
  // The lines take the mV wording and formats unless the parameter names are the pH ones.
  const bool millivolt = !hasPhParamNames(data);
  ResultsTextLines lines;

  lines.line[0] = ("Results calculated by " + runState.task.versionText).substr(0, kLineTextLength);

  lines.line[1] = fixedText(kLineTextLength);
  writeFreeLine(lines.line[1], {"at ", dateTimeText()});

  lines.line[2] = "TASKNAME: " + runState.task.taskName;

  // The volume uncertainties as mantissa times a power of ten: the exponent form is written into
  // a scratch line and cut apart by columns.
  lines.line[3] = fixedText(150);
  if (millivolt) {
    // In mV, 1P2E7.1 puts the absolute volume uncertainty in columns 1-7 (mantissa 1-3, "E" at 4,
    // exponent 5-7) and the relative one in 8-14 (mantissa 8-10, exponent 12-14); F5.2 fills
    // 15-19.
    const std::string s = scratchLine(
        "(1P2E7.1,0PF5.2)",
        {data.volumeUncertaintyAbs, data.volumeUncertaintyRel, data.readingUncertainty});
    writeLayout(lines.line[3],
                "(23HUncertainties: V/cm[3$=,A3,             6H[.$10[,A3,5H$ or ,A3,6H[.$10[,"
                "A3,10H.$V]m$; E=,A5,              3H mV)",
                {columns(s, 1, 3), columns(s, 5, 7), columns(s, 8, 10), columns(s, 12, 14),
                 columns(s, 15, 19)});
  } else {
    const std::string s = scratchLine(
        "(1P2E7.1,0PF6.4)",
        {data.volumeUncertaintyAbs, data.volumeUncertaintyRel, data.readingUncertainty});
    writeLayout(lines.line[3],
                "(23HUncertainties: V/cm[3$=,A3,             6H[.$10[,A3,5H$ or ,A3,6H[.$10[,"
                "A3,11H.$V]m$; pH=,A6)",
                {columns(s, 1, 3), columns(s, 5, 7), columns(s, 8, 10), columns(s, 12, 14),
                 columns(s, 15, 20)});
  }

  lines.line[4] = fixedText(150);
  if (millivolt) {
    // The fields lie at columns 1-8, 9-15, 16-21 and 22-27, and these are the cuts made below.
    const std::string s = scratchLine(
        "(F8.2,F7.3,2F6.1)",
        {value[kParamE0 - 1], value[kParamSlope - 1], value[kParamJH - 1], value[kParamJOH - 1]});
    writeLayout(lines.line[4],
                "(3HE'=,A8,10H mV, m]E$=,A7,                16H, (J]H$,J]OH$)=(,A6,1H,,A6,"
                "6H) mV/M)",
                {columns(s, 1, 8), columns(s, 9, 15), columns(s, 16, 21), columns(s, 22, 27)});
  } else {
    // Here the F7.4 and F8.5 fields lie at 1-7 and 8-15; the two F6.3 fields keep columns 16-27.
    const std::string s = scratchLine(
        "(F7.4,F8.5,2F6.3)",
        {value[kParamE0 - 1], value[kParamSlope - 1], value[kParamJH - 1], value[kParamJOH - 1]});
    writeLayout(lines.line[4],
                "(5HI]d$=,A7,7H, m]p$=,A8,                   22H, (J[p$]H$,J[p$]OH$)=(,A6,1H,,"
                "A6,7H) M[-1$)",
                {columns(s, 1, 7), columns(s, 8, 15), columns(s, 16, 21), columns(s, 22, 27)});
  }

  lines.line[5] = fixedText(150);
  {
    // F6.3 takes columns 1-6. Under 1P, E11.4 takes 7-17 (mantissa 7-13, exponent 15-17) and E10.3
    // takes 18-27 (mantissa 18-23, exponent 25-27).
    const std::string s =
        scratchLine("(F6.3,1PE11.4,E10.3)",
                    {value[kParamPKw - 1], value[kParamCBase - 1], value[kParamCCO3 - 1]});
    writeLayout(lines.line[5],
                "(6HpK]w$=,A6,7H, c]b$=,A7,6H[.$10[,         A3,18H$ M, c]CO]3$][2-$=,A6,"
                "6H[.$10[,A3,3H$ M)",
                {columns(s, 1, 6), columns(s, 7, 13), columns(s, 15, 17), columns(s, 18, 23),
                 columns(s, 25, 27)});
  }

  // Up to four protonation constants of the weak acid, each piece from its own column; ", ..."
  // says that the task has more.
  lines.line[6] = fixedText(kLineTextLength);
  const int steps = data.protonationStepCount;
  // The later constants are written through pointer offsets into this buffer, so that each starts
  // at a fixed column of the same line.
  char* text = lines.line[6].data();
  if (steps >= 1) {
    writeLayout(text, kLineTextLength, "(22Hlg]]] $#b#]1$^C-3^[A$=,F7.3)",
                {value[acidConstantParam(1) - 1]});
  }
  constexpr const char* kLaterConstants[3] = {
      "(                             24H, lg]]] $#b#]2$^C-3^[A$=,F7.3)",
      "(                             24H, lg]]] $#b#]3$^C-3^[A$=,F7.3)",
      "(                             24H, lg]]] $#b#]4$^C-3^[A$=,F7.3)"};
  // Constant j (2 to 4) starts at column 30, 61 or 92; with three steps, j runs over 2 and 3 only.
  constexpr int kLaterColumns[3] = {30, 61, 92};
  for (int j = 2; j <= 4 && j <= steps; ++j) {
    const int column = kLaterColumns[j - 2];
    writeLayout(text + column - 1, kLineTextLength - column + 1, kLaterConstants[j - 2],
                {value[acidConstantParam(j) - 1]});
  }
  if (steps >= 5) {
    // Offset 122 is column 123, after the fourth constant's field.
    writeLayout(text + 122, kLineTextLength - 122, "(5H, ...)",
                std::initializer_list<LayoutValue>{});
  }
  return lines;
}

void drawResultsTextBlock() {
  // x1 and the 480-unit height match the rounded frame that drawPlotPanels draws around the screen
  // menus.
  const int x1 = 52 * plotState.pageWidth / 100 - 50;
  const int x2 = plotState.pageWidth - 10;
  const int y2 = plotState.pageHeight - 10;
  const ResultsTextLines lines = resultsTextLines();
  RNDREC(x1, y2, x2 - x1, 480, 2);
  HEIGHT(kBlockTextHeight);
  TXTJUS("CENT");
  const int h = kBlockTextHeight;
  MESSAG(lines.line[0], (x1 + x2) / 2, y2 - h / 2);
  MESSAG(lines.line[1], (x1 + x2) / 2, y2 - 5 * h / 2);
  TXTJUS("LEFT");
  const int offsets[5] = {5 * h, 29 * h / 4, 19 * h / 2, 47 * h / 4, 57 * h / 4};
  for (int line = 2; line < 7; ++line) {
    if (line == 6 && calibrationData.protonationStepCount < 1) break;
    MESSAG(lines.line[line], x1 + 30, y2 - offsets[line - 2]);
  }
}
