// The preselection window before the run.
#include "entry/preselection.h"

#include <string>
#include <string_view>
#include <vector>

#include "entry/program_entry.h"
#include "kit/dislin.h"
#include "run/run_state.h"
#include "textio/free_format_writer.h"

// The four widget ids are written by the WG calls in showPreselectionWindow and read by
// onPreselectionEvent, so the window must be built before the callback can tell its widgets apart.
PreselectionIds preselectionIds;

namespace {

// The variants differ in where the usage text of "-h" can be read.
constexpr std::string_view kWindowVariantHelp =
    "The purpose of this program is to calibrate pH/mV meters|for pH measurement.||To give a "
    "short help of command file parameters, type \"zelmorx -h\"|and see the \"zelmor.msg\" "
    "file.||To learn the use of the program, study the manual(s).";
constexpr std::string_view kConsoleVariantHelp =
    "The purpose of this program is to calibrate pH/mV meters|for pH measurement.||To give a "
    "short help of command file parameters, type \"zelmort -h\"|and see the console window.||To "
    "learn the use of the program, study the manual(s).";

// Drops the name's trailing blanks before quoting, so a padded "zelmor" followed by blanks becomes
// "zelmor" in quotes.
std::string quoted(const std::string& name) {
  return "\"" + std::string(withoutTrailingBlanks(name)) + "\"";
}

// The area is emptied first: it holds 11 lines, so the console variant's fill of 10 would leave
// the last line of the fill before above its own.
void fillFileList() {
  SWGATT(preselectionIds.idTaskText, "", "CLEAR");
  for (const std::string& line : preselectionFileLines()) SWGTXT(preselectionIds.idTaskText, line);
}

}  // namespace

std::string editorFailureText() {
  return "The editor command \"" + std::string(withoutTrailingBlanks(entryState.editorCommand)) +
         "\" cannot be started!|It is set in line 36 of \"zelmor.cfg\" file.";
}

// Every line is built from entryState.task's current names, so calling this again after a new task
// is picked gives the new names.
std::vector<std::string> preselectionFileLines() {
  const TaskTexts& task = entryState.task;
  std::vector<std::string> lines = {
      "TASKNAME: " + quoted(task.taskName) + ".",
      "Input files:",
      "The " + quoted(task.tidFileName) + " file must include the input data.",
      "The \"zelmor.cfg\" file can optionally include some configuration data.",
      "",
      "Output files:",
      "The " + quoted(task.resFileName) + " file will store the results.",
      "The " + quoted(task.crvFileName) +
          " file will store the experimental and calculated curves.",
      "The " + quoted(task.phvFileName) + " file will store the backcalculated p[H] values.",
      "The " + quoted(task.cinFileName) + " file will store the modified input data.",
  };
  if (entryState.variant == ProgramVariant::Window) {
    lines.push_back("The \"zelmor.msg\" file stores the messages of the program.");
  }
  return lines;
}

void onPreselectionEvent(int& id) {
  PreselectionIds& ids = preselectionIds;
  if (id == ids.idEditButton) {
    // The editor has returned: Return runs the task again, not the editor.
    SWGFOC(ids.idOkButton);
    int started = 1;
    // started begins at 1, so the message box appears only when GWGCMD writes 0 back.
    GWGCMD(ids.idEditButton, started);
    if (started == 0) MSGBOX(editorFailureText());
  } else if (id == ids.idTaskField) {
    std::string picked;
    GWGFIL(ids.idTaskField, picked);
    TaskTexts& task = entryState.task;
    // For example, picking /data/run1.TID gives the task /data/run1 and the files /data/run1.crv,
    // /data/run1.res and so on, since stripTidExtension ignores case.
    task.taskName = taskText(picked);
    SWGWTH(30);
    // A picked path keeps its directories: the task's files are then read and written there.
    stripTidExtension(task.taskName);
    buildTaskFileNames(task);
    SWGFOC(ids.idOkButton);
    // Refills the list so it shows the file names just rebuilt.
    fillFileList();
  } else if (id == ids.idTaskText) {
    fillFileList();
  }
}

void showPreselectionWindow() {
  PreselectionIds& ids = preselectionIds;
  SWGPOP("NOOK");
  SWGPOP("NOQUIT");
  SWGHLP(entryState.variant == ProgramVariant::Window ? kWindowVariantHelp : kConsoleVariantHelp);
  // These values were settled by settleWindowGeometry in startProgram, so the window starts on the
  // screen with a positive size.
  SWGPOS(runState.windowX, runState.windowY);
  SWGSIZ(runState.windowWidth, runState.windowHeight);
  SWGTIT(withoutTrailingBlanks(entryState.task.versionText));

  int mainContainer = 0;
  int buttonRow = 0;
  int form = 0;
  int column = 0;
  int quitButton = 0;
  WGINI("VERT", mainContainer);
  WGBAS(mainContainer, "HORI", buttonRow);
  // Each SWGWTH sets the width of the widget created right after it: 7 for OK, 8 for Quit, 11 for
  // Edit and 38 for the task field.
  SWGSPC(1.0, 0.5);
  SWGWTH(7);
  WGOK(buttonRow, ids.idOkButton);
  SWGWTH(8);
  WGQUIT(buttonRow, quitButton);
  SWGWTH(11);
  WGCMD(buttonRow, "Edit a file", withoutTrailingBlanks(entryState.editorCommand),
        ids.idEditButton);
  SWGCBK(ids.idEditButton, onPreselectionEvent);
  SWGWTH(38);
  WGFIL(buttonRow, "Change TASKNAME", withoutTrailingBlanks(entryState.task.taskName), "*.tid",
        ids.idTaskField);
  SWGCBK(ids.idTaskField, onPreselectionEvent);

  WGBAS(mainContainer, "FORM", form);
  SWGPOS(0, 0);
  // The form is 40 pixels narrower than the window.
  SWGSIZ(runState.windowWidth - 40, 10);
  WGBAS(form, "VERT", column);
  // The text area shows 11 lines, enough for the window variant's longer list.
  WGSTXT(column, 12, 11, ids.idTaskText);
  // Called directly with the text area's id, this fills the list through the same branch the
  // callback uses, before the window appears.
  onPreselectionEvent(ids.idTaskText);
  SWGSPC(4.0, 0.5);
  // With focus on OK, pressing Return starts the run.
  SWGFOC(ids.idOkButton);
  WGFIN();
}
