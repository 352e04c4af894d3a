// Feeds arbitrary bytes to both readers of zelmor.cfg as a whole file, the entry's (lines 36, 37
// and 39) and the run's (the other lines), and hands what they read on to the code that settles
// the window geometry.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "entry/program_entry.h"
#include "run/fitting_window.h"
#include "run/run_config.h"
#include "run/run_state.h"

namespace {

// Both readers take zelmor.cfg from the working directory: a private folder while an input is
// read, libFuzzer's own folder (where it keeps its corpus and findings) between inputs.
std::string ownFolder;
std::string fuzzFolder;

void readConfiguration() {
  entryState = EntryState{};
  WindowGeometry geometry;
  if (readEntryConfig(geometry)) settleWindowGeometry(geometry, 1280, 1024);

  runState = RunState{};
  runState.screenWidth = 1280;
  runState.screenHeight = 1024;
  if (readRunConfig()) settlePlotWindowGeometry();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char made[] = "/tmp/zelmor-fuzz-config-XXXXXX";
  if (mkdtemp(made) == nullptr) std::abort();
  fuzzFolder = made;
  char here[4096];
  if (getcwd(here, sizeof here) == nullptr) std::abort();
  ownFolder = here;
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen((fuzzFolder + "/zelmor.cfg").c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  if (chdir(fuzzFolder.c_str()) != 0) std::abort();
  readConfiguration();
  if (chdir(ownFolder.c_str()) != 0) std::abort();
  return 0;
}
