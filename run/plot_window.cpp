// The plot window's input loop, its menu actions and the typed commands.
#include "run/plot_window.h"

#include <string_view>

#include "kit/dislin.h"
#include "model/calibration_data.h"
#include "run/fit.h"
#include "run/plot_files.h"
#include "run/plot_menus.h"
#include "run/plot_page.h"
#include "run/run_state.h"
#include "textio/free_format_reader.h"
#include "textio/free_format_writer.h"

PlotWindowInput plotWindowInput;

namespace {

constexpr int kCommandTextLength = 256;
constexpr int kButtonOneKey = 5;
constexpr int kReturnKey = 13;
constexpr int kWindowClosedKey = 0;  // the window was closed: no input is left to come
constexpr int kClickRepeat = 4;      // a click in a skip button's right half acts five times

// The keys of formats 1 to 12: the upper-case letter of each format button's label.
constexpr std::string_view kFormatKeys = "SEPHVJWTNMBG";

int commandLength() {
  return static_cast<int>(withoutTrailingBlanks(plotWindowInput.commandText).size());
}

// The weight that the task file gave the point, times the factors of the skip buttons.
double pointWeight(int p) {
  return calibrationData.pointWeight[p - 1];
}

void scaleWeights(int p, double factor) {
  calibrationData.pointWeightV[p - 1] *= factor;
  calibrationData.pointWeightE[p - 1] *= factor;
  calibrationData.pointWeight[p - 1] *= factor;
}

void selectCurve(int k) {
  TXTJUS("CENT");
  const int previous = plotState.selectedCurve;
  plotState.selectedCurve = k;
  drawCurveBox(k);
  drawCurveBox(previous);
}

// "+start" and "+end" take back the innermost point skipped at the start or end of the selected
// curve; "-start" and "-end" exclude the next point inward. A point of the wrong kind (one the
// task file already omitted, or one a "-" button cannot exclude) is passed over: the count still
// moves, and one more repetition lets a single press act on a point of the right kind.
void pressSkipButton(int button) {
  CalibrationData& data = calibrationData;
  const int c = plotState.selectedCurve;
  const int first = curveFirstPoint(data, c);
  const int last = data.curveLastPoint[c - 1];
  const int n = last - first + 1;
  int& atStart = data.skipAtStart[c - 1];
  int& atEnd = data.skipAtEnd[c - 1];
  const bool restore = button == kSkipPlusStart || button == kSkipPlusEnd;
  const bool start = button == kSkipPlusStart || button == kSkipMinusStart;
  int& count = start ? atStart : atEnd;
  if (restore ? count <= 0 : count >= n) return;

  int p = 0;
  if (restore) {
    p = start ? first + count - 1 : last - count + 1;
  } else {
    p = start ? first + count : last - count;
  }
  if (restore && pointWeight(p) < kSkippedWeightLimit) {
    data.pointUsedFlag[p - 1] = '1';
    scaleWeights(p, kRestoreFactor);
  } else if (!restore && pointWeight(p) >= kOmitWeight) {
    data.pointUsedFlag[p - 1] = '0';
    scaleWeights(p, kSkipFactor);
  } else {
    ++plotWindowInput.actionRepeat;
  }
  count += restore ? -1 : 1;
  TXTJUS("CENT");
  drawCurveBox(c);
}

void saveAndQuit() {
  WINMOD("NOHOLD");
  DISFIN();
  SENDOK();
  WGFIN();
}

// Fits again from the current parameters with the weights as the skip buttons left them, and
// draws the page anew on the same set-up: selection, skip counts and menu boxes stay.
void calculate() {
  const PlotSettings& settings = runState.plotSettings;
  ERASE();
  if (settings.backgroundColor >= 0) PAGFLL(settings.backgroundColor);
  const MenuBox& working = commandBox(kWorkingBox);
  SETCLR(settings.workingColor);
  SHDPAT(16);
  RECTAN(working.left, working.bottom, working.right - working.left, 60);
  SHDPAT(0);
  SETCLR(settings.foregroundColor);
  TXTJUS("CENT");
  MESSAG(commandLabel(kWorkingBox), working.middleX(), working.textY());
  RECTAN(working.left, working.bottom, working.right - working.left, 60);
  SENDBF();
  fitParameters();
  drawPlotPanels();
}

// The count after a typed skip command, such as 3 in "-S3". A count that cannot be read as a
// whole number gives one action, as an out-of-range count does.
int typedRepeat(int length) {
  const std::string_view text = std::string_view(plotWindowInput.commandText).substr(2, length - 2);
  int count = 1;
  FreeFormatReader reader(text);
  if (reader.readValues({ReadTarget(count)}, true) != 0) return 0;
  const int repeat = count - 1;
  const int points = curvePointCount(calibrationData, plotState.selectedCurve);
  if (repeat < 0 || repeat > points - 1) return 0;
  return repeat;
}

bool isImmediateCommand(int length, int key) {
  if (length == 2) return plotWindowInput.commandText.starts_with("10");
  if (length != 1) return false;
  const int upper = key > 96 ? key - 32 : key;
  if (upper >= '2' && upper <= '9') return true;
  return std::string_view("BCEGHJMNPQSTVW").find(static_cast<char>(upper)) !=
         std::string_view::npos;
}

}  // namespace

