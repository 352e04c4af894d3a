// The Motif side of the kit: widget windows, the message box, the file selection box, and the
// drawing widget of the screen device with its backing pixmap. The only file of the kit that
// includes Xt and Motif headers.
#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <X11/keysym.h>
#include <Xm/CascadeB.h>
#include <Xm/DrawingA.h>
#include <Xm/FileSB.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/MessageB.h>
#include <Xm/Protocols.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>
#include <cairo-xlib.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <deque>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "kit/dislin.h"
#include "kit/fonts.h"
#include "kit/native.h"
#include "kit/render_cairo.h"
#include "kit/screen.h"
#include "kit/state.h"
#include "kit/x11_display.h"

namespace kit {

namespace {

XtAppContext app = nullptr;
bool toolkitTried = false;

// Antialiased widget texts in a sans face, and a white background for every window.
const char* const kXftFont[] = {"*renderTable: rt", "*rt*fontType: FONT_IS_XFT",
                                "*rt*fontName: Nimbus Sans", "*rt*fontSize: 10"};
const char* const kColours[] = {"*background: #e8e8e8", "*XmText*background: white",
                                "*XmTextField*background: white", "*XmList*background: white"};

// Where no font configuration lets Xft find a font, widget texts are set in the X server's own
// fonts: a sans face of the Xft texts' size where the server has one, else "fixed", which every
// server carries built in.
std::string coreFontName(Display* dpy) {
  const char* const patterns[] = {"-*-helvetica-medium-r-normal--13-*-*-*-p-*-iso8859-1",
                                  "-*-*-medium-r-normal--13-*-*-*-*-*-iso8859-1"};
  for (const char* pattern : patterns) {
    int count = 0;
    char** names = XListFonts(dpy, pattern, 1, &count);
    std::string name = count > 0 ? names[0] : "";
    if (names != nullptr) XFreeFontNames(names);
    if (!name.empty()) return name;
  }
  return "fixed";
}

// The fallback resources of the application: fonts and colours. Xt keeps the pointers.
String* fallbackResources(Display* dpy) {
  static std::vector<std::string> lines;
  static std::vector<String> table;
  if (fontConfigurationFound()) {
    lines.assign(std::begin(kXftFont), std::end(kXftFont));
  } else {
    lines = {"*renderTable: rt", "*rt*fontType: FONT_IS_FONT",
             "*rt*fontName: " + coreFontName(dpy)};
  }
  lines.insert(lines.end(), std::begin(kColours), std::end(kColours));
  for (std::string& line : lines) table.push_back(line.data());
  table.push_back(nullptr);
  return table.data();
}

// Xt's own language procedure complains on standard error where the C library or Xlib lack the
// user's locale (a machine without locale files); the kit then falls back to "C" quietly.
String setLocaleQuietly(Display*, String, XtPointer) {
  if (std::setlocale(LC_ALL, "") == nullptr || !XSupportsLocale()) std::setlocale(LC_ALL, "C");
  XSetLocaleModifiers("");
  return std::setlocale(LC_ALL, nullptr);
}

struct WindowParts {
  Widget shell = nullptr;
  Widget outer = nullptr;  // form that holds the menu bar and the main container
  Widget menuBar = nullptr;
  Widget filePane = nullptr;  // "File" pulldown, made with the first file field
  bool waitingInWgfin = false;
  bool waited = false;        // WGFIN has waited on it for the user
  bool holdsDrawing = false;  // a plot window: shown with its first page
  bool held = false;          // realized but not yet shown
};
WindowParts parts;

// A window that only stood on the screen while the program worked (the fitting window) goes
// only once the next window is shown, so that some window of the program is always there.
Widget retiredShell = nullptr;

// Widgets that a record's widget sits in (a labelled field's row), for placement in a form.
std::map<int, Widget> outerOf;

struct CursorInput {
  int x = 0, y = 0, key = 0;
};
// The keys and clicks of the drawing widget in the order they came, until CSRPOS takes them:
// what is typed while the program draws or fits waits here, however fast it comes.
std::deque<CursorInput> cursorInputs;

struct ScreenPage {
  Pixmap pixmap = 0;
  Rgb background;
  int width = 0, height = 0;
  int drawId = 0;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  int pageHeight = 0;
  double scale = 1;
  GC gc = nullptr;
};
ScreenPage screen;

// Where the program last put the pointer: a point of the drawing widget, and the screen position
// it was put at. A window manager may move a new window after the program placed the pointer in
// it (into its frame, below the title bar), so the pointer is put only once the window is viewable
// and is put again wherever the window then moves, as long as the user has not moved it since.
struct PointerPlace {
  Widget target = nullptr;
  int x = 0, y = 0;
  bool put = false;
  int rootX = 0, rootY = 0;
};
PointerPlace pointerPlace;

Display* display() {
  return openDisplay();
}

bool viewable(Widget w) {
  XWindowAttributes attributes;
  return XtIsRealized(w) && XGetWindowAttributes(display(), XtWindow(w), &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

// Puts the pointer on its point of the drawing widget when the widget is on the screen, or puts
// it there again when the window has moved since. Called whenever the window may have moved.
void placePointer() {
  PointerPlace& place = pointerPlace;
  if (place.target == nullptr || !viewable(place.target)) return;
  Display* dpy = display();
  Window root = DefaultRootWindow(dpy), child = 0;
  int x = 0, y = 0;
  XTranslateCoordinates(dpy, XtWindow(place.target), root, place.x, place.y, &x, &y, &child);
  if (place.put) {
    if (x == place.rootX && y == place.rootY) return;
    Window under = 0;
    int pointerX = 0, pointerY = 0, inX = 0, inY = 0;
    unsigned buttons = 0;
    XQueryPointer(dpy, root, &root, &under, &pointerX, &pointerY, &inX, &inY, &buttons);
    if (pointerX != place.rootX || pointerY != place.rootY) {
      place.target = nullptr;  // the user took the pointer elsewhere: it stays there
      return;
    }
  }
  XWarpPointer(dpy, None, root, 0, 0, 0, 0, x, y);
  XFlush(dpy);
  place.put = true;
  place.rootX = x;
  place.rootY = y;
}

void onShellStructure(Widget, XtPointer, XEvent* event, Boolean*) {
  if (event->type == MapNotify || event->type == ConfigureNotify || event->type == ReparentNotify) {
    placePointer();
  }
}

// Return (or the keypad's Enter) in a list, a check box or the text area presses the window's
// default button. Motif would hand it to the parent manager, which has no default button here.
void onReturnKey(Widget, XEvent*, String*, Cardinal*) {
  userPressesReturn();
}

bool ensureToolkit() {
  if (app != nullptr) return true;
  if (toolkitTried) return false;
  toolkitTried = true;
  Display* dpy = display();
  if (dpy == nullptr) return false;
  XtSetLanguageProc(nullptr, setLocaleQuietly, nullptr);
  XtToolkitInitialize();
  app = XtCreateApplicationContext();
  XtAppSetFallbackResources(app, fallbackResources(dpy));
  int argc = 1;
  char name[] = "zelmor";
  char* argv[] = {name, nullptr};
  XtDisplayInitialize(app, dpy, "zelmor", "Zelmor", nullptr, 0, &argc, argv);
  XtActionsRec actions[] = {{const_cast<char*>("kitReturn"), onReturnKey}};
  XtAppAddActions(app, actions, XtNumber(actions));
  return true;
}

XmString makeString(const std::string& text) {
  return XmStringCreateLocalized(const_cast<char*>(text.c_str()));
}

std::string stringOf(XmString string) {
  char* text = static_cast<char*>(
      XmStringUnparse(string, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
  std::string result = text != nullptr ? text : "";
  XtFree(text);
  return result;
}

// The width and height of an average character of the widgets' font, in pixels.
void characterSize(Widget w, int& width, int& height) {
  width = 7;
  height = 16;
  XmRenderTable table = nullptr;
  XtVaGetValues(w, XmNrenderTable, &table, nullptr);
  if (table == nullptr) return;
  XmString sample = makeString("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
  Dimension w0 = 0, h0 = 0;
  XmStringExtent(table, sample, &w0, &h0);
  XmStringFree(sample);
  if (w0 > 0) width = std::max(1, static_cast<int>(w0) / 52);
  if (h0 > 0) height = h0;
}

WidgetRecord* recordOf(XtPointer data) {
  return findWidget(static_cast<int>(reinterpret_cast<intptr_t>(data)));
}
XtPointer dataOf(const WidgetRecord& record) {
  return reinterpret_cast<XtPointer>(static_cast<intptr_t>(record.id));
}
Widget nativeOf(const WidgetRecord& record) {
  return static_cast<Widget>(record.native);
}

// ---- Callbacks from Motif ----

void onButton(Widget, XtPointer data, XtPointer) {
  if (WidgetRecord* record = recordOf(data)) userPresses(*record);
}

void onListSelect(Widget, XtPointer data, XtPointer call) {
  auto* info = static_cast<XmListCallbackStruct*>(call);
  if (info == nullptr) return;
  const int picked = info->item_position;
  // A value typed before the click belongs to the item that was selected while it was typed.
  // Taking it may show the old selection again; the click's item is shown after it.
  takeChangedTexts();
  WidgetRecord* record = recordOf(data);
  if (record == nullptr) return;
  record->selected = picked;
  nativeShowSelection(*record);
  reportWidget(*record);
}

void onTextActivate(Widget, XtPointer data, XtPointer) {
  WidgetRecord* record = recordOf(data);
  if (record == nullptr) return;
  nativeReadText(*record);
  reportWidget(*record);
}

void onToggle(Widget w, XtPointer data, XtPointer) {
  const bool checked = XmToggleButtonGetState(w);
  takeChangedTexts();
  WidgetRecord* record = recordOf(data);
  if (record == nullptr) return;
  record->checked = checked;
  nativeShowCheck(*record);
  reportWidget(*record);
}

void onFileEntry(Widget, XtPointer data, XtPointer) {
  if (WidgetRecord* record = recordOf(data)) nativeFileSelection(*record);
}

// The plot window is read through CSRPOS, not waited on by WGFIN: every way out of it (the Exit
// menu's OK and Quit, the window manager's close) is handed to the program's loop as the closing
// key, in its place after the input that came before it, and the program ends the plot its way.
bool readThroughCursor() {
  return parts.holdsDrawing;
}
void closeThroughCursor() {
  cursorInputs.push_back(CursorInput{0, 0, kWindowClosedKey});
}

void onMenuOk(Widget, XtPointer, XtPointer) {
  if (readThroughCursor()) {
    closeThroughCursor();
  } else {
    userConfirms();
  }
}

void onMenuQuit(Widget, XtPointer, XtPointer) {
  if (readThroughCursor()) {
    closeThroughCursor();
  } else {
    userClosesWindow();
  }
}

void onMenuHelp(Widget, XtPointer, XtPointer) {
  MSGBOX(openWindow().help);
}

void onWindowClose(Widget, XtPointer data, XtPointer) {
  // Closing a window the program waits on is Quit, closing the plot window ends the plot; the
  // fitting window stays, and so does one that is already on its way out.
  if (static_cast<Widget>(data) != parts.shell) return;
  if (readThroughCursor()) {
    closeThroughCursor();
  } else if (parts.waitingInWgfin) {
    userClosesWindow();
  }
}

void copyPixmapToWindow(Widget w) {
  if (screen.pixmap == 0 || w == nullptr || !XtIsRealized(w)) return;
  if (screen.gc == nullptr) screen.gc = XCreateGC(display(), XtWindow(w), 0, nullptr);
  XCopyArea(display(), screen.pixmap, XtWindow(w), screen.gc, 0, 0,
            static_cast<unsigned>(screen.width), static_cast<unsigned>(screen.height), 0, 0);
}

void onExpose(Widget w, XtPointer data, XtPointer) {
  WidgetRecord* record = recordOf(data);
  if (record != nullptr && record->id == screen.drawId) copyPixmapToWindow(w);
  // The first exposure is the first moment a window manager's frame shows the widget.
  if (w == pointerPlace.target) placePointer();
}

int keyCode(XKeyEvent* event) {
  char buffer[8] = {};
  KeySym keysym = 0;
  int count = XLookupString(event, buffer, sizeof buffer, &keysym, nullptr);
  switch (keysym) {
    case XK_Return:
    case XK_KP_Enter:
      return 13;
    case XK_Escape:
      return 27;
    case XK_Left:
    case XK_KP_Left:
      return 1;
    case XK_Up:
    case XK_KP_Up:
      return 2;
    case XK_Right:
    case XK_KP_Right:
      return 3;
    case XK_Down:
    case XK_KP_Down:
      return 4;
    default:
      break;
  }
  if (count == 1) return static_cast<signed char>(buffer[0]);
  return 0;  // Shift, Ctrl and the like: not reported
}

void onDrawInput(Widget w, XtPointer, XtPointer call) {
  auto* info = static_cast<XmDrawingAreaCallbackStruct*>(call);
  if (info == nullptr || info->event == nullptr) return;
  XEvent* event = info->event;
  if (event->type == ButtonPress) {
    XmProcessTraversal(w, XmTRAVERSE_CURRENT);
    unsigned button = event->xbutton.button;
    if (button != 1 && button != 2 && button != 3) return;
    cursorInputs.push_back(CursorInput{event->xbutton.x, event->xbutton.y, button == 1 ? 5 : 6});
  } else if (event->type == KeyPress) {
    int key = keyCode(&event->xkey);
    if (key == 0) return;
    cursorInputs.push_back(CursorInput{event->xkey.x, event->xkey.y, key});
  }
}

// ---- Making widgets ----

void returnPressesDefault(Widget w) {
  XtOverrideTranslations(
      w, XtParseTranslationTable("<Key>Return: kitReturn()\n<Key>KP_Enter: kitReturn()\n"
                                 "<Key>osfActivate: kitReturn()"));
}

void placeInForm(Widget w, const WidgetRecord& record, bool setHeight) {
  const Placement& place = record.placement;
  Arg args[8];
  int n = 0;
  XtSetArg(args[n], XmNleftAttachment, XmATTACH_FORM);
  ++n;
  XtSetArg(args[n], XmNleftOffset, place.hasPosition ? place.x : 0);
  ++n;
  XtSetArg(args[n], XmNtopAttachment, XmATTACH_FORM);
  ++n;
  XtSetArg(args[n], XmNtopOffset, place.hasPosition ? place.y : 0);
  ++n;
  if (place.hasSize) {
    XtSetArg(args[n], XmNwidth, static_cast<Dimension>(place.width));
    ++n;
    if (setHeight) {
      XtSetArg(args[n], XmNheight, static_cast<Dimension>(place.height));
      ++n;
    }
  }
  XtSetValues(w, args, static_cast<Cardinal>(n));
}

// A column is a form whose children stack from the top and stretch to its width; a row is a
// horizontal row-column; a FORM container places its children where SWGPOS put them.
struct ColumnState {
  Widget last = nullptr;
  int gap = 0;     // between children
  int margin = 0;  // at the sides
};
std::map<Widget, ColumnState> columns;

Widget makeContainer(Widget parent, Layout layout, const WidgetSettings& settings) {
  int charWidth = 0, charHeight = 0;
  characterSize(parent, charWidth, charHeight);
  // Forms and columns grow with what they hold but never shrink: a new list of items or a new
  // text asks for a smaller size, and a form would hand the column's width back to it.
  if (layout == Layout::Form) {
    return XtVaCreateManagedWidget("form", xmFormWidgetClass, parent, XmNresizePolicy,
                                   XmRESIZE_GROW, nullptr);
  }
  int horizontalGap = static_cast<int>(settings.xSpacing * charWidth);
  int verticalGap = static_cast<int>(settings.ySpacing * charHeight);
  if (layout == Layout::Vertical) {
    Widget column = XtVaCreateManagedWidget("column", xmFormWidgetClass, parent, XmNresizePolicy,
                                            XmRESIZE_GROW, nullptr);
    columns[column] = ColumnState{nullptr, verticalGap, horizontalGap};
    return column;
  }
  return XtVaCreateManagedWidget("row", xmRowColumnWidgetClass, parent, XmNorientation,
                                 XmHORIZONTAL, XmNpacking, XmPACK_TIGHT, XmNspacing,
                                 static_cast<Dimension>(horizontalGap), XmNmarginWidth,
                                 static_cast<Dimension>(horizontalGap), XmNmarginHeight,
                                 static_cast<Dimension>(verticalGap), nullptr);
}

void stackInColumn(Widget column, Widget child) {
  auto found = columns.find(column);
  if (found == columns.end()) return;
  ColumnState& state = found->second;
  if (state.last == nullptr) {
    XtVaSetValues(child, XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, state.gap, nullptr);
  } else {
    XtVaSetValues(child, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, state.last, XmNtopOffset,
                  state.gap, nullptr);
  }
  XtVaSetValues(child, XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, state.margin,
                XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, state.margin, nullptr);
  state.last = child;
}

Widget menuPane(const char* title) {
  Widget pane = XmCreatePulldownMenu(parts.menuBar, const_cast<char*>("pane"), nullptr, 0);
  XmString label = makeString(title);
  XtVaCreateManagedWidget(title, xmCascadeButtonWidgetClass, parts.menuBar, XmNsubMenuId, pane,
                          XmNlabelString, label, nullptr);
  XmStringFree(label);
  return pane;
}

Widget menuEntry(Widget pane, const std::string& title, XtCallbackProc callback, XtPointer data) {
  XmString label = makeString(title);
  Widget entry = XtVaCreateManagedWidget("entry", xmPushButtonWidgetClass, pane, XmNlabelString,
                                         label, nullptr);
  XmStringFree(label);
  XtAddCallback(entry, XmNactivateCallback, callback, data);
  return entry;
}

void attachRoot(Widget root, bool belowMenu) {
  if (belowMenu) {
    XtVaSetValues(root, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, parts.menuBar, nullptr);
  } else {
    XtVaSetValues(root, XmNtopAttachment, XmATTACH_FORM, nullptr);
  }
  XtVaSetValues(root, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                XmNbottomAttachment, XmATTACH_FORM, nullptr);
}

void dropRetiredShell() {
  if (retiredShell == nullptr) return;
  XtDestroyWidget(retiredShell);
  retiredShell = nullptr;
  XSync(display(), False);
}

// Waits until a new window is on the screen (at most 500 ms); then a window retired before it
// can go.
void waitUntilMapped(Widget shell) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  XSync(display(), False);
  while (std::chrono::steady_clock::now() < deadline) {
    XWindowAttributes attributes;
    if (XtIsRealized(shell) && XGetWindowAttributes(display(), XtWindow(shell), &attributes) &&
        attributes.map_state == IsViewable) {
      break;
    }
    while (XtAppPending(app) != 0) XtAppProcessEvent(app, XtIMAll);
  }
  dropRetiredShell();
  while (XtAppPending(app) != 0) XtAppProcessEvent(app, XtIMAll);
}

// Maps a plot window held back at its realization. The drawing widget's window gets the page's
// background first, so the server paints that colour, not black, until the page is copied in.
void showHeldWindow() {
  if (!parts.held) return;
  parts.held = false;
  WidgetRecord* draw = findWidget(screen.drawId);
  if (screen.pixmap != 0 && draw != nullptr && draw->native != nullptr) {
    Display* dpy = display();
    XColor color{};
    color.red = static_cast<unsigned short>(screen.background.r * 257);
    color.green = static_cast<unsigned short>(screen.background.g * 257);
    color.blue = static_cast<unsigned short>(screen.background.b * 257);
    if (XAllocColor(dpy, DefaultColormap(dpy, DefaultScreen(dpy)), &color) != 0) {
      XSetWindowBackground(dpy, XtWindow(nativeOf(*draw)), color.pixel);
    }
  }
  XtMapWidget(parts.shell);
  waitUntilMapped(parts.shell);
  placePointer();
}

}  // namespace

bool nativeAvailable() {
  return ensureToolkit();
}

void nativeCreateWindow(WindowRecord& window, WidgetRecord& root, const WidgetSettings& settings) {
  Arg args[8];
  int n = 0;
  const Placement& place = window.placement;
  if (place.hasPosition) {
    XtSetArg(args[n], XmNx, static_cast<Position>(place.x));
    ++n;
    XtSetArg(args[n], XmNy, static_cast<Position>(place.y));
    ++n;
  }
  if (place.hasSize) {
    XtSetArg(args[n], XmNwidth, static_cast<Dimension>(place.width));
    ++n;
    XtSetArg(args[n], XmNheight, static_cast<Dimension>(place.height));
    ++n;
  }
  XtSetArg(args[n], XmNdeleteResponse, XmDO_NOTHING);
  ++n;
  XtSetArg(args[n], XmNtitle, const_cast<char*>(window.title.c_str()));
  ++n;
  parts = WindowParts{};
  parts.shell = XtAppCreateShell("zelmor", "Zelmor", topLevelShellWidgetClass, display(), args,
                                 static_cast<Cardinal>(n));
  Atom deleteWindow = XmInternAtom(display(), const_cast<char*>("WM_DELETE_WINDOW"), False);
  XmAddWMProtocolCallback(parts.shell, deleteWindow, onWindowClose, parts.shell);
  XtAddEventHandler(parts.shell, StructureNotifyMask, False, onShellStructure, nullptr);
  parts.outer = XtVaCreateManagedWidget("outer", xmFormWidgetClass, parts.shell, nullptr);
  parts.menuBar = XmCreateMenuBar(parts.outer, const_cast<char*>("menubar"), nullptr, 0);
  XtVaSetValues(parts.menuBar, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                XmNrightAttachment, XmATTACH_FORM, nullptr);
  if (!window.noOk || !window.noQuit) {
    Widget exitPane = menuPane("Exit");
    if (!window.noOk) menuEntry(exitPane, "OK", onMenuOk, nullptr);
    if (!window.noQuit) menuEntry(exitPane, "Quit", onMenuQuit, nullptr);
  }
  if (!window.noHelp) {
    Widget helpPane = menuPane("Help");
    menuEntry(helpPane, "Help", onMenuHelp, nullptr);
  }
  Widget container = makeContainer(parts.outer, root.layout, settings);
  root.native = container;
  window.native = parts.shell;
}

void nativeCreateWidget(WidgetRecord& widget, WidgetRecord& parent,
                        const WidgetSettings& settings) {
  Widget parentWidget = nativeOf(parent);
  int charWidth = 0, charHeight = 0;
  characterSize(parentWidget, charWidth, charHeight);
  int width = widget.widthChars > 0 ? widget.widthChars * charWidth : 0;
  Widget made = nullptr;   // the record's own widget
  Widget outer = nullptr;  // what sits in the parent
  XmString label = makeString(widget.label);
  switch (widget.kind) {
    case WidgetKind::Container:
      made = makeContainer(parentWidget, widget.layout, settings);
      break;
    case WidgetKind::Ok:
    case WidgetKind::Quit:
    case WidgetKind::PushButton:
    case WidgetKind::CommandButton: {
      made = XtVaCreateManagedWidget(
          "button", xmPushButtonWidgetClass, parentWidget, XmNlabelString, label, XmNalignment,
          settings.buttonLeft ? XmALIGNMENT_BEGINNING : XmALIGNMENT_CENTER, nullptr);
      if (width > 0)
        XtVaSetValues(made, XmNrecomputeSize, False, XmNwidth, static_cast<Dimension>(width),
                      nullptr);
      XtAddCallback(made, XmNactivateCallback, onButton, dataOf(widget));
      // Motif's push button only passes Return on to its manager; here it presses the button.
      XtOverrideTranslations(made, XtParseTranslationTable("<Key>Return: ArmAndActivate()\n"
                                                           "<Key>KP_Enter: ArmAndActivate()\n"
                                                           "<Key>osfActivate: ArmAndActivate()"));
      break;
    }
    case WidgetKind::FileField: {
      // The row sizes its children by what they ask for: the field asks for its columns.
      made = XtVaCreateManagedWidget("file", xmTextFieldWidgetClass, parentWidget, XmNvalue,
                                     widget.text.c_str(), XmNcolumns,
                                     static_cast<short>(std::max(widget.widthChars, 20)), nullptr);
      XtAddCallback(made, XmNactivateCallback, onTextActivate, dataOf(widget));
      if (parts.filePane == nullptr) parts.filePane = menuPane("File");
      menuEntry(parts.filePane, widget.label, onFileEntry, dataOf(widget));
      break;
    }
    case WidgetKind::TextArea: {
      Arg args[6];
      int n = 0;
      XtSetArg(args[n], XmNeditMode, XmMULTI_LINE_EDIT);
      ++n;
      XtSetArg(args[n], XmNeditable, False);
      ++n;
      XtSetArg(args[n], XmNcursorPositionVisible, False);
      ++n;
      XtSetArg(args[n], XmNrows, static_cast<short>(widget.visibleLines));
      ++n;
      XtSetArg(args[n], XmNcolumns, static_cast<short>(std::max(widget.widthChars, 40)));
      ++n;
      made = XmCreateScrolledText(parentWidget, const_cast<char*>("text"), args,
                                  static_cast<Cardinal>(n));
      XtManageChild(made);
      returnPressesDefault(made);
      outer = XtParent(made);
      break;
    }
    case WidgetKind::List: {
      Arg args[4];
      int n = 0;
      XtSetArg(args[n], XmNselectionPolicy, XmBROWSE_SELECT);
      ++n;
      XtSetArg(args[n], XmNvisibleItemCount,
               std::clamp(static_cast<int>(widget.items.size()), 1, 8));
      ++n;
      XtSetArg(args[n], XmNscrollBarDisplayPolicy, XmAS_NEEDED);
      ++n;
      made = XmCreateScrolledList(parentWidget, const_cast<char*>("list"), args,
                                  static_cast<Cardinal>(n));
      XtManageChild(made);
      returnPressesDefault(made);
      outer = XtParent(made);
      if (width > 0) XtVaSetValues(outer, XmNwidth, static_cast<Dimension>(width), nullptr);
      XtAddCallback(made, XmNbrowseSelectionCallback, onListSelect, dataOf(widget));
      widget.native = made;
      nativeShowItems(widget);
      nativeShowSelection(widget);
      break;
    }
    case WidgetKind::TextField: {
      // The field takes its share of the row's width, the label the rest, at any width.
      int total = width > 0 ? width : 30 * charWidth;
      outer = XtVaCreateManagedWidget("row", xmFormWidgetClass, parentWidget, XmNwidth,
                                      static_cast<Dimension>(total), XmNfractionBase, 100, nullptr);
      int split = 100 - widget.percent;
      XtVaCreateManagedWidget(
          "label", xmLabelWidgetClass, outer, XmNlabelString, label, XmNalignment,
          settings.labelRight ? XmALIGNMENT_END : XmALIGNMENT_BEGINNING, XmNrecomputeSize, False,
          XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_POSITION, XmNrightPosition,
          split, XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
      made = XtVaCreateManagedWidget("field", xmTextFieldWidgetClass, outer, XmNvalue,
                                     widget.text.c_str(), XmNcolumns, 4, XmNleftAttachment,
                                     XmATTACH_POSITION, XmNleftPosition, split, XmNrightAttachment,
                                     XmATTACH_FORM, XmNtopAttachment, XmATTACH_FORM, nullptr);
      XtAddCallback(made, XmNactivateCallback, onTextActivate, dataOf(widget));
      break;
    }
    case WidgetKind::CheckBox:
      // A check mark in the box, so a set box cannot be mistaken for a clear one.
      made = XtVaCreateManagedWidget(
          "check", xmToggleButtonWidgetClass, parentWidget, XmNlabelString, label, XmNset,
          widget.checked ? XmSET : XmUNSET, XmNalignment, XmALIGNMENT_BEGINNING, XmNindicatorOn,
          XmINDICATOR_CHECK_BOX, nullptr);
      XtAddCallback(made, XmNvalueChangedCallback, onToggle, dataOf(widget));
      returnPressesDefault(made);
      break;
    case WidgetKind::Draw:
      made = XtVaCreateManagedWidget("draw", xmDrawingAreaWidgetClass, parentWidget,
                                     XmNresizePolicy, XmRESIZE_NONE, XmNtraversalOn, True,
                                     XmNbackground, BlackPixel(display(), DefaultScreen(display())),
                                     XmNmarginWidth, 0, XmNmarginHeight, 0, nullptr);
      XtAddCallback(made, XmNexposeCallback, onExpose, dataOf(widget));
      parts.holdsDrawing = true;
      XtAddCallback(made, XmNinputCallback, onDrawInput, dataOf(widget));
      break;
  }
  XmStringFree(label);
  widget.native = made;
  if (outer == nullptr) outer = made;
  outerOf[widget.id] = outer;
  if (parent.kind == WidgetKind::Container && parent.layout == Layout::Form) {
    placeInForm(outer, widget, widget.kind == WidgetKind::Draw);
  } else if (parent.kind == WidgetKind::Container && parent.layout == Layout::Vertical) {
    stackInColumn(parentWidget, outer);
  }
  if (!widget.active) nativeShowActive(widget);
}

void nativeRealize(WindowRecord& window) {
  if (parts.shell == nullptr) return;
  WidgetRecord* root = findWidget(window.root);
  Widget container = root != nullptr ? nativeOf(*root) : nullptr;
  bool menuUsed = false;
  WidgetList children = nullptr;
  Cardinal count = 0;
  XtVaGetValues(parts.menuBar, XmNchildren, &children, XmNnumChildren, &count, nullptr);
  menuUsed = count > 0;
  if (menuUsed) XtManageChild(parts.menuBar);
  if (container != nullptr) attachRoot(container, menuUsed);
  // A plot window is mapped only when its first page is ready (showHeldWindow): mapped at once, it
  // would show the drawing widget's bare background while the program draws.
  if (parts.holdsDrawing) {
    XtSetMappedWhenManaged(parts.shell, False);
    parts.held = true;
  }
  XtRealizeWidget(parts.shell);
  if (parts.held) {
    nativeProcessPending();
  } else {
    waitUntilMapped(parts.shell);
  }
  if (window.focus != 0) {
    if (WidgetRecord* focus = findWidget(window.focus)) nativeSetFocus(window, *focus);
  }
}

void nativeDestroyWindow(WindowRecord& window) {
  if (parts.shell == nullptr) return;
  dropRetiredShell();
  for (WidgetRecord& widget : allWidgets()) {
    if (widget.window == window.root) outerOf.erase(widget.id);
  }
  if (screen.drawId != 0) {
    WidgetRecord* draw = findWidget(screen.drawId);
    if (draw != nullptr && draw->window == window.root) {
      // A page still open on this widget loses its pixmap; drawing goes on into the list only.
      if (screen.cr != nullptr) {
        cairo_destroy(screen.cr);
        cairo_surface_destroy(screen.surface);
      }
      if (screen.pixmap != 0) XFreePixmap(display(), screen.pixmap);
      if (screen.gc != nullptr) XFreeGC(display(), screen.gc);
      screen = ScreenPage{};
    }
  }
  if (parts.holdsDrawing) cursorInputs.clear();  // the input of a plot window ends with it
  if (!parts.waited && !parts.holdsDrawing && XtIsRealized(parts.shell)) {
    retiredShell = parts.shell;
  } else {
    XtDestroyWidget(parts.shell);
  }
  parts = WindowParts{};
  pointerPlace = PointerPlace{};
  columns.clear();
  while (XtAppPending(app) != 0) XtAppProcessEvent(app, XtIMAll);
  XSync(display(), False);
}

void nativeSetFocus(WindowRecord&, WidgetRecord& widget) {
  Widget w = nativeOf(widget);
  if (w == nullptr) return;
  if (XtIsRealized(w)) {
    XmProcessTraversal(w, XmTRAVERSE_CURRENT);
  } else if (parts.outer != nullptr) {
    XtVaSetValues(parts.outer, XmNinitialFocus, w, nullptr);
  }
}

void nativeShowText(WidgetRecord& widget) {
  Widget w = nativeOf(widget);
  if (w == nullptr) return;
  if (XmIsTextField(w)) {
    XmTextFieldSetString(w, const_cast<char*>(widget.text.c_str()));
  } else if (XmIsText(w)) {
    XmTextSetString(w, const_cast<char*>(widget.text.c_str()));
  }
}

void nativeShowItems(WidgetRecord& widget) {
  Widget w = nativeOf(widget);
  if (w == nullptr) return;
  std::vector<XmString> items;
  for (const std::string& item : widget.items) items.push_back(makeString(item));
  // A list shows up to eight items; more scroll.
  int visible = std::clamp(static_cast<int>(items.size()), 1, 8);
  XtVaSetValues(w, XmNitems, items.data(), XmNitemCount, static_cast<int>(items.size()),
                XmNvisibleItemCount, visible, nullptr);
  for (XmString item : items) XmStringFree(item);
}

void nativeShowSelection(WidgetRecord& widget) {
  Widget w = nativeOf(widget);
  if (w == nullptr || widget.items.empty()) return;
  XmListSelectPos(w, widget.selected, False);
  int top = 0, visible = 0;
  XtVaGetValues(w, XmNtopItemPosition, &top, XmNvisibleItemCount, &visible, nullptr);
  if (widget.selected < top) {
    XmListSetPos(w, widget.selected);
  } else if (visible > 0 && widget.selected >= top + visible) {
    XmListSetBottomPos(w, widget.selected);
  }
}

void nativeShowCheck(WidgetRecord& widget) {
  if (Widget w = nativeOf(widget)) XmToggleButtonSetState(w, widget.checked, False);
}

void nativeShowActive(WidgetRecord& widget) {
  if (Widget w = nativeOf(widget)) XtSetSensitive(w, widget.active);
}

void nativeShowLines(WidgetRecord& widget) {
  Widget w = nativeOf(widget);
  if (w == nullptr) return;
  std::string text;
  for (const std::string& line : widget.lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  XmTextSetString(w, const_cast<char*>(text.c_str()));
}

void nativeReadText(WidgetRecord& widget) {
  Widget w = nativeOf(widget);
  if (w == nullptr || !XmIsTextField(w)) return;
  char* text = XmTextFieldGetString(w);
  widget.text = std::string(text != nullptr ? text : "").substr(0, 256);
  XtFree(text);
}

bool nativeWindowGeometry(const WindowRecord&, Geometry& shown) {
  if (parts.shell == nullptr || !XtIsRealized(parts.shell)) return false;
  Position x = 0, y = 0;
  Dimension width = 0, height = 0;
  XtVaGetValues(parts.shell, XmNx, &x, XmNy, &y, XmNwidth, &width, XmNheight, &height, nullptr);
  shown = Geometry{x, y, width, height};
  return true;
}

bool nativeWidgetGeometry(const WidgetRecord& widget, bool ownPart, Geometry& shown) {
  auto found = outerOf.find(widget.id);
  Widget w = !ownPart && found != outerOf.end() ? found->second : nativeOf(widget);
  if (w == nullptr || parts.shell == nullptr || !XtIsRealized(w) || !XtIsRealized(parts.shell))
    return false;
  Window child = 0;
  int x = 0, y = 0;
  XTranslateCoordinates(display(), XtWindow(w), XtWindow(parts.shell), 0, 0, &x, &y, &child);
  Dimension width = 0, height = 0;
  XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
  shown = Geometry{x, y, width, height};
  return true;
}

void nativeProcessEvent() {
  showHeldWindow();
  parts.waited = true;
  parts.waitingInWgfin = true;
  XtAppProcessEvent(app, XtIMAll);
  parts.waitingInWgfin = false;
}

void nativeProcessPending() {
  while (XtAppPending(app) != 0) XtAppProcessEvent(app, XtIMAll);
}

namespace {
bool messageClosed = false;
void onMessageOk(Widget, XtPointer, XtPointer) {
  messageClosed = true;
}

bool fileChosen = false;
void onFileOk(Widget, XtPointer data, XtPointer call) {
  auto* info = static_cast<XmFileSelectionBoxCallbackStruct*>(call);
  WidgetRecord* record = recordOf(data);
  fileChosen = true;
  if (info == nullptr || record == nullptr) return;
  userPicksFile(*record, stringOf(info->value));
}
void onFileCancel(Widget, XtPointer, XtPointer) {
  fileChosen = true;
}

// Widens a file selection box, as Motif laid it out, until a path of a usual depth, 60
// characters, shows whole in the filter, the folder list and the selection. Motif gives the
// folder list what the box's width leaves beside the file list, and the two text fields the whole
// width; the folder list shows the path with "/.." behind it. The box takes its width from its
// dialog shell once it is up.
void widenForPaths(Widget box) {
  constexpr int kPathCharacters = 60;
  Widget folders = XmFileSelectionBoxGetChild(box, XmDIALOG_DIR_LIST);
  int charWidth = 0, charHeight = 0;
  characterSize(folders, charWidth, charHeight);
  Dimension boxWidth = 0, listWidth = 0;
  XtVaGetValues(box, XmNwidth, &boxWidth, nullptr);
  XtVaGetValues(folders, XmNwidth, &listWidth, nullptr);
  // The list's own margins, shadow and highlight take about a character and a half.
  const int wantedList = (kPathCharacters + 3) * charWidth + 3 * charWidth / 2;
  if (wantedList > listWidth) {
    XtVaSetValues(XtParent(box), XmNwidth,
                  static_cast<Dimension>(boxWidth + wantedList - listWidth), nullptr);
  }
}

Widget dialogParent() {
  if (parts.shell != nullptr) return parts.shell;
  static Widget hidden = nullptr;
  if (hidden == nullptr) {
    hidden = XtVaAppCreateShell("zelmor", "Zelmor", applicationShellWidgetClass, display(),
                                XmNmappedWhenManaged, False, XmNwidth, 1, XmNheight, 1, nullptr);
    XtRealizeWidget(hidden);
  }
  return hidden;
}
}  // namespace

void nativeMessageBox(const std::string& text, bool closeAtOnce) {
  Widget box = XmCreateInformationDialog(dialogParent(), const_cast<char*>("message"), nullptr, 0);
  XmString message = makeString(text);
  XmString title = makeString(popupTitle());
  XtVaSetValues(box, XmNmessageString, message, XmNdialogTitle, title, XmNdialogStyle,
                XmDIALOG_FULL_APPLICATION_MODAL, nullptr);
  XmStringFree(message);
  XmStringFree(title);
  XtUnmanageChild(XmMessageBoxGetChild(box, XmDIALOG_CANCEL_BUTTON));
  XtUnmanageChild(XmMessageBoxGetChild(box, XmDIALOG_HELP_BUTTON));
  messageClosed = false;
  XtAddCallback(box, XmNokCallback, onMessageOk, nullptr);
  XtManageChild(box);
  if (closeAtOnce) {
    nativeProcessPending();
  } else {
    while (!messageClosed) XtAppProcessEvent(app, XtIMAll);
  }
  XtDestroyWidget(XtParent(box));
  nativeProcessPending();
}

void nativeFileSelection(WidgetRecord& field) {
  Widget box = XmCreateFileSelectionDialog(dialogParent(), const_cast<char*>("files"), nullptr, 0);
  XmString pattern = makeString(field.mask.empty() ? "*" : field.mask);
  XmString title = makeString(popupTitle());
  XtVaSetValues(box, XmNpattern, pattern, XmNdialogTitle, title, XmNdialogStyle,
                XmDIALOG_FULL_APPLICATION_MODAL, nullptr);
  XmStringFree(pattern);
  XmStringFree(title);
  XtUnmanageChild(XmFileSelectionBoxGetChild(box, XmDIALOG_HELP_BUTTON));
  fileChosen = false;
  XtAddCallback(box, XmNokCallback, onFileOk, dataOf(field));
  XtAddCallback(box, XmNcancelCallback, onFileCancel, nullptr);
  XtManageChild(box);
  widenForPaths(box);
  while (!fileChosen) XtAppProcessEvent(app, XtIMAll);
  XtDestroyWidget(XtParent(box));
  nativeProcessPending();
}

bool nativeDrawSize(int id, int& width, int& height) {
  WidgetRecord* record = findWidget(id);
  if (record == nullptr || record->native == nullptr || record->kind != WidgetKind::Draw)
    return false;
  Dimension w = 0, h = 0;
  XtVaGetValues(nativeOf(*record), XmNwidth, &w, XmNheight, &h, nullptr);
  width = w;
  height = h;
  return w > 0 && h > 0;
}

void nativeWaitCursorInput(int drawId, int& px, int& py, int& key) {
  WidgetRecord* record = findWidget(drawId);
  Widget w = record != nullptr ? nativeOf(*record) : nullptr;
  if (w == nullptr) return;
  showHeldWindow();
  if (XtIsRealized(w)) XmProcessTraversal(w, XmTRAVERSE_CURRENT);
  while (cursorInputs.empty()) XtAppProcessEvent(app, XtIMAll);
  const CursorInput input = cursorInputs.front();
  cursorInputs.pop_front();
  px = input.x;
  py = input.y;
  key = input.key;
}

void nativeWarpPointer(int drawId, int px, int py) {
  WidgetRecord* record = findWidget(drawId);
  Widget w = record != nullptr ? nativeOf(*record) : nullptr;
  if (w == nullptr || !XtIsRealized(w)) return;
  // A window not yet shown gets the pointer once it is (placePointer, from its map and exposure).
  pointerPlace = PointerPlace{w, px, py};
  placePointer();
}

void nativeSetTitleOfWindowOf(int drawId, const std::string& title) {
  WidgetRecord* record = findWidget(drawId);
  Widget w = record != nullptr ? nativeOf(*record) : nullptr;
  while (w != nullptr && !XtIsShell(w)) w = XtParent(w);
  if (w != nullptr) XtVaSetValues(w, XmNtitle, title.c_str(), nullptr);
}

// ---- The screen device ----

namespace {
RenderOptions screenOptions() {
  RenderOptions options;
  options.scale = screen.scale;
  return options;
}
}  // namespace

void screenBegin(const Page& page) {
  screenEnd();
  int drawId = state().device.targetWidget;
  int width = 0, height = 0;
  if (!nativeAvailable() || !nativeDrawSize(drawId, width, height)) return;
  if (screen.pixmap != 0 &&
      (screen.drawId != drawId || screen.width != width || screen.height != height)) {
    XFreePixmap(display(), screen.pixmap);
    screen.pixmap = 0;
  }
  Display* dpy = display();
  int number = DefaultScreen(dpy);
  if (screen.pixmap == 0) {
    screen.pixmap = XCreatePixmap(dpy, RootWindow(dpy, number), static_cast<unsigned>(width),
                                  static_cast<unsigned>(height),
                                  static_cast<unsigned>(DefaultDepth(dpy, number)));
  }
  screen.drawId = drawId;
  screen.width = width;
  screen.height = height;
  screen.pageHeight = page.height;
  screen.scale = static_cast<double>(width) / std::max(page.width, 1);
  screen.surface =
      cairo_xlib_surface_create(dpy, screen.pixmap, DefaultVisual(dpy, number), width, height);
  screen.cr = cairo_create(screen.surface);
  screenClear(page);
}

void screenDraw(const Primitive& primitive) {
  if (screen.cr == nullptr) return;
  renderPrimitive(screen.cr, primitive, screen.pageHeight, screenOptions());
}

void screenClear(const Page& page) {
  if (screen.cr == nullptr) return;
  const Rgb& c = page.background;
  screen.background = c;
  cairo_save(screen.cr);
  cairo_set_source_rgb(screen.cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
  cairo_paint(screen.cr);
  cairo_restore(screen.cr);
}

void screenShow() {
  if (screen.surface == nullptr && screen.pixmap == 0) return;
  if (screen.surface != nullptr) cairo_surface_flush(screen.surface);
  showHeldWindow();
  WidgetRecord* record = findWidget(screen.drawId);
  if (record != nullptr && record->native != nullptr) copyPixmapToWindow(nativeOf(*record));
  // Waits until the server has drawn it all: what SENDBF returns from is on the screen.
  XSync(display(), False);
  nativeProcessPending();
}

void screenEnd() {
  if (screen.cr == nullptr) return;
  screenShow();
  cairo_destroy(screen.cr);
  cairo_surface_destroy(screen.surface);
  screen.cr = nullptr;
  screen.surface = nullptr;
}

}  // namespace kit
