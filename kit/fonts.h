// Where the page's faces come from. A machine with a font configuration gives them through
// fontconfig by family name; a self-contained build carries the files of its faces and uses them
// where the machine has no font configuration, so that its pages look as they do elsewhere.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <span>
#include <string_view>

#include "kit/displaylist.h"

namespace kit {

// A font file carried in the executable.
struct EmbeddedFace {
  FontFace face;
  const unsigned char* data;
  std::size_t size;
};

// Hands the kit the faces a self-contained build carries, which it uses for every text when the
// machine has no font configuration; called before any text is measured. The bytes must outlive
// their use; an empty list goes back to fontconfig.
void useEmbeddedFaces(std::span<const EmbeddedFace> faces);

// True when fontconfig has a configuration file to read on this machine. Without one it finds
// no fonts and complains on standard error, so the kit then asks it nothing.
bool fontConfigurationFound();

// Makes the face the current font of the context.
void selectFace(cairo_t* cr, FontFace face);

// The fontconfig family that sets a face.
std::string_view fontFamily(FontFace face);

}  // namespace kit
