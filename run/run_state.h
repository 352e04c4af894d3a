// The shared state of the calibration run: what the stages of one task leave for the later ones
// besides `calibrationData` (model/calibration_data.h). One instance, `runState`, lives for the
// whole process; the program entry fills the window geometry and the variant before it calls
// runCalibrationTask, the configuration stage fills the settings, the task-file stage leaves the
// task file open behind its data.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "textio/free_format_reader.h"

// Every text passed between the entry and the run (task name, file names, mode, version text) is
// 256 characters, blank padded.
inline constexpr int kTaskTextLength = 256;

// `text` cut to kTaskTextLength characters and padded with blanks to that length.
std::string taskText(std::string_view text);

// The unit number under which the fitting library writes its report into zelmor.odr.
inline constexpr int kOdrReportUnit = 7;

// Colours hold either a colour index of the plotting kit (0 or more) or an explicit colour packed
// as 2^24 + red + 256 x green + 65536 x blue (see packRgbColor in run/run_config.h).
//
// The settings of zelmor.cfg that the plot and the plot files use; the defaults hold when the file
// is missing. Logical settings are kept as bool.
struct PlotSettings {
  bool reverseVideo = true;
  int backgroundColor = -1;  // negative: no page fill
  int foregroundColor = -1;  // -1 reaches the kit unchanged when the file is missing
  bool transparentRaster = false;
  int axisColor = 8;
  int curveColor[10] = {4, 1, 5, 2, 3, 12, 9, 13, 10, 11};
  int usedPointSymbol = 21;
  int omittedPointSymbol = 15;
  int mainSymbolSize = 12;
  int eResidualSymbolSize = 20;
  int vResidualSymbolSize = 16;
  int mainTextHeight = 30;
  int residualTextHeight = 25;
  int legendTextHeight = 25;
  int initialCurveThickness = 1;
  int fittedCurveThickness = 3;
  int residualCurveThickness = 1;
  int majorTickLength = 16;
  int minorTickLength = 8;
  int highlightColor = 14;
  int quitButtonColor = 12;
  int workingColor = 13;
  int formatButtonColor = 11;
  bool fixedEResidualRange = false;
  double eResidualRange[2] = {0.0, 0.0};  // x axis of the E-residual panel when fixed
  bool fixedVResidualRange = false;
  double vResidualRange[2] = {0.0, 0.0};  // y axis of the V-residual panel when fixed
};

// The eight texts of a task, in the order the entry passes them.
struct TaskTexts {
  std::string taskName = taskText("");
  std::string tidFileName = taskText("");
  std::string runMode = taskText("");
  std::string crvFileName = taskText("");
  std::string resFileName = taskText("");
  std::string phvFileName = taskText("");
  std::string cinFileName = taskText("");
  std::string versionText = taskText("");
};

struct RunState {
  // Set by the program entry before the run.
  bool windowVariant = false;  // messages go to zelmor.msg, which the end of the task closes
  int screenWidth = 0;         // pixels, 0 without a display
  int screenHeight = 0;
  int windowX = 0;  // preselection window and parameter dialog
  int windowY = 0;
  int windowWidth = 0;
  int windowHeight = 0;

  TaskTexts task;

  // zelmor.cfg, read by the configuration stage.
  PlotSettings plotSettings;
  bool writeOdrReport = false;     // line 33
  bool resultsInPlotFiles = true;  // line 34
  bool returnToDialog = false;     // line 35
  int plotWindowX = 0;             // line 38; the fit stage corrects unusable values in place
  int plotWindowY = 0;
  int plotWindowWidth = 0;
  int plotWindowHeight = 0;
  int rasterWidth = 853;  // line 40: pixel size of SVG and raster plot files
  int rasterHeight = 603;

  // The fitting library's report, open from the report stage to the end of the task when line 33
  // asks for it; the library's LUNERR and LUNRPT are then kOdrReportUnit, bound to this file.
  std::FILE* odrReportFile = nullptr;

  // The task file, left open behind its data on success: a conversion section, when
  // calibrationData.terminatorVolume announces one, is read from here with the same reader.
  std::FILE* taskFile = nullptr;
  std::optional<FreeFormatReader> taskReader;

  // Cycles of the task that have reached the parameter dialog's stage. Without a display a later
  // cycle has nobody to press the dialog's Quit, the only end of a repeating task.
  int dialogCycles = 0;
};

extern RunState runState;

// Opens an input file of the run (zelmor.cfg, the task file) for reading, past a UTF-8 byte-order
// mark at its start; nullptr when it cannot be opened or is not a file that can be read, such as
// a directory of that name.
std::FILE* openInputFile(const std::string& name);

// Closes the task file and drops its reader; does nothing when it is not open.
void closeTaskFile();

// Whether the mode's first character is c ("-" no dialog and no fitting window, ":" no dialog).
bool runModeStartsWith(char c);
// Batch mode: the mode is exactly "-" followed by blanks only.
bool isBatchMode();
