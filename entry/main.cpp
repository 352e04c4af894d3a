// The executable's start. The variant is this file's build switch: zelmorx is built with
// ZELMOR_WINDOW_VARIANT (messages in zelmor.msg), zelmort without it (messages on standard
// output); everything else reads the variant at run time.
#include "entry/program_entry.h"

namespace {
#ifdef ZELMOR_WINDOW_VARIANT
constexpr ProgramVariant kVariant = ProgramVariant::Window;
#else
constexpr ProgramVariant kVariant = ProgramVariant::Console;
#endif
}  // namespace

int main(int argc, char** argv) {
  mainProgram(argc, argv, kVariant);
}
