// examples/zelmor.cfg, the annotated configuration the guide points to, holds the defaults: read by
// the run's reader and by the entry's, every setting is what it is without the file, except the
// foreground colour, which reading line 1 always makes a colour (15) where the missing file
// leaves -1.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "entry/program_entry.h"
#include "run/run_config.h"
#include "run/run_state.h"

namespace {

namespace fs = std::filesystem;

// Runs in a temporary folder holding a copy of the example as zelmor.cfg.
class ExampleConfig : public ::testing::Test {
 protected:
  // Makes a fresh folder named from the pattern (mkdtemp fills in the XXXXXX of the writable
  // buffer in place), copies the example there as zelmor.cfg, saves the current folder in
  // previous_, then moves into the new one. The readers under test get their zelmor.cfg from that
  // current folder.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zelmor-docs-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    fs::copy_file(fs::path(ZELMOR_SOURCE_DIR) / "examples" / "zelmor.cfg", folder_ / "zelmor.cfg");
    previous_ = fs::current_path();
    fs::current_path(folder_);
  }
  // Returns to the saved folder before deleting the temporary one, so later tests do not run in a
  // removed directory. The error_code overload keeps a failed removal from throwing.
  void TearDown() override {
    fs::current_path(previous_);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  fs::path folder_;
  fs::path previous_;
};

// One setting as a name with both values widened to double, so bools, ints and doubles can all be
// compared by one EXPECT_EQ.
struct Setting {
  const char* name;
  double read;
  double fallback;  // without the file
};

std::vector<Setting> settingsOf(const RunState& read, const RunState& fallback) {
  const PlotSettings& r = read.plotSettings;
  const PlotSettings& f = fallback.plotSettings;
  std::vector<Setting> settings = {
      {"reverseVideo", double(r.reverseVideo), double(f.reverseVideo)},
      {"backgroundColor", double(r.backgroundColor), double(f.backgroundColor)},
      {"transparentRaster", double(r.transparentRaster), double(f.transparentRaster)},
      {"axisColor", double(r.axisColor), double(f.axisColor)},
      {"usedPointSymbol", double(r.usedPointSymbol), double(f.usedPointSymbol)},
      {"omittedPointSymbol", double(r.omittedPointSymbol), double(f.omittedPointSymbol)},
      {"mainSymbolSize", double(r.mainSymbolSize), double(f.mainSymbolSize)},
      {"eResidualSymbolSize", double(r.eResidualSymbolSize), double(f.eResidualSymbolSize)},
      {"vResidualSymbolSize", double(r.vResidualSymbolSize), double(f.vResidualSymbolSize)},
      {"mainTextHeight", double(r.mainTextHeight), double(f.mainTextHeight)},
      {"residualTextHeight", double(r.residualTextHeight), double(f.residualTextHeight)},
      {"legendTextHeight", double(r.legendTextHeight), double(f.legendTextHeight)},
      {"initialCurveThickness", double(r.initialCurveThickness), double(f.initialCurveThickness)},
      {"fittedCurveThickness", double(r.fittedCurveThickness), double(f.fittedCurveThickness)},
      {"residualCurveThickness", double(r.residualCurveThickness),
       double(f.residualCurveThickness)},
      {"majorTickLength", double(r.majorTickLength), double(f.majorTickLength)},
      {"minorTickLength", double(r.minorTickLength), double(f.minorTickLength)},
      {"highlightColor", double(r.highlightColor), double(f.highlightColor)},
      {"quitButtonColor", double(r.quitButtonColor), double(f.quitButtonColor)},
      {"workingColor", double(r.workingColor), double(f.workingColor)},
      {"formatButtonColor", double(r.formatButtonColor), double(f.formatButtonColor)},
      {"fixedEResidualRange", double(r.fixedEResidualRange), double(f.fixedEResidualRange)},
      {"eResidualRange[0]", r.eResidualRange[0], f.eResidualRange[0]},
      {"eResidualRange[1]", r.eResidualRange[1], f.eResidualRange[1]},
      {"fixedVResidualRange", double(r.fixedVResidualRange), double(f.fixedVResidualRange)},
      {"vResidualRange[0]", r.vResidualRange[0], f.vResidualRange[0]},
      {"vResidualRange[1]", r.vResidualRange[1], f.vResidualRange[1]},
      {"writeOdrReport", double(read.writeOdrReport), double(fallback.writeOdrReport)},
      {"resultsInPlotFiles", double(read.resultsInPlotFiles), double(fallback.resultsInPlotFiles)},
      {"returnToDialog", double(read.returnToDialog), double(fallback.returnToDialog)},
      {"plotWindowX", double(read.plotWindowX), double(fallback.plotWindowX)},
      {"plotWindowY", double(read.plotWindowY), double(fallback.plotWindowY)},
      {"plotWindowWidth", double(read.plotWindowWidth), double(fallback.plotWindowWidth)},
      {"plotWindowHeight", double(read.plotWindowHeight), double(fallback.plotWindowHeight)},
      {"rasterWidth", double(read.rasterWidth), double(fallback.rasterWidth)},
      {"rasterHeight", double(read.rasterHeight), double(fallback.rasterHeight)},
  };
  // Adds each of the ten curve colours under the same name, so a failure shows the name but not
  // which index differs.
  for (int k = 0; k < 10; ++k) {
    settings.push_back({"curveColor", double(r.curveColor[k]), double(f.curveColor[k])});
  }
  return settings;
}

// Clears the global runState before reading, so the comparison shows what the file wrote, and
// clears it again afterwards for later tests.
TEST_F(ExampleConfig, the_run_reads_the_defaults_from_it) {
  runState = RunState{};
  ASSERT_TRUE(readRunConfig());
  const RunState fallback;
  for (const Setting& s : settingsOf(runState, fallback)) {
    EXPECT_EQ(s.read, s.fallback) << s.name;
  }
  // The one setting the file changes: -1 without the file, 15 after reading it.
  EXPECT_EQ(fallback.plotSettings.foregroundColor, -1);
  EXPECT_EQ(runState.plotSettings.foregroundColor, 15);
  runState = RunState{};
}

// Puts values unlike the file's into editorCommand, skipPreselection and the geometry (1, 2, 3, 4)
// first. Each expectation that follows then passes only because readEntryConfig wrote that value:
// "gvim", false, and four zeros.
TEST_F(ExampleConfig, the_entry_reads_the_defaults_from_it) {
  entryState.editorCommand = taskText("");
  entryState.skipPreselection = true;
  WindowGeometry geometry{1, 2, 3, 4};
  ASSERT_TRUE(readEntryConfig(geometry));
  EXPECT_EQ(entryState.editorCommand, taskText("gvim"));
  EXPECT_FALSE(entryState.skipPreselection);
  EXPECT_EQ(geometry.x, 0);
  EXPECT_EQ(geometry.y, 0);
  EXPECT_EQ(geometry.width, 0);
  EXPECT_EQ(geometry.height, 0);
  // Resets the global entry state so later tests start from its defaults.
  entryState = EntryState{};
}

}  // namespace
