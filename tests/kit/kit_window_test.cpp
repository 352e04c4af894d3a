// The kit's real windows under an X server (Xvfb without a window manager): user actions made with
// xdotool reach the callbacks, the drawing widget shows the page, the cursor input reports page
// coordinates and key codes, and Quit ends the process with status 0.
#include <gtest/gtest.h>
#include <unistd.h>
// X headers after gtest: their macros (None, Bool, Status) would meet gtest's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <Xm/List.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kit/dislin.h"
#include "kit/native.h"
#include "kit/test_seam.h"
#include "kit/widgets.h"
#include "kit/x11_display.h"
#include "window_test_support.h"

namespace {

using KitWindows = window_test::RealDisplayTest;
using KitWindowsDeathTest = window_test::RealDisplayTest;

Widget widgetOf(int id) {
  return static_cast<Widget>(kit::findWidget(id)->native);
}

// The screen position of a point of a widget.
void screenPoint(Widget w, int x, int y, int& sx, int& sy) {
  Window child = 0;
  Display* dpy = kit::openDisplay();
  XTranslateCoordinates(dpy, XtWindow(w), DefaultRootWindow(dpy), x, y, &sx, &sy, &child);
}

void centreOf(int id, int& sx, int& sy) {
  Widget w = widgetOf(id);
  Dimension width = 0, height = 0;
  XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
  screenPoint(w, width / 2, height / 2, sx, sy);
}

// Runs xdotool commands one after the other in the background while the kit's event loop runs.
// The window is mapped before they start, and the server hands the program their events in
// order, so no pause is needed between them. Each command is its own xdotool call: "type" and
// "key" take every word after them.
void xdotoolLater(const std::vector<std::string>& commands) {
  std::string line;
  for (const std::string& command : commands) {
    line += (line.empty() ? "xdotool " : " && xdotool ") + command;
  }
  ASSERT_GT(window_test::startHelper(line + " >/dev/null 2>&1"), 0);
}

std::string clickAt(int x, int y, int button = 1) {
  return "mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click " +
         std::to_string(button);
}

std::vector<int> reported;
int idList = 0, idValue = 0, idFitted = 0, idOk = 0, idQuit = 0;

void onEvent(int& id) {
  reported.push_back(id);
}

void buildDialog() {
  reported.clear();
  SWGPOP("NOOK");
  SWGPOP("NOQUIT");
  SWGPOS(64, 51);
  SWGSIZ(636, 460);
  SWGTIT("kit window test");
  int main = 0, row = 0, form = 0, column = 0;
  WGINI("VERT", main);
  WGBAS(main, "HORI", row);
  SWGSPC(1.0, 0.5);
  SWGWTH(7);
  WGOK(row, idOk);
  SWGWTH(8);
  WGQUIT(row, idQuit);
  WGBAS(main, "FORM", form);
  SWGPOS(0, 0);
  SWGSIZ(596, 10);
  SWGWTH(30);
  WGBAS(form, "VERT", column);
  WGLIS(column, "Parameter  1: pKw|Parameter  2: E0|Parameter  3: ln10RTzF", 1, idList);
  SWGCBK(idList, onEvent);
  WGLTXT(column, "Initial value: ", "  1.400000E+01", 32, idValue);
  SWGCBK(idValue, onEvent);
  WGBUT(column, "Fitted", 1, idFitted);
  SWGCBK(idFitted, onEvent);
}

TEST_F(KitWindows, EveryUserActionIsReportedToItsCallback) {
  buildDialog();
  REAWGT();
  std::string shot = std::string(KIT_TEST_OUTPUT_DIR) + "/kit_dialog_window.png";
  std::string command = "import -window root -crop 700x520+50+40 " + shot + " >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << "screenshot into " << shot;
  Widget list = widgetOf(idList);
  Position ix = 0, iy = 0;
  Dimension iw = 0, ih = 0;
  ASSERT_TRUE(XmListPosToBounds(list, 2, &ix, &iy, &iw, &ih));
  int listX = 0, listY = 0, fieldX = 0, fieldY = 0, boxX = 0, boxY = 0, okX = 0, okY = 0;
  screenPoint(list, ix + iw / 2, iy + ih / 2, listX, listY);
  centreOf(idValue, fieldX, fieldY);
  centreOf(idFitted, boxX, boxY);
  centreOf(idOk, okX, okY);
  std::string clearField = "key --delay 20 End";
  for (int i = 0; i < 14; ++i) clearField += " BackSpace";
  xdotoolLater({clickAt(listX, listY), clickAt(fieldX, fieldY), clearField, "type --delay 20 1.5E3",
                "key Return", clickAt(boxX, boxY), clickAt(okX, okY)});
  WGFIN();
  EXPECT_EQ(reported, (std::vector<int>{idList, idValue, idFitted}));
  int item = 0;
  GWGLIS(idList, item);
  EXPECT_EQ(item, 2);
  std::string text;
  GWGTXT(idValue, text);
  EXPECT_EQ(text, "1.5E3");
}

// Return and the keypad's Enter press the button that has the focus, as Space does.
TEST_F(KitWindows, ReturnPressesTheFocusedButton) {
  for (const char* key : {"Return", "KP_Enter"}) {
    SCOPED_TRACE(key);
    buildDialog();
    SWGFOC(idOk);
    REAWGT();
    kit::test::clearWidgetLog();
    // Without a window manager the keyboard follows the pointer: it rests on the window.
    int okX = 0, okY = 0;
    centreOf(idOk, okX, okY);
    xdotoolLater({"mousemove " + std::to_string(okX) + " " + std::to_string(okY),
                  std::string("key ") + key});
    WGFIN();
    EXPECT_TRUE(reported.empty());
    std::vector<std::string> log = kit::test::widgetLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "ok"), log.end());
  }
}

