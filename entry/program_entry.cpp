// Where the process starts and ends.
#include "entry/program_entry.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <span>
#include <string_view>

#include "entry/preselection.h"
#include "kit/dislin.h"
#include "kit/replacement_file.h"
#include "run/calibration_run.h"
#include "run/run_config.h"
#include "run/run_state.h"
#include "textio/free_format_reader.h"
#include "textio/free_format_writer.h"

EntryState entryState;

namespace {

constexpr std::string_view kStopCode = "Zelmor";

// The build date as eight digits YYYYMMDD, from the compiler's "Mmm dd yyyy".
std::string buildDate() {
  constexpr std::string_view date = __DATE__;
  constexpr std::string_view months = "JanFebMarAprMayJunJulAugSepOctNovDec";
  const int month = static_cast<int>(months.find(date.substr(0, 3)) / 3) + 1;
  std::string digits(date.substr(7, 4));
  digits += static_cast<char>('0' + month / 10);
  digits += static_cast<char>('0' + month % 10);
  digits += date[4] == ' ' ? '0' : date[4];
  digits += date[5];
  return digits;
}

bool isHelpArgument(const std::string& argument) {
  for (std::string_view help : {"?", "/?", "-H", "-h", "/H", "/h"}) {
    if (argument == taskText(help)) return true;
  }
  return false;
}

[[noreturn]] void stop() {
  stopProgram(kStopCode);
}

}  // namespace

std::string programVersionText() {
  return "Zelmor v" ZELMOR_VERSION "-" + buildDate();
}

void stripTidExtension(std::string& taskName) {
  const std::string_view name = withoutTrailingBlanks(taskName);
  if (name.size() < 4) return;
  std::string extension(name.substr(name.size() - 4));
  UPSTR(extension);
  if (extension != ".TID") return;
  taskName = taskText(name.substr(0, name.size() - 4));
}

void buildTaskFileNames(TaskTexts& task) {
  const std::string name(withoutTrailingBlanks(task.taskName));
  task.tidFileName = taskText(name + ".tid");
  task.crvFileName = taskText(name + ".crv");
  task.resFileName = taskText(name + ".res");
  task.phvFileName = taskText(name + ".phv");
  task.cinFileName = taskText(name + ".cin");
}

void writeUsageText() {
  // Continuation pieces begin with two blanks where the 80-column rule ends a line, so the wrapped
  // lines stand indented under the dash.
  writeMessage({"Two command line parameters may be", " given:"});
  writeMessage({"- The 1st one is the TASKNAME. If it is",
                " not given the default is \"zelmor\". The", "  placeholder",
                " \"-\" keeps this default value. The TASKNAME can also be", " modified",
                "  interactively through a graphical user", " interface (GUI)."});
  writeMessage({"- If the 2nd one is \"-\", the", " calculation is carried out without any message",
                "  and", " graphics (batch mode). In case of \":\", the preselection",
                " windows are", "  skipped. The default is using both",
                " preselection (not in DOS) and graphics."});
  writeMessage({"Input files:"});
  writeMessage({"- The \"TASKNAME.tid\" file must contain", " the input data."});
  writeMessage({"- The \"zelmor.cfg\" file can optionally", " contain some configuration data."});
  writeMessage({"Output files:"});
  writeMessage({"- The \"TASKNAME.res\" file stores the", " results."});
  writeMessage({"- The \"TASKNAME.crv\" file stores the", " experimental and calculated curves."});
  writeMessage({"- The \"TASKNAME.phv\" file stores the", " backcalculated p[H] values."});
  writeMessage({"- The \"TASKNAME.cin\" file stores the", " input data modified interactively. It",
                "  is created for", " further work with the accepted changes."});
  writeMessage({"- The \"zelmor.msg\" file stores the",
                " messages of the program if console is not", "  open (i.e.",
                " a window version of the program is used)."});
}

void openClosedStandardStreams() {
  // In order from 0, so that the lowest free number open returns is the stream's own.
  for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
    const int descriptor = open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (descriptor >= 0 && descriptor != stream) {
      dup2(descriptor, stream);
      close(descriptor);
    }
  }
}