bool dispatchMenuPoint(int x, int y) {
  const CalibrationData& data = calibrationData;
  if (x >= commandBox(1).left - 5) {
    for (int j = 1; j <= kPlotFormatCount; ++j) {
      if (commandBox(j).contains(x, y)) {
        writePlotFile(j);
        return true;
      }
    }
    return false;
  }
  if (x >= commandBox(kSaveAndQuitBox).left - 5) {
    if (commandBox(kSaveAndQuitBox).contains(x, y)) {
      saveAndQuit();
      return true;
    }
    if (commandBox(kCalculateBox).contains(x, y)) calculate();
    return false;
  }
  if (x <= curveSkipBox(6).right + 5) {
    for (int k = 1; k <= data.curveCount; ++k) {
      if (!curveSkipBox(k).contains(x, y)) continue;
      if (k != plotState.selectedCurve) selectCurve(k);
      return false;
    }
    return false;
  }
  for (int button = kSkipPlusStart; button <= kSkipMinusEnd; ++button) {
    if (curveSkipBox(button).contains(x, y)) pressSkipButton(button);
  }
  return false;
}

bool evaluateTypedCommand() {
  PlotWindowInput& input = plotWindowInput;
  UPSTR(input.commandText);
  const int length = commandLength();
  const std::string_view text(input.commandText);
  input.actionRepeat = 0;

  const MenuBox* box = nullptr;
  if (length == 1 && text[0] == '1') {
    box = &curveSkipBox(1);
  } else if (text[0] >= '2' && text[0] <= '9') {
    box = &curveSkipBox(text[0] - '0');
  } else if (text.starts_with("10")) {
    box = &curveSkipBox(10);
  } else if ((text[0] == '+' || text[0] == '-') && (text[1] == 'S' || text[1] == 'E')) {
    const bool plus = text[0] == '+';
    const bool start = text[1] == 'S';
    box = &curveSkipBox(plus ? (start ? kSkipPlusStart : kSkipPlusEnd)
                             : (start ? kSkipMinusStart : kSkipMinusEnd));
    if (length > 2) input.actionRepeat = typedRepeat(length);
  } else if (const std::size_t format = kFormatKeys.find(text[0]);
             format != std::string_view::npos) {
    box = &commandBox(static_cast<int>(format) + 1);
  } else if (text[0] == 'Q') {
    box = &commandBox(kSaveAndQuitBox);
  } else if (text[0] == 'C') {
    box = &commandBox(kCalculateBox);
  }
  if (box == nullptr) return false;
  input.actionX = box->middleX();
  input.actionY = box->middleY();
  return dispatchMenuPoint(input.actionX, input.actionY);
}

void plotWindowLoop() {
  PlotWindowInput& input = plotWindowInput;
  input.actionRepeat = 0;
  for (;;) {
    SENDBF();
    if (input.actionRepeat != 0) {
      --input.actionRepeat;
      if (dispatchMenuPoint(input.actionX, input.actionY)) return;
      continue;
    }
    input.commandText.assign(kCommandTextLength, ' ');
    bool ended = false;
    for (;;) {
      int x = 0;
      int y = 0;
      CSRPOS(x, y, input.key);
      if (input.key == kWindowClosedKey) {
        // Whatever was typed and not yet evaluated is dropped: the fit is kept as it stands.
        saveAndQuit();
        return;
      }
      if (input.key == kReturnKey || input.key == kButtonOneKey) {
        if (commandLength() > 0) {
          ended = evaluateTypedCommand();
          break;
        }
        if (input.key == kReturnKey) continue;
        y = plotState.pageHeight - y;
        const MenuBox& plusStart = curveSkipBox(kSkipPlusStart);
        if (plusStart.middleX() < x && x < plusStart.right) input.actionRepeat = kClickRepeat;
        input.actionX = x;
        input.actionY = y;
        ended = dispatchMenuPoint(x, y);
        break;
      }
      // Arrow keys, Escape, Tab, Backspace, the other mouse buttons and characters beyond ASCII
      // (negative codes): typed text cannot be corrected, only the command evaluated.
      if (input.key <= 31) continue;
      const int length = commandLength();
      if (length < kCommandTextLength) input.commandText[length] = static_cast<char>(input.key);
      if (isImmediateCommand(commandLength(), input.key)) {
        ended = evaluateTypedCommand();
        break;
      }
    }
    if (ended) return;
  }
}