// Return in a text field reports the field and nothing else; in a list it presses the button that
// the program last gave the focus (the window's default button).
TEST_F(KitWindows, ReturnInAFieldIsTheFieldsAndInAListTheDefaultButtons) {
  buildDialog();
  SWGFOC(idOk);
  REAWGT();
  Widget list = widgetOf(idList);
  Position ix = 0, iy = 0;
  Dimension iw = 0, ih = 0;
  ASSERT_TRUE(XmListPosToBounds(list, 3, &ix, &iy, &iw, &ih));
  int listX = 0, listY = 0, fieldX = 0, fieldY = 0;
  screenPoint(list, ix + iw / 2, iy + ih / 2, listX, listY);
  centreOf(idValue, fieldX, fieldY);
  // Were the field's Return to press OK as well, the window would be gone before the list click.
  xdotoolLater({clickAt(fieldX, fieldY), "key Return", clickAt(listX, listY), "key Return"});
  WGFIN();
  EXPECT_EQ(reported, (std::vector<int>{idValue, idList}));
}

// A value typed into a field without Return is reported before the user's next action: before a
// click on another list item (while the list still has the item the value was typed for), and
// before OK ends the window.
std::vector<int> selectionSeen;
void onEventSeeingTheSelection(int& id) {
  reported.push_back(id);
  int item = 0;
  GWGLIS(idList, item);
  selectionSeen.push_back(item);
  // Like the parameter dialog's refresh, which shows the selection it knows.
  if (id == idValue) SWGLIS(idList, item);
}

TEST_F(KitWindows, TextTypedWithoutReturnIsReportedBeforeTheNextAction) {
  buildDialog();
  SWGCBK(idList, onEventSeeingTheSelection);
  SWGCBK(idValue, onEventSeeingTheSelection);
  selectionSeen.clear();
  REAWGT();
  Position ix = 0, iy = 0;
  Dimension iw = 0, ih = 0;
  ASSERT_TRUE(XmListPosToBounds(widgetOf(idList), 3, &ix, &iy, &iw, &ih));
  int listX = 0, listY = 0, fieldX = 0, fieldY = 0, okX = 0, okY = 0;
  screenPoint(widgetOf(idList), ix + iw / 2, iy + ih / 2, listX, listY);
  centreOf(idValue, fieldX, fieldY);
  centreOf(idOk, okX, okY);
  std::string clearField = "key --delay 20 End";
  for (int i = 0; i < 14; ++i) clearField += " BackSpace";
  xdotoolLater({clickAt(fieldX, fieldY), clearField, "type --delay 20 2.5", clickAt(listX, listY),
                clickAt(fieldX, fieldY), clearField, "type --delay 20 7", clickAt(okX, okY)});
  WGFIN();
  EXPECT_EQ(reported, (std::vector<int>{idValue, idList, idValue}));
  EXPECT_EQ(selectionSeen, (std::vector<int>{1, 3, 3}));
  std::string text;
  GWGTXT(idValue, text);
  EXPECT_EQ(text, "7");
}

struct FieldView {
  int columnWidth = 0, fieldWidth = 0;
  bool wholeTextShown = false;
};
std::vector<FieldView> views;

