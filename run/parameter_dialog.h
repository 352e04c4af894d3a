// The parameter dialog: before each fit of a task the user edits the initial values of the
// parameters and whether each is fitted or fixed. A list of the parameters the task uses, a
// read-only field with the selected parameter's name, a field for its value, a "Fitted" check box
// and OK, Quit and Help buttons. Edits reach calibrationData at once; there is no cancel.
#pragma once

#include <string>
#include <string_view>

#include "model/calibration_data.h"

// The dialog's state, held for the whole process and rebuilt each time the dialog is shown.
struct ParameterDialogState {
  int dialogSelection = 1;                      // selected list item, from 1
  int dialogParamOfItem[kParameterCount] = {};  // parameter number of item k at [k - 1]
  std::string dialogListText;                   // the items joined, each but the first after "|"
  std::string dialogNameText;                   // selected parameter's name, no leading blanks
  std::string dialogValueText;                  // selected value under "(1PE14.6)"
  int idParamList = 0;
  int idParamName = 0;
  int idParamValue = 0;
  int idParamFitted = 0;
  int idDialogOk = 0;
  int idDialogQuit = 0;
  int idDialogHelp = 0;
};

extern ParameterDialogState parameterDialog;

// The dialog stage of a cycle (not called in modes beginning with "-"): removes the OK, Quit and
// Help entries from the menu bars of the kit's later windows, then, unless the mode begins with
// ":", shows the dialog and waits until OK. Quit ends the process inside the kit (status 0).
void showParameterDialog();

// The dialog's callback: the list, the value field, the check box and the Help button; -1 builds
// the texts before the widgets exist. Other ids do nothing.
void onParameterDialogEvent(int& id);

// Builds the list, name and value texts; for a widget's id (anything but -1) also sets them into
// the widgets.
void refreshParameterDialog(int id);

// The shape check of a typed value beside the free-format read: digits, at most one sign in the
// mantissa and one in the exponent, at most one point before an "E" or "e", nothing else.
bool isPlainNumberText(std::string_view text);

// The text of the dialog's Help button.
inline constexpr std::string_view kParameterDialogHelp =
    "Modifying the initial parameters:||Choose the parameter to be modified from the list.|- To "
    "give an initial value, click the number field, type|   anything and write the new value into "
    "the dialog box.|   Clicking OK accepts the new value.|- To change the fitting status, click "
    "the check box.|   If the check field is on, the parameter is fitted,|   otherwise, it is "
    "fixed.";
