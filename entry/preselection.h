// The preselection window: lists the task's files, lets the user pick another task file or start
// the editor, and returns on OK (Quit ends the process inside the plotting kit).
#pragma once

// Shows the window and waits until OK; may rewrite entryState's task name and file names.
void showPreselectionWindow();
