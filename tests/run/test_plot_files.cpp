// Plot files: each of the twelve formats chosen by key or by its button writes TASKNAME.ext and
// ends the window; the results text block and its lines; the window in modes "-x" and ":".
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "run/plot_files.h"
#include "test_calibration_run_support.h"
#include "test_plot_support.h"

namespace {

using namespace plot_test;

struct FormatCase {
  char key;
  const char* file;
  const char* device;  // the kit's device name of the file page, without trailing blanks
  int pageHeight;      // the file page's height in page units
};

// Window 1152 by 922: vector pages of 2970 by 2306; SVG and raster pages take the raster size
// of 853 by 603 pixels, 2970 by 2099; PostScript has the kit's PS4L page.
const FormatCase kFormats[] = {
    {'s', "plottask.ps", "PS", 1970},   {'e', "plottask.eps", "EPS", 2306},
    {'p', "plottask.pdf", "PDF", 2306}, {'h', "plottask.hpg", "HPGL", 2306},
    {'v', "plottask.svg", "SVG", 2099}, {'j', "plottask.jav", "JAVA", 2306},
    {'w', "plottask.wmf", "WMF", 2306}, {'t', "plottask.tif", "TIFF", 2099},
    {'n', "plottask.png", "PNG", 2099}, {'m', "plottask.ppm", "PPM", 2099},
    {'b', "plottask.bmp", "BMP", 2099}, {'g', "plottask.gif", "GIF", 2099}};

bool hasText(const kit::Page& page, const std::string& text) {
  for (const std::string& run : textsOf(page)) {
    if (run.starts_with(text)) return true;
  }
  return false;
}

TEST(PlotFiles, every_format_key_writes_its_file_and_ends_the_window) {
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(c.file);
    run_test::WorkingDirectory directory;
    setUpTask(2, 12);
    setUpRun();
    fitQuietly();
    // Whatever follows the format choice is never read: "q" would otherwise end the window.
    runWindow({std::string("type ") + c.key, "type s"});
    ASSERT_TRUE(std::filesystem::exists(c.file));
    EXPECT_GT(std::filesystem::file_size(c.file), 0u);
    const kit::Page& page = kit::test::lastPage();
    EXPECT_EQ(page.device, c.device);
    EXPECT_EQ(page.height, c.pageHeight);
    EXPECT_EQ(plotState.pageHeight, c.pageHeight);
    EXPECT_TRUE(hasText(page, "Results calculated by Zelmor v9.9"));
    // The file page has no menus.
    EXPECT_FALSE(hasText(page, "Calculate"));
    if (c.key != 's') {
      EXPECT_FALSE(std::filesystem::exists("plottask.ps")) << "the window ended at the format";
    }
  }
}

TEST(PlotFiles, every_format_button_chooses_its_format) {
  for (int j = 1; j <= kPlotFormatCount; ++j) {
    SCOPED_TRACE(j);
    run_test::WorkingDirectory directory;
    setUpTask(1, 12);
    setUpRun();
    fitQuietly();
    plotState.pageHeight = 2306;
    layoutPlotMenus(2970, 2306);
    runWindow({clickOn(commandBox(j))});
    EXPECT_TRUE(std::filesystem::exists(kFormats[j - 1].file));
    EXPECT_EQ(plotFileName(j), kFormats[j - 1].file);
  }
}

TEST(PlotFiles, the_results_block_is_left_out_when_configuration_line_34_is_false) {
  run_test::WorkingDirectory directory;
  setUpTask(1, 12);
  setUpRun();
  runState.resultsInPlotFiles = false;
  fitQuietly();
  runWindow({"type n"});
  EXPECT_TRUE(std::filesystem::exists("plottask.png"));
  const kit::Page& page = kit::test::lastPage();
  EXPECT_FALSE(hasText(page, "Results calculated by"));
  EXPECT_FALSE(hasText(page, "TASKNAME"));
  // The panels are there: the legend of the main panel.
  EXPECT_TRUE(hasText(page, "fitted curve(s)"));
}

