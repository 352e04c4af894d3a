// The curve-and-skip menu and the command menu of the plot window.
#include "run/plot_menus.h"

#include <string>

#include "kit/dislin.h"
#include "model/calibration_data.h"
#include "run/plot_page.h"
#include "run/run_state.h"
#include "textio/free_format_writer.h"
#include "textio/record_layout.h"

namespace {

MenuBox curveSkipMenu[kCurveSkipBoxCount];
MenuBox commandMenu[kCommandBoxCount];

// The labels of command boxes 1 to 15; the one upper-case letter of boxes 1 to 14 is the key
// that chooses the box.
constexpr const char* kCommandLabels[15] = {"pS",   "Eps", "Pdf",       "Hpgl",      "sVg",
                                            "Java", "Wmf", "Tiff",      "pNg",       "ppM",
                                            "Bmp",  "Gif", "save&Quit", "Calculate", "working..."};

constexpr const char* kSkipLabels[4] = {"+start", "+end", "-start", "-end"};

constexpr int kMenuTextHeight = 30;
constexpr int kBoxHeight = 60;
constexpr int kCurveBoxWidth = 210;
constexpr int kSkipButtonWidth = 150;
constexpr int kFilledBoxColor = 7;  // an existing curve that is not selected
constexpr int kEmptyBoxColor = 8;   // no such curve; also the idle "working..." box
constexpr int kDotSymbol = 21;

// A count or a curve number as the message channel writes an integer: a blank, a minus sign
// when negative, the digits; the trailing blanks of the text are not drawn.
std::string integerText(int value) {
  std::string text(16, ' ');
  writeFreeLine(text, {value});
  return std::string(withoutTrailingBlanks(text));
}

void drawFilledBox(const MenuBox& box, int width, int color) {
  SETCLR(color);
  SHDPAT(16);
  RECTAN(box.left, box.bottom, width, kBoxHeight);
  SHDPAT(0);
}

}  // namespace

const MenuBox& curveSkipBox(int k) {
  return curveSkipMenu[k - 1];
}

const MenuBox& commandBox(int j) {
  return commandMenu[j - 1];
}

const char* commandLabel(int j) {
  return kCommandLabels[j - 1];
}

void layoutPlotMenus(int pageWidth, int pageHeight) {
  const int a = 52 * pageWidth / 100;
  for (int k = 1; k <= 10; ++k) {
    MenuBox& box = curveSkipMenu[k - 1];
    box.left = a + 230 * ((k - 1) / 5);
    box.right = box.left + kCurveBoxWidth;
    box.bottom = pageHeight - 470 + 75 * (4 - (k - 1) % 5);
    box.top = box.bottom + kBoxHeight;
  }
  // The skip column: the "+" pair in the first two rows, the "-" pair in the last two; the
  // middle row holds the icons of one and five points.
  const int skipBottoms[4] = {pageHeight - 170, pageHeight - 245, pageHeight - 395,
                              pageHeight - 470};
  for (int s = 0; s < 4; ++s) {
    MenuBox& box = curveSkipMenu[kSkipPlusStart - 1 + s];
    box = {a + 550, a + 700, skipBottoms[s], skipBottoms[s] + kBoxHeight};
  }
  for (int j = 1; j <= 12; ++j) {
    MenuBox& box = commandMenu[j - 1];
    box.left = pageWidth - 320 + 140 * ((j - 1) / 6);
    box.right = box.left + 120;
    box.bottom = pageHeight - 470 + 75 * (5 - (j - 1) % 6);
    box.top = box.bottom + kBoxHeight;
  }
  const int commandBottoms[5] = {pageHeight - 95, pageHeight - 470, pageHeight - 395,
                                 pageHeight - 170, pageHeight - 245};
  for (int j = kSaveAndQuitBox; j <= kSlopeField; ++j) {
    const int bottom = commandBottoms[j - kSaveAndQuitBox];
    commandMenu[j - 1] = {pageWidth - 610, pageWidth - 370, bottom, bottom + kBoxHeight};
  }
}

void drawCurveBox(int k) {
  const PlotSettings& settings = runState.plotSettings;
  const CalibrationData& data = calibrationData;
  const MenuBox& box = curveSkipBox(k);
  const bool exists = k <= data.curveCount;
  int fill = kFilledBoxColor;
  if (k == plotState.selectedCurve) {
    fill = settings.highlightColor;
  } else if (!exists) {
    fill = kEmptyBoxColor;
  }
  drawFilledBox(box, kCurveBoxWidth, fill);
  SETCLR(settings.foregroundColor);
  if (exists) {
    MESSAG(integerText(data.skipAtStart[k - 1]), (78 * box.left + 22 * box.right) / 100,
           box.textY());
    MESSAG(integerText(data.skipAtEnd[k - 1]), (28 * box.left + 72 * box.right) / 100, box.textY());
    SETCLR(settings.curveColor[k - 1]);
  }
  LINWID(5);
  RECTAN(box.left, box.bottom, kCurveBoxWidth, kBoxHeight);
  LINE(box.middleX(), box.bottom, box.middleX(), box.top - 1);
  LINWID(1);
}

