/*
 * Passes the test hooks on to the script queue, the headless switch, the widget event log and the
 * page dump. lastPage gives the page being drawn while state().level is above zero, and otherwise
 * the page that finishedPage keeps.
 */
#include "kit/test_seam.h"

#include "kit/display.h"
#include "kit/dump.h"
#include "kit/script.h"
#include "kit/state.h"
#include "kit/widgets.h"

namespace kit {

Page& finishedPage() {
  static Page page;
  return page;
}

namespace test {

void pushScript(std::string_view line) {
  pushScriptLine(line);
}
void clearScript() {
  kit::clearScript();
}
void forceHeadless(bool headless) {
  setForcedHeadless(headless);
}

const Page& lastPage() {
  if (state().level > 0) return state().page;
  return finishedPage();
}

std::vector<std::string> widgetLog() {
  return widgetEventLog();
}
void clearWidgetLog() {
  widgetEventLog().clear();
}
std::vector<std::string> dumpLines(const Page& page) {
  return pageDumpLines(page);
}

}  // namespace test
}  // namespace kit
