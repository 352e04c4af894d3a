// zelmorx and zelmort on a real X display, driven as a user drives them: real key presses and
// clicks (xdotool) on the preselection window, the parameter dialog and the plot window, each
// step waiting for the window state it needs. Screenshots are kept in the build tree.
#include <gtest/gtest.h>
// X headers after gtest: their macros (None, Bool, Status) would meet gtest's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "process_support.h"
#include "window_test_support.h"
#include "x_windows.h"

namespace {

namespace fs = std::filesystem;
using process_support::Folder;
using process_support::readText;
using window_test::run;
using window_test::waitFor;
using x_windows::Image;
using x_windows::Window;

const std::string kVersionTitle = "^Zelmor v[0-9.]+[a-z]-[0-9]+$";
const std::string kFittingTitle = "^Zelmor is fitting \\.\\.\\.$";
const std::string kPlotTitle = "\\(use keyboard or mouse button 1 to choose\\)$";

std::string shotPath(const std::string& name) {
  return std::string(WINDOW_TEST_OUTPUT_DIR) + "/" + name + ".png";
}

// Starts a variant in a folder of its own holding the example task, and whatever `prepare` puts
// there; `environment` (NAME=value ...) is added to the program's environment. With `within`, the
// variant works in that folder below its own, which then holds the task.
struct Program {
  Folder folder;
  pid_t pid = -1;
  Program(const char* executable, const char* arguments,
          const std::function<void(const fs::path&)>& prepare = {},
          const std::string& environment = "", const fs::path& within = "") {
    const fs::path work = folder.path() / within;
    fs::create_directories(work);
    fs::copy_file(fs::path(ZELMOR_EXAMPLES) / "calib_mv.tid", work / "calib_mv.tid");
    if (prepare) prepare(folder.path());
    pid = window_test::startHelper("cd '" + work.string() + "' && exec env " + environment + " '" +
                                   executable + "' " + arguments + " > out.txt 2> err.txt");
  }
  int wait(double seconds = 60) const { return window_test::waitHelper(pid, seconds); }
  std::string file(const char* name) const { return readText(folder.path() / name); }
};

void click(int x, int y) {
  ASSERT_EQ(
      run("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1"),
      0);
}

void keys(const std::string& window, const std::string& keyNames, int delay = 30) {
  ASSERT_EQ(run("xdotool windowfocus --sync " + window + " key --delay " + std::to_string(delay) +
                " " + keyNames),
            0);
}

// What a window manager sends when the user closes a window: WM_DELETE_WINDOW.
void closeAsAWindowManagerDoes(const std::string& window) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = std::stoul(window);
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
  XCloseDisplay(display);
}

// The text of a message box the program showed, from the kit's dump folder (empty until shown).
std::string dumpedMessage(const fs::path& dump) {
  std::error_code absent;
  for (const fs::directory_entry& entry : fs::directory_iterator(dump, absent)) {
    if (entry.path().filename().string().ends_with("-message.txt")) return readText(entry.path());
  }
  return "";
}

// Waits for a pop-up of the kit ("message" or "files") to be viewable: its window id, or empty.
std::string waitForPopup(const std::string& name) {
  std::string found;
  waitFor([&] {
    found =
        window_test::output("xdotool search --onlyvisible --classname '^" + name + "_popup$'", 5);
    return !found.empty();
  });
  return found.substr(0, found.find('\n'));
}

// The weights of the first `count` points of curve 1 in a modified task file.
std::vector<double> curveOneWeights(const std::string& cin, int count) {
  std::vector<double> weights;
  const std::size_t curve = cin.find("for curve 1 ");
  if (curve == std::string::npos) return weights;
  std::istringstream lines(cin.substr(curve + 1));
  std::string line;
  std::getline(lines, line);
  while (line.find("parameter 34") == std::string::npos && std::getline(lines, line)) {
  }
  double volume = 0, reading = 0, weight = 0;
  while (static_cast<int>(weights.size()) < count && lines >> volume >> reading >> weight) {
    weights.push_back(weight);
  }
  return weights;
}

// ---- The windows' parts, found in their trees ----

// The dialog's widgets: the parameter list, the name and value fields, the check box, and the
// column that holds them.
struct DialogParts {
  Window list, nameField, valueField, fitted, column;
  bool found = false;
};

DialogParts dialogParts(const std::vector<Window>& windows) {
  DialogParts parts;
  for (const Window& w : windows) {
    // The list stands beside its vertical scroll bar, a narrow window of the same height.
    if (!w.leaf() || w.width < 200 || w.parent < 0) continue;
    const Window& scrolled = windows[static_cast<std::size_t>(w.parent)];
    for (int s : scrolled.children) {
      const Window& bar = windows[static_cast<std::size_t>(s)];
      if (bar.leaf() && bar.width < 30 && bar.height == w.height && bar.x > w.x) parts.list = w;
    }
  }
  if (parts.list.id.empty()) return parts;
  const Window& scrolled = windows[static_cast<std::size_t>(parts.list.parent)];
  if (scrolled.parent < 0) return parts;
  parts.column = windows[static_cast<std::size_t>(scrolled.parent)];
  std::vector<Window> rows, leaves;
  for (int c : parts.column.children) {
    const Window& w = windows[static_cast<std::size_t>(c)];
    if (c != parts.list.parent && w.children.size() == 2) rows.push_back(w);
    if (w.leaf()) leaves.push_back(w);
  }
  if (rows.size() != 2 || leaves.size() != 1) return parts;
  std::sort(rows.begin(), rows.end(), [](const Window& a, const Window& b) { return a.y < b.y; });
  auto field = [&](const Window& row) {
    const Window& a = windows[static_cast<std::size_t>(row.children[0])];
    const Window& b = windows[static_cast<std::size_t>(row.children[1])];
    return a.x > b.x ? a : b;
  };
  parts.nameField = field(rows[0]);
  parts.valueField = field(rows[1]);
  parts.fitted = leaves[0];
  parts.found = true;
  return parts;
}

