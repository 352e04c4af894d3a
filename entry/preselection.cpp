// The preselection window is not built yet: the run starts with the names from the command line.
#include "entry/preselection.h"

void showPreselectionWindow() {}