void drawPlotMenus() {
  const PlotSettings& settings = runState.plotSettings;
  const CalibrationData& data = calibrationData;
  auto curveNumberColor = [&](int k) {
    return k <= data.curveCount ? settings.curveColor[k - 1] : settings.foregroundColor;
  };

  HEIGHT(kMenuTextHeight);
  LINWID(1);
  SOLID();
  TXTJUS("RIGHT");
  for (int k = 1; k <= 5; ++k) {
    const MenuBox& box = curveSkipBox(k);
    SETCLR(curveNumberColor(k));
    MESSAG(integerText(k), box.left - 10, box.textY());
  }
  const MenuBox& box1 = curveSkipBox(1);
  const MenuBox& box6 = curveSkipBox(6);
  SETCLR(settings.foregroundColor);
  MESSAG("c", box1.left - 10, box1.top + 45);

  TXTJUS("CENT");
  for (int k = 1; k <= 10; ++k) drawCurveBox(k);
  SETCLR(settings.foregroundColor);
  for (const MenuBox* box : {&box1, &box6}) {
    MESSAG("S", (78 * box->left + 22 * box->right) / 100, box1.top + 45);
    MESSAG("E", (28 * box->left + 72 * box->right) / 100, box1.top + 45);
  }
  MESSAG("Number of skipped data:", (43 * box1.left + 57 * box6.right) / 100, box1.top + 90);

  TXTJUS("LEFT");
  for (int k = 6; k <= 10; ++k) {
    const MenuBox& box = curveSkipBox(k);
    SETCLR(curveNumberColor(k));
    MESSAG(integerText(k).substr(1), box.right + 10, box.textY());
  }
  SETCLR(settings.foregroundColor);
  MESSAG("c", box6.right + 10, box1.top + 45);

  TXTJUS("CENT");
  for (int s = kSkipPlusStart; s <= kSkipMinusEnd; ++s) {
    const MenuBox& box = curveSkipBox(s);
    drawFilledBox(box, kSkipButtonWidth, settings.highlightColor);
    SETCLR(settings.foregroundColor);
    MESSAG(kSkipLabels[s - kSkipPlusStart], box.middleX(), box.textY());
    RECTAN(box.left, box.bottom, kSkipButtonWidth, kBoxHeight);
  }
  const MenuBox& plusStart = curveSkipBox(kSkipPlusStart);
  const MenuBox& plusEnd = curveSkipBox(kSkipPlusEnd);
  const MenuBox& minusStart = curveSkipBox(kSkipMinusStart);
  const MenuBox& minusEnd = curveSkipBox(kSkipMinusEnd);
  MESSAG("Skip", plusStart.middleX(), plusStart.top + 82);
  MESSAG("less at", plusStart.middleX(), plusStart.top + 37);
  MESSAG("more at", minusStart.middleX(), minusStart.top + 37);
  // The line down the skip column splits every button into a half that acts once and a half
  // that acts five times.
  LINE(plusStart.middleX(), plusStart.top, plusStart.middleX(), minusEnd.bottom);

  // One dot over the left halves, five over the right halves, in the free row of the column.
  const int l = plusStart.left;
  const int r = plusStart.right;
  const int y12 = plusEnd.bottom;
  const int y13 = minusStart.top;
  HSYMBL(4 * pageSize(settings.mainSymbolSize) / 5);
  SYMBOL(kDotSymbol, (3 * l + r) / 4, (3 * y12 + y13) / 4);
  SYMBOL(kDotSymbol, (l + 3 * r) / 4, (3 * y12 + y13) / 4);
  for (int x : {(3 * l + 5 * r) / 8, (l + 7 * r) / 8}) {
    for (int y : {(5 * y12 + 3 * y13) / 8, (7 * y12 + y13) / 8}) SYMBOL(kDotSymbol, x, y);
  }

  // The pointer waits on "Calculate"; CSRPOS counts y down from the top of the page.
  const MenuBox& calculate = commandBox(kCalculateBox);
  int pointerX = calculate.middleX();
  int pointerY = plotState.pageHeight - calculate.middleY();
  int key = 0;
  CSRMOD("SET", "POS");
  CSRPOS(pointerX, pointerY, key);
  CSRMOD("READ", "POS");

  for (int j = 1; j <= kWorkingBox; ++j) {
    const MenuBox& box = commandBox(j);
    int fill = settings.formatButtonColor;
    if (j == kSaveAndQuitBox) fill = settings.quitButtonColor;
    if (j == kCalculateBox) fill = settings.highlightColor;
    if (j == kWorkingBox) fill = kEmptyBoxColor;
    drawFilledBox(box, box.right - box.left, fill);
    SETCLR(settings.foregroundColor);
    MESSAG(commandLabel(j), box.middleX(), box.textY());
    RECTAN(box.left, box.bottom, box.right - box.left, kBoxHeight);
  }

  TXTJUS("RIGHT");
  const MenuBox& pKwField = commandBox(kPKwField);
  const MenuBox& slopeField = commandBox(kSlopeField);
  MESSAG(withoutTrailingBlanks(layoutLine("(4HpKw=,F6.3)", {data.paramValue[kParamPKw - 1]})),
         pKwField.right, pKwField.textY());
  MESSAG(withoutTrailingBlanks(layoutLine("(2Hm=,F7.4)", {data.paramValue[kParamSlope - 1]})),
         slopeField.right, slopeField.textY());
}
