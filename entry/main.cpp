// The executable's start. The variant is this file's build switch: zelmorx is built with
// ZELMOR_WINDOW_VARIANT (messages in zelmor.msg), zelmort without it (messages on standard
// output); everything else reads the variant at run time. The self-contained builds are also built
// with ZELMOR_CARRIED_FONTS: they carry the page's faces for machines without a font configuration.
#include "entry/program_entry.h"
#ifdef ZELMOR_CARRIED_FONTS
#include "entry/carried_fonts.h"
#endif

namespace {
#ifdef ZELMOR_WINDOW_VARIANT
constexpr ProgramVariant kVariant = ProgramVariant::Window;
#else
constexpr ProgramVariant kVariant = ProgramVariant::Console;
#endif
}  // namespace

int main(int argc, char** argv) {
  openClosedStandardStreams();
#ifdef ZELMOR_CARRIED_FONTS
  kit::useEmbeddedFaces(carriedFonts());
#endif
  mainProgram(argc, argv, kVariant);
}