// The drawing widget of the plot window: its largest leaf.
Window drawingWidget(const std::vector<Window>& windows) {
  Window best;
  for (const Window& w : windows) {
    if (w.leaf() && w.width * w.height > best.width * best.height) best = w;
  }
  return best;
}

// The screen position of a page point of the plot window, from the page's left and top edges:
// the page is 2970 units wide and fills the drawing widget's width.
struct PagePoint {
  int x, y;
};
PagePoint onScreen(const Window& draw, double pageX, double fromTop) {
  double scale = draw.width / 2970.0;
  return {draw.x + static_cast<int>(std::lround(pageX * scale)),
          draw.y + static_cast<int>(std::lround(fromTop * scale))};
}

// The characters a text field shows: runs of columns with ink, right of the insertion cursor,
// which stands before the value's leading blank. A value cut at the field's edge shows fewer.
int shownCharacters(const Image& field) {
  int count = 0;
  bool inRun = false;
  for (int x = 12; x < field.width - 2; ++x) {
    bool ink = x_windows::countPixels(field, x, 4, x + 1, field.height - 4, x_windows::dark) > 0;
    if (ink && !inRun) ++count;
    inRun = ink;
  }
  return count;
}

// Where the pointer stands on the screen.
PagePoint pointer() {
  std::istringstream where(window_test::output("xdotool getmouselocation --shell", 5));
  PagePoint at{-1, -1};
  for (std::string line; std::getline(where, line);) {
    if (line.starts_with("X=")) at.x = std::stoi(line.substr(2));
    if (line.starts_with("Y=")) at.y = std::stoi(line.substr(2));
  }
  return at;
}

bool near(const PagePoint& a, const PagePoint& b) {
  return std::abs(a.x - b.x) <= 2 && std::abs(a.y - b.y) <= 2;
}

// Waits until the pointer stands on a point (within the rounding of page to pixels). The plot
// window puts it on "Calculate" as the last step before it waits for input.
bool waitForPointerAt(const PagePoint& point) {
  return waitFor([&] { return near(pointer(), point); });
}

// The same for "Calculate" of a plot window that a window manager may still move: the drawing
// widget is found anew at every look.
bool waitForPointerOnCalculate(const std::string& plot) {
  return waitFor(
      [&] { return near(pointer(), onScreen(drawingWidget(x_windows::tree(plot)), 2480, 440)); });
}

// Selects E0 (item 2) in the dialog and types a value into its cleared value field, without
// Return; gives the dialog's parts as they then stand and the field's picture with the text.
void typeIntoValueOfE0(const std::string& dialog, const std::string& value,
                       const std::string& shots, DialogParts& parts, Image& typed) {
  const DialogParts shown = dialogParts(x_windows::tree(dialog));
  ASSERT_TRUE(shown.found);
  const Image pKw = x_windows::screenshot(shown.valueField.id, shotPath(shots + "_value_pkw"));
  click(shown.list.x + shown.list.width / 3,
        shown.list.y + static_cast<int>(1.5 * shown.list.height / 8));
  Image field;
  ASSERT_TRUE(waitFor([&] {
    field = x_windows::screenshot(shown.valueField.id, shotPath(shots + "_value_e0"));
    return !field.empty() && field.rgb != pKw.rgb;
  }));
  // Where the widgets stand now (they are found anew, whatever the layout did).
  parts = dialogParts(x_windows::tree(dialog));
  ASSERT_TRUE(parts.found);
  click(parts.valueField.centreX(), parts.valueField.centreY());
  std::string clear = "xdotool key --delay 20 End";
  for (int i = 0; i < 16; ++i) clear += " BackSpace";
  ASSERT_EQ(run(clear + " type --delay 20 " + value), 0);
  ASSERT_TRUE(waitFor([&] {
    typed = x_windows::screenshot(parts.valueField.id, shotPath(shots + "_value_typed"));
    return !typed.empty() && typed.rgb != field.rgb;
  }));
}

// The kit's menu bar of a window (a mode such as "-x" keeps it): its entries from left to right,
// "Exit" and "Help".
std::vector<Window> menuBar(const std::vector<Window>& windows) {
  for (const Window& bar : windows) {
    if (bar.children.empty() || bar.height > 60) continue;
    std::vector<Window> entries;
    for (int c : bar.children) entries.push_back(windows[static_cast<std::size_t>(c)]);
    if (!std::all_of(entries.begin(), entries.end(), [](const Window& w) { return w.leaf(); }))
      continue;
    std::sort(entries.begin(), entries.end(),
              [](const Window& a, const Window& b) { return a.x < b.x; });
    return entries;
  }
  return {};
}

// Clicks a menu of the menu bar and then the entry of its pulldown (from the top, 0 first); the
// pulldown is the small pane of that many entries that opens right below the menu.
void chooseFromMenu(const Window& menu, std::size_t entries, std::size_t entry) {
  click(menu.centreX(), menu.centreY());
  std::string root = window_test::output("xwininfo -root");
  const std::size_t at = root.find("Window id: ");
  ASSERT_NE(at, std::string::npos);
  root = root.substr(at + 11, root.find(' ', at + 11) - at - 11);
  std::vector<Window> items;
  ASSERT_TRUE(waitFor(
      [&] {
        const std::vector<Window> windows = x_windows::tree(root);
        for (const Window& pane : windows) {
          const int below = pane.y - (menu.y + menu.height);
          if (pane.children.size() != entries || pane.width > 200 ||
              std::abs(pane.x - menu.x) > 5 || below < -2 || below > 15 ||
              x_windows::viewableSize(pane.id).empty()) {
            continue;
          }
          items.clear();
          for (int c : pane.children) items.push_back(windows[static_cast<std::size_t>(c)]);
          std::sort(items.begin(), items.end(),
                    [](const Window& a, const Window& b) { return a.y < b.y; });
          return true;
        }
        return false;
      },
      10))
      << "the menu's pulldown does not open";
  click(items[entry].centreX(), items[entry].centreY());
}

