// The run under faults, as a process: a disk that fills up (a small tmpfs where the test may mount
// one, else a file-size limit), a SIGTERM while the result files are written, interrupts while
// temporary files are open, a zelmor.odr that cannot be created, task names so long that the file
// names collide, raster sizes and symbol sizes at the integer limit, byte-order marks, standard
// streams closed at the start, and the modes of replaced files. Whatever happens, every result file
// is the previous one or the complete new one, and each file that could not be completed is named.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "process_support.h"

namespace {

namespace fs = std::filesystem;
using process_support::Folder;
using process_support::readText;

const char* const kResultFiles[] = {".cin", ".phv", ".res", ".crv"};

struct Outcome {
  int exitStatus = -1;
  int signal = 0;
  std::string out;
};

struct Launch {
  std::vector<std::string> args;
  rlim_t fileSizeLimit = RLIM_INFINITY;
  fs::path script = {};  // the kit's script of keys for the plot window, when not empty
  rlim_t addressSpaceLimit = RLIM_INFINITY;
  const passwd* user = nullptr;  // the user the run runs as, when not the test's own
  int outDescriptor = -1;        // standard output, instead of the file `out`
  rlim_t cpuSeconds = RLIM_INFINITY;
  std::vector<int> closedStreams = {};  // standard streams the run starts without
  mode_t fileModeMask = 022;            // the umask
  std::vector<int> ignoredSignals = {};
};

// Starts zelmort in `folder` without a display; standard output goes to `out`, which lies
// outside the folder so that the folder holds the run's own files only. SIGXFSZ, SIGPIPE and the
// interrupts are at their defaults, which end a process, and none is held back, as a shell in the
// foreground leaves them, whatever the test runner was started with; `ignoredSignals` as nohup
// leaves SIGHUP.
pid_t start(const fs::path& folder, const Launch& launch, const fs::path& out) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // The output file is opened before the user is switched: it lies in a folder of the test's own.
  if (launch.outDescriptor >= 0) {
    if (dup2(launch.outDescriptor, STDOUT_FILENO) < 0) _exit(127);
  } else if (!std::freopen(out.c_str(), "w", stdout)) {
    _exit(127);
  }
  if (!std::freopen("/dev/null", "w", stderr)) _exit(127);
  if (launch.user != nullptr) {
    if (setgroups(0, nullptr) != 0 || setgid(launch.user->pw_gid) != 0 ||
        setuid(launch.user->pw_uid) != 0) {
      _exit(127);
    }
  }
  if (chdir(folder.c_str()) != 0) _exit(127);
  for (int number : {SIGXFSZ, SIGPIPE, SIGINT, SIGTERM, SIGHUP}) signal(number, SIG_DFL);
  for (int number : launch.ignoredSignals) signal(number, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  unsetenv("DISPLAY");
  if (launch.script.empty()) {
    unsetenv("ZELMOR_KIT_SCRIPT");
  } else {
    setenv("ZELMOR_KIT_SCRIPT", launch.script.c_str(), 1);
  }
  if (launch.fileSizeLimit != RLIM_INFINITY) {
    const rlimit limit{launch.fileSizeLimit, launch.fileSizeLimit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
  }
  if (launch.cpuSeconds != RLIM_INFINITY) {
    const rlimit limit{launch.cpuSeconds, launch.cpuSeconds};
    if (setrlimit(RLIMIT_CPU, &limit) != 0) _exit(127);
  }
  if (launch.addressSpaceLimit != RLIM_INFINITY) {
    const rlimit limit{launch.addressSpaceLimit, launch.addressSpaceLimit};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
  }
  umask(launch.fileModeMask);
  for (int stream : launch.closedStreams) close(stream);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(ZELMORT_PATH));
  for (const std::string& arg : launch.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(ZELMORT_PATH, argv.data());
  // 126: the program lies where the user the run was switched to may not reach it.
  _exit(errno == EACCES ? 126 : 127);
}

Outcome finish(pid_t pid, const fs::path& out) {
  Outcome outcome;
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) outcome.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  outcome.out = readText(out);
  return outcome;
}

Outcome run(const fs::path& folder, const Launch& launch) {
  Folder logs;
  const fs::path out = logs.path() / "out.txt";
  return finish(start(folder, launch, out), out);
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::string exampleTask() {
  return readText(fs::path(ZELMOR_EXAMPLES) / "calib_mv.tid");
}

// The example with the report asked for (line 33) and every other setting at its default.
std::string reportConfig() {
  std::vector<std::string> lines =
      linesOf(readText(fs::path(ZELMOR_RUN_FIXTURES) / "batch" / "report_and_repeat.cfg"));
  lines[34] = "F";
  return joined(lines);
}

// The example with 1200 more readings to convert and, when `morePoints`, each point of its first
// curve forty times: result files of hundreds of kilobytes, whose writing takes long enough to be
// interrupted.
std::string largeTask(bool morePoints) {
  std::vector<std::string> lines = linesOf(exampleTask());
  std::vector<std::string> large;
  bool firstCurve = true;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const bool dataLine = i >= 19 && firstCurve && lines[i].find('/') == std::string::npos;
    if (lines[i].starts_with("-1.0")) firstCurve = false;
    for (int copy = 0; copy < (dataLine && morePoints ? 40 : 1); ++copy) {
      large.push_back(lines[i]);
    }
  }
  for (int i = 0; i < 1200; ++i) large.push_back("    3.000      12.400");
  return joined(large);
}

void writeText(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// The files of an undisturbed run of `task` under `config`, by name.
std::map<std::string, std::string> completeFiles(const std::string& task,
                                                 const std::string& config) {
  Folder folder;
  writeText(folder.path() / "t.tid", task);
  writeText(folder.path() / "zelmor.cfg", config);
  const Outcome outcome = run(folder.path(), {{"t", "-"}});
  EXPECT_EQ(outcome.exitStatus, 0);
  std::map<std::string, std::string> files;
  for (const char* extension : kResultFiles) {
    files["t" + std::string(extension)] = readText(folder.path() / ("t" + std::string(extension)));
  }
  files["zelmor.odr"] = readText(folder.path() / "zelmor.odr");
  return files;
}

// A folder with the task t.tid, the configuration and an earlier version of every result file.
void prepare(const fs::path& folder, const std::string& task, const std::string& config) {
  writeText(folder / "t.tid", task);
  writeText(folder / "zelmor.cfg", config);
  for (const char* extension : kResultFiles) {
    writeText(folder / ("t" + std::string(extension)), std::string("earlier t") + extension + "\n");
  }
  writeText(folder / "zelmor.odr", "earlier report\n");
}

bool isEarlier(const fs::path& folder, const std::string& name) {
  const std::string earlier = name == "zelmor.odr" ? "earlier report\n" : "earlier " + name + "\n";
  return readText(folder / name) == earlier;
}

std::vector<std::string> leftoverTemporaries(const fs::path& folder) {
  std::vector<std::string> found;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".tmp") found.push_back(entry.path().filename().string());
  }
  return found;
}

