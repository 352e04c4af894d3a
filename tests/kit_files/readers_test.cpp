// Every plot-file format written from one plot with every kind of primitive, drawn through the
// kit's DISLIN routines, and read back by an independent program from Debian's packages. The
// pictures the readers make of the PostScript, EPS, PDF, SVG, PNG, HPGL, WMF and Java files are
// kept in the build tree (rendered/) for a reviewer to look at.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <variant>

#include "dislin_page.h"
#include "kit/devices.h"
#include "kit/test_seam.h"
#include "plot_readers.h"

#ifndef ZELMOR_RENDERED_DIR
#define ZELMOR_RENDERED_DIR "rendered"
#endif

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Run {
  int status = -1;
  std::string out;  // standard output and standard error together
};

// Runs a shell command in `dir`, its output collected in a file there.
Run run(const fs::path& dir, const std::string& command) {
  const fs::path log = dir / "command.log";
  const std::string line =
      "cd '" + dir.string() + "' && (" + command + ") >'" + log.string() + "' 2>&1";
  Run result;
  const int status = std::system(line.c_str());
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = readFile(log);
  return result;
}

// Width and height from a PNG file's IHDR chunk.
std::pair<int, int> pngSize(const fs::path& file) {
  const std::string bytes = readFile(file);
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
  auto be32 = [&](std::size_t at) {
    return (static_cast<unsigned char>(bytes[at]) << 24) |
           (static_cast<unsigned char>(bytes[at + 1]) << 16) |
           (static_cast<unsigned char>(bytes[at + 2]) << 8) |
           static_cast<unsigned char>(bytes[at + 3]);
  };
  return {static_cast<int>(be32(16)), static_cast<int>(be32(20))};
}

// The number of distinct colours in a raster image, by ImageMagick.
int colourCount(const fs::path& dir, const std::string& file) {
  const Run r = run(dir, "identify -format %k '" + file + "'");
  return r.status == 0 ? std::atoi(r.out.c_str()) : -1;
}

// The alpha channel of a raster image, one byte a pixel, as ImageMagick reads it.
std::string alphaOf(const fs::path& dir, const std::string& file) {
  const Run r = run(dir, "convert '" + file + "' -alpha extract -depth 8 gray:alpha.raw");
  return r.status == 0 ? readFile(dir / "alpha.raw") : std::string();
}

void keep(const fs::path& picture, const std::string& name) {
  fs::create_directories(ZELMOR_RENDERED_DIR);
  fs::copy_file(picture, fs::path(ZELMOR_RENDERED_DIR) / name,
                fs::copy_options::overwrite_existing);
}

// The page's own colours.
std::set<std::uint32_t> pageColours(const kit::Page& page) {
  std::set<std::uint32_t> colours;
  auto add = [&](const kit::Rgb& c) { colours.insert((c.r << 16) | (c.g << 8) | c.b); };
  for (const kit::Primitive& primitive : page.primitives) {
    std::visit(
        [&](const auto& p) {
          using T = std::decay_t<decltype(p)>;
          if constexpr (std::is_same_v<T, kit::Fill> || std::is_same_v<T, kit::Polyline> ||
                        std::is_same_v<T, kit::TextRun>) {
            add(p.color);
          } else {
            add(p.fill);
            if (p.outline) add(*p.outline);
          }
        },
        primitive);
  }
  return colours;
}

struct Written {
  fs::path dir;
  std::string file;  // name inside dir
  kit::Page page;    // as the kit recorded it
  kit::DeviceSettings settings;
};

// The page size in points, as a vector file gives it.
double points(int pageUnits) {
  return pageUnits * 72.0 / 254;
}

using Check = std::function<void(const Written&)>;

struct FormatCase {
  std::string name;
  std::string device;
  int pixelWidth = 853;
  int pixelHeight = 603;
  bool transparent = false;
  Check check;
};

void checkPostScript(const Written& w) {
  const Run gs =
      run(w.dir, "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r50 -o ps.png " + w.file);
  ASSERT_EQ(gs.status, 0) << gs.out;
  EXPECT_EQ(gs.out, "");
  // A4 landscape paper at 50 dots per inch: 297 by 210 mm.
  const auto [width, height] = pngSize(w.dir / "ps.png");
  EXPECT_NEAR(width, 297 / 25.4 * 50, 1);
  EXPECT_NEAR(height, 210 / 25.4 * 50, 1);
  EXPECT_GT(colourCount(w.dir, "ps.png"), 5);
  keep(w.dir / "ps.png", "ps.png");
}

