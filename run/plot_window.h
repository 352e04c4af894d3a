// The plot window's input loop: keys and clicks on the menus of the screen page select a curve,
// exclude points from the fit or take them back at the selected curve's start and end, fit again
// ("Calculate"), write a plot file or end the window ("save&Quit").
#pragma once

#include <string>
#include <string_view>

// Both weights of a point are multiplied by kSkipFactor when a skip button excludes it and by
// kRestoreFactor when one takes it back (so is pointWeight, the weight the task file gave it); a
// point whose pointWeight lies below kSkippedWeightLimit counts as excluded by a skip button.
inline constexpr double kSkipFactor = 1e-20;
inline constexpr double kRestoreFactor = 1e20;
inline constexpr double kSkippedWeightLimit = 1e-18;

// The text of the Help menu that the kit gives the plot window where the mode keeps the kit's own
// menus (a mode such as "-x").
inline constexpr std::string_view kPlotWindowHelp =
    "Using the plot window:||Click a box with mouse button 1 or type its key:|- 1 to 10 select a "
    "curve (1 alone with Return).|- +S, +E, -S, -E with Return take back or skip one point at|   "
    "the start or end of the selected curve; a number after them|   (-S3) repeats it. The right "
    "half of a skip button acts five times.|- C fits again with the points as now skipped "
    "(Calculate).|- Q accepts the fit and writes the results (save&Quit).|- The upper-case letter "
    "of a format button writes that plot file,|   then acts as save&Quit.||Exit (OK or Quit) and "
    "closing the window act as save&Quit.";

// The loop's state for the life of the plot window.
struct PlotWindowInput {
  std::string commandText;  // 256 characters, blank padded: typed since the last action
  int actionRepeat = 0;     // further runs of the last action without waiting
  int actionX = 0;          // where the last action was dispatched (page units, y upward)
  int actionY = 0;
  int key = 0;  // the latest key code from the kit
};

extern PlotWindowInput plotWindowInput;

// Waits for keys and clicks until "save&Quit" or a plot file ends the window; closing the window
// (its close box, or the kit's Exit menu) ends it as "save&Quit" does. Runs once the screen page
// with its menus is drawn.
void plotWindowLoop();

// Runs the action of the menu box that strictly contains the page point (x, y upward). Returns
// true when the action ended the plot window.
bool dispatchMenuPoint(int x, int y);

// Reads commandText as a command, sets actionRepeat, and dispatches the middle of the command's
// box (or nothing). Returns true when the action ended the plot window.
bool evaluateTypedCommand();
