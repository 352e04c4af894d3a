// What every test on a real X display shares: the display and xdotool it needs, one alarm that
// ends a test whose window waits forever, background helpers (the program under test, a
// screenshot) in process groups of their own that end with the test, and waits for the window
// state the next key press needs instead of fixed sleeps.
//
// Where CI=true or ZELMOR_REQUIRE_DISPLAY is set (scripts/test.sh sets it), a missing display or
// xdotool fails the test; in a developer's own ctest run the test is skipped with a line that
// says why.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace window_test {

// Long enough for a fit and a plot on a slow machine, short enough to end a lost click.
constexpr unsigned kAlarmSeconds = 120;

inline bool displayRequired() {
  const char* ci = std::getenv("CI");
  const char* required = std::getenv("ZELMOR_REQUIRE_DISPLAY");
  return (ci != nullptr && std::strcmp(ci, "true") == 0) ||
         (required != nullptr && *required != '\0' && std::strcmp(required, "0") != 0);
}

// Empty when the display answers and xdotool is installed, else what is missing.
inline std::string missingTools() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return "no DISPLAY";
  if (std::system("xdpyinfo >/dev/null 2>&1") != 0) {
    return std::string("the display ") + display + " does not answer (or xdpyinfo is missing)";
  }
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) return "no xdotool";
  if (std::system("command -v import >/dev/null 2>&1") != 0) return "no import (ImageMagick)";
  return "";
}

namespace detail {
// Plain arrays: the alarm's handler reads them.
inline pid_t helperGroups[64];
inline int helperCount = 0;
inline char testName[256];

inline void killHelpers(int signal) {
  for (int i = 0; i < helperCount; ++i) {
    if (helperGroups[i] > 0) kill(-helperGroups[i], signal);
  }
}

inline void onAlarm(int) {
  const char text[] = "\nwindow test ran out of time, its helpers are ended: ";
  ssize_t ignored = write(STDERR_FILENO, text, sizeof text - 1);
  ignored = write(STDERR_FILENO, testName, std::strlen(testName));
  ignored = write(STDERR_FILENO, "\n", 1);
  (void)ignored;
  killHelpers(SIGKILL);
  _exit(1);
}

inline void forget(pid_t pid) {
  for (int i = 0; i < helperCount; ++i) {
    if (helperGroups[i] == pid) helperGroups[i] = 0;
  }
}
}  // namespace detail

// Starts a shell command in a process group of its own; the test's end or its alarm ends it.
inline pid_t startHelper(const std::string& command) {
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid > 0) {
    setpgid(pid, pid);
    if (detail::helperCount < static_cast<int>(std::size(detail::helperGroups))) {
      detail::helperGroups[detail::helperCount++] = pid;
    }
  }
  return pid;
}

// Waits up to `seconds` for a helper to end by itself: its exit status, or -1 when it did not end
// in time (it is then ended) or was ended by a signal.
inline int waitHelper(pid_t pid, double seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  while (true) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) return -1;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      detail::forget(pid);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  detail::forget(pid);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a shell command to its end, bounded: its exit status, -1 when it ran out of time.
inline int run(const std::string& command, double seconds = 20) {
  return waitHelper(startHelper(command), seconds);
}

// Runs a command and gives its standard output (empty when it failed or ran out of time).
inline std::string output(const std::string& command, double seconds = 20) {
  char path[] = "/tmp/window_test_outXXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return "";
  close(fd);
  std::string text;
  if (run(command + " > " + path + " 2>/dev/null", seconds) == 0) {
    std::ifstream in(path);
    std::stringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
  }
  std::remove(path);
  return text;
}

// Ends every helper still running: the program under test of a failed test, a stray xdotool.
inline void endHelpers() {
  detail::killHelpers(SIGTERM);
  for (int i = 0; i < detail::helperCount; ++i) {
    pid_t pid = detail::helperGroups[i];
    if (pid > 0 && waitHelper(pid, 2) < 0) kill(-pid, SIGKILL);
  }
  detail::helperCount = 0;
}

// Polls until `ready` holds, at most `seconds`: the wait for a window state.
template <typename Ready>
bool waitFor(Ready ready, double seconds = 20) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  return true;
}

// The fixture of every window test: skips or fails without the tools, arms the alarm, and ends
// the helpers when the test ends, passed or failed.
class RealDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = missingTools();
    if (!why.empty()) {
      if (displayRequired()) {
        FAIL() << "window test cannot run: " << why
               << " (CI or ZELMOR_REQUIRE_DISPLAY asks for the window tests)";
      }
      GTEST_SKIP() << "window test skipped: " << why
                   << " (scripts/test.sh runs it on a private Xvfb display)";
    }
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::snprintf(detail::testName, sizeof detail::testName, "%s.%s", info->test_suite_name(),
                  info->name());
    signal(SIGALRM, detail::onAlarm);
    alarm(kAlarmSeconds);
  }
  void TearDown() override {
    alarm(0);
    endHelpers();
  }
};

// The fixture of the tests on a desktop: a display of its own (Xvfb picks a free number) with
// the openbox window manager on it, which reparents every window into a frame with a title bar
// and may place it elsewhere than it asked. Missing Xvfb or openbox skips or fails the test as a
// missing display does.
class ManagedDisplayTest : public RealDisplayTest {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "openbox", "xprop"}) {
      if (std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0) {
        continue;
      }
      if (displayRequired()) FAIL() << "window manager test cannot run: no " << tool;
      GTEST_SKIP() << "window manager test skipped: no " << tool;
    }
    const char* outer = std::getenv("DISPLAY");
    if (outer != nullptr) outerDisplay_ = outer;
    char path[] = "/tmp/window_test_displayXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    numberFile_ = path;
    startHelper("exec Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp > " + numberFile_ +
                " 2>/dev/null");
    std::string number;
    ASSERT_TRUE(waitFor([&] {
      std::ifstream in(numberFile_);
      std::getline(in, number);
      return !number.empty() && in.good();
    })) << "Xvfb gave no display number";
    setenv("DISPLAY", (":" + number).c_str(), 1);
    startHelper("exec openbox --sm-disable > /dev/null 2>&1");
    // The manager is in charge once it announces itself on the root window.
    ASSERT_TRUE(waitFor([] {
      return output("xprop -root _NET_SUPPORTING_WM_CHECK", 5).find("window id") !=
             std::string::npos;
    })) << "openbox did not start";
    RealDisplayTest::SetUp();
  }
  void TearDown() override {
    RealDisplayTest::TearDown();
    if (!numberFile_.empty()) std::remove(numberFile_.c_str());
    if (outerDisplay_.empty()) {
      unsetenv("DISPLAY");
    } else {
      setenv("DISPLAY", outerDisplay_.c_str(), 1);
    }
  }

 private:
  std::string outerDisplay_, numberFile_;
};

}  // namespace window_test