std::string notCreated(const std::string& name) {
  return " \"" + name + "\" file cannot be created.";
}

std::vector<std::string> notCreatedMessages(const std::string& out) {
  std::vector<std::string> found;
  for (const std::string& line : linesOf(out)) {
    if (line.ends_with("file cannot be created.")) found.push_back(line);
  }
  return found;
}

// Each file is the earlier one or the complete one of an undisturbed run.
void expectEarlierOrComplete(const fs::path& folder,
                             const std::map<std::string, std::string>& complete) {
  for (const auto& [name, text] : complete) {
    EXPECT_TRUE(isEarlier(folder, name) || readText(folder / name) == text)
        << name << " is cut short: " << fs::file_size(folder / name) << " of " << text.size()
        << " bytes";
  }
}

struct DiskCase {
  const char* name;
  bool largeTask;
  std::vector<std::string> failed;   // in the order of their messages; they keep the earlier file
  std::vector<std::string> written;  // complete new files
};

// A file-size limit fails exactly the files above it, in the order the run finishes them, with
// SIGXFSZ at the default that would end the process at the first write beyond the limit. The
// limit lies just above the largest file to be written (at least 1000 bytes, room for the
// messages); the files of the example (t.phv 433 bytes, t.res 2332, t.cin 9086, t.crv 30197,
// zelmor.odr 72947; with 1200 more readings to convert t.cin 39086 and t.phv 56833, the fit and
// its report unchanged) put each failing file above it.
TEST(BatchRunFaults, a_full_disk_leaves_each_result_file_earlier_or_complete_and_names_it) {
  const DiskCase cases[] = {
      {"the modified task file", false, {"t.cin", "zelmor.odr"}, {}},
      {"the curves file", false, {"t.crv", "zelmor.odr"}, {"t.cin", "t.phv", "t.res"}},
      {"the report alone", false, {"zelmor.odr"}, {"t.cin", "t.phv", "t.res", "t.crv"}},
      {"the p[H] file", true, {"t.phv", "zelmor.odr"}, {"t.cin"}},
  };
  const std::string config = reportConfig();
  const std::map<std::string, std::string> example = completeFiles(exampleTask(), config);
  const std::map<std::string, std::string> large = completeFiles(largeTask(false), config);
  for (const DiskCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto& complete = c.largeTask ? large : example;
    rlim_t limit = 1000;
    for (const std::string& name : c.written)
      limit = std::max<rlim_t>(limit, complete.at(name).size() + 1);
    for (const std::string& name : c.failed) ASSERT_GT(complete.at(name).size(), limit) << name;
    Folder folder;
    prepare(folder.path(), c.largeTask ? largeTask(false) : exampleTask(), config);
    const Outcome outcome = run(folder.path(), {{"t", "-"}, limit});
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.exitStatus, 0);
    std::vector<std::string> expected;
    for (const std::string& name : c.failed) expected.push_back(notCreated(name));
    EXPECT_EQ(notCreatedMessages(outcome.out), expected) << outcome.out;
    const std::vector<std::string> lines = linesOf(outcome.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().ends_with(": Task has been finished.")) << outcome.out;
    for (const auto& [name, text] : complete) {
      const bool written = std::find(c.written.begin(), c.written.end(), name) != c.written.end();
      if (written) {
        EXPECT_EQ(readText(folder.path() / name), text) << name;
      } else {
        EXPECT_TRUE(isEarlier(folder.path(), name)) << name;
      }
    }
    EXPECT_TRUE(leftoverTemporaries(folder.path()).empty());
  }
}

