// zelmor.cfg as the run reads it: forty lines that carry their settings by position. Each line is
// one free-format read of a fixed list of values, so a line that ends early with "/" keeps the
// earlier values, and a line short of values takes the rest from the lines below it and moves
// every later setting down: the settings are counted by reads, not by physical lines.
#include "run/run_config.h"

#include <cstdio>

#include "run/run_state.h"
#include "textio/free_format_reader.h"
#include "textio/free_format_writer.h"

int packRgbColor(int red, int green, int blue) {
  // Unsigned arithmetic gives the 32-bit wrap-around of out-of-range components without
  // overflowing a signed int.
  const unsigned packed = 16777216u + static_cast<unsigned>(red) +
                          256u * static_cast<unsigned>(green) +
                          65536u * static_cast<unsigned>(blue);
  return static_cast<int>(packed);
}

void writeConfigLineMessage(int line) {
  writeMessage({"There is a wrong value in line", line, " of \"zelmor.cfg\" file!"});
}

namespace {

// One reading of the file. The red, green and blue cells are shared by every colour line: they
// hold -1 before line 1 is read, and a colour line that ends early with "/" leaves them as the
// last read that reached them set them, so a colour can be carried over to the next line.
class ConfigReading {
 public:
  explicit ConfigReading(std::FILE* file) : reader_(file) {}

  bool readAll() {
    PlotSettings& plot = runState.plotSettings;

    if (!readLineOne()) return false;

    lineCounter_ = 2;
    if (!readLogical(plot.transparentRaster)) return false;

    lineCounter_ = 3;
    if (!readColour(plot.axisColor)) return false;
    for (int k = 1; k <= 10; ++k) {
      lineCounter_ = 3 + k;
      if (!readColour(plot.curveColor[k - 1])) return false;
    }

    int* sizes[] = {
        &plot.usedPointSymbol,      &plot.omittedPointSymbol,     &plot.mainSymbolSize,
        &plot.eResidualSymbolSize,  &plot.vResidualSymbolSize,    &plot.mainTextHeight,
        &plot.residualTextHeight,   &plot.legendTextHeight,       &plot.initialCurveThickness,
        &plot.fittedCurveThickness, &plot.residualCurveThickness, &plot.majorTickLength,
        &plot.minorTickLength};
    lineCounter_ = 14;
    for (int* size : sizes) {
      if (!succeeded(reader_.readValues({*size}, false))) return false;
      ++lineCounter_;
    }

    int* buttonColours[] = {&plot.highlightColor, &plot.quitButtonColor, &plot.workingColor,
                            &plot.formatButtonColor};
    lineCounter_ = 27;
    for (int* colour : buttonColours) {
      if (!readColour(*colour)) return false;
      ++lineCounter_;
    }

    lineCounter_ = 31;
    if (!readRange(plot.fixedEResidualRange, plot.eResidualRange)) return false;
    lineCounter_ = 32;
    if (!readRange(plot.fixedVResidualRange, plot.vResidualRange)) return false;
    lineCounter_ = 33;
    if (!readLogical(runState.writeOdrReport)) return false;
    lineCounter_ = 34;
    if (!readLogical(runState.resultsInPlotFiles)) return false;
    lineCounter_ = 35;
    if (!readLogical(runState.returnToDialog)) return false;

    // Lines 36 and 37 (editor command, dialog geometry) belong to the program entry.
    lineCounter_ = 36;
    if (!succeeded(reader_.skipLines("(1(/))"))) return false;
    lineCounter_ = 38;
    if (!succeeded(reader_.readValues({runState.plotWindowX, runState.plotWindowY,
                                       runState.plotWindowWidth, runState.plotWindowHeight},
                                      false))) {
      return false;
    }
    // Line 39 (the preselection switch) belongs to the program entry.
    lineCounter_ = 39;
    if (!succeeded(reader_.skipLines("(1X)"))) return false;

    // Line 40 may be missing: the end of the file leaves the raster size at its default.
    lineCounter_ = 40;
    const int status =
        reader_.readValues({runState.rasterWidth, runState.rasterHeight}, /*endAccepted=*/true);
    return succeeded(status > 0 ? status : 0);
  }

 private:
  // Line 1: reverse video, then c1 to c7. c1 is the background colour; c2 to c4 go into the shared
  // colour cells; c5 to c7 are the foreground's components when the background is explicit.
  bool readLineOne() {
    PlotSettings& plot = runState.plotSettings;
    lineCounter_ = 1;
    // c5 to c7 stay 0 (black) when the line ends before them.
    int foregroundRed = 0;
    int foregroundGreen = 0;
    int foregroundBlue = 0;
    if (!succeeded(
            reader_.readValues({ReadTarget::logical(plot.reverseVideo), plot.backgroundColor, red_,
                                green_, blue_, foregroundRed, foregroundGreen, foregroundBlue},
                               false))) {
      return false;
    }

    if (plot.backgroundColor < 0 && red_ >= 0) {
      plot.backgroundColor = packRgbColor(red_, green_, blue_);
      plot.foregroundColor = packRgbColor(foregroundRed, foregroundGreen, foregroundBlue);
    } else if (plot.backgroundColor >= 0 && red_ >= 0) {
      // Two colour indices: background and foreground.
      plot.foregroundColor = red_;
    }
    if (plot.foregroundColor < 0) plot.foregroundColor = 15;
    return true;
  }

  // A colour line: the colour, then red, green and blue into the shared cells. A negative colour
  // becomes the explicit colour of the cells as they now stand.
  bool readColour(int& colour) {
    if (!succeeded(reader_.readValues({colour, red_, green_, blue_}, false))) return false;
    if (colour < 0) colour = packRgbColor(red_, green_, blue_);
    return true;
  }

  bool readLogical(bool& setting) {
    return succeeded(reader_.readValues({ReadTarget::logical(setting)}, false));
  }

  bool readRange(bool& fixed, double (&range)[2]) {
    return succeeded(reader_.readValues({ReadTarget::logical(fixed), range[0], range[1]}, false));
  }

  // Any status but 0 stops the reading with the message for the line being read. The end of the
  // file where values are still due is reported the same way: lines 1 to 39 are required.
  bool succeeded(int status) {
    if (status == 0) return true;
    writeConfigLineMessage(lineCounter_);
    return false;
  }

  FreeFormatReader reader_;
  int lineCounter_ = 1;
  int red_ = -1;
  int green_ = -1;
  int blue_ = -1;
};

}  // namespace

bool readRunConfig() {
  std::FILE* file = openInputFile("zelmor.cfg");
  if (file == nullptr) return true;
  ConfigReading reading(file);
  const bool read = reading.readAll();
  std::fclose(file);
  return read;
}
