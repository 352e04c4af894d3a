// Writes a page of ten curves of 999 points (with their symbols and residual lines) into each
// plot-file format and reports the time per file. The page is built once; each iteration
// replays it into a new file.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "kit/devices.h"
#include "test_page.h"

namespace {

const char* const kDevices[] = {"PS",  "EPS",  "PDF", "HPGL", "SVG", "JAVA",
                                "WMF", "TIFF", "PNG", "PPM",  "BMP", "GIF"};

const kit::Page& largePage() {
  static const kit::Page page = zelmor_test::makeLargePage(10, 999);
  return page;
}

const std::filesystem::path& outputDir() {
  static const std::filesystem::path dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "zelmor-bench-XXXXXX").string();
    return std::filesystem::path(mkdtemp(pattern.data()));
  }();
  return dir;
}

void writeFormat(benchmark::State& state) {
  const char* device = kDevices[state.range(0)];
  kit::DeviceSettings settings;
  settings.device = device;
  settings.file = (outputDir() / ("plot" + std::string(kit::deviceFileExtension(device)))).string();
  if (settings.device == "PS") settings.pageFormat = "PS4L";
  const kit::Page& page = largePage();
  for (auto _ : state) {
    if (!kit::writeDeviceFile(page, settings, [](std::string_view) {})) {
      state.SkipWithError("the file could not be written");
      break;
    }
  }
  state.SetLabel(device);
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(settings.file));
}

BENCHMARK(writeFormat)->DenseRange(0, 11)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(outputDir());
  return 0;
}