unsigned bigEndian32(const std::string& bytes, int at) {
  unsigned value = 0;
  for (int i = 0; i < 4; ++i) value = value * 256 + static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// zelmor.cfg takes any integer for a size; the page and the plot file must come out whatever it
// holds (under the sanitizers: without an overflow on the way).
TEST(PlotFiles, any_size_setting_draws_the_page_and_writes_the_file) {
  struct SizeCase {
    const char* name;
    int PlotSettings::*size;
  };
  const SizeCase cases[] = {
      {"main symbol size", &PlotSettings::mainSymbolSize},
      {"E-residual symbol size", &PlotSettings::eResidualSymbolSize},
      {"V-residual symbol size", &PlotSettings::vResidualSymbolSize},
      {"main text height", &PlotSettings::mainTextHeight},
      {"residual text height", &PlotSettings::residualTextHeight},
      {"legend text height", &PlotSettings::legendTextHeight},
      {"initial curve thickness", &PlotSettings::initialCurveThickness},
      {"fitted curve thickness", &PlotSettings::fittedCurveThickness},
      {"residual curve thickness", &PlotSettings::residualCurveThickness},
      {"major tick length", &PlotSettings::majorTickLength},
      {"minor tick length", &PlotSettings::minorTickLength},
      {"used point symbol", &PlotSettings::usedPointSymbol},
      {"omitted point symbol", &PlotSettings::omittedPointSymbol},
  };
  for (const SizeCase& c : cases) {
    for (int value : {INT_MAX, INT_MIN}) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(value));
      run_test::WorkingDirectory directory;
      setUpTask(1, 12);
      setUpRun();
      runState.plotSettings.*c.size = value;
      fitQuietly();
      runWindow({"type v"});
      ASSERT_TRUE(std::filesystem::exists("plottask.svg"));
      EXPECT_GT(std::filesystem::file_size("plottask.svg"), 0u);
    }
  }
}

// A raster size out of the kit's range is scaled into it with its aspect kept (at most 20000
// pixels a side, at least 1; the bound on the total is left to the process test, since an image
// of that size takes seconds), with one warning in zelmor.log; the page keeps a shape on which
// the panels fit.
TEST(PlotFiles, raster_size_out_of_range_is_scaled_into_it_with_a_warning) {
  struct RasterCase {
    int width, height;
    unsigned pngWidth, pngHeight;
    int pageHeight;
    bool warned;
  };
  const RasterCase cases[] = {
      {853, 603, 853, 603, 2099, false},
      {32768, 603, 20000, 368, 742, true},
      {0, 0, 1, 1, 2970, true},
      {-5, 100, 1, 100, 11880, true},
      {1, INT_MAX, 1, 20000, 11880, true},
  };
  for (const RasterCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    run_test::WorkingDirectory directory;
    setUpTask(1, 12);
    setUpRun();
    runState.rasterWidth = c.width;
    runState.rasterHeight = c.height;
    fitQuietly();
    runWindow({"type n"});
    const std::string png = run_test::readFile("plottask.png");
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(bigEndian32(png, 16), c.pngWidth);
    EXPECT_EQ(bigEndian32(png, 20), c.pngHeight);
    EXPECT_EQ(plotState.pageHeight, c.pageHeight);
    const std::string log = run_test::readFile("zelmor.log");
    std::size_t warnings = 0;
    for (std::size_t at = log.find("WINSIZ"); at != std::string::npos;
         at = log.find("WINSIZ", at + 1)) {
      ++warnings;
    }
    EXPECT_EQ(warnings, c.warned ? 1u : 0u) << log;
  }
}

struct BlockCase {
  const char* name;
  bool millivolt;
  int steps;
  double pKw;
  std::string line4, line5, line6, line7;
};

