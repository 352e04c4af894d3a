// The plot window of a whole run, as a process without a display: `zelmort TASK -x` with a
// script that chooses a plot-file format writes TASKNAME.png besides the result files, and batch
// mode never opens the window. Built into the process-test program (it needs ZELMORT_PATH).
#ifdef ZELMORT_PATH

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "process_support.h"

namespace {

namespace fs = std::filesystem;
using process_support::Folder;
using process_support::readText;

// Runs zelmort in `folder` with the display cleared and the kit's script file; returns the exit
// status, with standard output in `out`.
int runZelmort(const fs::path& folder, const std::string& mode, std::string& out) {
  const std::string command = "cd '" + folder.string() + "' && env -u DISPLAY ZELMOR_KIT_SCRIPT='" +
                              (folder / "script.txt").string() + "' '" ZELMORT_PATH "' calib_mv '" +
                              mode + "' > out.txt 2> err.txt";
  const int status = std::system(command.c_str());
  out = readText(folder / "out.txt");
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

unsigned bigEndian32(const std::string& bytes, int at) {
  unsigned value = 0;
  for (int i = 0; i < 4; ++i) value = value * 256 + static_cast<unsigned char>(bytes[at + i]);
  return value;
}

struct ProcessCase {
  const char* mode;
  const char* script;
  bool plotFile;     // calib_mv.png is written
  bool plotMessage;  // ": Creating plot ..." is on the message channel
};

TEST(PlotProcess, a_format_key_in_the_script_writes_the_plot_file_beside_the_results) {
  const ProcessCase cases[] = {{"-x", "type n\n", true, true},
                               {"-x", "key 27\nkey 13\ntype N\n", true, true},
                               {"-x", "type q\ntype n\n", false, true},
                               {"-", "type n\n", false, false}};
  for (const ProcessCase& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.script);
    Folder folder;
    fs::copy_file(fs::path(ZELMOR_EXAMPLES) / "calib_mv.tid", folder.path() / "calib_mv.tid");
    std::ofstream(folder.path() / "script.txt") << c.script;
    std::string out;
    ASSERT_EQ(runZelmort(folder.path(), c.mode, out), 0);
    for (const char* file : {"calib_mv.cin", "calib_mv.res", "calib_mv.crv"}) {
      EXPECT_TRUE(fs::exists(folder.path() / file)) << file;
    }
    const fs::path png = folder.path() / "calib_mv.png";
    EXPECT_EQ(fs::exists(png), c.plotFile);
    if (c.plotFile) {
      // The PNG signature and the raster size of configuration line 40's defaults.
      const std::string bytes = readText(png);
      ASSERT_GT(bytes.size(), 24u);
      EXPECT_EQ(bytes.substr(1, 3), "PNG");
      EXPECT_EQ(bigEndian32(bytes, 16), 853u);
      EXPECT_EQ(bigEndian32(bytes, 20), 603u);
    }
    const std::size_t plot = out.find(": Creating plot ...");
    EXPECT_EQ(plot != std::string::npos, c.plotMessage) << out;
    if (c.plotMessage) {
      EXPECT_LT(out.find(": Starting the computation ..."), plot);
      EXPECT_GT(out.find(": Writing the results ..."), plot);
    }
  }
}

}  // namespace

#endif
