// Plot files: the page of the plot window written once more into one of twelve formats, named
// after the task, with the results of the fit in a framed text block in the upper right corner.
#pragma once

#include <string>

struct PlotFormat {
  const char* device;     // the kit's device name, 4 characters
  const char* extension;  // of the file name, after the task name
  bool rasterSized;       // the image size in pixels is configuration line 40's
};

inline constexpr int kPlotFormatCount = 12;

// Format j (1 to 12), in the order of the format buttons: PS, EPS, PDF, HPGL, SVG, JAVA, WMF,
// TIFF, PNG, PPM, BMP, GIF.
const PlotFormat& plotFormat(int j);

// The file name of format j: the task name without its trailing blanks and the extension.
std::string plotFileName(int j);

// Ends the screen plot and writes the page into the file of format j; the plot window closes and
// the task goes on to its results as after "save&Quit". A plot file that cannot be made or
// completed is named on the message channel (""NAME" file cannot be created.") and the earlier
// file of that name stays.
void writePlotFile(int j);

// The results block, drawn into a plot file's upper right frame: version, date and time, task
// name, uncertainties, electrode, water, base and carbonate parameters and up to four protonation
// constants of the weak acid.
void drawResultsTextBlock();

// The seven lines of the results block as they are passed to the kit (lines 4 to 7 with their
// kit text codes); line 7 is empty when the task has no protonation constants.
struct ResultsTextLines {
  std::string line[7];
};
ResultsTextLines resultsTextLines();