// The parameters of the block: pKw as given, E0 400 (pH mode: Id 0.05), slope 59.16 (pH mode
// -1), JH 12.5, JOH -3.25, C_base 0.1, C_CO3 4.5e-4, lgB_A 9.5, 8.5, ... ; UE 0.1 (pH mode 0.01),
// UVabs 0.001, UVrel 2.5e-4.
TEST(PlotFiles, results_block_lines_hold_the_fitted_values_in_their_layouts) {
  const BlockCase cases[] = {
      {"mV, two constants", true, 2, 13.792,
       "Uncertainties: V/cm[3$=1.0[.$10[-03$ or 2.5[.$10[-04.$V]m$; E= 0.10 mV",
       "E'=  400.00 mV, m]E$= 59.160, (J]H$,J]OH$)=(  12.5,  -3.2) mV/M",
       "pK]w$=13.792, c]b$= 1.0000[.$10[-01$ M, c]CO]3$][2-$= 4.500[.$10[-04$ M",
       "lg]]] $#b#]1$^C-3^[A$=  9.500, lg]]] $#b#]2$^C-3^[A$=  8.500"},
      {"pH, no constants", false, 0, 14.0,
       "Uncertainties: V/cm[3$=1.0[.$10[-03$ or 2.5[.$10[-04.$V]m$; pH=0.0100",
       "I]d$= 0.0500, m]p$=-1.00000, (J[p$]H$,J[p$]OH$)=(12.500,-3.250) M[-1$",
       "pK]w$=14.000, c]b$= 1.0000[.$10[-01$ M, c]CO]3$][2-$= 4.500[.$10[-04$ M", ""},
      {"five constants and a pKw too wide for its field", true, 5, 100.0,
       "Uncertainties: V/cm[3$=1.0[.$10[-03$ or 2.5[.$10[-04.$V]m$; E= 0.10 mV",
       "E'=  400.00 mV, m]E$= 59.160, (J]H$,J]OH$)=(  12.5,  -3.2) mV/M",
       "pK]w$=******, c]b$= 1.0000[.$10[-01$ M, c]CO]3$][2-$= 4.500[.$10[-04$ M",
       "lg]]] $#b#]1$^C-3^[A$=  9.500, lg]]] $#b#]2$^C-3^[A$=  8.500, lg]]] $#b#]3$^C-3^[A$=  "
       "7.500, lg]]] $#b#]4$^C-3^[A$=  6.500, ..."},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.name);
    setUpTask(1, 4);
    setUpRun();
    CalibrationData& d = calibrationData;
    if (!c.millivolt) applyPhParamNames(d);
    d.protonationStepCount = c.steps;
    d.readingUncertainty = c.millivolt ? 0.1 : 0.01;
    d.volumeUncertaintyAbs = 0.001;
    d.volumeUncertaintyRel = 2.5e-4;
    d.paramValue[kParamPKw - 1] = c.pKw;
    d.paramValue[kParamE0 - 1] = c.millivolt ? 400.0 : 0.05;
    d.paramValue[kParamSlope - 1] = c.millivolt ? 59.16 : -1.0;
    d.paramValue[kParamJH - 1] = 12.5;
    d.paramValue[kParamJOH - 1] = -3.25;
    d.paramValue[kParamCBase - 1] = 0.1;
    d.paramValue[kParamCCO3 - 1] = 4.5e-4;
    for (int j = 1; j <= 9; ++j) d.paramValue[acidConstantParam(j) - 1] = 10.5 - j;
    const ResultsTextLines lines = resultsTextLines();
    EXPECT_EQ(std::string(withoutTrailingBlanks(lines.line[0])),
              "Results calculated by Zelmor v9.9");
    EXPECT_TRUE(run_test::maskDates(lines.line[1]).starts_with(" at DATE"));
    EXPECT_EQ(lines.line[1].size(), 256u);
    EXPECT_EQ(std::string(withoutTrailingBlanks(lines.line[2])), "TASKNAME: plottask");
    EXPECT_EQ(std::string(withoutTrailingBlanks(lines.line[3])), c.line4);
    EXPECT_EQ(std::string(withoutTrailingBlanks(lines.line[4])), c.line5);
    EXPECT_EQ(std::string(withoutTrailingBlanks(lines.line[5])), c.line6);
    EXPECT_EQ(std::string(withoutTrailingBlanks(lines.line[6])), c.line7);
    d.paramName = kMillivoltParamNames;
  }
}

TEST(PlotFiles, a_long_version_text_is_cut_to_256_characters_in_the_first_line) {
  setUpTask(1, 4);
  setUpRun();
  runState.task.versionText = std::string(250, 'v') + "123456";
  const ResultsTextLines lines = resultsTextLines();
  EXPECT_EQ(lines.line[0].size(), 256u);
  EXPECT_EQ(lines.line[0], "Results calculated by " + std::string(234, 'v'));
}

// Mode "-x" shows no fitting window: the plot window settles its own place and size from the
// screen; in ":" mode the fitting window's step has settled them and the window keeps them.
TEST(PlotWindowModes, the_window_of_modes_minus_x_and_colon_has_a_usable_page) {
  struct Case {
    const char* mode;
    int x, y, width, height;  // as configuration line 38 left them
    int settledX, settledWidth, pageHeight;
  };
  const Case cases[] = {{"-x", 0, 0, 0, 0, 64, 1152, 2306},
                        {":", 100, 20, 611, 436, 100, 611, 1980}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    run_test::WorkingDirectory directory;
    setUpTask(1, 12);
    setUpRun();
    runState.task.runMode = taskText(c.mode);
    runState.plotWindowX = c.x;
    runState.plotWindowY = c.y;
    runState.plotWindowWidth = c.width;
    runState.plotWindowHeight = c.height;
    fitQuietly();
    runWindow({"type q"});
    EXPECT_EQ(runState.plotWindowX, c.settledX);
    EXPECT_EQ(runState.plotWindowWidth, c.settledWidth);
    // The screen page has the drawing widget's aspect.
    EXPECT_EQ(plotState.pageWidth, 2970);
    EXPECT_EQ(plotState.pageHeight, c.pageHeight);
  }
}

}  // namespace