// A file system that is really full: a tmpfs too small for all the files, where the test may
// mount one (else the same run under a file-size limit).
TEST(BatchRunFaults, a_full_file_system_leaves_each_result_file_earlier_or_complete) {
  const std::string config = reportConfig();
  const std::map<std::string, std::string> complete = completeFiles(exampleTask(), config);
  Folder folder;
  const bool mounted = mount("tmpfs", folder.path().c_str(), "tmpfs", 0, "size=64k") == 0;
  // Unmounted whatever way the test leaves, before the folder is removed.
  struct Unmount {
    const fs::path& path;
    bool mounted;
    ~Unmount() {
      if (mounted) umount2(path.c_str(), MNT_DETACH);
    }
  } unmount{folder.path(), mounted};
  prepare(folder.path(), exampleTask(), config);
  const Outcome outcome = run(folder.path(), {{"t", "-"}, mounted ? RLIM_INFINITY : 20000});
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_FALSE(notCreatedMessages(outcome.out).empty()) << outcome.out;
  expectEarlierOrComplete(folder.path(), complete);
  for (const std::string& message : notCreatedMessages(outcome.out)) {
    const std::string name = message.substr(2, message.find('"', 2) - 2);
    EXPECT_TRUE(isEarlier(folder.path(), name)) << name;
  }
  EXPECT_TRUE(leftoverTemporaries(folder.path()).empty());
}

// SIGTERM while the results are written: the message channel is flushed line by line, so the
// test sees ": Writing the results ..." at once and strikes while the large files are written.
TEST(BatchRunFaults, sigterm_while_writing_leaves_no_file_cut_short) {
  const std::string task = largeTask(true);
  const std::string config = reportConfig();
  const std::map<std::string, std::string> complete = completeFiles(task, config);
  int killedWhileRunning = 0;
  for (int delayMicroseconds : {0, 0, 300, 1000, 3000, 10000}) {
    SCOPED_TRACE(delayMicroseconds);
    Folder folder;
    Folder logs;
    prepare(folder.path(), task, config);
    const fs::path out = logs.path() / "out.txt";
    const pid_t pid = start(folder.path(), {{"t", "-"}}, out);
    // Until the line is out, or the run has ended without showing it (not reaped here).
    for (;;) {
      if (readText(out).find(": Writing the results ...") != std::string::npos) break;
      siginfo_t ended{};
      if (waitid(P_PID, pid, &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == pid) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds));
    kill(pid, SIGTERM);
    const Outcome outcome = finish(pid, out);
    if (outcome.signal == SIGTERM) ++killedWhileRunning;
    // The progress lines up to the results were on their way out before the signal.
    EXPECT_NE(outcome.out.find(": Starting the computation ..."), std::string::npos);
    EXPECT_NE(outcome.out.find(": Writing the results ..."), std::string::npos);
    expectEarlierOrComplete(folder.path(), complete);
  }
  EXPECT_GT(killedWhileRunning, 0) << "every run ended before the signal";
}

TEST(BatchRunFaults, a_report_file_that_cannot_be_created_is_named_and_the_fit_goes_on) {
  Folder folder;
  writeText(folder.path() / "t.tid", exampleTask());
  writeText(folder.path() / "zelmor.cfg", reportConfig());
  fs::create_directory(folder.path() / "zelmor.odr");
  const Outcome outcome = run(folder.path(), {{"t", "-"}});
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(notCreatedMessages(outcome.out), std::vector<std::string>{notCreated("zelmor.odr")})
      << outcome.out;
  for (const char* extension : kResultFiles) {
    EXPECT_GT(fs::file_size(folder.path() / ("t" + std::string(extension))), 0u) << extension;
  }
  EXPECT_TRUE(fs::is_directory(folder.path() / "zelmor.odr"));
  EXPECT_TRUE(leftoverTemporaries(folder.path()).empty());
}