// ---- Top-level windows as they are mapped and unmapped ----

// Watches the root window for top-level windows that appear and go, with their titles, on a
// connection of its own.
class TopLevelWatcher {
 public:
  TopLevelWatcher() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) return;
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    XSync(display_, False);
    thread_ = std::thread([this] { watch(); });
  }
  ~TopLevelWatcher() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  // "map <title>" and "unmap <title>" in the order they happened.
  std::vector<std::string> events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

 private:
  void watch() {
    while (!stop_) {
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == MapNotify) {
          titles_[event.xmap.window] = titleOf(event.xmap.window);
          record("map " + titles_[event.xmap.window]);
        } else if (event.type == UnmapNotify) {
          record("unmap " + titles_[event.xunmap.window]);
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  std::string titleOf(::Window window) {
    char* name = nullptr;
    std::string title;
    if (XFetchName(display_, window, &name) != 0 && name != nullptr) title = name;
    if (name != nullptr) XFree(name);
    return title;
  }
  void record(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(text);
  }
  Display* display_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> events_;
  std::map<::Window, std::string> titles_;
};

using ProgramWindows = window_test::RealDisplayTest;

TEST_F(ProgramWindows, return_in_the_preselection_window_presses_ok_and_the_dialog_follows) {
  Program zelmorx(ZELMORX_PATH, "calib_mv");
  const std::string preselection = x_windows::waitForWindow(kVersionTitle);
  ASSERT_FALSE(preselection.empty()) << "no preselection window";
  x_windows::screenshot(preselection, shotPath("preselection"));
  keys(preselection, "Return");
  const std::string dialog = x_windows::waitForWindow(kVersionTitle, preselection, 10);
  ASSERT_FALSE(dialog.empty()) << "Return left the preselection window standing";
  EXPECT_TRUE(dialogParts(x_windows::tree(dialog)).found);
  EXPECT_TRUE(x_windows::viewableSize(preselection).empty());
  // Quit ends the program at once, with status 0.
  const std::vector<Window> buttons = x_windows::buttonRow(x_windows::tree(dialog));
  ASSERT_EQ(buttons.size(), 3u);
  click(buttons[1].centreX(), buttons[1].centreY());
  EXPECT_EQ(zelmorx.wait(), 0);
}

// The preselection window's Help tells the user of each variant where the usage text of "-h" is
// to be read: the console for zelmort, the zelmor.msg file for zelmorx, which has no console.
TEST_F(ProgramWindows, the_preselection_help_names_where_each_variant_shows_its_usage_text) {
  struct Case {
    const char* executable;
    const char* sentence;
  };
  const Case cases[] = {{ZELMORT_PATH, "type \"zelmort -h\"|and see the console window."},
                        {ZELMORX_PATH, "type \"zelmorx -h\"|and see the \"zelmor.msg\" file."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.executable);
    Program program(
        c.executable, "calib_mv",
        [](const fs::path& folder) { fs::create_directory(folder / "dump"); },
        "ZELMOR_KIT_DUMP=dump");
    const std::string preselection = x_windows::waitForWindow(kVersionTitle);
    ASSERT_FALSE(preselection.empty()) << "no preselection window";
    const std::vector<Window> menus = menuBar(x_windows::tree(preselection));
    // "Help", then the file selector's "File".
    ASSERT_EQ(menus.size(), 2u) << "no Help menu";
    ASSERT_NO_FATAL_FAILURE(chooseFromMenu(menus[0], 1, 0));
    const std::string shown = waitForPopup("message");
    ASSERT_FALSE(shown.empty());
    const std::string help = std::string("The purpose of this program is to calibrate pH/mV ") +
                             "meters|for pH measurement.||To give a short help of command file " +
                             "parameters, " + c.sentence +
                             "||To learn the use of the program, study the manual(s).";
    const std::string dumped = dumpedMessage(program.folder.path() / "dump");
    EXPECT_NE(dumped.find(" text=\"" + help + "\"\n"), std::string::npos) << dumped;
    keys(shown.substr(0, shown.find('\n')), "Return");
    // Quit, the second button of the row, ends the program at once.
    const std::vector<Window> buttons = x_windows::buttonRow(x_windows::tree(preselection));
    ASSERT_GE(buttons.size(), 3u);
    click(buttons[1].centreX(), buttons[1].centreY());
    EXPECT_EQ(program.wait(), 0);
  }
}

TEST_F(ProgramWindows, the_dialog_keeps_its_layout_through_list_clicks_and_shows_whole_values) {
  Program zelmorx(ZELMORX_PATH, "calib_mv");
  const std::string preselection = x_windows::waitForWindow(kVersionTitle);
  ASSERT_FALSE(preselection.empty());
  const std::vector<Window> row = x_windows::buttonRow(x_windows::tree(preselection));
  ASSERT_GE(row.size(), 3u);
  click(row[0].centreX(), row[0].centreY());  // OK
  const std::string dialog = x_windows::waitForWindow(kVersionTitle, preselection, 10);
  ASSERT_FALSE(dialog.empty());
  const std::string size = x_windows::viewableSize(dialog);
  const DialogParts first = dialogParts(x_windows::tree(dialog));
  ASSERT_TRUE(first.found);
  Image before = x_windows::screenshot(first.valueField.id, shotPath("dialog_value_first"));
  ASSERT_FALSE(before.empty());
  // " 1.390000E+01": twelve characters after the blank, as every positive value has.
  EXPECT_EQ(shownCharacters(before), 12) << "the first value is cut";

  // Items 2 (E0), 6 (C_base), 1 and 7 (C_CO3), all positive; the list shows eight items, each an
  // eighth of its height.
  for (int item : {2, 6, 1, 7}) {
    SCOPED_TRACE("item " + std::to_string(item));
    click(first.list.x + first.list.width / 3,
          first.list.y + static_cast<int>((item - 0.5) * first.list.height / 8.0));
    const std::string shot = shotPath("dialog_value_item" + std::to_string(item));
    Image after;
    // The click has been handled when the value field shows the item's value.
    ASSERT_TRUE(waitFor([&] {
      after = x_windows::screenshot(first.valueField.id, shot);
      return !after.empty() && after.rgb != before.rgb;
    }));
    before = after;
    const DialogParts now = dialogParts(x_windows::tree(dialog));
    ASSERT_TRUE(now.found);
    EXPECT_EQ(x_windows::viewableSize(dialog), size);
    EXPECT_EQ(now.column.width, first.column.width);
    EXPECT_EQ(now.list.width, first.list.width);
    EXPECT_EQ(now.valueField.width, first.valueField.width);
    EXPECT_EQ(now.valueField.x, first.valueField.x);
    EXPECT_EQ(shownCharacters(after), 12) << "the value is cut at the field's edge";
  }
  x_windows::screenshot(dialog, shotPath("dialog_after_list_clicks"));
}

// The whole road of zelmorx: a value typed and entered, Fitted turned off, Return for OK; the
// fitting window replaced by the plot window with its page; one point skipped by a click,
// Calculate, and the PNG plot file chosen from the menu, which ends the plot window and the task.
TEST_F(ProgramWindows, zelmorx_edits_fits_plots_skips_refits_and_writes_a_plot_file) {
  TopLevelWatcher watcher;
  ASSERT_EQ(run("xdotool mousemove --sync 0 0"), 0);  // away from where "Calculate" will be
  Program zelmorx(ZELMORX_PATH, "calib_mv");
  const std::string preselection = x_windows::waitForWindow(kVersionTitle);
  ASSERT_FALSE(preselection.empty());
  const std::vector<Window> row = x_windows::buttonRow(x_windows::tree(preselection));
  ASSERT_GE(row.size(), 3u);
  click(row[0].centreX(), row[0].centreY());
  const std::string dialog = x_windows::waitForWindow(kVersionTitle, preselection, 10);
  ASSERT_FALSE(dialog.empty());

  // E0 (item 2) := 390, typed into the value field and entered with Return.
  DialogParts parts;
  Image typed;
  ASSERT_NO_FATAL_FAILURE(typeIntoValueOfE0(dialog, "3.9E2", "flow", parts, typed));
  ASSERT_EQ(run("xdotool key Return"), 0);
  // Entered: the field shows the value in the dialog's own writing.
  Image entered;
  ASSERT_TRUE(waitFor([&] {
    entered = x_windows::screenshot(parts.valueField.id, shotPath("flow_value_entered"));
    return !entered.empty() && entered.rgb != typed.rgb;
  }));
  // Fitted off for E0.
  Image check = x_windows::screenshot(parts.fitted.id, shotPath("flow_fitted_before"));
  click(parts.fitted.x + 12, parts.fitted.centreY());
  ASSERT_TRUE(waitFor([&] {
    Image now = x_windows::screenshot(parts.fitted.id, shotPath("flow_fitted_after"));
    return !now.empty() && now.rgb != check.rgb;
  }));
  x_windows::screenshot(dialog, shotPath("flow_dialog_edited"));
  // The check box gave the focus back to OK: Return presses it.
  keys(dialog, "Return");

  const std::string plot = x_windows::waitForWindow(kPlotTitle, "", 60);
  ASSERT_FALSE(plot.empty()) << "no plot window";
  const Window draw = drawingWidget(x_windows::tree(plot));
  ASSERT_GT(draw.width, 500);
  const PagePoint calculate = onScreen(draw, 2480, 440);
  ASSERT_TRUE(waitForPointerAt(calculate)) << "the plot window does not wait for input";
  // The page is drawn: white paper, and the three curves in their colours (dark red, blue and
  // magenta in the default configuration) with many pixels each.
  Image page;
  ASSERT_TRUE(waitFor([&] {
    page = x_windows::screenshot(draw.id, shotPath("flow_plot_page"));
    return !page.empty() && x_windows::countPixels(page, 0, 0, page.width, page.height,
                                                   [](std::uint32_t p) { return p == 0xFFFFFF; }) >
                                page.width * page.height / 2;
  }));
  auto channel = [](std::uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); };
  const int red = x_windows::countPixels(page, 0, 0, page.width, page.height, [&](std::uint32_t p) {
    return channel(p, 16) > 140 && channel(p, 8) < 60 && channel(p, 0) < 60;
  });
  const int blue =
      x_windows::countPixels(page, 0, 0, page.width, page.height, [&](std::uint32_t p) {
        return channel(p, 0) > 140 && channel(p, 16) < 60 && channel(p, 8) < 60;
      });
  const int magenta =
      x_windows::countPixels(page, 0, 0, page.width, page.height, [&](std::uint32_t p) {
        return channel(p, 16) > 140 && channel(p, 0) > 140 && channel(p, 8) < 60;
      });
  EXPECT_GT(red, 500);
  EXPECT_GT(blue, 500);
  EXPECT_GT(magenta, 500);
  // The fitting window stood while the fit ran and the page was drawn, and went only once the
  // plot window was on the screen: some window of the program was there at every moment.
  const std::vector<std::string> events = watcher.events();
  auto at = [&](const std::string& event) {
    return std::find(events.begin(), events.end(), event) - events.begin();
  };
  const auto fittingShown = at("map Zelmor is fitting ...");
  const auto fittingGone = at("unmap Zelmor is fitting ...");
  auto plotShown =
      std::find_if(events.begin(), events.end(),
                   [](const std::string& e) {
                     return e.starts_with("map ") && e.ends_with("mouse button 1 to choose)");
                   }) -
      events.begin();
  ASSERT_LT(fittingShown, static_cast<long>(events.size()));
  ASSERT_LT(fittingGone, static_cast<long>(events.size())) << "the fitting window stays";
  EXPECT_LT(fittingShown, plotShown);
  EXPECT_LT(plotShown, fittingGone);
  EXPECT_TRUE(x_windows::visibleWindows(kFittingTitle).empty());

  // "-start", left half: curve 1 (selected) skips one more point at its start; its box shows 1.
  const PagePoint startCount = onScreen(draw, 1590, 140);
  const Image boxBefore = x_windows::screenshot(draw.id, shotPath("flow_plot_before_skip"));
  const PagePoint lessAtStart = onScreen(draw, 2130, 365);
  click(lessAtStart.x, lessAtStart.y);
  ASSERT_TRUE(waitFor([&] {
    Image now = x_windows::screenshot(draw.id, shotPath("flow_plot_after_skip"));
    int left = startCount.x - draw.x - 20, top = startCount.y - draw.y - 12;
    auto differs = [&](int x, int y) { return now.at(x, y) != boxBefore.at(x, y); };
    if (now.empty()) return false;
    for (int y = top; y < top + 24; ++y) {
      for (int x = left; x < left + 40; ++x) {
        if (differs(x, y)) return true;
      }
    }
    return false;
  }));
  // Calculate fits again without the skipped point and draws the page anew: the fields of pKw
  // and the slope show the new fit when the window waits for input again.
  const Image skipped = x_windows::screenshot(draw.id, shotPath("flow_plot_after_skip"));
  click(calculate.x, calculate.y);
  const PagePoint fieldsTopLeft = onScreen(draw, 2360, 110),
                  fieldsBottomRight = onScreen(draw, 2600, 245);
  ASSERT_TRUE(waitFor([&] {
    Image now = x_windows::screenshot(draw.id, shotPath("flow_plot_after_calculate"));
    if (now.empty()) return false;
    for (int y = fieldsTopLeft.y - draw.y; y < fieldsBottomRight.y - draw.y; ++y) {
      for (int x = fieldsTopLeft.x - draw.x; x < fieldsBottomRight.x - draw.x; ++x) {
        if (now.at(x, y) != skipped.at(x, y)) return true;
      }
    }
    return false;
  }));
  // The PNG format button writes calib_mv.png and ends the plot window; the task then ends.
  const PagePoint png = onScreen(draw, 2850, 215);
  click(png.x, png.y);
  ASSERT_EQ(zelmorx.wait(), 0);
  const std::string bytes = zelmorx.file("calib_mv.png");
  ASSERT_GT(bytes.size(), 8u);
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
  // The edits reached the run: E0 starts at 390 and stays fixed; the skipped first point of
  // curve 1 is flagged omitted in the modified task file.
  const std::string cin = zelmorx.file("calib_mv.cin");
  EXPECT_NE(cin.find("\n 3.90000E+02 0  / E0 "), std::string::npos) << cin.substr(0, 600);
  const std::vector<double> weights = curveOneWeights(cin, 2);
  ASSERT_EQ(weights.size(), 2u);
  EXPECT_LT(weights[0], 1e-10);
  EXPECT_EQ(weights[1], 1.0);
  EXPECT_EQ(zelmorx.file("err.txt"), "STOP Zelmor statement executed\n");
}

