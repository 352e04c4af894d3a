// The page that shows a fitted task: the main panel (volume against reading, measured points,
// dashed initial and solid fitted curves, legend), the E-residual panel (reading correction
// against calculated pH), the V-residual panel (volume correction against volume, on the main
// panel's volume scale) and the upper right frame that holds the menus on the screen and the
// results text block in a plot file. The same page is drawn on the screen ("CONS") and into any
// of the plot-file devices.
#pragma once

#include <string>

// The plot's state for the life of the plot window.
struct PlotState {
  std::string plotDevice = "CONS";  // 4 characters, the kit's device name of the current page
  int selectedCurve = 1;            // 1 to 10
  int idPlotForm = 0;               // the plot window's form and its drawing widget
  int idPlotDrawing = 0;
  int pageWidth = 0;  // page units, as the kit reports them once the page is open
  int pageHeight = 0;
  std::string legendBuffer;  // 300 characters in which the kit collects the legend lines
};

extern PlotState plotState;

// The progress message ": Creating plot ...", then the screen page: setUpPlotPage and
// drawPlotPanels with plotDevice "CONS".
void drawPlot();

// Closes the widget window that is open (the fitting window, or the plot window when a file is
// written), opens the plot window and the page for plotDevice, and selects curve 1.
void setUpPlotPage();

// Computes the ranges and draws the three panels and the legend. On the screen it ends with the
// frame and the menus; on a file device after the V-residual panel.
void drawPlotPanels();

// Closes the widget window that stands open before the plot window opens (SENDOK, WGFIN).
void closeOpenWidgetWindow();

// The sizes of zelmor.cfg as the page uses them. Sizes in page units (symbol sizes, text heights,
// tick lengths) are held to 0 to kMaxPageSize, the width of a page, and curve thicknesses to 1 to
// kMaxCurveThickness hairlines: the file takes any integer, and larger values only hide the plot
// while they reach arithmetic that overflows.
inline constexpr int kMaxPageSize = 2970;
inline constexpr int kMaxCurveThickness = 100;
int pageSize(int configured);
int curveThickness(int configured);