// A repeating task without a display ends in its second cycle's dialog, as the dialog's Quit
// ends it, without the end of the task: the report of the first cycle is put in place all the
// same.
TEST(BatchRunFaults, a_task_ended_in_the_dialog_keeps_its_report) {
  Folder folder;
  writeText(folder.path() / "t.tid", exampleTask());
  fs::copy_file(fs::path(ZELMOR_RUN_FIXTURES) / "batch" / "report_and_repeat.cfg",
                folder.path() / "zelmor.cfg");
  const Outcome outcome = run(folder.path(), {{"t", "+"}});
  EXPECT_EQ(outcome.exitStatus, 0);
  ASSERT_TRUE(fs::exists(folder.path() / "zelmor.odr"));
  EXPECT_GT(fs::file_size(folder.path() / "zelmor.odr"), 1000u);
  EXPECT_TRUE(leftoverTemporaries(folder.path()).empty());
}

// A task name of 254 characters leaves one letter of each extension in the 256-character file
// names: "NAME.c" for both the curves and the modified task file. One of 253 leaves names that
// differ but are cut ("NAME.ti", "NAME.ci"): files of other names than the task's own.
TEST(BatchRunFaults, file_names_cut_or_colliding_end_the_task_before_anything_is_written) {
  for (int length : {253, 254, 255, 256}) {
    SCOPED_TRACE(length);
    Folder folder;
    const Outcome outcome = run(folder.path(), {{std::string(length, 'a'), "-"}});
    EXPECT_EQ(outcome.exitStatus, 0);
    const std::vector<std::string> lines = linesOf(outcome.out);
    ASSERT_EQ(lines.size(), 3u) << outcome.out;
    EXPECT_EQ(lines[1], " The name of the original and modified input files cannot be the same!");
    EXPECT_TRUE(lines[2].ends_with(": Task has been finished."));
    EXPECT_TRUE(fs::is_empty(folder.path()));
  }
  // 252 characters leave room for every extension: the task goes on to look for its file.
  Folder folder;
  const std::string name(252, 'a');
  const Outcome outcome = run(folder.path(), {{name, "-"}});
  const std::vector<std::string> lines = linesOf(outcome.out);
  EXPECT_EQ(outcome.out.find("cannot be the same"), std::string::npos) << outcome.out;
  // The name is a piece of its own line in the message that the file cannot be found.
  EXPECT_NE(std::find(lines.begin(), lines.end(), " " + name + ".tid"), lines.end()) << outcome.out;
}

unsigned bigEndian32(const std::string& bytes, std::size_t at) {
  unsigned value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value = value * 256 + static_cast<unsigned char>(bytes[at + i]);
  return value;
}

struct PlotCase {
  const char* name;
  int line;
  std::string value;
  unsigned pngWidth, pngHeight;
  bool warned;
};

// Hostile sizes in zelmor.cfg with a PNG file chosen in the plot window: the plot file and every
// result file are written, a raster size out of range with one warning in zelmor.log.
TEST(BatchRunFaults, sizes_at_the_integer_limit_still_give_the_plot_and_the_results) {
  const PlotCase cases[] = {
      {"raster width 32768", 40, "32768 603", 20000, 368, true},
      {"raster size at the limit", 40, "2147483647 2147483647", 5000, 5000, true},
      {"symbol size at the limit", 16, "2147483647", 853, 603, false},
  };
  for (const PlotCase& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    std::vector<std::string> config = linesOf(reportConfig());
    config[32] = "F";
    config[c.line - 1] = c.value;
    writeText(folder.path() / "t.tid", exampleTask());
    writeText(folder.path() / "zelmor.cfg", joined(config));
    writeText(folder.path() / "script.txt", "type n\n");
    const Outcome outcome =
        run(folder.path(), {{"t", "-x"}, RLIM_INFINITY, folder.path() / "script.txt"});
    EXPECT_EQ(outcome.exitStatus, 0);
    for (const char* extension : kResultFiles) {
      EXPECT_TRUE(fs::exists(folder.path() / (std::string("t") + extension))) << extension;
    }
    const std::string png = readText(folder.path() / "t.png");
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(bigEndian32(png, 16), c.pngWidth);
    EXPECT_EQ(bigEndian32(png, 20), c.pngHeight);
    const std::vector<std::string> log = linesOf(readText(folder.path() / "zelmor.log"));
    EXPECT_EQ(
        std::count_if(log.begin(), log.end(),
                      [](const std::string& l) { return l.find("WINSIZ") != std::string::npos; }),
        c.warned ? 1 : 0);
  }
}

TEST(BatchRunFaults, byte_order_marks_before_the_task_and_the_configuration_are_passed_over) {
  Folder folder;
  const std::string mark = "\xEF\xBB\xBF";
  writeText(folder.path() / "t.tid", mark + exampleTask());
  writeText(folder.path() / "zelmor.cfg", mark + reportConfig());
  const Outcome outcome = run(folder.path(), {{"t", "-"}});
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.out.find("wrong value"), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.out.find("Incorrect"), std::string::npos) << outcome.out;
  const std::map<std::string, std::string> complete = completeFiles(exampleTask(), reportConfig());
  for (const auto& [name, text] : complete) EXPECT_EQ(readText(folder.path() / name), text) << name;
}