void checkEps(const Written& w) {
  // The bounding box is the whole page, 2970 by 2306 units of 0.1 mm, in points.
  ASSERT_EQ(w.page.width, 2970);
  ASSERT_EQ(w.page.height, 2306);
  const std::string eps = readFile(w.dir / w.file);
  EXPECT_NE(eps.find("\n%%BoundingBox: 0 0 842 654\n"), std::string::npos);
  EXPECT_NE(eps.find("\n%%HiResBoundingBox: 0 0 841.889764 653.669291\n"), std::string::npos);
  const Run gs = run(
      w.dir, "gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=png16m -r72 -o eps.png " + w.file);
  ASSERT_EQ(gs.status, 0) << gs.out;
  EXPECT_EQ(gs.out, "");
  EXPECT_EQ(pngSize(w.dir / "eps.png"), std::make_pair(842, 654));
  keep(w.dir / "eps.png", "eps.png");
}

void checkPdf(const Written& w) {
  const Run check = run(w.dir, "qpdf --check " + w.file);
  ASSERT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find("No syntax or stream encoding errors"), std::string::npos) << check.out;
  const Run info = run(w.dir, "pdfinfo " + w.file);
  ASSERT_EQ(info.status, 0) << info.out;
  EXPECT_TRUE(std::regex_search(info.out, std::regex("Pages: +1\n"))) << info.out;
  std::smatch size;
  ASSERT_TRUE(
      std::regex_search(info.out, size, std::regex("Page size: +([0-9.]+) x ([0-9.]+) pts")));
  EXPECT_NEAR(std::stod(size[1]), points(w.page.width), 0.01);
  EXPECT_NEAR(std::stod(size[2]), points(w.page.height), 0.01);
  const Run ppm = run(w.dir, "pdftoppm -png -r 72 -singlefile " + w.file + " pdf");
  ASSERT_EQ(ppm.status, 0) << ppm.out;
  EXPECT_GT(colourCount(w.dir, "pdf.png"), 5);
  keep(w.dir / "pdf.png", "pdf.png");
}

void checkSvg(const Written& w) {
  const Run xml = run(w.dir, "xmllint --noout " + w.file);
  ASSERT_EQ(xml.status, 0) << xml.out;
  const std::string svg = readFile(w.dir / w.file);
  EXPECT_NE(svg.find("width=\"853px\" height=\"603px\""), std::string::npos);
  const Run rsvg = run(w.dir, "rsvg-convert -b white -o svg.png " + w.file);
  ASSERT_EQ(rsvg.status, 0) << rsvg.out;
  EXPECT_EQ(pngSize(w.dir / "svg.png"), std::make_pair(853, 603));
  EXPECT_GT(colourCount(w.dir, "svg.png"), 5);
  keep(w.dir / "svg.png", "svg.png");
}

void checkHpgl(const Written& w) {
  // hp2xx ends with 0 even on garbage: its count of ignored commands and the colours of its
  // picture tell whether it understood the file.
  const Run hp = run(w.dir, "hp2xx -m png -f hpgl.png " + w.file);
  ASSERT_EQ(hp.status, 0) << hp.out;
  EXPECT_TRUE(std::regex_search(hp.out, std::regex("HPGL command\\(s\\) ignored: 0\n"))) << hp.out;
  EXPECT_TRUE(std::regex_search(hp.out, std::regex("Unexpected event\\(s\\): +0\n"))) << hp.out;
  EXPECT_GE(colourCount(w.dir, "hpgl.png"), 6);
  keep(w.dir / "hpgl.png", "hpgl.png");
}

void checkJava(const Written& w) {
  fs::copy_file(w.dir / w.file, w.dir / "ZelmorPlot.java");
  const Run javac = run(w.dir, "javac -d classes ZelmorPlot.java");
  ASSERT_EQ(javac.status, 0) << javac.out;
  EXPECT_EQ(javac.out, "");
  const Run java =
      run(w.dir, "java -Djava.awt.headless=true -cp classes ZelmorPlot -png java.png 1000");
  ASSERT_EQ(java.status, 0) << java.out;
  const int height = static_cast<int>(std::lround(1000.0 * w.page.height / w.page.width));
  EXPECT_EQ(pngSize(w.dir / "java.png"), std::make_pair(1000, height));
  EXPECT_GT(colourCount(w.dir, "java.png"), 5);
  keep(w.dir / "java.png", "java.png");
}