bool readEntryConfig(WindowGeometry& geometry) {
  entryState.editorCommand = taskText("gvim");
  entryState.skipPreselection = false;
  geometry = WindowGeometry{};
  std::FILE* file = openInputFile("zelmor.cfg");
  if (file == nullptr) return true;
  FreeFormatReader reader(file);

  // Lines 1 to 35 belong to the run. A file too short to hold them meets its end here; the read
  // of line 36 then reports it. A line too long to be one of the file's is named where it stands.
  int lineCounter = 36;
  int status = 0;
  if (reader.skipLines("(34(/))") > 0) {
    lineCounter = reader.linesPassed() + 1;
    status = 1;
  }
  if (status == 0) status = reader.readValues({ReadTarget::text(entryState.editorCommand)}, false);
  if (status == 0) {
    lineCounter = 37;
    status = reader.readValues({geometry.x, geometry.y, geometry.width, geometry.height}, false);
  }
  if (status == 0) {
    // Line 38 (the plot window's geometry) belongs to the run: a read without targets passes it.
    lineCounter = 39;
    status = reader.readValues(std::span<const ReadTarget>(), false);
  }
  if (status == 0) {
    status = reader.readValues({ReadTarget::logical(entryState.skipPreselection)}, false);
  }
  std::fclose(file);
  if (status == 0) return true;
  writeConfigLineMessage(lineCounter);
  return false;
}

WindowGeometry settleWindowGeometry(WindowGeometry configured, int screenWidth, int screenHeight) {
  if (configured.x >= 0 && configured.y >= 0 && configured.width > 0 &&
      configured.width <= screenWidth && configured.height > 0 &&
      configured.height <= screenHeight) {
    return configured;
  }
  WindowGeometry centred;
  centred.width = screenWidth < 636 ? screenWidth : 636;
  centred.height = screenHeight < 460 ? screenHeight : 460;
  centred.x = (screenWidth - centred.width) / 2;
  centred.y = (screenHeight - centred.height) / 2;
  return centred;
}

namespace {

// Everything between the signals and the stop line.
void startProgram(int argc, const char* const* argv, ProgramVariant variant) {
  entryState.variant = variant;
  const bool windowVariant = variant == ProgramVariant::Window;
  // A message file that cannot be opened leaves the messages on standard output.
  if (windowVariant) openMessageFile();

  TaskTexts& task = entryState.task;
  task.versionText = taskText(programVersionText());
  writeMessage({withoutTrailingBlanks(task.versionText)});

  task.taskName = taskText("zelmor");
  task.runMode = taskText("+");
  const int argumentCount = argc - 1;
  if (argumentCount >= 1) {
    const std::string first = taskText(argv[1]);
    if (isHelpArgument(first)) {
      writeUsageText();
      if (windowVariant) closeMessageFile();
      stop();
    }
    if (first == taskText("-")) {
      task.taskName = taskText("zelmor");
    } else {
      task.taskName = first;
      stripTidExtension(task.taskName);
    }
  }
  if (argumentCount >= 2) task.runMode = taskText(argv[2]);
  buildTaskFileNames(task);

  WindowGeometry geometry;
  if (!readEntryConfig(geometry)) stop();

  GETSCR(runState.screenWidth, runState.screenHeight);
  geometry = settleWindowGeometry(geometry, runState.screenWidth, runState.screenHeight);
  runState.windowX = geometry.x;
  runState.windowY = geometry.y;
  runState.windowWidth = geometry.width;
  runState.windowHeight = geometry.height;

  if (entryState.skipPreselection) task.runMode = taskText(":");
  if (task.runMode[0] != '-' && task.runMode[0] != ':') showPreselectionWindow();

  runState.windowVariant = windowVariant;
  runCalibrationTask(task.taskName, task.tidFileName, task.runMode, task.crvFileName,
                     task.resFileName, task.phvFileName, task.cinFileName, task.versionText);
}

}  // namespace

void mainProgram(int argc, const char* const* argv, ProgramVariant variant) {
  // A write beyond a file-size limit and a message to a console that has gone away fail like any
  // other write, instead of killing the process: the writer that meets them says its file cannot
  // be created and keeps the earlier one, and a lost message does not stop the task.
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  // An interrupt leaves the earlier result and plot files, never the run's half-written ones.
  kit::removeReplacementsOnInterrupt();
  try {
    startProgram(argc, argv, variant);
  } catch (const std::bad_alloc&) {
    writeNotEnoughMemoryMessage();
  }
  stop();
}
