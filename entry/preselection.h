// The preselection window: lists the task's files, lets the user pick another task file or start
// the editor, and returns on OK (Quit ends the process inside the plotting kit).
#pragma once

#include <string>
#include <vector>

// The ids the callback compares with; kept beside the task names it rewrites.
struct PreselectionIds {
  int idOkButton = 0;
  int idEditButton = 0;
  int idTaskField = 0;
  int idTaskText = 0;
};

extern PreselectionIds preselectionIds;

// Shows the window and waits until OK; may rewrite entryState's task name and file names.
void showPreselectionWindow();

// The lines of the list of files for entryState's task names, in order (10 in the console
// variant, 11 in the window variant, which names zelmor.msg too).
std::vector<std::string> preselectionFileLines();

// The message box's text when the editor command of configuration line 36 cannot be started.
std::string editorFailureText();

// The window's callback: the editor button (back from the editor), the task-file field (a picked or
// typed task file), and the list of files (the program's own call, which fills it). Other ids do
// nothing.
void onPreselectionEvent(int& id);