void checkWmf(const Written& w) {
  const Run convert = run(w.dir, "wmf2svg -o wmf.svg " + w.file);
  ASSERT_EQ(convert.status, 0) << convert.out;
  const std::string svg = readFile(w.dir / "wmf.svg");
  std::smatch size;
  ASSERT_TRUE(
      std::regex_search(svg, size, std::regex("<svg width=\"([0-9.]+)\" height=\"([0-9.]+)\"")));
  EXPECT_NEAR(std::stod(size[1]) / std::stod(size[2]), double(w.page.width) / w.page.height, 0.01);
  // Every text of the page arrives (Greek letters as pieces of their own).
  std::size_t runs = 0;
  for (const kit::Primitive& p : w.page.primitives) runs += std::holds_alternative<kit::TextRun>(p);
  const std::regex textElement("<text ");
  const auto texts = std::distance(std::sregex_iterator(svg.begin(), svg.end(), textElement),
                                   std::sregex_iterator());
  EXPECT_GE(static_cast<std::size_t>(texts), runs);
  // A picture for the reviewer: wmf2svg writes Latin-1 and leaves polylines' fill to the
  // default, which is black in SVG.
  run(w.dir,
      "iconv -f latin1 -t utf-8 wmf.svg | sed 's/<polyline /<polyline fill=\"none\" /' >wmf8.svg "
      "&& "
      "rsvg-convert -b white -w 1000 -o wmf.png wmf8.svg");
  if (fs::exists(w.dir / "wmf.png")) keep(w.dir / "wmf.png", "wmf.png");
}

void checkTiff(const Written& w) {
  const Run info = run(w.dir, "tiffinfo " + w.file);
  ASSERT_EQ(info.status, 0) << info.out;
  EXPECT_NE(info.out.find("Image Width: " + std::to_string(w.settings.pixelWidth) +
                          " Image Length: " + std::to_string(w.settings.pixelHeight)),
            std::string::npos)
      << info.out;
  EXPECT_NE(info.out.find("Samples/Pixel: 3"), std::string::npos) << info.out;
  EXPECT_EQ(info.out.find("Warning"), std::string::npos) << info.out;
}

// The resolution libtiff reads from the TIFF of the same page, in pixels per metre.
double tiffPixelsPerMetre(const Written& w) {
  kit::DeviceSettings tiff = w.settings;
  tiff.device = "TIFF";
  tiff.file = (w.dir / "same.tif").string();
  if (!kit::writeDeviceFile(w.page, tiff, [](std::string_view) {})) return 0;
  const Run info = run(w.dir, "tiffinfo same.tif");
  std::smatch m;
  if (!std::regex_search(info.out, m, std::regex("Resolution: ([0-9.]+), ([0-9.]+) pixels/cm")) ||
      m[1] != m[2])
    return 0;
  return std::stod(m[1]) * 100;
}

void checkPng(const Written& w) {
  const Run check = run(w.dir, "pngcheck " + w.file);
  ASSERT_EQ(check.status, 0) << check.out;
  const std::string size =
      "(" + std::to_string(w.settings.pixelWidth) + "x" + std::to_string(w.settings.pixelHeight);
  const std::string kind = w.settings.transparent ? "32-bit RGB+alpha" : "24-bit RGB";
  EXPECT_NE(check.out.find(size + ", " + kind), std::string::npos) << check.out;
  // The PNG prints at the size the TIFF of the page gives: the page's width over the pixels.
  const Run chunks = run(w.dir, "pngcheck -v " + w.file);
  std::smatch resolution;
  ASSERT_TRUE(std::regex_search(chunks.out, resolution,
                                std::regex("chunk pHYs .*: ([0-9]+)x([0-9]+) pixels/meter")))
      << chunks.out;
  EXPECT_EQ(resolution[1], resolution[2]);
  const double perMetre = w.settings.pixelWidth / (w.page.width / 10000.0);
  EXPECT_NEAR(std::stod(resolution[1]), perMetre, 0.5);
  EXPECT_NEAR(std::stod(resolution[1]), tiffPixelsPerMetre(w), 0.5);
  // The background colour for viewers is the page's fill, also where the background is clear.
  EXPECT_EQ(zelmor_test::pngcheckBackground(chunks.out), zelmor_test::kTestPageFill) << chunks.out;
  if (w.settings.transparent) {
    // The corner of the page holds nothing: clear.
    const Run corner = run(w.dir, "convert " + w.file + " -format '%[fx:u.a]' -crop 1x1+0+0 info:");
    EXPECT_EQ(corner.out, "0") << corner.out;
  } else {
    EXPECT_GT(colourCount(w.dir, w.file), 5);
    if (w.settings.pixelWidth == 853) keep(w.dir / w.file, "png.png");
  }
}