// Hands `text` to the reader of the FIFO `fifo` once the run opens it; false when the run ends
// first.
bool feedFifo(const fs::path& fifo, const std::string& text, pid_t pid) {
  int descriptor = -1;
  while ((descriptor = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0) {
    siginfo_t ended{};
    if (errno != ENXIO) return false;
    if (waitid(P_PID, pid, &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == pid) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  fcntl(descriptor, F_SETFL, 0);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t count = write(descriptor, text.data() + done, text.size() - done);
    if (count <= 0) break;
    done += static_cast<std::size_t>(count);
  }
  close(descriptor);
  return done == text.size();
}

// Messages piped into a reader that quits after the first line (head -1, a pager closed early):
// the later messages are lost, the task goes on and writes every result file. The task file is a
// FIFO, so that the run waits for it after its first message until the console is gone.
TEST(BatchRunFaults, a_console_that_goes_away_loses_the_messages_but_not_the_results) {
  const std::string config = reportConfig();
  const std::map<std::string, std::string> complete = completeFiles(exampleTask(), config);
  Folder folder;
  Folder logs;
  prepare(folder.path(), exampleTask(), config);
  fs::remove(folder.path() / "t.tid");
  ASSERT_EQ(mkfifo((folder.path() / "t.tid").c_str(), 0600), 0);
  int console[2];
  // Close-on-exec: the run must not hold the reading end itself, or the console never goes away.
  ASSERT_EQ(pipe2(console, O_CLOEXEC), 0);
  Launch launch{{"t", "-"}};
  launch.outDescriptor = console[1];
  const pid_t pid = start(folder.path(), launch, {});
  close(console[1]);
  std::string firstLine;
  char c = 0;
  while (read(console[0], &c, 1) == 1 && c != '\n') firstLine += c;
  close(console[0]);
  EXPECT_TRUE(firstLine.starts_with(" Zelmor v")) << firstLine;
  EXPECT_TRUE(feedFifo(folder.path() / "t.tid", exampleTask(), pid));
  const Outcome outcome = finish(pid, logs.path() / "none");
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.exitStatus, 0);
  for (const auto& [name, text] : complete) EXPECT_EQ(readText(folder.path() / name), text) << name;
  EXPECT_TRUE(leftoverTemporaries(folder.path()).empty());
}

struct PipeCase {
  const char* name;
  std::string start;    // the bytes before the example task
  const char* message;  // the wrong value reported, or none when the task is read as from a file
};

// A task file handed over through a pipe is read from its first byte, with or without a
// byte-order mark before it: the look for the mark takes nothing it cannot give back, also when
// the bytes begin like a mark and then differ (they are then no value of line 1). zelmor.cfg is
// opened the same way.
TEST(BatchRunFaults, a_task_file_from_a_pipe_is_read_from_its_first_byte) {
  const PipeCase cases[] = {
      {"without a mark", "", nullptr},
      {"with a mark", "\xEF\xBB\xBF", nullptr},
      {"two bytes of a mark", "\xEF\xBB", " Incorrect syntax for the uncertainty of pHm or Em."},
  };
  const std::string config = reportConfig();
  const std::map<std::string, std::string> complete = completeFiles(exampleTask(), config);
  for (const PipeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    Folder logs;
    prepare(folder.path(), exampleTask(), config);
    fs::remove(folder.path() / "t.tid");
    ASSERT_EQ(mkfifo((folder.path() / "t.tid").c_str(), 0600), 0);
    const pid_t pid = start(folder.path(), {{"t", "-"}}, logs.path() / "out.txt");
    EXPECT_TRUE(feedFifo(folder.path() / "t.tid", c.start + exampleTask(), pid));
    const Outcome outcome = finish(pid, logs.path() / "out.txt");
    EXPECT_EQ(outcome.exitStatus, 0);
    const std::vector<std::string> lines = linesOf(outcome.out);
    if (c.message != nullptr) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), c.message), lines.end()) << outcome.out;
      for (const char* extension : kResultFiles) {
        EXPECT_TRUE(isEarlier(folder.path(), "t" + std::string(extension))) << extension;
      }
      continue;
    }
    EXPECT_EQ(outcome.out.find("Incorrect"), std::string::npos) << outcome.out;
    for (const auto& [name, text] : complete) {
      EXPECT_EQ(readText(folder.path() / name), text) << name;
    }
  }
}

