// The self-contained builds in a root that holds only the program, the task file and /tmp (no
// font configuration, no fonts, no locale or X data files), as on a bare machine: standard error
// carries the STOP line and nothing else, the plot page is the one the dynamic build draws, and
// the widgets' texts are drawn in the X server's own fonts. The program reaches the X server
// through its abstract socket, which a chroot leaves reachable. Needs root for the chroot.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "process_support.h"
#include "window_test_support.h"
#include "x_windows.h"

namespace {

namespace fs = std::filesystem;
using process_support::Folder;
using process_support::readText;
using x_windows::Window;

const char kStopLine[] = "STOP Zelmor statement executed\n";

// A root of the program and the example task, and nothing else but an empty /tmp.
struct BareRoot {
  Folder folder;
  explicit BareRoot(const char* program) {
    fs::copy_file(program, folder.path() / fs::path(program).filename());
    fs::copy_file(fs::path(ZELMOR_EXAMPLES) / "calib_mv.tid", folder.path() / "calib_mv.tid");
    fs::create_directory(folder.path() / "tmp");
    fs::permissions(folder.path() / "tmp", fs::perms::all | fs::perms::sticky_bit);
  }
  // The shell command that runs the program inside the root, with the given environment.
  std::string command(const char* program, const std::string& environment,
                      const std::string& arguments) const {
    return "cd '" + folder.path().string() + "' && env -i " + environment +
           " \"$(command -v chroot)\" '" + folder.path().string() + "' /" +
           fs::path(program).filename().string() + " " + arguments + " > out.txt 2> err.txt";
  }
  std::string file(const char* name) const { return readText(folder.path() / name); }
};

// The chroot needs root: a developer's own run skips without it, CI and scripts/test.sh fail.
bool mayChroot() {
  if (geteuid() == 0) return true;
  if (window_test::displayRequired()) {
    ADD_FAILURE() << "the self-contained builds are tried in a chroot, which needs root";
  }
  return false;
}

struct NoDisplayCase {
  const char* program;
  const char* name;
};

// Without a display, "-x" mode and a script that picks the PNG format: the page is written as the
// dynamic console program writes it, Greek and narrow faces included, from the carried fonts.
TEST(BareRoot, the_self_contained_programs_write_the_dynamic_builds_page_and_only_the_stop_line) {
  if (!mayChroot()) GTEST_SKIP() << "not root: no chroot for the bare root";
  Folder reference;
  fs::copy_file(fs::path(ZELMOR_EXAMPLES) / "calib_mv.tid", reference.path() / "calib_mv.tid");
  std::ofstream(reference.path() / "script.txt") << "type n\n";
  ASSERT_EQ(window_test::run("cd '" + reference.path().string() +
                                 "' && env -u DISPLAY ZELMOR_KIT_SCRIPT=script.txt '" ZELMORT_PATH
                                 "' calib_mv -x > out.txt 2> err.txt",
                             60),
            0);
  const std::string referencePage = std::string(WINDOW_TEST_OUTPUT_DIR) + "/dynamic_page.png";
  fs::copy_file(reference.path() / "calib_mv.png", referencePage,
                fs::copy_options::overwrite_existing);
  const x_windows::Image expected = x_windows::readImage(referencePage);
  ASSERT_FALSE(expected.empty());

  const NoDisplayCase cases[] = {{ZELMORT_STATIC_PATH, "zelmort-static"},
                                 {ZELMORX_STATIC_PATH, "zelmorx-static"}};
  for (const NoDisplayCase& c : cases) {
    SCOPED_TRACE(c.name);
    BareRoot root(c.program);
    std::ofstream(root.folder.path() / "script.txt") << "type n\n";
    ASSERT_EQ(window_test::run(root.command(c.program, "LANG=C.UTF-8 ZELMOR_KIT_SCRIPT=/script.txt",
                                            "calib_mv -x"),
                               60),
              0);
    EXPECT_EQ(root.file("err.txt"), kStopLine);
    const std::string kept =
        std::string(WINDOW_TEST_OUTPUT_DIR) + "/bare_root_page_" + c.name + ".png";
    fs::copy_file(root.folder.path() / "calib_mv.png", kept, fs::copy_options::overwrite_existing);
    const x_windows::Image image = x_windows::readImage(kept);
    ASSERT_EQ(image.width, expected.width);
    ASSERT_EQ(image.height, expected.height);
    // The pages may differ only in the clock time of the results block's heading: a few digits.
    int left = image.width, right = -1, top = image.height, bottom = -1;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        if (image.at(x, y) == expected.at(x, y)) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    EXPECT_LE(right - left, 60) << "the page differs from the dynamic build's: " << kept;
    EXPECT_LE(bottom - top, 15) << "the page differs from the dynamic build's: " << kept;
    EXPECT_GT(root.file("calib_mv.res").size(), 1000u);
  }
}

using BareRootWindows = window_test::RealDisplayTest;

// The preselection window of zelmorx-static: its buttons carry their labels (dark text pixels
// inside the OK button, as many as the dynamic build shows), and Quit ends it with nothing on
// standard error.
TEST_F(BareRootWindows, zelmorx_static_buttons_carry_their_labels_in_a_bare_root) {
  if (!mayChroot()) GTEST_SKIP() << "not root: no chroot for the bare root";
  // A user's locale, which the bare root has no files for.
  const std::string display = std::string("LANG=C.UTF-8 DISPLAY=") + std::getenv("DISPLAY");
  auto okLabelPixels = [](const std::string& window, const std::string& shot) {
    const std::vector<Window> row = x_windows::buttonRow(x_windows::tree(window));
    if (row.size() < 3) return -1;
    const Window& ok = row[0];
    const x_windows::Image image = x_windows::screenshot(ok.id, shot);
    // Inside the focus frame and the shadows.
    return x_windows::countPixels(image, 5, 5, image.width - 5, image.height - 5, x_windows::dark);
  };
  auto quit = [](const std::string& window) {
    const std::vector<Window> row = x_windows::buttonRow(x_windows::tree(window));
    ASSERT_GE(row.size(), 3u);
    ASSERT_EQ(window_test::run("xdotool mousemove --sync " + std::to_string(row[1].centreX()) +
                               " " + std::to_string(row[1].centreY()) + " click 1"),
              0);
  };

  Folder dynamic;
  fs::copy_file(fs::path(ZELMOR_EXAMPLES) / "calib_mv.tid", dynamic.path() / "calib_mv.tid");
  pid_t reference = window_test::startHelper("cd '" + dynamic.path().string() + "' && exec '" +
                                             ZELMORX_PATH "' calib_mv > out.txt 2> err.txt");
  const std::string referenceWindow = x_windows::waitForWindow("^Zelmor v");
  ASSERT_FALSE(referenceWindow.empty());
  const int referencePixels =
      okLabelPixels(referenceWindow, std::string(WINDOW_TEST_OUTPUT_DIR) + "/dynamic_ok.png");
  x_windows::screenshot(referenceWindow,
                        std::string(WINDOW_TEST_OUTPUT_DIR) + "/dynamic_preselection.png");
  quit(referenceWindow);
  ASSERT_EQ(window_test::waitHelper(reference, 30), 0);
  ASSERT_GT(referencePixels, 15) << "the dynamic build's OK shows no label";

  BareRoot root(ZELMORX_STATIC_PATH);
  pid_t program = window_test::startHelper(root.command(ZELMORX_STATIC_PATH, display, "calib_mv"));
  const std::string window = x_windows::waitForWindow("^Zelmor v");
  ASSERT_FALSE(window.empty()) << root.file("err.txt");
  x_windows::screenshot(window,
                        std::string(WINDOW_TEST_OUTPUT_DIR) + "/bare_root_preselection.png");
  const int pixels =
      okLabelPixels(window, std::string(WINDOW_TEST_OUTPUT_DIR) + "/bare_root_ok.png");
  quit(window);
  ASSERT_EQ(window_test::waitHelper(program, 30), 0);
  // The server's fonts are not the Xft face: the label may be a little larger or smaller.
  EXPECT_GT(pixels, referencePixels / 3);
  EXPECT_EQ(root.file("err.txt"), "");
}

}  // namespace
