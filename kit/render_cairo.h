// Replays a recorded page onto any cairo context: the screen's backing pixmap, an image surface
// for the raster formats, or a PDF, PostScript or SVG surface.
#pragma once

#include <cairo.h>

#include "kit/displaylist.h"

namespace kit {

struct RenderOptions {
  // Device units (the context's user units) per page unit. The page's lower left corner goes to
  // (0, pageHeight * scale) and y runs down, as cairo's does.
  double scale = 1.0;
  // Each symbol of the page is drawn once into a recording surface and painted at every
  // placement: the PostScript and SVG surfaces then write it once (a PostScript form, an SVG
  // <use>) instead of once a point. Not for PDF: cairo 1.16 names the form again in the page's
  // resources at every use, a dictionary with thousands of repeated keys that qpdf rejects.
  bool reuseSymbols = false;
};

// Draws every primitive of the page in order. The context's current transformation is the base,
// so a caller may translate or scale first (for example to centre a page on paper); the
// context's state is restored afterwards.
void renderPage(cairo_t* cr, const Page& page, const RenderOptions& options);

// Draws one primitive of a page of the given height, as renderPage would (the screen draws each
// primitive as it is recorded).
void renderPrimitive(cairo_t* cr, const Primitive& primitive, int pageHeight,
                     const RenderOptions& options);

}  // namespace kit