// The value field's size, its column's, and whether its first and last characters are in view.
FieldView viewOfValueField() {
  Widget field = widgetOf(idValue);
  FieldView view;
  Dimension width = 0, columnWidth = 0;
  XtVaGetValues(field, XmNwidth, &width, nullptr);
  XtVaGetValues(XtParent(XtParent(field)), XmNwidth, &columnWidth, nullptr);
  view.fieldWidth = width;
  view.columnWidth = columnWidth;
  Position x0 = 0, x1 = 0, y = 0;
  bool first = XmTextFieldPosToXY(field, 0, &x0, &y);
  bool last = XmTextFieldPosToXY(field, XmTextFieldGetLastPosition(field), &x1, &y);
  view.wholeTextShown = first && last && x0 >= 0 && x1 <= static_cast<Position>(width);
  return view;
}

// What the parameter dialog does on a selection: new items, a new value, the focus back on OK.
void refreshOnSelect(int& id) {
  reported.push_back(id);
  int item = 0;
  GWGLIS(idList, item);
  SWGATT(idList, "A|B|C", "LIST");
  SWGTXT(idValue, item == 2 ? " -1.000000E+00" : "  3.950000E+02");
  SWGFOC(idOk);
  kit::nativeProcessPending();
  views.push_back(viewOfValueField());
}

TEST_F(KitWindows, ColumnHoldsItsSizeThroughSelectionsAndNewTexts) {
  buildDialog();
  SWGCBK(idList, refreshOnSelect);
  REAWGT();
  views = {viewOfValueField()};
  int clicks[2][2] = {};
  for (int item : {2, 3}) {
    Position ix = 0, iy = 0;
    Dimension iw = 0, ih = 0;
    ASSERT_TRUE(XmListPosToBounds(widgetOf(idList), item, &ix, &iy, &iw, &ih));
    screenPoint(widgetOf(idList), ix + 10, iy + ih / 2, clicks[item - 2][0], clicks[item - 2][1]);
  }
  // Two clicks on a list within the multi-click time are one double click: the second waits it out.
  const double multiClick = XtGetMultiClickTime(kit::openDisplay()) / 1000.0 + 0.1;
  xdotoolLater({clickAt(clicks[0][0], clicks[0][1]), "sleep " + std::to_string(multiClick),
                clickAt(clicks[1][0], clicks[1][1]), "key Return"});
  WGFIN();
  ASSERT_EQ(views.size(), 3u);
  EXPECT_GE(views[0].columnWidth, 596);  // the width SWGSIZ gave it
  for (const FieldView& view : views) {
    EXPECT_EQ(view.columnWidth, views[0].columnWidth);
    EXPECT_EQ(view.fieldWidth, views[0].fieldWidth);
    EXPECT_TRUE(view.wholeTextShown);
  }
}

// A field made after SWGWTH(n) shows n average characters of its own font.
TEST_F(KitWindows, FileFieldIsAsWideAsTheCharactersAskedFor) {
  SWGPOS(64, 51);
  SWGSIZ(636, 460);
  int main = 0, row = 0, ok = 0, field = 0;
  WGINI("VERT", main);
  WGBAS(main, "HORI", row);
  SWGWTH(7);
  WGOK(row, ok);
  SWGWTH(38);
  WGFIL(row, "Change TASKNAME", "/data/titrations/run2", "*.tid", field);
  REAWGT();
  Widget w = widgetOf(field);
  XmRenderTable table = nullptr;
  Dimension width = 0;
  XtVaGetValues(w, XmNrenderTable, &table, XmNwidth, &width, nullptr);
  ASSERT_NE(table, nullptr);
  XmString sample = XmStringCreateLocalized(
      const_cast<char*>("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"));
  double average = XmStringWidth(table, sample) / 52.0;
  XmStringFree(sample);
  EXPECT_GE(width, 38 * average);
  SENDOK();
  WGFIN();
}

// A message box is titled like the window it is opened from, not by the toolkit's widget name.
TEST_F(KitWindows, MessageBoxCarriesTheTitleOfItsWindow) {
  buildDialog();
  REAWGT();
  std::string windows = std::string(KIT_TEST_OUTPUT_DIR) + "/kit_message_windows.txt";
  std::remove(windows.c_str());
  int centreX = 0, centreY = 0;
  centreOf(idOk - 2, centreX, centreY);  // the window's main container; the box opens centred
  // The windows are listed once the box is mapped; then Return closes it.
  std::string line =
      "xdotool search --sync --onlyvisible --classname '^message_popup$' && "
      "xwininfo -root -children > " +
      windows + " && xdotool mousemove " + std::to_string(centreX) + " " + std::to_string(centreY) +
      " key Return";
  ASSERT_GT(window_test::startHelper(line + " >/dev/null 2>&1"), 0);
  MSGBOX("Modifying the initial parameters:|Choose ...");
  std::ifstream in(windows);
  std::stringstream listing;
  listing << in.rdbuf();
  EXPECT_NE(listing.str().find("\"kit window test\": (\"message_popup\""), std::string::npos)
      << listing.str();
  SENDOK();
  WGFIN();
}