// zelmort's plot window after a run in ":" mode (no dialog): save&Quit ends the window and the
// run writes its four result files.
TEST_F(ProgramWindows, save_and_quit_in_zelmorts_plot_window_writes_the_four_result_files) {
  ASSERT_EQ(run("xdotool mousemove --sync 0 0"), 0);  // away from where "Calculate" will be
  Program zelmort(ZELMORT_PATH, "calib_mv :");
  const std::string plot = x_windows::waitForWindow(kPlotTitle, "", 60);
  ASSERT_FALSE(plot.empty()) << "no plot window";
  const Window draw = drawingWidget(x_windows::tree(plot));
  ASSERT_GT(draw.width, 500);
  ASSERT_TRUE(waitForPointerAt(onScreen(draw, 2480, 440)))
      << "the plot window does not wait for input";
  x_windows::screenshot(plot, shotPath("zelmort_plot_window"));
  const PagePoint saveAndQuit = onScreen(draw, 2480, 65);
  click(saveAndQuit.x, saveAndQuit.y);
  ASSERT_EQ(zelmort.wait(), 0);
  for (const char* name : {"calib_mv.res", "calib_mv.crv", "calib_mv.cin", "calib_mv.phv"}) {
    EXPECT_GT(zelmort.file(name).size(), 100u) << name;
  }
  EXPECT_FALSE(fs::exists(zelmort.folder.path() / "calib_mv.png"));
  EXPECT_NE(zelmort.file("out.txt").find(": Writing the results ..."), std::string::npos);
}

