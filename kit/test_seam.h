// Hooks for the tests: scripted input, a forced run without a display, and the recorded page and
// widget events to assert on. Not used by the program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kit/displaylist.h"

namespace kit {

// The page as DISFIN last finished it (internal: DISFIN hands its page over here).
Page& finishedPage();

// DISFIN of a screen plot in WINMOD("HOLD"): waits for a key or a click in the plot window.
void waitToEndScreenPlot();

namespace test {

// Appends a line to the scripted input (see kit/script.h for the lines).
void pushScript(std::string_view line);
void clearScript();
// Runs the kit as if no display could be reached (GETSCR then gives 0 and 0).
void forceHeadless(bool headless);
// The page being drawn, or the last finished one when no plot is open.
const Page& lastPage();
// The widget events so far: windows made and closed, callbacks, OK, commands, message boxes.
std::vector<std::string> widgetLog();
void clearWidgetLog();
// The page as dump lines (the format of ZELMOR_KIT_DUMP files).
std::vector<std::string> dumpLines(const Page& page);

}  // namespace test
}  // namespace kit