TEST_F(KitWindowsDeathTest, QuitButtonEndsTheProcessWithStatusZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the child opens its own connection
  auto pressQuit = []() {
    buildDialog();
    REAWGT();
    int quitX = 0, quitY = 0;
    centreOf(idQuit, quitX, quitY);
    xdotoolLater({clickAt(quitX, quitY)});
    WGFIN();
    std::exit(7);  // OK would come back here
  };
  EXPECT_EXIT(pressQuit(), ::testing::ExitedWithCode(0), "");
}

// The plot window of the program: a FORM window with a drawing widget at (1, 1), the page with
// the widget's aspect.
struct PlotWindow {
  int form = 0, draw = 0;
  int pageWidth = 2970, pageHeight = 0;
  int drawWidth = 611, drawHeight = 436;
};

PlotWindow openPlotWindow() {
  PlotWindow plot;
  SWGPOP("NOOK");
  SWGPOP("NOQUIT");
  SWGPOP("NOHELP");
  SWGPOS(64, 51);
  SWGSIZ(plot.drawWidth + 11, plot.drawHeight + 36);
  SWGTIT("Zelmor (use keyboard or mouse button 1 to choose)");
  WGINI("FORM", plot.form);
  SWGPOS(1, 1);
  SWGSIZ(plot.drawWidth, plot.drawHeight);
  WGDRAW(plot.form, plot.draw);
  REAWGT();
  SETXID(plot.draw, "WIDGET");
  plot.pageHeight = static_cast<int>(2970.0 / plot.drawWidth * plot.drawHeight);
  METAFL("CONS");
  PAGE(plot.pageWidth, plot.pageHeight);
  SCRMOD("REVERS");
  DISINI();
  ERASE();
  PAGORG("BOTTOM");
  SETVLT("VGA");
  return plot;
}

unsigned long pixelAt(XImage* image, int x, int y) {
  return XGetPixel(image, x, y) & 0xFFFFFF;
}

TEST_F(KitWindows, DrawingWidgetShowsThePage) {
  PlotWindow plot = openPlotWindow();
  // The window waits for its first page: shown at once, it would show a bare black area while
  // the page is drawn.
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(kit::openDisplay(), XtWindow(widgetOf(plot.draw)), &attributes));
  EXPECT_NE(attributes.map_state, IsViewable);
  WINTIT("zelmor 1.0 (use keyboard or mouse button 1 to choose)");
  MIXALF();
  HEIGHT(30);
  AXCLRS(8, "ALL", "XY");
  AXSPOS(250, 155);
  AXSLEN(1234, plot.pageHeight - 685);
  NAME("V]$ (cm[3$)", "X");
  NAME("E (mV)", "Y");
  GRAF(0, 10, 0, 2, -300, 300, -300, 100);
  SETCLR(8);
  DOTL();
  GRID(1, 1);
  SOLID();
  SETCLR(4);
  THKCRV(3);
  std::vector<double> x, y;
  for (int i = 0; i <= 100; ++i) {
    x.push_back(i / 10.0);
    y.push_back(280 * std::tanh((i / 10.0 - 5) * 1.5));
  }
  CURVE(x.data(), y.data(), static_cast<int>(x.size()));
  HSYMBL(20);
  for (int i = 0; i <= 100; i += 10)
    RLSYMB(21, x[static_cast<std::size_t>(i)], y[static_cast<std::size_t>(i)]);
  ENDGRF();
  SETCLR(-1);
  RNDREC(1494, plot.pageHeight - 10, 2970 - 10 - 1494, 480, 2);
  SETCLR(14);
  SHDPAT(16);
  RECTAN(2360, plot.pageHeight - 470, 240, 60);
  SHDPAT(0);
  SETCLR(-1);
  TXTJUS("CENT");
  MESSAG("Calculate", 2480, plot.pageHeight - 470 + 45);
  SENDBF();

  std::string shot = std::string(KIT_TEST_OUTPUT_DIR) + "/kit_plot_window.png";
  std::string command = "import -window root -crop 640x520+50+40 " + shot + " >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << "screenshot into " << shot;

  Display* dpy = kit::openDisplay();
  Widget draw = widgetOf(plot.draw);
  XImage* image = XGetImage(dpy, XtWindow(draw), 0, 0, static_cast<unsigned>(plot.drawWidth),
                            static_cast<unsigned>(plot.drawHeight), AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  double s = static_cast<double>(plot.drawWidth) / plot.pageWidth;
  auto pixelOfPage = [&](double px, double py) {
    return pixelAt(image, static_cast<int>(std::lround(px * s)),
                   static_cast<int>(std::lround((plot.pageHeight - py) * s)));
  };
  EXPECT_EQ(pixelOfPage(20, 20), 0xFFFFFFu);                       // reversed: white paper
  EXPECT_EQ(pixelOfPage(2400, plot.pageHeight - 455), 0xFFFF55u);  // inside the yellow box
  // The red curve crosses the middle of the axis system (x 5, E 0).
  int red = 0;
  double cx = 250 + 1234 / 2.0, cy = 155 + (plot.pageHeight - 685) / 2.0;
  for (int dx = -3; dx <= 3; ++dx) {
    for (int dy = -3; dy <= 3; ++dy) {
      unsigned long p = pixelAt(image, static_cast<int>(cx * s) + dx,
                                static_cast<int>((plot.pageHeight - cy) * s) + dy);
      if (((p >> 16) & 0xFF) > 150 && ((p >> 8) & 0xFF) < 60 && (p & 0xFF) < 60) ++red;
    }
  }
  EXPECT_GT(red, 0);
  XDestroyImage(image);
  WINMOD("NOHOLD");
  DISFIN();
  SENDOK();
  WGFIN();
}