void checkPpm(const Written& w) {
  const Run info = run(w.dir, "pnmfile " + w.file);
  ASSERT_EQ(info.status, 0) << info.out;
  EXPECT_NE(info.out.find("PPM raw, " + std::to_string(w.settings.pixelWidth) + " by " +
                          std::to_string(w.settings.pixelHeight) + "  maxval 255"),
            std::string::npos)
      << info.out;
}

void checkBmp(const Written& w) {
  const Run decode = run(w.dir, "bmptopnm " + w.file + " >bmp.ppm && pnmfile bmp.ppm");
  ASSERT_EQ(decode.status, 0) << decode.out;
  EXPECT_NE(decode.out.find("PPM raw, " + std::to_string(w.settings.pixelWidth) + " by " +
                            std::to_string(w.settings.pixelHeight)),
            std::string::npos)
      << decode.out;
  // netpbm's reading of the BMP rows (bottom-up, padded) gives the same pixels as the PPM.
  kit::DeviceSettings ppm = w.settings;
  ppm.device = "PPM";
  ppm.file = (w.dir / "same.ppm").string();
  ASSERT_TRUE(kit::writeDeviceFile(w.page, ppm, [](std::string_view) {}));
  EXPECT_TRUE(readFile(w.dir / "bmp.ppm") == readFile(w.dir / "same.ppm"));
}

void checkGif(const Written& w) {
  const Run info = run(w.dir, "giftext " + w.file);
  ASSERT_EQ(info.status, 0) << info.out;
  EXPECT_NE(info.out.find("Width = " + std::to_string(w.settings.pixelWidth) +
                          ", Height = " + std::to_string(w.settings.pixelHeight)),
            std::string::npos)
      << info.out;
  EXPECT_NE(info.out.find("GIF file terminated normally"), std::string::npos) << info.out;
  EXPECT_EQ(info.out.find("Transparency on: yes") != std::string::npos, w.settings.transparent)
      << info.out;
  // The screen's background entry is the page's fill, and with a clear background the entry
  // that is clear.
  const Run map = run(w.dir, "giftext -c " + w.file);
  EXPECT_EQ(zelmor_test::giftextBackground(map.out), zelmor_test::kTestPageFill) << map.out;
  if (w.settings.transparent) {
    std::smatch index;
    ASSERT_TRUE(std::regex_search(info.out, index, std::regex("BackGround = ([0-9]+)")));
    EXPECT_NE(info.out.find("Transparent Index: " + index[1].str()), std::string::npos) << info.out;
  }
  // Antialiased and reduced to a palette: the page's own colours and shades between each of them
  // and the background, nothing else (and the clear background).
  const Run unique = run(w.dir, "convert " + w.file + " -unique-colors -alpha on txt:-");
  ASSERT_EQ(unique.status, 0) << unique.out;
  const std::set<std::uint32_t> page = pageColours(w.page);
  // Shades run towards the colour under the drawing: the page's fill.
  constexpr std::uint32_t fill = zelmor_test::kTestPageFill;
  const kit::Rgb bg{fill >> 16, (fill >> 8) & 0xFF, fill & 0xFF};
  auto onShade = [&](std::uint32_t rgb) {
    const double c[3] = {double(rgb >> 16), double((rgb >> 8) & 0xFF), double(rgb & 0xFF)};
    const double b[3] = {double(bg.r), double(bg.g), double(bg.b)};
    for (std::uint32_t own : page) {
      const double o[3] = {double(own >> 16), double((own >> 8) & 0xFF), double(own & 0xFF)};
      double along = 0, length = 0;
      for (int k = 0; k < 3; ++k) {
        along += (c[k] - b[k]) * (o[k] - b[k]);
        length += (o[k] - b[k]) * (o[k] - b[k]);
      }
      const double t = length > 0 ? std::clamp(along / length, 0.0, 1.0) : 0;
      double away = 0;
      for (int k = 0; k < 3; ++k) away = std::max(away, std::abs(b[k] + t * (o[k] - b[k]) - c[k]));
      if (away <= 1.0) return true;
    }
    return false;
  };
  const std::regex pixel("#([0-9A-F]{6})([0-9A-F]{2})");
  int own = 0, shades = 0, clear = 0;
  for (auto it = std::sregex_iterator(unique.out.begin(), unique.out.end(), pixel);
       it != std::sregex_iterator(); ++it) {
    if ((*it)[2] == "00") {
      ++clear;
      continue;
    }
    const std::uint32_t rgb = std::stoul((*it)[1], nullptr, 16);
    if (page.count(rgb)) {
      ++own;
    } else {
      ++shades;
      EXPECT_TRUE(onShade(rgb)) << (*it)[1] << " is neither a colour of the page nor a shade";
    }
  }
  EXPECT_GE(own, 5);
  if (!w.settings.transparent) {
    EXPECT_GE(shades, 5 * own);
  }
  EXPECT_EQ(clear, w.settings.transparent ? 1 : 0);
  if (w.settings.transparent) {
    // Clear are exactly the pixels that the PNG of the same page leaves wholly clear: a hairline
    // whose pixels are all partly covered keeps every one of them.
    kit::DeviceSettings png = w.settings;
    png.device = "PNG";
    png.file = (w.dir / "same.png").string();
    ASSERT_TRUE(kit::writeDeviceFile(w.page, png, [](std::string_view) {}));
    const std::string gifAlpha = alphaOf(w.dir, w.file), pngAlpha = alphaOf(w.dir, "same.png");
    ASSERT_EQ(gifAlpha.size(), pngAlpha.size());
    std::size_t drawn = 0, lost = 0, added = 0;
    for (std::size_t i = 0; i < gifAlpha.size(); ++i) {
      const bool inPng = pngAlpha[i] != 0, inGif = gifAlpha[i] != 0;
      drawn += inPng;
      lost += inPng && !inGif;
      added += inGif && !inPng;
    }
    EXPECT_GT(drawn, 1000u);
    EXPECT_EQ(lost, 0u) << "of " << drawn << " pixels drawn";
    EXPECT_EQ(added, 0u);
  }
}

