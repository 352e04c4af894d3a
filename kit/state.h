// The kit's settings: the device settings that stay until set again, the plot parameters that
// DISINI and RESET put back to their defaults, the axis system in force, and the log channel.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "kit/displaylist.h"

namespace kit {

struct LogSettings {
  std::string file;      // ERRFIL name; empty: messages are dropped
  bool toFile = true;    // ERRDEV("FILE")
  bool opened = false;   // the file was created by this process
  bool protocol = true;  // ERRMOD("PROTOCOL", ...)
  bool noDisplayNoted = false;
};

// Level 0: chosen before DISINI and kept across plots (DISFIN does not reset them, the next
// plot file relies on WINSIZ and SETFIL given before the screen plot ended).
struct DeviceState {
  DeviceSettings settings;
  int pageWidth = 2970;
  int pageHeight = 2100;
  bool reverse = false;  // SCRMOD("REVERS")
  bool hold = true;      // WINMOD: DISFIN on the screen waits for the user
  std::string holdKey = "RETU";
  std::string windowTitle;  // WINTIT
  int targetWidget = 0;     // SETXID(id, "WIDGET")
  bool transparentGif = false;
  bool transparentPng = false;
};

enum class TickPosition { Labels, Reverse, Center };
enum class NameJustification { Left, Center, Right };

struct AxisSettings {
  TickPosition ticks = TickPosition::Labels;
  int tickCount = 2;          // TICKS: sub-intervals per label interval, 0 for none
  std::optional<int> digits;  // LABDIG; automatic when empty
  bool labels = true;         // LABELS("NONE") turns them off
  std::string name;           // NAME
  NameJustification nameJustification = NameJustification::Center;
  bool line = true;                 // NOLINE turns it off
  std::vector<double> scaleValues;  // SETSCL; automatic scaling when not empty
};

struct LegendLine {
  int style = -1;
  int thickness = 1;
  int symbol = -1;
  int color = -1;
  int pattern = -1;
  std::string text;
  bool hasPattern = false;
};

struct LegendSettings {
  int lineCount = 0;
  int maxChars = 0;
  std::string title = "Legend";
  double patternFactor = 4.0;  // LEGOPT
  double gapFactor = 0.5;
  double extraFactor = 0.01;
  std::vector<LegendLine> lines;
};

// Level 1 and up: DISINI sets them all to these defaults.
struct PlotState {
  int color = -1;  // SETCLR
  std::optional<int> axisColor;
  LineStyle lineStyle = LineStyle::Solid;
  int lineWidth = 1;       // LINWID, page units
  int curveThickness = 1;  // THKCRV, hairlines
  int shading = 0;         // SHDPAT
  int height = 36;         // HEIGHT: cap height in page units
  std::string justification = "LEFT";
  bool mixedAlphabet = false;  // MIXALF
  char greekShift = 0;         // SMXALF("GREEK", ...)
  char instructionShift = 0;   // SMXALF("INSTRUCTION", ...)
  std::optional<FontFace> psFont;
  double lineSpacing = 1.5;  // LINESP
  bool originTop = true;     // PAGORG: "TOP" until "BOTTOM"
  // Axis system.
  int axisX = 0, axisY = 0;  // AXSPOS, set when DISINI knows the page
  int axisWidth = 0, axisHeight = 0;
  int majorTick = 24, minorTick = 16;
  bool twoAxes = false;  // AX2GRF
  int frame = 1;
  std::array<AxisSettings, 2> axes;  // X and Y
  // Curves and symbols.
  int markerIncrement = 0;  // INCMRK
  int symbolSize = 35;      // HSYMBL
  bool checkPoints = true;  // NOCHEK turns the log of outside points off
  LegendSettings legend;
};

// The axis system that GRAF set up, until ENDGRF.
struct AxisSystem {
  bool active = false;
  double x0 = 0, y0 = 0, width = 0, height = 0;  // page units, lower left corner
  double xa = 0, xe = 1, ya = 0, ye = 1;         // user ranges at the left/bottom and right/top
  double xFirst = 0, xStep = 1, yFirst = 0, yStep = 1;  // first label and label step
  double mapX(double x) const { return x0 + (x - xa) / (xe - xa) * width; }
  double mapY(double y) const { return y0 + (y - ya) / (ye - ya) * height; }
  ClipRect clip() const { return ClipRect{x0, y0, width, height}; }
};

struct KitState {
  LogSettings log;
  DeviceState device;
  PlotState plot;
  AxisSystem axisSystem;
  int level = 0;  // 0 before DISINI, 1 in a plot, 2 inside an axis system
  Page page;
  // The colour under what is drawn next: the device's paper or background, or the last page
  // fill. The foreground is drawn to stand out against it.
  Rgb pageColor{255, 255, 255};
};

KitState& state();

// Resets the plot parameters to their defaults for a page of the given size.
void resetPlotState(PlotState& plot, int pageWidth, int pageHeight);

}  // namespace kit
