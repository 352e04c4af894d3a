// The program entry: banner, command line and usage text, the entry's configuration lines (36,
// 37 and 39 of zelmor.cfg), the window geometry, the preselection window, the one call of the
// run, and the stop line. Built twice from the same sources: the console variant writes its
// messages to standard output, the window variant to zelmor.msg.
#pragma once

#include <string>
#include <string_view>

#include "run/run_state.h"

enum class ProgramVariant { Console, Window };

// What the entry settles for the preselection window and the run.
struct EntryState {
  ProgramVariant variant = ProgramVariant::Console;
  TaskTexts task;  // task name, the five file names, the mode and the version text
  std::string editorCommand = taskText("gvim");  // line 36: the preselection window's editor
  bool skipPreselection = false;                 // line 39: any mode becomes ":"
};

extern EntryState entryState;

// The process start and end: never returns. Every path ends with the stop line on standard
// error and exit status 0, unless a Quit button ends the process inside the plotting kit.
[[noreturn]] void mainProgram(int argc, const char* const* argv, ProgramVariant variant);

// Opens /dev/null on each of standard input, output and error that the process was started with
// closed, so that no file the run opens later takes its number and receives the messages (or the
// stop line) meant for the console. Called before anything else opens a file.
void openClosedStandardStreams();

// "Zelmor v" + version + "-" + the build date as YYYYMMDD.
std::string programVersionText();

// Drops a trailing ".tid" (any case) from the task name; the rest keeps its case.
void stripTidExtension(std::string& taskName);
// The task file names: the task name without trailing blanks plus ".tid", ".crv", ".res",
// ".phv" and ".cin", each cut to 256 characters and blank padded.
void buildTaskFileNames(TaskTexts& task);

// The twelve messages of the usage text.
void writeUsageText();

// The preselection window and parameter dialog geometry, in pixels.
struct WindowGeometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Reads lines 36, 37 and 39 of zelmor.cfg into entryState and `geometry`. A missing file leaves
// the defaults. Returns false after the wrong-value message; the program then stops.
bool readEntryConfig(WindowGeometry& geometry);

// The configured geometry when it lies on the screen with a positive size (it may still reach
// past the right or lower edge), otherwise a window of at most 636 by 460 pixels centred on it.
WindowGeometry settleWindowGeometry(WindowGeometry configured, int screenWidth, int screenHeight);