// A task file or configuration whose first line never ends (/dev/zero): a wrong value in line 1,
// at once. The CPU limit turns a reader that spins into a failure instead of a test that hangs.
TEST(BatchRunFaults, a_line_that_never_ends_is_a_wrong_value_in_that_line) {
  struct EndlessCase {
    const char* file;
    const char* message;
  };
  const EndlessCase cases[] = {
      {"t.tid", " Incorrect syntax for the uncertainty of pHm or Em."},
      {"zelmor.cfg", " There is a wrong value in line 1 of \"zelmor.cfg\" file!"},
  };
  for (const EndlessCase& c : cases) {
    SCOPED_TRACE(c.file);
    Folder folder;
    prepare(folder.path(), exampleTask(), reportConfig());
    fs::remove(folder.path() / c.file);
    fs::create_symlink("/dev/zero", folder.path() / c.file);
    Launch launch{{"t", "-"}};
    launch.cpuSeconds = 60;
    const Outcome outcome = run(folder.path(), launch);
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.exitStatus, 0);
    const std::vector<std::string> lines = linesOf(outcome.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.message), lines.end()) << outcome.out;
    for (const char* extension : kResultFiles) {
      EXPECT_TRUE(isEarlier(folder.path(), std::string("t") + extension)) << extension;
    }
  }
}

struct ProtectedCase {
  const char* name;
  const char* file;  // the protected earlier file
  mode_t mode;
  bool ownedByRunner;  // else the test's own (another user's, when the run switches user)
  std::vector<std::string> written;  // complete new files: those the run finishes before it
};

