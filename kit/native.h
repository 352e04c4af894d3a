// The Motif side of the widget windows and of the screen device. Implemented in the only file
// that includes X headers; every call here needs a display (check nativeAvailable first).
#pragma once

#include <string>

#include "kit/widgets.h"

namespace kit {

// True when a display was reached and the toolkit is running.
bool nativeAvailable();

void nativeCreateWindow(WindowRecord& window, WidgetRecord& root, const WidgetSettings& settings);
void nativeCreateWidget(WidgetRecord& widget, WidgetRecord& parent, const WidgetSettings& settings);
void nativeRealize(WindowRecord& window);
void nativeDestroyWindow(WindowRecord& window);
void nativeSetFocus(WindowRecord& window, WidgetRecord& widget);

// Shows the model's state in the widget (without reporting it to any callback).
void nativeShowText(WidgetRecord& widget);
void nativeShowItems(WidgetRecord& widget);
void nativeShowSelection(WidgetRecord& widget);
void nativeShowCheck(WidgetRecord& widget);
void nativeShowActive(WidgetRecord& widget);
void nativeShowLines(WidgetRecord& widget);
// Reads what the user typed into a text field back into the model.
void nativeReadText(WidgetRecord& widget);

bool nativeWindowGeometry(const WindowRecord& window, Geometry& shown);
// A widget's geometry relative to its window: the whole widget (a labelled field with its label, a
// list with its scroll bars), or with `ownPart` only the part that shows the record (the field).
bool nativeWidgetGeometry(const WidgetRecord& widget, bool ownPart, Geometry& shown);

// Handles one event, waiting for it when none is queued.
void nativeProcessEvent();
// Handles the events already queued, without waiting.
void nativeProcessPending();

// A modal message box; returns when the user closes it, or at once when `closeAtOnce`.
void nativeMessageBox(const std::string& text, bool closeAtOnce);
// The file selection box of a file field; reports the chosen file through userPicksFile.
void nativeFileSelection(WidgetRecord& field);

// The drawing widget's size in pixels.
bool nativeDrawSize(int id, int& width, int& height);
// Waits for a key or a press of a mouse button in the drawing widget; position in pixels from
// the widget's upper left corner.
void nativeWaitCursorInput(int drawId, int& px, int& py, int& key);
void nativeWarpPointer(int drawId, int px, int py);
void nativeSetTitleOfWindowOf(int drawId, const std::string& title);

}  // namespace kit
