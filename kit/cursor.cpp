// The cursor routines of the plot window: setting the pointer and waiting for a key or a click,
// from the drawing widget or from the script.
#include <cmath>
#include <cstdlib>

#include "kit/dislin.h"
#include "kit/keyword.h"
#include "kit/log.h"
#include "kit/native.h"
#include "kit/screen.h"
#include "kit/script.h"
#include "kit/state.h"
#include "kit/test_seam.h"
#include "kit/widgets.h"

namespace kit {

namespace {

constexpr int kButton1 = 5;

bool readMode = false;
int lastX = 0, lastY = 0;  // page units, y from the top
std::string typedAhead;    // the rest of a scripted "type" line

int screenPageWidth() {
  const KitState& kit = state();
  return kit.level > 0 ? kit.page.width : kit.device.pageWidth;
}

// Pixels per page unit in the drawing widget.
double drawScale(int drawId) {
  int width = 0, height = 0;
  if (!nativeAvailable() || !nativeDrawSize(drawId, width, height) || width <= 0) return 0;
  return static_cast<double>(width) / screenPageWidth();
}

bool isCursorVerb(const std::string& verb) {
  return verb == "key" || verb == "type" || verb == "click";
}

// The next scripted cursor input, when the script holds one.
bool scriptedInput(int& x, int& y, int& key) {
  if (typedAhead.empty()) {
    std::optional<ScriptLine> line = peekScript();
    if (!line || !isCursorVerb(line->verb)) return false;
    popScript();
    if (line->verb == "key") {
      key = std::atoi(line->rest.c_str());
      x = lastX;
      y = lastY;
      return true;
    }
    if (line->verb == "click") {
      auto [first, second] = splitWord(line->rest);
      lastX = std::atoi(first.c_str());
      lastY = std::atoi(second.c_str());
      x = lastX;
      y = lastY;
      key = kButton1;
      return true;
    }
    typedAhead = line->rest;
    if (typedAhead.empty()) return false;
  }
  key = static_cast<signed char>(typedAhead.front());
  typedAhead.erase(0, 1);
  x = lastX;
  y = lastY;
  return true;
}

}  // namespace

void waitToEndScreenPlot() {
  int x = 0, y = 0, key = 0;
  if (scriptedInput(x, y, key)) return;
  int drawId = state().device.targetWidget;
  if (drawScale(drawId) <= 0) return;  // nobody could answer
  screenShow();
  int px = 0, py = 0;
  nativeWaitCursorInput(drawId, px, py, key);
}

}  // namespace kit

// The pointer keeps the toolkit's arrow in every mode.
void CSRTYP(std::string_view) {}

void CSRMOD(std::string_view mode, std::string_view what) {
  (void)what;
  if (kit::keywordIs(mode, "READ")) kit::readMode = true;
  if (kit::keywordIs(mode, "SET")) kit::readMode = false;
}

void CSRPOS(int& x, int& y, int& key) {
  int drawId = kit::state().device.targetWidget;
  double scale = kit::drawScale(drawId);
  if (!kit::readMode) {
    kit::lastX = x;
    kit::lastY = y;
    if (scale > 0) {
      kit::nativeWarpPointer(drawId, static_cast<int>(std::lround(x * scale)),
                             static_cast<int>(std::lround(y * scale)));
    }
    return;
  }
  kit::screenShow();
  if (kit::scriptedInput(x, y, key)) {
    kit::logWidgetEvent("cursor " + std::to_string(x) + " " + std::to_string(y) + " " +
                        std::to_string(key));
    return;
  }
  if (scale <= 0) {
    // No one can answer: the plot window is closed, which accepts it as it stands, whatever was
    // typed before.
    if (!kit::peekScript()) kit::noteNoDisplay();
    x = kit::lastX;
    y = kit::lastY;
    key = kit::kWindowClosedKey;
    return;
  }
  int px = 0, py = 0;
  kit::nativeWaitCursorInput(drawId, px, py, key);
  x = kit::lastX = static_cast<int>(std::lround(px / scale));
  y = kit::lastY = static_cast<int>(std::lround(py / scale));
}

void SETXID(int id, std::string_view kind) {
  if (kit::keywordIs(kind, "WIDGET")) {
    kit::state().device.targetWidget = id;
  } else {
    kit::logWarning("SETXID: only drawing widgets can take the screen plot");
  }
}

void WINTIT(std::string_view title) {
  kit::state().device.windowTitle = std::string(kit::trimTrailing(title));
  int drawId = kit::state().device.targetWidget;
  if (drawId != 0 && kit::nativeAvailable()) {
    kit::nativeSetTitleOfWindowOf(drawId, kit::state().device.windowTitle);
  }
}