// A result protected by its mode, or a file of another user, is kept and named, as when the file
// was opened for writing: the run ends there, and the files after it keep their earlier versions.
// The run switches to the user nobody when the test runs as the superuser, who may write any
// file; a test run by another user can only protect a file of its own.
TEST(BatchRunFaults, result_files_the_user_may_not_write_are_kept_and_named) {
  const bool superuser = geteuid() == 0;
  const passwd* nobody = superuser ? getpwnam("nobody") : nullptr;
  if (superuser && nobody == nullptr) GTEST_SKIP() << "no unprivileged user to run as";
  const ProtectedCase cases[] = {
      {"a read-only results file", "t.res", 0444, true, {"t.cin", "t.phv"}},
      {"another user's curves file", "t.crv", 0644, false, {"t.cin", "t.phv", "t.res"}},
  };
  const std::string config = reportConfig();
  const std::map<std::string, std::string> complete = completeFiles(exampleTask(), config);
  for (const ProtectedCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (!superuser && !c.ownedByRunner) continue;
    Folder folder;
    prepare(folder.path(), exampleTask(), config);
    if (superuser) {
      // Everything belongs to the runner except, in the second case, the protected file.
      for (const fs::directory_entry& entry : fs::directory_iterator(folder.path())) {
        if (!c.ownedByRunner && entry.path().filename() == c.file) continue;
        ASSERT_EQ(chown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
      }
      ASSERT_EQ(chown(folder.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    ASSERT_EQ(chmod((folder.path() / c.file).c_str(), c.mode), 0);
    Launch launch{{"t", "-"}};
    launch.user = nobody;
    const Outcome outcome = run(folder.path(), launch);
    if (outcome.exitStatus == 126) GTEST_SKIP() << "the program lies out of reach of the user it runs as";
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(notCreatedMessages(outcome.out), std::vector<std::string>{notCreated(c.file)})
        << outcome.out;
    for (const auto& [name, text] : complete) {
      const bool written = name == "zelmor.odr" ||
                           std::find(c.written.begin(), c.written.end(), name) != c.written.end();
      if (written) {
        EXPECT_EQ(readText(folder.path() / name), text) << name;
      } else {
        EXPECT_TRUE(isEarlier(folder.path(), name)) << name;
      }
    }
    EXPECT_TRUE(leftoverTemporaries(folder.path()).empty());
  }
  if (!superuser) return;
  // The superuser could open a read-only file for writing, and so replaces it.
  Folder folder;
  prepare(folder.path(), exampleTask(), config);
  ASSERT_EQ(chmod((folder.path() / "t.res").c_str(), 0444), 0);
  const Outcome outcome = run(folder.path(), {{"t", "-"}});
  EXPECT_TRUE(notCreatedMessages(outcome.out).empty()) << outcome.out;
  for (const auto& [name, text] : complete) EXPECT_EQ(readText(folder.path() / name), text) << name;
}

// Room for a run with its plot window and the page of a plot file, not for a raster of 5000 by
// 5000 pixels (100 MB) besides.
constexpr rlim_t kPlotAddressSpace = rlim_t{200} << 20;

struct PlotLimitCase {
  const char* name;
  rlim_t fileSizeLimit, addressSpaceLimit;
};

// A PNG file that cannot be completed, under a file-size limit or because its page of 5000 by 5000
// pixels does not fit the address space, is named on the message channel; the earlier plot file
// stays, and the run goes on to every result file.
TEST(BatchRunFaults, a_plot_file_that_cannot_be_completed_is_named_and_the_results_follow) {
  std::vector<std::string> config = linesOf(reportConfig());
  config[32] = "F";
  config[39] = "5000 5000";
  // The undisturbed run with the plot file.
  auto runWithPlot = [&](const fs::path& folder, rlim_t fileSizeLimit, rlim_t addressSpaceLimit) {
    writeText(folder / "script.txt", "type n\n");
    Launch launch{{"t", "-x"}, fileSizeLimit, folder / "script.txt", addressSpaceLimit};
    return run(folder, launch);
  };
  Folder undisturbed;
  prepare(undisturbed.path(), exampleTask(), joined(config));
  ASSERT_EQ(runWithPlot(undisturbed.path(), RLIM_INFINITY, RLIM_INFINITY).exitStatus, 0);
  std::map<std::string, std::string> complete;
  rlim_t largestResult = 0;
  for (const char* extension : kResultFiles) {
    const std::string name = "t" + std::string(extension);
    complete[name] = readText(undisturbed.path() / name);
    largestResult = std::max<rlim_t>(largestResult, complete[name].size());
  }
  const std::uintmax_t plotSize = fs::file_size(undisturbed.path() / "t.png");
  ASSERT_GT(plotSize, largestResult + 1);

  const PlotLimitCase cases[] = {
      {"a file-size limit", largestResult + 1, RLIM_INFINITY},
      {"an address-space limit", RLIM_INFINITY, kPlotAddressSpace},
  };
  for (const PlotLimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    prepare(folder.path(), exampleTask(), joined(config));
    writeText(folder.path() / "t.png", "earlier t.png\n");
    const Outcome outcome = runWithPlot(folder.path(), c.fileSizeLimit, c.addressSpaceLimit);
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(notCreatedMessages(outcome.out), std::vector<std::string>{notCreated("t.png")})
        << outcome.out;
    EXPECT_TRUE(isEarlier(folder.path(), "t.png"));
    for (const auto& [name, text] : complete) {
      EXPECT_EQ(readText(folder.path() / name), text) << name;
    }
    EXPECT_TRUE(leftoverTemporaries(folder.path()).empty());
  }
}

// A launcher that starts the run with a standard stream closed (`zelmort t - >&-`): a file the run
// opens must not take the stream's number, or the progress messages and the stop line meant for
// the console would land inside it. Every file is as in an undisturbed run, and nothing else is
// written.
TEST(BatchRunFaults, a_standard_stream_closed_at_the_start_sends_nothing_into_the_files) {
  const std::vector<int> cases[] = {{STDIN_FILENO},
                                    {STDOUT_FILENO},
                                    {STDERR_FILENO},
                                    {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}};
  const std::string config = reportConfig();
  std::map<std::string, std::string> complete = completeFiles(exampleTask(), config);
  complete["t.tid"] = exampleTask();
  complete["zelmor.cfg"] = config;
  for (const std::vector<int>& closed : cases) {
    SCOPED_TRACE(::testing::PrintToString(closed));
    Folder folder;
    writeText(folder.path() / "t.tid", exampleTask());
    writeText(folder.path() / "zelmor.cfg", config);
    Launch launch{{"t", "-"}};
    launch.closedStreams = closed;
    const Outcome outcome = run(folder.path(), launch);
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.exitStatus, 0);
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.path())) {
      files[entry.path().filename().string()] = readText(entry.path());
    }
    for (const auto& [name, text] : complete) {
      EXPECT_TRUE(files[name] == text) << name << " begins: " << files[name].substr(0, 160);
    }
    EXPECT_EQ(files.size(), complete.size());
    const bool console = std::find(closed.begin(), closed.end(), STDOUT_FILENO) == closed.end();
    EXPECT_EQ(outcome.out.find(": Task has been finished.") != std::string::npos, console)
        << outcome.out;
  }
}

// Waits until a file whose name begins with `prefix` and ends in ".tmp" is created in the folder
// that `watch` (an inotify descriptor) watches; false when the run `pid` ends first.
bool awaitTemporary(int watch, const std::string& prefix, pid_t pid) {
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    pollfd ready{watch, POLLIN, 0};
    if (poll(&ready, 1, 10) > 0) {
      const ssize_t length = read(watch, buffer, sizeof buffer);
      for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        const std::string name = event->len > 0 ? event->name : "";
        if (name.starts_with(prefix) && name.ends_with(".tmp")) return true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    siginfo_t ended{};
    if (waitid(P_PID, pid, &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == pid) {
      return false;
    }
  }
}

struct InterruptCase {
  const char* name;
  int signal;
  const char* target;    // the file whose temporary file is open when the signal strikes
  bool plotFile;         // a PNG of 5000 by 5000 pixels is chosen in the plot window
  bool ignored = false;  // the run starts with the signal ignored, as under nohup
};

// An interrupt while the run has a temporary file open (the report during the fit, a result file,
// a plot file) removes the run's temporary files, leaves the earlier files as they were, and ends
// the run with the signal, as its default action would. The signal is sent the moment the
// temporary file appears; a run that renames it first has escaped the signal and is run again.
// A signal the run was started with ignored stays ignored: the run goes on to its end.
TEST(BatchRunFaults, an_interrupt_removes_the_temporary_files_and_ends_with_the_signal) {
  const InterruptCase cases[] = {
      {"SIGINT during the fit", SIGINT, "zelmor.odr", false},
      {"SIGTERM while the curves file is written", SIGTERM, "t.crv", false},
      {"SIGHUP while the plot file is written", SIGHUP, "t.png", true},
      {"SIGHUP ignored from the start, during the fit", SIGHUP, "zelmor.odr", false, true},
  };
  const std::string task = largeTask(true);
  std::vector<std::string> config = linesOf(reportConfig());
  config[39] = "5000 5000";
  const std::map<std::string, std::string> complete = completeFiles(task, joined(config));
  for (const InterruptCase& c : cases) {
    SCOPED_TRACE(c.name);
    bool struck = false;
    for (int attempt = 0; attempt < 5 && !struck; ++attempt) {
      Folder folder;
      Folder logs;
      prepare(folder.path(), task, joined(config));
      writeText(folder.path() / "t.png", "earlier t.png\n");
      writeText(folder.path() / "script.txt", "type n\n");
      const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
      ASSERT_GE(watch, 0);
      ASSERT_GE(inotify_add_watch(watch, folder.path().c_str(), IN_CREATE), 0);
      Launch launch{{"t", c.plotFile ? "-x" : "-"}};
      if (c.plotFile) launch.script = folder.path() / "script.txt";
      if (c.ignored) launch.ignoredSignals = {c.signal};
      const pid_t pid = start(folder.path(), launch, logs.path() / "out.txt");
      const bool seen = awaitTemporary(watch, std::string(c.target) + ".", pid);
      if (seen) kill(pid, c.signal);
      close(watch);
      const Outcome outcome = finish(pid, logs.path() / "out.txt");
      EXPECT_TRUE(seen) << outcome.out;
      if (c.ignored) {
        EXPECT_EQ(outcome.signal, 0);
        EXPECT_EQ(outcome.exitStatus, 0);
        for (const auto& [name, text] : complete) {
          EXPECT_TRUE(readText(folder.path() / name) == text) << name;
        }
        EXPECT_EQ(leftoverTemporaries(folder.path()), std::vector<std::string>{});
        struck = true;
        continue;
      }
      // Struck while the file was still the earlier one: the signal ended the run.
      struck = isEarlier(folder.path(), c.target);
      if (struck || outcome.signal != 0) {
        EXPECT_EQ(outcome.signal, c.signal) << "exit status " << outcome.exitStatus;
      } else {
        EXPECT_EQ(outcome.exitStatus, 0);
      }
      EXPECT_EQ(leftoverTemporaries(folder.path()), std::vector<std::string>{});
      expectEarlierOrComplete(folder.path(), complete);
      if (!seen) break;
    }
    EXPECT_TRUE(struck) << "every run renamed its file before the signal came";
  }
}

struct ModeCase {
  const char* file;
  mode_t earlier;  // the mode of the earlier file; 0 when there is none
  mode_t expected;
};

// A file replaced by a rename keeps the mode of the file it replaces, private or wider than the
// umask; a new file gets the mode that the umask leaves (027 here).
TEST(BatchRunFaults, a_replaced_file_keeps_its_mode_and_a_new_one_follows_the_umask) {
  const ModeCase cases[] = {
      {"t.cin", 0600, 0600},      {"t.res", 0666, 0666}, {"t.crv", 0604, 0604},
      {"zelmor.odr", 0640, 0640}, {"t.png", 0600, 0600}, {"t.phv", 0, 0640},
  };
  Folder folder;
  prepare(folder.path(), exampleTask(), reportConfig());
  writeText(folder.path() / "t.png", "earlier t.png\n");
  writeText(folder.path() / "script.txt", "type n\n");
  for (const ModeCase& c : cases) {
    if (c.earlier == 0) {
      fs::remove(folder.path() / c.file);
    } else {
      ASSERT_EQ(chmod((folder.path() / c.file).c_str(), c.earlier), 0) << c.file;
    }
  }
  Launch launch{{"t", "-x"}};
  launch.script = folder.path() / "script.txt";
  launch.fileModeMask = 027;
  const Outcome outcome = run(folder.path(), launch);
  ASSERT_EQ(outcome.exitStatus, 0) << outcome.out;
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_FALSE(isEarlier(folder.path(), c.file));
    struct stat written {};
    ASSERT_EQ(stat((folder.path() / c.file).c_str(), &written), 0);
    EXPECT_EQ(written.st_mode & 07777, c.expected) << std::oct << (written.st_mode & 07777);
  }
}

}  // namespace