void PrintTo(const FormatCase& c, std::ostream* out) {
  *out << c.name;
}

class PlotFileFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(PlotFileFormat, is_accepted_by_an_independent_reader) {
  const FormatCase& c = GetParam();
  std::string pattern = (fs::temp_directory_path() / "zelmor-files-XXXXXX").string();
  Written w;
  w.dir = mkdtemp(pattern.data());
  w.file = "plot" + std::string(kit::deviceFileExtension(c.device));
  w.settings.device = c.device;
  w.settings.file = (w.dir / w.file).string();
  w.settings.pixelWidth = c.pixelWidth;
  w.settings.pixelHeight = c.pixelHeight;
  w.settings.transparent = c.transparent;
  zelmor_test::PlotFileSetup setup;
  setup.device = c.device;
  setup.file = w.settings.file;
  setup.logFile = (w.dir / "zelmor.log").string();
  setup.rasterWidth = c.pixelWidth;
  setup.rasterHeight = c.pixelHeight;
  setup.transparent = c.transparent;
  zelmor_test::drawTestPlot(setup);
  w.page = kit::test::lastPage();
  ASSERT_TRUE(fs::exists(w.dir / w.file)) << readFile(setup.logFile);
  // The kit's log has no complaint about the file.
  EXPECT_EQ(readFile(setup.logFile).find("plot file"), std::string::npos)
      << readFile(setup.logFile);
  c.check(w);
  fs::remove_all(w.dir);
}

const FormatCase kCases[] = {
    {"ps", "PS  ", 853, 603, false, checkPostScript},
    {"eps", "EPS ", 853, 603, false, checkEps},
    {"pdf", "PDF ", 853, 603, false, checkPdf},
    {"hpgl", "HPGL", 853, 603, false, checkHpgl},
    {"svg", "SVG ", 853, 603, false, checkSvg},
    {"java", "JAVA", 853, 603, false, checkJava},
    {"wmf", "WMF ", 853, 603, false, checkWmf},
    {"tiff", "TIFF", 853, 603, false, checkTiff},
    {"tiff_small", "TIFF", 400, 283, false, checkTiff},
    {"png", "PNG ", 853, 603, false, checkPng},
    {"png_transparent", "PNG ", 853, 603, true, checkPng},
    {"png_small", "PNG ", 400, 283, false, checkPng},
    {"ppm", "PPM ", 853, 603, false, checkPpm},
    {"bmp", "BMP ", 853, 603, false, checkBmp},
    {"bmp_odd_width", "BMP ", 401, 283, false, checkBmp},
    {"gif", "GIF ", 853, 603, false, checkGif},
    {"gif_transparent", "GIF ", 853, 603, true, checkGif},
};

INSTANTIATE_TEST_SUITE_P(AllFormats, PlotFileFormat, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
