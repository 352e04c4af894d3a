// The parameter dialog of a cycle.
#include "run/parameter_dialog.h"

#include "kit/dislin.h"
#include "run/run_state.h"
#include "textio/free_format_reader.h"
#include "textio/free_format_writer.h"
#include "textio/record_layout.h"

// Shared by the callbacks and the refresh: the widget ids, the selection, the map from list item
// to parameter, and the list, name and value texts that the last refresh built.
ParameterDialogState parameterDialog;

namespace {

// Passed as the event id when the texts must be built before any widget exists. The refresh then
// only fills the texts and calls no widget routine.
constexpr int kBuildTextsOnly = -1;

// The fixed-width item layouts: the value always takes fourteen columns, so the items of a list
// line up whatever their names.
constexpr std::string_view kFixedItemLayout =
    "(11H|Parameter ,I2,2H: ,A,1H=,1PE14.6,           8H (fixed))";
// The leading "|" separates the items in the list widget's text; the first parameter's item has it
// cut off when the list is joined.
constexpr std::string_view kFittedItemLayout =
    "(11H|Parameter ,I2,2H: ,A,1H=,1PE14.6,           9H (fitted))";
constexpr std::string_view kValueLayout = "(1PE14.6)";

// An all-blank text gives an empty view, not a view past the end.
std::string_view withoutLeadingBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// The name keeps all kParamNameLength characters, blanks included; callers trim it themselves.
std::string_view nameOf(int p) {
  const ParamName& name = calibrationData.paramName[p - 1];
  return std::string_view(name.data(), kParamNameLength);
}

// dialogSelection is the 1-based list position, and dialogParamOfItem turns it into a parameter
// number, so the refresh must have built that map first.
int selectedParameter() {
  return parameterDialog.dialogParamOfItem[parameterDialog.dialogSelection - 1];
}

// The typed value is taken only when the free-format reader finds a number in it and the text has
// the plain shape of one: a reader alone would also take "2,5" (two values), "1.5D3" or "3*2".
void takeTypedValue() {
  // A rejected text changes nothing, and the field keeps what the user typed until the next
  // refresh rewrites it.
  ParameterDialogState& dialog = parameterDialog;
  std::string typed;
  GWGTXT(dialog.idParamValue, typed);
  typed = taskText(typed);
  double value = 0.0;
  FreeFormatReader reader(typed.data(), kTaskTextLength);
  if (reader.readValues({value}, true) != 0) return;
  // A blank field leaves the value unchanged.
  if (withoutTrailingBlanks(typed).find_first_not_of(' ') == std::string_view::npos) return;
  if (!isPlainNumberText(typed)) return;
  calibrationData.paramValue[selectedParameter() - 1] = value;
  SWGFOC(dialog.idDialogOk);
  // The refresh rewrites the field in the fixed E14.6 layout, so "2" shows again as
  // "2.000000E+00".
  refreshParameterDialog(dialog.idParamValue);
}

}  // namespace

// Accepts digits with at most one sign and one point before an exponent letter, and one more sign
// after it. For example, "-1.5e+3" passes: the 'e' resets the sign and blocks any later point.
// "1e5e2" and "1.5e3.2" fail, and an all-blank text passes.
bool isPlainNumberText(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return true;
  const std::size_t last = text.find_last_not_of(' ');
  bool sign = false;
  bool point = false;
  bool exponent = false;
  for (char c : text.substr(first, last - first + 1)) {
    if (c >= '0' && c <= '9') continue;
    if (c == '+' || c == '-') {
      if (sign) return false;
      sign = true;
    } else if (c == '.') {
      if (point || exponent) return false;
      point = true;
    } else if (c == 'E' || c == 'e') {
      if (exponent) return false;
      // The exponent has a sign of its own and no point.
      exponent = true;
      point = true;
      sign = false;
    } else {
      return false;
    }
  }
  return true;
}

void refreshParameterDialog(int id) {
  ParameterDialogState& dialog = parameterDialog;
  const CalibrationData& data = calibrationData;
  // Any other id means the widgets exist and are updated along with the texts.
  const bool withWidgets = id != kBuildTextsOnly;

  int items = 0;
  dialog.dialogListText.clear();
  for (int p = 1; p <= kParameterCount; ++p) {
    if (!isTaskParameter(data, p)) continue;
    dialog.dialogParamOfItem[items++] = p;
    // The name and value texts serve as scratch for each item here; after the loop they are
    // overwritten with the selected parameter's name and value, which showParameterDialog uses for
    // the new widgets.
    dialog.dialogNameText = withoutLeadingBlanks(nameOf(p));
    const std::string_view layout =
        data.paramFitted[p - 1] == 0 ? kFixedItemLayout : kFittedItemLayout;
    dialog.dialogValueText = layoutLine(
        layout, {p, withoutTrailingBlanks(dialog.dialogNameText), data.paramValue[p - 1]});
    const std::string_view item = withoutTrailingBlanks(dialog.dialogValueText);
    if (p == 1) {
      dialog.dialogListText = item.substr(1);
    } else {
      dialog.dialogListText += item;
    }
  }
  if (withWidgets) {
    SWGATT(dialog.idParamList, dialog.dialogListText, "LIST");
    SWGLIS(dialog.idParamList, dialog.dialogSelection);
  }

  // This uses the item map just rebuilt, so a selection always names a parameter the task uses.
  const int selected = selectedParameter();
  dialog.dialogNameText = withoutLeadingBlanks(nameOf(selected));
  if (withWidgets) {
    // The name field is read-only for the user; it is opened only for the program's own write.
    SWGATT(dialog.idParamName, "ACTIVE", "STATUS");
    SWGTXT(dialog.idParamName, withoutTrailingBlanks(dialog.dialogNameText));
    SWGATT(dialog.idParamName, "INACTIVE", "STATUS");
  }

  dialog.dialogValueText = layoutLine(kValueLayout, {data.paramValue[selected - 1]});
  if (withWidgets) {
    SWGTXT(dialog.idParamValue, withoutTrailingBlanks(dialog.dialogValueText));
    SWGBUT(dialog.idParamFitted, data.paramFitted[selected - 1]);
  }
}

