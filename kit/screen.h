// The screen device as the recorder sees it: every primitive recorded on a "CONS" page is also
// drawn into the drawing widget's backing pixmap. Without a display these do nothing.
#pragma once

#include "kit/displaylist.h"

namespace kit {

// Opens the backing pixmap of the target drawing widget for a new page.
void screenBegin(const Page& page);
// Draws one primitive into the pixmap.
void screenDraw(const Primitive& primitive);
// Clears the pixmap (ERASE).
void screenClear(const Page& page);
// Copies the pixmap to the window and flushes the connection (SENDBF).
void screenShow();
// Ends the page; the pixmap stays visible until the window goes.
void screenEnd();

}  // namespace kit