// Keys come faster than the plot window handles them (over a slow connection they come in
// bursts): none is lost. Three bursts of "-S2" and Return, and the "q" behind them, sent without
// any delay, skip six points at the start of curve 1 and end the window.
TEST_F(ProgramWindows, keys_typed_in_a_burst_all_reach_the_plot_window) {
  ASSERT_EQ(run("xdotool mousemove --sync 0 0"), 0);
  Program zelmort(ZELMORT_PATH, "calib_mv :");
  const std::string plot = x_windows::waitForWindow(kPlotTitle, "", 60);
  ASSERT_FALSE(plot.empty()) << "no plot window";
  const Window draw = drawingWidget(x_windows::tree(plot));
  ASSERT_TRUE(waitForPointerAt(onScreen(draw, 2480, 440)));
  keys(plot, "minus S 2 Return minus S 2 Return minus S 2 Return q", 0);
  ASSERT_EQ(zelmort.wait(30), 0) << "keys were lost: the window still waits";
  const std::vector<double> weights = curveOneWeights(zelmort.file("calib_mv.cin"), 7);
  ASSERT_EQ(weights.size(), 7u);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_LT(weights[i], 1e-10) << "point " << i + 1;
  EXPECT_EQ(weights[6], 1.0);
}

// Every way out of the plot window ends it as save&Quit does: the kit's Exit menu (OK or Quit) in
// a mode that keeps the kit's menus, and the window manager's close in any mode, also with a
// typed command pending. The Help menu shows the plot window's help.
TEST_F(ProgramWindows, every_way_out_of_the_plot_window_writes_the_results) {
  enum class Way { ExitQuit, ExitOk, Close };
  struct Case {
    const char* mode;
    Way way;
    const char* name;
  };
  const Case cases[] = {{"-x", Way::ExitQuit, "Help, then Exit and Quit"},
                        {"-x", Way::ExitOk, "Exit and OK"},
                        {":", Way::Close, "a typed 1, then the window manager's close"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Program zelmort(
        ZELMORT_PATH, (std::string("calib_mv ") + c.mode).c_str(),
        [](const fs::path& folder) { fs::create_directory(folder / "dump"); },
        "ZELMOR_KIT_DUMP=dump");
    const std::string plot = x_windows::waitForWindow(kPlotTitle, "", 60);
    ASSERT_FALSE(plot.empty()) << "no plot window";
    const std::vector<Window> windows = x_windows::tree(plot);
    ASSERT_TRUE(waitForPointerAt(onScreen(drawingWidget(windows), 2480, 440)));
    if (c.way == Way::Close) {
      keys(plot, "1");
      closeAsAWindowManagerDoes(plot);
    } else {
      const std::vector<Window> menus = menuBar(windows);
      ASSERT_EQ(menus.size(), 2u) << "no Exit and Help menus";
      if (c.way == Way::ExitQuit) {
        ASSERT_NO_FATAL_FAILURE(chooseFromMenu(menus[1], 1, 0));
        const std::string shown = waitForPopup("message");
        ASSERT_FALSE(shown.empty());
        const std::string help = dumpedMessage(zelmort.folder.path() / "dump");
        EXPECT_NE(help.find("Using the plot window"), std::string::npos) << help;
        EXPECT_NE(help.find("save&Quit"), std::string::npos) << help;
        keys(shown.substr(0, shown.find('\n')), "Return");
      }
      ASSERT_NO_FATAL_FAILURE(chooseFromMenu(menus[0], 2, c.way == Way::ExitOk ? 0 : 1));
    }
    ASSERT_EQ(zelmort.wait(30), 0);
    for (const char* name : {"calib_mv.res", "calib_mv.crv", "calib_mv.cin", "calib_mv.phv"}) {
      EXPECT_GT(zelmort.file(name).size(), 100u) << name;
    }
    EXPECT_EQ(zelmort.file("err.txt"), "STOP Zelmor statement executed\n");
  }
}

// A value typed into the dialog's field and followed by a click on OK, without Return, is taken.
TEST_F(ProgramWindows, a_value_typed_without_return_is_taken_by_ok) {
  ASSERT_EQ(run("xdotool mousemove --sync 0 0"), 0);
  Program zelmorx(ZELMORX_PATH, "calib_mv");
  const std::string preselection = x_windows::waitForWindow(kVersionTitle);
  ASSERT_FALSE(preselection.empty());
  keys(preselection, "Return");
  const std::string dialog = x_windows::waitForWindow(kVersionTitle, preselection, 10);
  ASSERT_FALSE(dialog.empty());
  DialogParts parts;
  Image typed;
  ASSERT_NO_FATAL_FAILURE(typeIntoValueOfE0(dialog, "3.9E2", "unentered", parts, typed));
  const std::vector<Window> buttons = x_windows::buttonRow(x_windows::tree(dialog));
  ASSERT_EQ(buttons.size(), 3u);
  click(buttons[0].centreX(), buttons[0].centreY());
  const std::string plot = x_windows::waitForWindow(kPlotTitle, "", 60);
  ASSERT_FALSE(plot.empty()) << "no plot window";
  ASSERT_TRUE(waitForPointerAt(onScreen(drawingWidget(x_windows::tree(plot)), 2480, 440)));
  keys(plot, "q");
  ASSERT_EQ(zelmorx.wait(30), 0);
  // E0 is fitted: the results show the typed value as the fit's starting value.
  std::istringstream results(zelmorx.file("calib_mv.res"));
  std::string e0;
  while (std::getline(results, e0) && !e0.starts_with("       E0 ")) {
  }
  EXPECT_TRUE(e0.ends_with(" 3.900000E+02")) << e0;
}

// After "Edit a file" Return runs the task, not the editor again; an editor command that cannot
// be started is named in a message box, with the line of zelmor.cfg that sets it.
TEST_F(ProgramWindows, return_after_the_editor_runs_the_task_and_a_missing_editor_is_named) {
  struct Case {
    const char* editor;
    bool starts;
  };
  for (const Case& c : {Case{"./edit.sh", true}, Case{"no-such-editor-of-zelmor", false}}) {
    SCOPED_TRACE(c.editor);
    auto prepare = [&](const fs::path& folder) {
      std::istringstream example(readText(fs::path(ZELMOR_EXAMPLES) / "zelmor.cfg"));
      std::ofstream config(folder / "zelmor.cfg");
      int number = 0;
      for (std::string line; std::getline(example, line);) {
        config << (++number == 36 ? std::string("'") + c.editor + "'" : line) << "\n";
      }
      std::ofstream(folder / "edit.sh") << "#!/bin/sh\necho edited >> edits.txt\n";
      fs::permissions(folder / "edit.sh", fs::perms::owner_all);
      fs::create_directory(folder / "dump");
    };
    Program zelmorx(ZELMORX_PATH, "calib_mv", prepare, "ZELMOR_KIT_DUMP=dump");
    const std::string preselection = x_windows::waitForWindow(kVersionTitle);
    ASSERT_FALSE(preselection.empty());
    const std::vector<Window> row = x_windows::buttonRow(x_windows::tree(preselection));
    ASSERT_GE(row.size(), 3u);
    click(row[2].centreX(), row[2].centreY());  // "Edit a file"
    if (c.starts) {
      ASSERT_TRUE(waitFor([&] { return zelmorx.file("edits.txt") == "edited\n"; }));
    } else {
      const std::string box = waitForPopup("message");
      ASSERT_FALSE(box.empty()) << "no message box";
      const std::string message = dumpedMessage(zelmorx.folder.path() / "dump");
      EXPECT_NE(message.find("\"no-such-editor-of-zelmor\""), std::string::npos) << message;
      EXPECT_NE(message.find("line 36"), std::string::npos) << message;
      EXPECT_NE(message.find("zelmor.cfg"), std::string::npos) << message;
      keys(box.substr(0, box.find('\n')), "Return");
      ASSERT_TRUE(waitFor([] {
        return window_test::output("xdotool search --onlyvisible --classname '^message_popup$'", 5)
            .empty();
      }));
    }
    keys(preselection, "Return");
    const std::string dialog = x_windows::waitForWindow(kVersionTitle, preselection, 10);
    ASSERT_FALSE(dialog.empty()) << "Return did not run the task";
    EXPECT_EQ(zelmorx.file("edits.txt"), c.starts ? "edited\n" : "");
    const std::vector<Window> buttons = x_windows::buttonRow(x_windows::tree(dialog));
    ASSERT_EQ(buttons.size(), 3u);
    click(buttons[1].centreX(), buttons[1].centreY());  // Quit
    EXPECT_EQ(zelmorx.wait(), 0);
  }
}

// How many pixels of blank a text keeps before the right edge of the widget that shows it: the
// dark pixels of its rows, leaving out the widget's frame and a selected item's dark bar; -1 when
// nothing is written. A text cut at the edge, or scrolled so that its end shows, keeps none.
int blankRightOfText(const Image& shown) {
  constexpr int kFrame = 4;
  int rightmost = -1;
  for (int y = kFrame; y < shown.height - kFrame; ++y) {
    const int dark = x_windows::countPixels(shown, 0, y, shown.width, y + 1, x_windows::dark);
    if (dark > shown.width / 2) continue;
    for (int x = kFrame; x < shown.width - kFrame; ++x) {
      if (x_windows::dark(shown.at(x, y))) rightmost = std::max(rightmost, x);
    }
  }
  return rightmost < 0 ? -1 : shown.width - kFrame - 1 - rightmost;
}

// "Change TASKNAME" in the File menu opens the file selection box wide enough that the path of a
// folder 60 characters deep shows whole in the filter, the folder list and the selection.
TEST_F(ProgramWindows, the_file_selection_box_shows_a_path_of_sixty_characters_whole) {
  // A task folder whose full path, where the program runs, is 60 characters long.
  std::string deep = "titrations/glass-electrode-calibrations/week-50-series-b";
  const std::size_t length = (fs::temp_directory_path() / "zelmor-process-XXXXXX/").string().size();
  ASSERT_LT(length + 10, 60u);
  deep = deep.substr(0, 60 - length);
  Program zelmorx(ZELMORX_PATH, "calib_mv", {}, "", deep);
  const std::string path = (zelmorx.folder.path() / deep).string();
  ASSERT_EQ(path.size(), 60u) << path;
  const std::string preselection = x_windows::waitForWindow(kVersionTitle);
  ASSERT_FALSE(preselection.empty()) << "no preselection window";
  const std::vector<Window> menus = menuBar(x_windows::tree(preselection));
  ASSERT_EQ(menus.size(), 2u) << "no Help and File menus";
  ASSERT_NO_FATAL_FAILURE(chooseFromMenu(menus[1], 1, 0));
  const std::string box = waitForPopup("files");
  ASSERT_FALSE(box.empty()) << "no file selection box";
  // The box's text fields are its two leaves, the filter above the selection; the folder list is
  // the largest leaf of the left one of its two scrolled lists.
  const std::vector<Window> windows = x_windows::tree(box);
  ASSERT_FALSE(windows.empty());
  std::vector<Window> fields, lists;
  for (const Window& w : windows) {
    if (w.parent != 0) continue;
    if (w.leaf()) fields.push_back(w);
    if (w.children.size() == 3) lists.push_back(w);
  }
  ASSERT_EQ(fields.size(), 2u);
  ASSERT_EQ(lists.size(), 2u);
  std::sort(fields.begin(), fields.end(),
            [](const Window& a, const Window& b) { return a.y < b.y; });
  const Window& scrolled = lists[0].x < lists[1].x ? lists[0] : lists[1];
  Window folders;
  for (int c : scrolled.children) {
    const Window& w = windows[static_cast<std::size_t>(c)];
    if (w.width * w.height > folders.width * folders.height) folders = w;
  }
  struct Shown {
    const char* name;
    Window widget;
  };
  for (const Shown& shown :
       {Shown{"filter", fields[0]}, Shown{"folder list", folders}, Shown{"selection", fields[1]}}) {
    const Image picture =
        x_windows::screenshot(shown.widget.id, shotPath(std::string("files_") + shown.name));
    ASSERT_FALSE(picture.empty()) << shown.name;
    EXPECT_GE(blankRightOfText(picture), 16)
        << "the " << shown.name << " does not show " << path << " whole: " << shown.widget.width
        << " pixels wide in a box " << windows[0].width << " wide";
  }
  ASSERT_NO_FATAL_FAILURE(keys(box, "Escape"));
  ASSERT_TRUE(waitFor([&] { return x_windows::viewableSize(box).empty(); }));
  const std::vector<Window> buttons = x_windows::buttonRow(x_windows::tree(preselection));
  ASSERT_GE(buttons.size(), 3u);
  click(buttons[1].centreX(), buttons[1].centreY());  // Quit
  EXPECT_EQ(zelmorx.wait(), 0);
}

// ---- On a desktop: the same windows in the frames of a window manager ----

using ProgramWindowsOnADesktop = window_test::ManagedDisplayTest;

// Whether a screen page shown so far (the kit's dump of every SENDBF) holds every one of the texts
// and none of the others.
bool pageShown(const fs::path& dump, const std::vector<std::string>& with,
               const std::vector<std::string>& without) {
  std::error_code absent;
  for (const fs::directory_entry& entry : fs::directory_iterator(dump, absent)) {
    if (entry.path().filename().string().find("-page-CONS-") == std::string::npos) continue;
    const std::string page = readText(entry.path());
    auto holds = [&](const std::string& text) { return page.find(text) != std::string::npos; };
    if (std::all_of(with.begin(), with.end(), holds) &&
        std::none_of(without.begin(), without.end(), holds)) {
      return true;
    }
  }
  return false;
}

// The manager's frame puts a title bar above the window: the pointer must still land on
// "Calculate" after the first drawing, so that a click without moving fits again, and after
// every later drawing, in each mode that shows the plot window.
TEST_F(ProgramWindowsOnADesktop, the_pointer_stands_on_calculate_and_a_click_there_fits_again) {
  struct Case {
    const char* executable;
    const char* mode;
  };
  const Case cases[] = {{ZELMORX_PATH, "+"}, {ZELMORT_PATH, ":"}, {ZELMORT_PATH, "-x"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.executable) + " " + c.mode);
    ASSERT_EQ(run("xdotool mousemove --sync 0 0"), 0);
    Program program(
        c.executable, (std::string("calib_mv ") + c.mode).c_str(),
        [](const fs::path& folder) { fs::create_directory(folder / "dump"); },
        "ZELMOR_KIT_DUMP=dump");
    const fs::path dump = program.folder.path() / "dump";
    if (std::string(c.mode) == "+") {
      const std::string preselection = x_windows::waitForWindow(kVersionTitle);
      ASSERT_FALSE(preselection.empty()) << "no preselection window";
      keys(preselection, "Return");
      const std::string dialog = x_windows::waitForWindow(kVersionTitle, preselection, 10);
      ASSERT_FALSE(dialog.empty()) << "no dialog";
      const std::vector<Window> buttons = x_windows::buttonRow(x_windows::tree(dialog));
      ASSERT_EQ(buttons.size(), 3u);
      click(buttons[0].centreX(), buttons[0].centreY());  // OK
    }
    const std::string plot = x_windows::waitForWindow(kPlotTitle, "", 60);
    ASSERT_FALSE(plot.empty()) << "no plot window";
    ASSERT_TRUE(waitForPointerOnCalculate(plot))
        << "after the first drawing the pointer is not on Calculate";
    x_windows::screenshot(plot, shotPath("desktop_plot_" + std::to_string(&c - cases)));
    // Calculate shows a page of the "working..." box alone while it fits.
    ASSERT_FALSE(pageShown(dump, {"\"working...\""}, {"\"Calculate\""}));
    ASSERT_EQ(run("xdotool click 1"), 0);
    ASSERT_TRUE(waitFor([&] { return pageShown(dump, {"\"working...\""}, {"\"Calculate\""}); }))
        << "a click where the pointer was put did not fit again";
    // A later drawing, from the keyboard with the pointer elsewhere, puts it back.
    ASSERT_TRUE(waitForPointerOnCalculate(plot));
    ASSERT_EQ(run("xdotool mousemove --sync 0 0"), 0);
    keys(plot, "c");
    ASSERT_TRUE(waitForPointerOnCalculate(plot))
        << "after a later drawing the pointer is not on Calculate";
    keys(plot, "q");
    ASSERT_EQ(program.wait(30), 0);
  }
}