// The id arrives by reference because this routine is registered as the widget callback. Ids that
// match no widget are ignored.
void onParameterDialogEvent(int& id) {
  ParameterDialogState& dialog = parameterDialog;
  if (id == kBuildTextsOnly) {
    refreshParameterDialog(id);
  } else if (id == dialog.idDialogHelp) {
    MSGBOX(kParameterDialogHelp);
  } else if (id == dialog.idParamList) {
    // The list reports the new 1-based position, and the refresh then shows that parameter's name,
    // value and flag.
    GWGLIS(dialog.idParamList, dialog.dialogSelection);
    SWGFOC(dialog.idDialogOk);
    refreshParameterDialog(id);
  } else if (id == dialog.idParamValue) {
    takeTypedValue();
  } else if (id == dialog.idParamFitted) {
    // Any flag the task file gave other than 0 (such as -1 or 2) counts as fitted and becomes 0.
    int& fitted = calibrationData.paramFitted[selectedParameter() - 1];
    fitted = fitted == 0 ? 1 : 0;
    SWGFOC(dialog.idDialogOk);
    refreshParameterDialog(id);
  }
}

void showParameterDialog() {
  // These settings serve the fitting and plot windows as well, so they come before the ":" test.
  SWGPOP("NOOK");
  SWGPOP("NOQUIT");
  SWGPOP("NOHELP");
  // A run mode starting with ':' shows no dialog, and the selection and texts stay as they were.
  if (runModeStartsWith(':')) return;

  ParameterDialogState& dialog = parameterDialog;
  // Each cycle's dialog opens on the first listed parameter.
  dialog.dialogSelection = 1;
  SWGPOS(runState.windowX, runState.windowY);
  SWGSIZ(runState.windowWidth, runState.windowHeight);
  SWGTIT(withoutTrailingBlanks(runState.task.versionText));
  SWGSPC(1.0, 0.5);
  SWGJUS("RIGHT", "LABEL");
  SWGJUS("LEFT", "BUTTON");

  int mainContainer = 0;
  int buttonRow = 0;
  int form = 0;
  int column = 0;
  WGINI("VERT", mainContainer);
  WGBAS(mainContainer, "HORI", buttonRow);
  SWGWTH(7);
  WGOK(buttonRow, dialog.idDialogOk);
  SWGWTH(8);
  WGQUIT(buttonRow, dialog.idDialogQuit);
  SWGWTH(8);
  WGPBUT(buttonRow, "Help", dialog.idDialogHelp);
  SWGCBK(dialog.idDialogHelp, onParameterDialogEvent);

  WGBAS(mainContainer, "FORM", form);
  SWGPOS(0, 0);
  SWGSIZ(runState.windowWidth - 40, 10);
  SWGWTH(30);
  WGBAS(form, "VERT", column);

  // The texts must be built before the list and the text fields are created from them. The
  // build-only id keeps the refresh from touching widgets that do not exist yet.
  int buildTexts = kBuildTextsOnly;
  onParameterDialogEvent(buildTexts);

  WGLIS(column, dialog.dialogListText, dialog.dialogSelection, dialog.idParamList);
  SWGCBK(dialog.idParamList, onParameterDialogEvent);
  WGLTXT(column, "Parameter: ", withoutTrailingBlanks(dialog.dialogNameText), 32,
         dialog.idParamName);
  // The name field starts inactive; the refresh activates it only around its own write.
  SWGATT(dialog.idParamName, "INACTIVE", "STATUS");
  WGLTXT(column, "Initial value: ", withoutTrailingBlanks(dialog.dialogValueText), 32,
         dialog.idParamValue);
  SWGCBK(dialog.idParamValue, onParameterDialogEvent);
  WGBUT(column, "Fitted", calibrationData.paramFitted[selectedParameter() - 1],
        dialog.idParamFitted);
  SWGCBK(dialog.idParamFitted, onParameterDialogEvent);
  // WGFIN shows the dialog and returns once it is closed, so the values and flags edited through
  // the callbacks are in calibrationData by then.
  WGFIN();
}