TEST_F(KitWindows, CursorInputReturnsPageCoordinatesAndKeyCodes) {
  PlotWindow plot = openPlotWindow();
  Widget draw = widgetOf(plot.draw);
  int sx = 0, sy = 0;
  const int px = 235, py = 248;  // in the drawing widget
  screenPoint(draw, px, py, sx, sy);
  std::string toDrawing = "key --window " + std::to_string(XtWindow(draw)) + " ";
  CSRMOD("READ", "POS");
  double s = static_cast<double>(plot.drawWidth) / plot.pageWidth;
  int expectedX = static_cast<int>(std::lround(px / s));
  int expectedY = static_cast<int>(std::lround(py / s));
  struct Input {
    std::string action;
    int key;
  };
  const Input inputs[] = {{clickAt(sx, sy), 5},           {toDrawing + "s", 's'},
                          {toDrawing + "Return", 13},     {toDrawing + "Left", 1},
                          {toDrawing + "Escape", 27},     {toDrawing + "shift+a", 'A'},
                          {clickAt(sx + 9, sy + 9, 3), 6}};
  for (const Input& input : inputs) {
    // CSRPOS first shows the page and handles what is pending, then waits: each input is sent
    // as it starts, so that it arrives while CSRPOS waits for it.
    xdotoolLater({input.action});
    int x = 0, y = 0, key = 0;
    CSRPOS(x, y, key);
    EXPECT_EQ(key, input.key);
    if (input.key == 5) {
      EXPECT_EQ(x, expectedX);
      EXPECT_EQ(y, expectedY);
    }
  }
  WINMOD("NOHOLD");
  DISFIN();
  SENDOK();
  WGFIN();
}

// Keys that arrive before the program asks for them, all at once, are kept in order: none is
// lost while CSRPOS shows the page and handles what is pending.
TEST_F(KitWindows, CursorInputKeepsABurstOfKeysInOrder) {
  PlotWindow plot = openPlotWindow();
  SENDBF();  // the window is shown with its page
  const std::string window = std::to_string(XtWindow(widgetOf(plot.draw)));
  ASSERT_EQ(window_test::run("xdotool key --window " + window + " --delay 0 minus S 3 Return q"),
            0);
  CSRMOD("READ", "POS");
  std::vector<int> keys;
  for (int i = 0; i < 5; ++i) {
    int x = 0, y = 0, key = 0;
    CSRPOS(x, y, key);
    keys.push_back(key);
  }
  EXPECT_EQ(keys, (std::vector<int>{'-', 'S', '3', 13, 'q'}));
  WINMOD("NOHOLD");
  DISFIN();
  SENDOK();
  WGFIN();
}

}  // namespace
