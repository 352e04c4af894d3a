// The widget windows' model: every widget the program makes, with its texts, items, state and
// callback. The model is the same with and without a display; with one, each record also owns a
// Motif widget (through kit/native.h) that shows it and reports the user's actions back here.
#pragma once

#include <string>
#include <vector>

#include "kit/dislin.h"

namespace kit {

enum class WidgetKind {
  Container,
  Ok,
  Quit,
  PushButton,
  CommandButton,
  FileField,
  TextArea,
  List,
  TextField,
  CheckBox,
  Draw
};

enum class Layout { Vertical, Horizontal, Form };

struct Placement {
  bool hasPosition = false;
  int x = 0, y = 0;
  bool hasSize = false;
  int width = 0, height = 0;
};

// A widget's or window's place and size on the screen, in pixels; a widget's relative to its
// window.
struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

struct WidgetRecord {
  int id = 0;
  int parent = 0;  // 0 for a window's main container
  int window = 0;  // id of the window's main container
  WidgetKind kind = WidgetKind::Container;
  Layout layout = Layout::Vertical;  // containers
  std::string label;
  std::string text;                // field text
  std::vector<std::string> items;  // list items
  int selected = 1;                // list selection, from 1
  std::vector<std::string> lines;  // text area lines
  int visibleLines = 0, maxLines = 0;
  bool checked = false;
  bool active = true;
  std::string command;      // command button
  int commandStarted = -1;  // its latest run: 1 started, 0 could not be started, -1 none yet
  std::string mask;         // file field
  int percent = 0;          // labelled field: share of the width taken by the field
  int widthChars = 0;       // SWGWTH at the making
  Placement placement;      // SWGPOS/SWGSIZ inside a FORM
  WidgetCallback callback = nullptr;
  void* native = nullptr;  // the Motif widget, when there is a display
};

struct WindowRecord {
  int root = 0;  // id of the main container; 0 when no window is open
  std::string title;
  Placement placement;
  bool noOk = false, noQuit = false, noHelp = false;
  std::string help;
  bool realized = false;
  bool confirmed = false;  // SENDOK or the OK button
  int focus = 0;
  int defaultButton = 0;   // the button that SWGFOC last focused: Return elsewhere presses it
  void* native = nullptr;  // the shell
};

// Settings that hold for every later window of the process.
struct WidgetSettings {
  bool noOk = false, noQuit = false, noHelp = false;
  std::string help;
  double xSpacing = 1.0, ySpacing = 0.5;  // in character widths and heights
  int widthChars = 0;                     // SWGWTH; 0: the widget's natural width
  bool labelRight = false;                // SWGJUS(..., "LABEL")
  bool buttonLeft = false;                // SWGJUS(..., "BUTTON")
  Placement pending;                      // SWGPOS/SWGSIZ for the next window or form child
  std::string pendingTitle;
};

WidgetRecord* findWidget(int id);
WindowRecord& openWindow();
std::vector<WidgetRecord>& allWidgets();

// The user's actions, from the script or from Motif's callbacks; each updates the model and
// calls the program's callback as the kit reports it.
void userSelects(WidgetRecord& list, int item);
void userEntersText(WidgetRecord& field, const std::string& text);
void userToggles(WidgetRecord& box);
void userPicksFile(WidgetRecord& field, const std::string& path);
// A button: OK ends the window's wait, Quit the process; a push button is reported; a command
// button runs its command, waits for it and then is reported.
void userPresses(WidgetRecord& button);
// OK, from the button or the Exit menu.
void userConfirms();
// Return in a widget that has no use of its own for it (a list, a check box, the text area).
void userPressesReturn();
// Reports a widget whose state the toolkit has already changed to the program's callback.
void reportWidget(WidgetRecord& widget);
// The window's close box: like Quit while the program waits in WGFIN.
void userClosesWindow();
// Reports every text field of the open window whose text the user changed without pressing
// Return, as Return would: the user's next action (OK, another widget) takes what was typed.
void takeChangedTexts();

// The key code that CSRPOS returns when the plot window is closed (the Exit menu's OK or Quit,
// the window manager's close) or when nobody can answer: the program ends the plot as accepted.
constexpr int kWindowClosedKey = 0;

// Lines of the open window's widget tree as it was made, for the tests' widget log.
std::vector<std::string> widgetTreeLines();
// The open window as it stands, for the dump: the tree's lines with each widget's width in
// characters, requested place and size, shown geometry (with a display), list items and text
// area lines.
std::vector<std::string> windowDumpLines();

// The title of message and file selection boxes: the open window's, or the latest window's.
std::string popupTitle();

// Records a line in the widget log of the tests (every callback and window event).
void logWidgetEvent(const std::string& line);
std::vector<std::string>& widgetEventLog();

// A note for the log that windows went by without a display; written once, at the first time
// the log file is known.
void noteNoDisplay();
void flushNoDisplayNote();

}  // namespace kit