// The close button in the title bar that the window manager draws: the manager sends the window
// WM_DELETE_WINDOW, which ends the plot window as save&Quit does.
TEST_F(ProgramWindowsOnADesktop, the_close_button_of_the_frame_ends_the_plot_with_the_results) {
  Program zelmort(
      ZELMORT_PATH,
      "calib_mv :", [](const fs::path& folder) { fs::create_directory(folder / "dump"); },
      "ZELMOR_KIT_DUMP=dump");
  const std::string plot = x_windows::waitForWindow(kPlotTitle, "", 60);
  ASSERT_FALSE(plot.empty()) << "no plot window";
  ASSERT_TRUE(waitFor([&] {
    return pageShown(zelmort.folder.path() / "dump", {"\"Calculate\""}, {});
  })) << "the plot window shows no page";
  // The frame is the window's parent; its title bar the wide strip above the window that holds
  // the buttons; the close button the rightmost square among them.
  const std::string info = window_test::output("xwininfo -children -id " + plot);
  const std::size_t at = info.find("Parent window id: ");
  ASSERT_NE(at, std::string::npos);
  const std::string frame = info.substr(at + 18, info.find(' ', at + 18) - at - 18);
  const std::vector<Window> frameParts = x_windows::tree(frame);
  const Window client = x_windows::tree(plot).at(0);
  Window close;
  for (const Window& title : frameParts) {
    if (title.parent >= 0 || title.children.size() < 3 || title.height > 40 ||
        title.y >= client.y || title.width < client.width / 2) {
      continue;
    }
    for (int b : title.children) {
      const Window& button = frameParts[static_cast<std::size_t>(b)];
      if (button.width == button.height && button.width >= 8 && button.width <= 30 &&
          button.x > close.x) {
        close = button;
      }
    }
  }
  ASSERT_FALSE(close.id.empty()) << "no close button in the frame's title bar";
  click(close.centreX(), close.centreY());
  ASSERT_EQ(zelmort.wait(30), 0);
  for (const char* name : {"calib_mv.res", "calib_mv.crv", "calib_mv.cin", "calib_mv.phv"}) {
    EXPECT_GT(zelmort.file(name).size(), 100u) << name;
  }
  EXPECT_EQ(zelmort.file("err.txt"), "STOP Zelmor statement executed\n");
}

}  // namespace
