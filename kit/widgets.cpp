// The widget routines on the widget model. With a display every record is mirrored by a Motif
// widget; without one the same model runs on its own and the script queue stands in for the user.
#include "kit/widgets.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "kit/dislin.h"
#include "kit/display.h"
#include "kit/dump.h"
#include "kit/keyword.h"
#include "kit/log.h"
#include "kit/native.h"
#include "kit/script.h"

namespace kit {

namespace {

// The longest text, in characters, that cutLine keeps for a field, a list line or a scripted
// entry.
constexpr std::size_t kMaxLineLength = 256;

// Every widget made in the process, in the order of making. A widget's id is its index plus one,
// which findWidget relies on. Records of closed windows stay, so ids keep rising from one window
// to the next.
std::vector<WidgetRecord> widgets;
// The one open widget window; a root of 0 means no window is open. closeWindow resets it to its
// defaults.
WindowRecord window;
// Values set by the SWG routines before widgets are made. The pending placement and title are used
// up by the next window, or by the next child of a FORM container.
WidgetSettings settings;
// Lines added by logWidgetEvent, kept until a test clears them.
std::vector<std::string> eventLog;
std::string lastTitle;  // of the latest window that had one: message boxes borrow it

bool windowOpen() {
  return window.root != 0;
}

// The kind names used in the event log and in the dump lines.
const char* kindName(WidgetKind kind) {
  switch (kind) {
    case WidgetKind::Container:
      return "container";
    case WidgetKind::Ok:
      return "ok";
    case WidgetKind::Quit:
      return "quit";
    case WidgetKind::PushButton:
      return "button";
    case WidgetKind::CommandButton:
      return "command";
    case WidgetKind::FileField:
      return "file";
    case WidgetKind::TextArea:
      return "textarea";
    case WidgetKind::List:
      return "list";
    case WidgetKind::TextField:
      return "field";
    case WidgetKind::CheckBox:
      return "checkbox";
    case WidgetKind::Draw:
      return "draw";
  }
  return "widget";
}

// Matches the layout by keyword; any name other than HORI or FORM gives a vertical layout, and a
// warning unless it is VERT.
Layout layoutOf(std::string_view name) {
  if (keywordIs(name, "HORI")) return Layout::Horizontal;
  if (keywordIs(name, "FORM")) return Layout::Form;
  if (!keywordIs(name, "VERT"))
    logWarning("unknown widget layout " + std::string(name) + ", VERT used");
  return Layout::Vertical;
}

// Splits at '|' and trims trailing blanks from each piece; "a|b|" gives "a", "b" and "". An empty
// string still gives one empty item, so the list is never empty.
std::vector<std::string> splitItems(std::string_view items) {
  std::vector<std::string> list;
  std::size_t start = 0;
  while (true) {
    std::size_t bar = items.find('|', start);
    std::string_view item =
        items.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
    list.emplace_back(trimTrailing(item));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return list;
}

std::string cutLine(std::string_view text) {
  return std::string(text.substr(0, std::min(text.size(), kMaxLineLength)));
}

// The event is logged before the check for a callback, so it shows up even when the program set
// none. The callback gets a copy of the id.
void callBack(WidgetRecord& widget) {
  logWidgetEvent(std::string("callback ") + kindName(widget.kind) + " " +
                 std::to_string(widget.id));
  if (widget.callback == nullptr) return;
  int id = widget.id;  // the program may change its copy
  widget.callback(id);
}

// Makes a widget in the open window; a child of a FORM takes the pending place and size.
WidgetRecord& makeWidget(int parent, WidgetKind kind, int& id) {
  WidgetRecord record;
  // The next index plus one, in step with findWidget.
  record.id = static_cast<int>(widgets.size()) + 1;
  record.kind = kind;
  WidgetRecord* parentRecord = findWidget(parent);
  // The parent must exist and belong to the open window. Otherwise the widget still gets an id,
  // but with window 0 it is part of no window, and createNative skips it.
  if (parentRecord == nullptr || parentRecord->window != window.root || !windowOpen()) {
    logWarning("widget made outside an open window (parent " + std::to_string(parent) + ")");
    record.parent = 0;
    record.window = 0;
  } else {
    record.parent = parent;
    record.window = window.root;
    // Only a child of a FORM container takes the pending SWGPOS/SWGSIZ values. Clearing them keeps
    // the next child from taking them too.
    if (parentRecord->kind == WidgetKind::Container && parentRecord->layout == Layout::Form) {
      record.placement = settings.pending;
      settings.pending = Placement{};
    }
  }
  record.widthChars = settings.widthChars;
  widgets.push_back(record);
  id = record.id;
  // A reference into the vector: the next push_back can move the records, so callers finish with
  // it before they make another widget.
  return widgets.back();
}

void createNative(WidgetRecord& widget) {
  // A native widget is made only when a display is reached and the parent already has its native
  // widget.
  if (!nativeAvailable() || widget.window == 0) return;
  WidgetRecord* parent = findWidget(widget.parent);
  if (parent == nullptr || parent->native == nullptr) return;
  nativeCreateWidget(widget, *parent, settings);
}

// The dump shows a window as the user leaves it, typed texts included.
void dumpOpenWindow() {
  // Typed texts are copied from the native widgets into the records before the lines are built.
  if (nativeAvailable()) {
    for (WidgetRecord& widget : widgets) {
      if (widget.window == window.root && widget.native != nullptr) nativeReadText(widget);
    }
  }
  dumpLinesIfAsked(windowDumpLines(), "window");
}

// Clearing the native pointers makes later calls on these ids, such as GWGTXT after WGFIN, read
// the record and not a destroyed widget.
void closeWindow() {
  if (!windowOpen()) return;
  dumpOpenWindow();
  if (nativeAvailable()) nativeDestroyWindow(window);
  for (WidgetRecord& widget : widgets) {
    if (widget.window == window.root) widget.native = nullptr;
  }
  logWidgetEvent("close " + std::to_string(window.root));
  window = WindowRecord{};
}

bool isButton(WidgetKind kind) {
  return kind == WidgetKind::Ok || kind == WidgetKind::Quit || kind == WidgetKind::PushButton ||
         kind == WidgetKind::CommandButton;
}

// Trailing blanks do not count on either side. The OK and Quit buttons also match any reference
// whose keyword is OK or QUIT.
bool matchesLabel(const WidgetRecord& widget, const std::string& label) {
  std::string own(trimTrailing(widget.label));
  std::string wanted(trimTrailing(label));
  if (own == wanted) return true;
  if (widget.kind == WidgetKind::Ok && keywordOf(wanted) == "OK") return true;
  if (widget.kind == WidgetKind::Quit && keywordOf(wanted) == "QUIT") return true;
  return false;
}

// The script verb "text" acts on file fields as well as text fields.
bool verbActsOn(const std::string& verb, WidgetKind kind) {
  if (verb == "select") return kind == WidgetKind::List;
  if (verb == "text") return kind == WidgetKind::TextField || kind == WidgetKind::FileField;
  if (verb == "toggle") return kind == WidgetKind::CheckBox;
  if (verb == "file") return kind == WidgetKind::FileField;
  if (verb == "press") return isButton(kind);
  return false;
}

// The widget of the open window that a script line names.
WidgetRecord* scriptTarget(const std::string& verb, const std::string& reference) {
  // "#n" counts only the widgets of the open window that the verb can act on, from 1 in the order
  // of making. With "text", "#2" is the second text or file field. "#0", "#x" or a lone "#" fall
  // back to matching by label.
  int wantedIndex = 0;
  if (reference.size() > 1 && reference[0] == '#') wantedIndex = std::atoi(reference.c_str() + 1);
  int index = 0;
  for (WidgetRecord& widget : widgets) {
    if (widget.window != window.root || !verbActsOn(verb, widget.kind)) continue;
    ++index;
    if (wantedIndex > 0 ? index == wantedIndex : matchesLabel(widget, reference)) return &widget;
  }
  return nullptr;
}

bool isWidgetVerb(const std::string& verb) {
  return verb == "select" || verb == "text" || verb == "toggle" || verb == "file" ||
         verb == "press";
}

// Applies the script's widget lines to the open window until it is confirmed or a line for
// another kind of wait comes up.
void applyScript() {
  // The loop stops when OK confirms the window, when the queue runs dry, or at a line meant for
  // another wait (key, type, click), which stays queued. A line whose widget is not found is still
  // used up.
  while (windowOpen() && !window.confirmed) {
    std::optional<ScriptLine> line = peekScript();
    if (!line) return;
    if (line->verb == "msgbox") {  // a box that was never opened: nothing to close
      popScript();
      continue;
    }
    if (!isWidgetVerb(line->verb)) return;
    popScript();
    auto [reference, argument] = splitWord(line->rest);
    WidgetRecord* widget = scriptTarget(line->verb, reference);
    if (widget == nullptr) {
      logWarning("script: no widget " + reference + " for " + line->verb);
      continue;
    }
    if (line->verb == "select") {
      userSelects(*widget, std::atoi(argument.c_str()));
    } else if (line->verb == "text") {
      userEntersText(*widget, argument);
    } else if (line->verb == "toggle") {
      userToggles(*widget);
    } else if (line->verb == "file") {
      userPicksFile(*widget, argument);
    } else {
      userPresses(*widget);
    }
  }
}

// Whether the shell started a command: it answers a command it cannot find with status 127 and
// one it cannot execute with 126; system() gives -1 when no shell could be started at all. An
// empty command starts nothing.
bool commandStarted(const std::string& command) {
  if (command.empty()) return false;
  const int status = std::system(command.c_str());
  if (status == -1) return false;
  if (!WIFEXITED(status)) return true;  // ended by a signal: it ran
  return WEXITSTATUS(status) != 127 && WEXITSTATUS(status) != 126;
}

// Logs, dumps the open window, flushes and ends the process with status 0; it never returns.
void quitProcess() {
  logWidgetEvent("quit");
  dumpOpenWindow();
  // Every C stream is flushed by exit, and the destructors of static objects close the C++
  // streams, so results written so far reach their files.
  std::fflush(nullptr);
  std::exit(0);
}

}  // namespace

// Valid ids run from 1 to the number of widgets made; any other id gives null.
WidgetRecord* findWidget(int id) {
  if (id < 1 || id > static_cast<int>(widgets.size())) return nullptr;
  return &widgets[static_cast<std::size_t>(id - 1)];
}

WindowRecord& openWindow() {
  return window;
}
std::vector<WidgetRecord>& allWidgets() {
  return widgets;
}

void logWidgetEvent(const std::string& line) {
  eventLog.push_back(line);
}
std::vector<std::string>& widgetEventLog() {
  return eventLog;
}

// The note is written once per process, however many windows go unanswered.
void noteNoDisplay() {
  static bool noted = false;
  if (noted) return;
  noted = true;
  logWhenPossible(
      "No display could be reached: the windows were not shown, each was taken as confirmed with "
      "OK, and the plot window as save&Quit.");
}

// The item is clamped to the list: with 3 items, 7 selects 3 and 0 selects 1. An empty list, or a
// widget that is not a list, gets no callback.
void userSelects(WidgetRecord& list, int item) {
  if (list.kind != WidgetKind::List || list.items.empty()) return;
  list.selected = std::clamp(item, 1, static_cast<int>(list.items.size()));
  if (list.native != nullptr) nativeShowSelection(list);
  callBack(list);
}

// An inactive field ignores the entry; the widget's kind is not checked.
void userEntersText(WidgetRecord& field, const std::string& text) {
  if (!field.active) return;
  field.text = cutLine(text);
  if (field.native != nullptr) nativeShowText(field);
  callBack(field);
}

// Flips and reports any widget given to it; the kind is not checked.
void userToggles(WidgetRecord& box) {
  box.checked = !box.checked;
  if (box.native != nullptr) nativeShowCheck(box);
  callBack(box);
}

// Unlike userEntersText, this sets the path even on an inactive field.
void userPicksFile(WidgetRecord& field, const std::string& path) {
  field.text = cutLine(path);
  if (field.native != nullptr) nativeShowText(field);
  callBack(field);
}

// OK confirms the window and Quit ends the process. Any other button first reads the edited
// fields, so their callbacks run before the button's.
void userPresses(WidgetRecord& button) {
  switch (button.kind) {
    case WidgetKind::Ok:
      userConfirms();
      break;
    case WidgetKind::Quit:
      quitProcess();
      break;
    case WidgetKind::CommandButton: {
      // The window waits, unpainted, until the command returns; then the program hears of the
      // button, and can ask whether the command started and give the focus elsewhere.
      logWidgetEvent("command " + button.command);
      const int id = button.id;
      // Stored as 1 or 0 for GWGCMD to hand back.
      const int started = commandStarted(button.command) ? 1 : 0;
      WidgetRecord* pressed = findWidget(id);
      pressed->commandStarted = started;
      callBack(*pressed);
      break;
    }
    default:
      takeChangedTexts();
      callBack(button);
      break;
  }
}

// Field callbacks run before "ok" is logged and the window counts as confirmed.
void userConfirms() {
  takeChangedTexts();
  logWidgetEvent("ok");
  window.confirmed = true;
}

// Only active text fields of the open window that have a native widget are read, and a callback
// runs only when the text changed. Indexing reads the size and the element again at each step, so
// the loop stays valid if a callback makes widgets.
void takeChangedTexts() {
  if (!windowOpen()) return;
  for (std::size_t i = 0; i < widgets.size(); ++i) {
    WidgetRecord& field = widgets[i];
    if (field.kind != WidgetKind::TextField || field.window != window.root || !field.active ||
        field.native == nullptr) {
      continue;
    }
    const std::string before = field.text;
    nativeReadText(field);
    if (field.text != before) callBack(widgets[i]);
  }
}

// The default button is the last button given the focus by SWGFOC. Return does nothing unless it
// is active and in the open window.
void userPressesReturn() {
  WidgetRecord* button = findWidget(window.defaultButton);
  if (button == nullptr || button->window != window.root || !button->active) return;
  userPresses(*button);
}

// Closing the window through the window manager ends the process, just as Quit does.
void userClosesWindow() {
  quitProcess();
}

void reportWidget(WidgetRecord& widget) {
  callBack(widget);
}

namespace {

// For example: field 3 parent=1 label="Name" text="abc".
std::string widgetLine(const WidgetRecord& widget) {
  std::string line = std::string(kindName(widget.kind)) + " " + std::to_string(widget.id) +
                     " parent=" + std::to_string(widget.parent);
  if (!widget.label.empty()) line += " label=\"" + widget.label + "\"";
  if (widget.kind == WidgetKind::TextField || widget.kind == WidgetKind::FileField) {
    line += " text=\"" + widget.text + "\"";
  }
  if (widget.kind == WidgetKind::List) {
    line += " items=" + std::to_string(widget.items.size()) +
            " selected=" + std::to_string(widget.selected);
  }
  if (widget.kind == WidgetKind::CheckBox) line += widget.checked ? " on" : " off";
  if (!widget.active) line += " inactive";
  return line;
}

// Only the parts that were set; empty when neither position nor size was given.
std::string placementText(const Placement& place) {
  std::string text;
  if (place.hasPosition) text += " pos=" + std::to_string(place.x) + "," + std::to_string(place.y);
  if (place.hasSize) {
    text += " size=" + std::to_string(place.width) + "x" + std::to_string(place.height);
  }
  return text;
}

// For example: " geometry=300x200+10+20".
std::string geometryText(const char* name, const Geometry& shown) {
  return std::string(" ") + name + "=" + std::to_string(shown.width) + "x" +
         std::to_string(shown.height) + "+" + std::to_string(shown.x) + "+" +
         std::to_string(shown.y);
}

// Counts from 1: index 0 with text a gives `  item 1 "a"`.
std::string quotedIndex(const char* what, std::size_t index, const std::string& text) {
  return std::string("  ") + what + " " + std::to_string(index + 1) + " \"" + text + "\"";
}

}  // namespace

// The lines WGFIN logs as "tree": no placement, geometry or items, so they are the same with or
// without a display.
std::vector<std::string> widgetTreeLines() {
  std::vector<std::string> lines;
  if (!windowOpen()) return lines;
  lines.push_back("window " + std::to_string(window.root) + " \"" + window.title + "\"");
  for (const WidgetRecord& widget : widgets) {
    if (widget.window == window.root) lines.push_back(widgetLine(widget));
  }
  return lines;
}

// The window line adds the requested placement, the geometry shown, the focus and the default
// button. Each widget line adds its layout, width and placement, and items and text-area lines
// each get an indented line of their own.
std::vector<std::string> windowDumpLines() {
  std::vector<std::string> lines;
  if (!windowOpen()) return lines;
  std::string head = "window " + std::to_string(window.root) + " \"" + window.title + "\"" +
                     placementText(window.placement);
  Geometry shown;
  if (nativeAvailable() && nativeWindowGeometry(window, shown))
    head += geometryText("geometry", shown);
  head +=
      " focus=" + std::to_string(window.focus) + " default=" + std::to_string(window.defaultButton);
  lines.push_back(head);
  for (const WidgetRecord& widget : widgets) {
    if (widget.window != window.root) continue;
    std::string line = widgetLine(widget);
    if (widget.kind == WidgetKind::Container) {
      line += widget.layout == Layout::Vertical     ? " layout=VERT"
              : widget.layout == Layout::Horizontal ? " layout=HORI"
                                                    : " layout=FORM";
    }
    if (widget.widthChars > 0) line += " chars=" + std::to_string(widget.widthChars);
    line += placementText(widget.placement);
    if (widget.native != nullptr && nativeWidgetGeometry(widget, false, shown)) {
      line += geometryText("geometry", shown);
      if (widget.kind == WidgetKind::TextField && nativeWidgetGeometry(widget, true, shown)) {
        line += geometryText("field", shown);
      }
    }
    lines.push_back(line);
    for (std::size_t i = 0; i < widget.items.size(); ++i) {
      lines.push_back(quotedIndex("item", i, widget.items[i]));
    }
    for (std::size_t i = 0; i < widget.lines.size(); ++i) {
      lines.push_back(quotedIndex("line", i, widget.lines[i]));
    }
  }
  return lines;
}

// The open window's title, or else the latest title any window had, or else a fixed name.
std::string popupTitle() {
  if (windowOpen() && !window.title.empty()) return window.title;
  return lastTitle.empty() ? std::string("zelmor") : lastTitle;
}

}  // namespace kit

using kit::settings;
using kit::window;

// Keys other than these six change nothing. The values are copied into the window by the next
// WGINI, so they have no effect on a window that is already open.
void SWGPOP(std::string_view option) {
  std::string key = kit::keywordOf(option);
  if (key == "NOOK") settings.noOk = true;
  if (key == "NOQU") settings.noQuit = true;
  if (key == "NOHE") settings.noHelp = true;
  if (key == "OK") settings.noOk = false;
  if (key == "QUIT") settings.noQuit = false;
  if (key == "HELP") settings.noHelp = false;
}

void SWGHLP(std::string_view text) {
  settings.help = std::string(text);
}

// Kept as pending until the next WGINI or the next child of a FORM container uses it.
void SWGPOS(int x, int y) {
  settings.pending.hasPosition = true;
  settings.pending.x = x;
  settings.pending.y = y;
}

void SWGSIZ(int width, int height) {
  // Sizes computed from an unset geometry can be zero or negative.
  settings.pending.hasSize = true;
  // For example, SWGSIZ(-5, 0) stores a size of 1 by 1.
  settings.pending.width = std::max(width, 1);
  settings.pending.height = std::max(height, 1);
}

// Used up by the next WGINI.
void SWGTIT(std::string_view title) {
  settings.pendingTitle = std::string(kit::trimTrailing(title));
}

// Negative spacings are stored as 0.
void SWGSPC(double xSpacing, double ySpacing) {
  settings.xSpacing = std::max(xSpacing, 0.0);
  settings.ySpacing = std::max(ySpacing, 0.0);
}

// Kept until set again; each widget made afterwards copies it. Negative counts are stored as 0.
void SWGWTH(int chars) {
  settings.widthChars = std::max(chars, 0);
}

// Only the named kind changes. For LABEL any value but RIGHT means not right-justified; for BUTTON
// any value but LEFT means not left-justified.
void SWGJUS(std::string_view justification, std::string_view kind) {
  bool right = kit::keywordIs(justification, "RIGHT");
  bool left = kit::keywordIs(justification, "LEFT");
  if (kit::keywordIs(kind, "LABEL")) settings.labelRight = right;
  if (kit::keywordIs(kind, "BUTTON")) settings.buttonLeft = left;
}

void WGINI(std::string_view layout, int& id) {
  // One widget window at a time: a window still open is closed first.
  kit::closeWindow();
  kit::WidgetRecord record;
  // The root takes the next id and is its own window, so a widget belongs to the open window
  // exactly when its window equals window.root.
  record.id = static_cast<int>(kit::widgets.size()) + 1;
  record.kind = kit::WidgetKind::Container;
  record.layout = kit::layoutOf(layout);
  record.window = record.id;
  kit::widgets.push_back(record);
  id = record.id;
  // Starting from a fresh record keeps confirmed, realized, focus and the default button from
  // carrying over from the last window.
  window = kit::WindowRecord{};
  window.root = id;
  window.title = settings.pendingTitle;
  // Only a window that has a title updates the one that message boxes borrow.
  if (!window.title.empty()) kit::lastTitle = window.title;
  window.placement = settings.pending;
  window.noOk = settings.noOk;
  window.noQuit = settings.noQuit;
  window.noHelp = settings.noHelp;
  window.help = settings.help;
  settings.pending = kit::Placement{};
  settings.pendingTitle.clear();
  kit::logWidgetEvent("window " + std::to_string(id) + " \"" + window.title + "\"");
  if (kit::nativeAvailable()) kit::nativeCreateWindow(window, kit::widgets.back(), settings);
}

void WGBAS(int parent, std::string_view layout, int& id) {
  kit::WidgetRecord& widget = kit::makeWidget(parent, kit::WidgetKind::Container, id);
  widget.layout = kit::layoutOf(layout);
  kit::createNative(widget);
}

void WGOK(int parent, int& id) {
  kit::WidgetRecord& widget = kit::makeWidget(parent, kit::WidgetKind::Ok, id);
  // This label is what the script's OK reference and the dump show.
  widget.label = "OK";
  kit::createNative(widget);
}

void WGQUIT(int parent, int& id) {
  kit::WidgetRecord& widget = kit::makeWidget(parent, kit::WidgetKind::Quit, id);
  widget.label = "Quit";
  kit::createNative(widget);
}

void WGPBUT(int parent, std::string_view label, int& id) {
  kit::WidgetRecord& widget = kit::makeWidget(parent, kit::WidgetKind::PushButton, id);
  widget.label = std::string(label);
  kit::createNative(widget);
}

void WGCMD(int parent, std::string_view label, std::string_view command, int& id) {
  kit::WidgetRecord& widget = kit::makeWidget(parent, kit::WidgetKind::CommandButton, id);
  widget.label = std::string(label);
  // Trailing blanks are dropped; commandStarted runs the command through the shell when the button
  // is pressed.
  widget.command = std::string(kit::trimTrailing(command));
  kit::createNative(widget);
}

void WGFIL(int parent, std::string_view label, std::string_view file, std::string_view mask,
           int& id) {
  kit::WidgetRecord& widget = kit::makeWidget(parent, kit::WidgetKind::FileField, id);
  widget.label = std::string(label);
  widget.text = kit::cutLine(kit::trimTrailing(file));
  widget.mask = std::string(kit::trimTrailing(mask));
  kit::createNative(widget);
}

// `started` is left as it was for an unknown id or a widget that is not a command button.
void GWGCMD(int id, int& started) {
  kit::WidgetRecord* widget = kit::findWidget(id);
  if (widget != nullptr && widget->kind == kit::WidgetKind::CommandButton)
    started = widget->commandStarted;
}

void GWGFIL(int id, std::string& file) {
  kit::WidgetRecord* widget = kit::findWidget(id);
  if (widget == nullptr) return;
  // The native widget is read first, so the value is what the user typed. An unknown id leaves
  // `file` unchanged.
  if (widget->native != nullptr) kit::nativeReadText(*widget);
  file = widget->text;
}

void WGSTXT(int parent, int visibleLines, int maxLines, int& id) {
  kit::WidgetRecord& widget = kit::makeWidget(parent, kit::WidgetKind::TextArea, id);
  // Values below 1 are raised to 1.
  widget.visibleLines = std::max(visibleLines, 1);
  widget.maxLines = std::max(maxLines, 1);
  kit::createNative(widget);
}

// A text area gains a line and drops its oldest lines beyond maxLines: with maxLines 3 and three
// lines shown, a fourth pushes the first out. Any other kind has its text replaced.
void SWGTXT(int id, std::string_view text) {
  kit::WidgetRecord* widget = kit::findWidget(id);
  if (widget == nullptr) return;
  if (widget->kind == kit::WidgetKind::TextArea) {
    widget->lines.push_back(kit::cutLine(text));
    while (static_cast<int>(widget->lines.size()) > widget->maxLines) {
      widget->lines.erase(widget->lines.begin());
    }
    if (widget->native != nullptr) kit::nativeShowLines(*widget);
    return;
  }
  widget->text = kit::cutLine(text);
  if (widget->native != nullptr) kit::nativeShowText(*widget);
}

void SWGCBK(int id, WidgetCallback callback) {
  kit::WidgetRecord* widget = kit::findWidget(id);
  if (widget != nullptr) widget->callback = callback;
}

// Only a widget of the open window can take the focus, and a button also becomes the default for
// Return. Before the window is realized, the focus is only recorded.
void SWGFOC(int id) {
  kit::WidgetRecord* widget = kit::findWidget(id);
  if (widget == nullptr || widget->window != window.root || !kit::windowOpen()) return;
  window.focus = id;
  if (kit::isButton(widget->kind)) window.defaultButton = id;
  if (window.realized && widget->native != nullptr) kit::nativeSetFocus(window, *widget);
}

void WGLIS(int parent, std::string_view items, int selected, int& id) {
  kit::WidgetRecord& widget = kit::makeWidget(parent, kit::WidgetKind::List, id);
  widget.items = kit::splitItems(items);
  // splitItems never gives an empty list, so the bounds hold. A `selected` of 0 becomes 1, and one
  // past the end becomes the last item.
  widget.selected = std::clamp(selected, 1, static_cast<int>(widget.items.size()));
  kit::createNative(widget);
}

void GWGLIS(int id, int& item) {
  kit::WidgetRecord* widget = kit::findWidget(id);
  if (widget != nullptr) item = widget->selected;
}

void SWGLIS(int id, int item) {
  kit::WidgetRecord* widget = kit::findWidget(id);
  if (widget == nullptr || widget->kind != kit::WidgetKind::List || widget->items.empty()) return;
  widget->selected = std::clamp(item, 1, static_cast<int>(widget->items.size()));
  if (widget->native != nullptr) kit::nativeShowSelection(*widget);
}

// LIST replaces a list's items and keeps the selection inside the new count. CLEAR empties a text
// area. STATUS makes the widget inactive only for INACTIVE, and active for any other value.
void SWGATT(int id, std::string_view value, std::string_view attribute) {
  kit::WidgetRecord* widget = kit::findWidget(id);
  if (widget == nullptr) return;
  if (kit::keywordIs(attribute, "LIST")) {
    if (widget->kind != kit::WidgetKind::List) return;
    widget->items = kit::splitItems(value);
    widget->selected = std::clamp(widget->selected, 1, static_cast<int>(widget->items.size()));
    if (widget->native != nullptr) {
      kit::nativeShowItems(*widget);
      kit::nativeShowSelection(*widget);
    }
  } else if (kit::keywordIs(attribute, "CLEAR")) {
    if (widget->kind != kit::WidgetKind::TextArea) return;
    widget->lines.clear();
    if (widget->native != nullptr) kit::nativeShowLines(*widget);
  } else if (kit::keywordIs(attribute, "STATUS")) {
    widget->active = !kit::keywordIs(value, "INACTIVE");
    if (widget->native != nullptr) kit::nativeShowActive(*widget);
  } else {
    kit::logWarning("SWGATT: unknown attribute " + std::string(attribute));
  }
}

void WGLTXT(int parent, std::string_view label, std::string_view text, int percent, int& id) {
  kit::WidgetRecord& widget = kit::makeWidget(parent, kit::WidgetKind::TextField, id);
  widget.label = std::string(label);
  widget.text = kit::cutLine(text);
  // Outside 1 to 100 the value is clamped; for example 0 gives 1.
  widget.percent = std::clamp(percent, 1, 100);
  kit::createNative(widget);
}

void GWGTXT(int id, std::string& text) {
  kit::WidgetRecord* widget = kit::findWidget(id);
  if (widget == nullptr) return;
  // The native text is read first. An unknown id leaves `text` unchanged, and the kind is not
  // checked.
  if (widget->native != nullptr) kit::nativeReadText(*widget);
  text = widget->text;
}

void WGBUT(int parent, std::string_view label, int value, int& id) {
  kit::WidgetRecord& widget = kit::makeWidget(parent, kit::WidgetKind::CheckBox, id);
  widget.label = std::string(label);
  widget.checked = value != 0;
  kit::createNative(widget);
}

void SWGBUT(int id, int value) {
  kit::WidgetRecord* widget = kit::findWidget(id);
  if (widget == nullptr || widget->kind != kit::WidgetKind::CheckBox) return;
  widget->checked = value != 0;
  if (widget->native != nullptr) kit::nativeShowCheck(*widget);
}

void MSGBOX(std::string_view text) {
  std::string shown(text);
  // Only the text shown turns '|' into line breaks; the log and the dump keep the text as given.
  std::replace(shown.begin(), shown.end(), '|', '\n');
  kit::logWidgetEvent("msgbox " + std::string(text));
  kit::dumpLinesIfAsked(
      {"message \"" + kit::popupTitle() + "\" text=\"" + std::string(text) + "\""}, "message");
  // A "msgbox" line at the head of the queue is used up and tells the native box it is scripted.
  // Without a display, the note is written only when the queue is empty.
  std::optional<kit::ScriptLine> line = kit::peekScript();
  bool scripted = line && line->verb == "msgbox";
  if (scripted) kit::popScript();
  if (kit::nativeAvailable()) {
    kit::nativeMessageBox(shown, scripted);
  } else if (!scripted && !line) {
    kit::noteNoDisplay();
  }
}

void WGDRAW(int parent, int& id) {
  kit::WidgetRecord& widget = kit::makeWidget(parent, kit::WidgetKind::Draw, id);
  kit::createNative(widget);
}

void REAWGT() {
  if (!kit::windowOpen()) return;
  // The native window is realized at most once.
  if (kit::nativeAvailable() && !window.realized) kit::nativeRealize(window);
  window.realized = true;
}

// WGFIN then closes the window without waiting for the user.
void SENDOK() {
  if (kit::windowOpen()) window.confirmed = true;
}

// Logs the tree, then realizes the window if that has not happened yet, and applies the script.
// Without a display the window counts as confirmed. With one, events run until OK or SENDOK
// confirm it. Quit ends the process instead of returning here.
void WGFIN() {
  if (!kit::windowOpen()) return;
  std::vector<std::string> tree = kit::widgetTreeLines();
  for (const std::string& line : tree) kit::logWidgetEvent("tree " + line);
  if (!window.confirmed) {
    if (kit::nativeAvailable() && !window.realized) {
      kit::nativeRealize(window);
      window.realized = true;
    }
    kit::applyScript();
    if (!kit::nativeAvailable()) {
      // Nothing can answer the window: it counts as confirmed.
      if (!window.confirmed && !kit::peekScript()) kit::noteNoDisplay();
      window.confirmed = true;
    }
    while (!window.confirmed) kit::nativeProcessEvent();
  }
  kit::closeWindow();
}
