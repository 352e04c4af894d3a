// The same page in every format: the calibration example's plot with its results block, written
// by the program in each of the twelve plot-file formats, drawn by the format's independent
// reader at the default raster scale (853 pixels for the page's 2970 units) and held against
// the PDF of that very page, which the kit's page dump writes besides; with the default colours,
// without reversed colours, and with a transparent background for GIF and PNG (reversed or not,
// with a page fill or without), such a file and the PDF of its page both laid on the page colour
// that the file names as its background. Three measures: the share of pixels that differ after a
// small blur; the measured points of the main panel, which must each show as a blob of their
// colour at their page position, wider than the fitted curve that runs through them; and every
// text, line and area of the page, which must stand out against the page under it, each text in
// the reader's picture too, and the foreground black on a light page and white on a dark one.
// The HPGL and WMF files are also read back with the tests' own readers for the texts their
// readers' fonts cannot be trusted with: the beta and the exponent's minus.
// The pictures are kept in the build tree (rendered/same_page/).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "plot_readers.h"

#ifndef ZELMOR_RENDERED_DIR
#define ZELMOR_RENDERED_DIR "rendered"
#endif

namespace {

namespace fs = std::filesystem;

// Pixels per page unit of every picture: the default raster size's.
constexpr double kScale = 853.0 / 2970.0;
// A4 in whole points, the PostScript paper on which the kit centres its "PS4L" page.
constexpr double kA4WidthPoints = 842, kA4HeightPoints = 595;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Command {
  int status = -1;
  std::string out;
};

Command run(const fs::path& dir, const std::string& command) {
  const fs::path log = dir / "command.log";
  const std::string line =
      "cd '" + dir.string() + "' && (" + command + ") >'" + log.string() + "' 2>&1";
  Command result;
  const int status = std::system(line.c_str());
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = readFile(log);
  return result;
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", value);
  return text;
}

struct Image {
  int width = 0;
  int height = 0;
  std::vector<double> rgb;  // 0..255, three a pixel, rows from the top

  double at(int x, int y, int c) const {
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    return rgb[(static_cast<std::size_t>(y) * width + x) * 3 + c];
  }
  // Bilinear, at pixel-centre coordinates (the centre of the top left pixel is 0.5, 0.5).
  double sample(double x, double y, int c) const {
    x -= 0.5;
    y -= 0.5;
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    return (1 - fx) * (1 - fy) * at(x0, y0, c) + fx * (1 - fy) * at(x0 + 1, y0, c) +
           (1 - fx) * fy * at(x0, y0 + 1, c) + fx * fy * at(x0 + 1, y0 + 1, c);
  }
};

// "#rrggbb", as ImageMagick takes a colour.
std::string colourName(std::uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(rgb & 0xFFFFFF));
  return text;
}

// Any picture ImageMagick reads, flattened on the colour `ground` (white unless given), as 8-bit
// RGB.
Image loadPicture(const fs::path& dir, const std::string& file, std::uint32_t ground = 0xFFFFFF) {
  Image image;
  const Command convert = run(dir, "convert '" + file + "' -background '" + colourName(ground) +
                                       "' -alpha remove -alpha off -depth 8 picture.ppm");
  if (convert.status != 0) return image;
  const std::string bytes = readFile(dir / "picture.ppm");
  std::istringstream in(bytes);
  std::string magic;
  int maxval = 0;
  in >> magic >> image.width >> image.height >> maxval;
  in.get();
  if (magic != "P6" || maxval != 255) return {};
  const std::size_t start = static_cast<std::size_t>(in.tellg());
  const std::size_t count = static_cast<std::size_t>(image.width) * image.height * 3;
  if (bytes.size() < start + count) return {};
  image.rgb.resize(count);
  for (std::size_t i = 0; i < count; ++i) image.rgb[i] = static_cast<unsigned char>(bytes[start + i]);
  return image;
}

// Three passes of a 3 x 3 box: close to a Gaussian of one pixel, enough to forgive the readers'
// different ways of placing an edge inside a pixel.
Image blurred(const Image& image) {
  Image out = image;
  for (int pass = 0; pass < 3; ++pass) {
    const Image in = out;
    for (int y = 0; y < in.height; ++y) {
      for (int x = 0; x < in.width; ++x) {
        for (int c = 0; c < 3; ++c) {
          double sum = 0;
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) sum += in.at(x + dx, y + dy, c);
          out.rgb[(static_cast<std::size_t>(y) * in.width + x) * 3 + c] = sum / 9;
        }
      }
    }
  }
  return out;
}

// The share of pixels whose colour differs by more than a tenth of the scale in some channel.
double differingShare(const Image& a, const Image& b) {
  const Image ba = blurred(a), bb = blurred(b);
  std::size_t differing = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      double most = 0;
      for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(ba.at(x, y, c) - bb.at(x, y, c)));
      if (most > 24) ++differing;
    }
  }
  return static_cast<double>(differing) / (static_cast<double>(a.width) * a.height);
}

struct Symbol {
  double x = 0, y = 0;  // centre, page units
  double radius = 0;
  std::uint32_t rgb = 0;
};

struct DumpedText {
  long x = 0, y = 0;  // start of the base line, page units
  int capHeight = 0;
  std::string text;
  int angle = 0;
  std::uint32_t rgb = 0;
  std::uint32_t paper = 0;  // the page's colour under it
};

// A line, an area or a text of the page, in its colour on the page's colour under it.
struct Drawn {
  std::string line;  // as the dump has it
  std::uint32_t rgb = 0;
  std::uint32_t paper = 0;
};

struct DumpedPage {
  int width = 0, height = 0;
  std::uint32_t paper = 0xFFFFFF;   // the device's paper or background, or the page's fill
  std::vector<Symbol> mainSymbols;  // in the order drawn: curve by curve, point by point
  std::vector<DumpedText> texts;
  std::vector<Drawn> drawn;
};

const DumpedText* findText(const DumpedPage& page, const std::string& text) {
  for (const DumpedText& t : page.texts) {
    if (t.text == text) return &t;
  }
  return nullptr;
}

// The page as the kit's dump recorded it: its size, and the filled symbols of the main panel,
// the polygons clipped to the axis system at (250, 155).
DumpedPage readDump(const fs::path& file) {
  DumpedPage page;
  std::istringstream in(readFile(file));
  std::string line;
  const std::regex header("^page w=([0-9]+) h=([0-9]+) .*background=([0-9a-f]{6})");
  const std::regex fill("^fill rgb=([0-9a-f]{6})");
  const std::regex drawn("^(?:line|polygon|text.*) rgb=([0-9a-f]{6})");
  const std::regex polygon("^polygon rgb=([0-9a-f]{6}) clip=250,155,[0-9]+,[0-9]+ pts=(.*)$");
  const std::regex point("(-?[0-9]+),(-?[0-9]+)");
  const std::regex text(
      "^text x=(-?[0-9]+) y=(-?[0-9]+) h=([0-9]+) angle=(-?[0-9]+) rgb=([0-9a-f]{6}) \"(.*)\"$");
  while (std::getline(in, line)) {
    std::smatch m;
    if (std::regex_search(line, m, header)) {
      page.width = std::stoi(m[1]);
      page.height = std::stoi(m[2]);
      page.paper = std::stoul(m[3], nullptr, 16);
      continue;
    }
    if (std::regex_search(line, m, fill)) page.paper = std::stoul(m[1], nullptr, 16);
    if (std::regex_search(line, m, drawn)) {
      page.drawn.push_back({line, static_cast<std::uint32_t>(std::stoul(m[1], nullptr, 16)),
                            page.paper});
    }
    if (std::regex_match(line, m, text)) {
      page.texts.push_back({std::stol(m[1]), std::stol(m[2]), std::stoi(m[3]), m[6],
                            std::stoi(m[4]),
                            static_cast<std::uint32_t>(std::stoul(m[5], nullptr, 16)),
                            page.paper});
    } else if (std::regex_match(line, m, polygon)) {
      Symbol symbol;
      symbol.rgb = std::stoul(m[1], nullptr, 16);
      const std::string points = m[2];
      std::vector<std::pair<double, double>> corners;
      for (auto it = std::sregex_iterator(points.begin(), points.end(), point);
           it != std::sregex_iterator(); ++it) {
        corners.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
      }
      for (const auto& [x, y] : corners) {
        symbol.x += x / corners.size();
        symbol.y += y / corners.size();
      }
      for (const auto& [x, y] : corners)
        symbol.radius = std::max(symbol.radius, std::hypot(x - symbol.x, y - symbol.y));
      page.mainSymbols.push_back(symbol);
    }
  }
  return page;
}

// The number of characters of a UTF-8 text.
std::size_t decodedLength(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char ch) { return (ch & 0xC0) != 0x80; }));
}

double channel(std::uint32_t rgb, int c) {
  return double((rgb >> (16 - 8 * c)) & 0xFF);
}

// How near a pixel is to a colour: 1 at the colour, 0 at the paper's distance or farther.
double closeness(const Image& image, double px, double py, std::uint32_t rgb,
                 std::uint32_t paper) {
  double distance = 0, span = 0;
  for (int c = 0; c < 3; ++c) {
    const double d = image.sample(px, py, c) - channel(rgb, c);
    distance += d * d;
    span += (channel(paper, c) - channel(rgb, c)) * (channel(paper, c) - channel(rgb, c));
  }
  return std::max(0.0, 1 - std::sqrt(distance / span));
}

struct SymbolCount {
  int total = 0;
  int found = 0;    // the symbol's colour at its centre
  int visible = 0;  // and, across the curve, a blob wider than the curve between two points
};

// Each symbol between two neighbours of its own curve is probed across the curve, at 0.8 of its
// radius on both sides; halfway to the next point, the same probes meet only the curve. A symbol
// that the curve buries shows no difference.
SymbolCount countSymbols(const Image& image, const DumpedPage& page, double offsetX,
                         double offsetY) {
  const std::uint32_t paper = page.paper;
  SymbolCount count;
  const auto& s = page.mainSymbols;
  auto pixelX = [&](double x) { return offsetX + x * kScale; };
  auto pixelY = [&](double y) { return offsetY + (page.height - y) * kScale; };
  for (std::size_t i = 1; i + 1 < s.size(); ++i) {
    if (s[i - 1].rgb != s[i].rgb || s[i + 1].rgb != s[i].rgb) continue;
    const double dx = s[i + 1].x - s[i - 1].x, dy = s[i + 1].y - s[i - 1].y;
    const double length = std::hypot(dx, dy);
    const double gap = std::hypot(s[i + 1].x - s[i].x, s[i + 1].y - s[i].y);
    // Probes halfway must stay clear of both neighbours.
    if (length == 0 || gap < 2.5 * s[i].radius) continue;
    ++count.total;
    const double nx = -dy / length, ny = dx / length, reach = 0.8 * s[i].radius;
    auto across = [&](double x, double y) {
      return std::min(
          closeness(image, pixelX(x + nx * reach), pixelY(y + ny * reach), s[i].rgb, paper),
          closeness(image, pixelX(x - nx * reach), pixelY(y - ny * reach), s[i].rgb, paper));
    };
    if (closeness(image, pixelX(s[i].x), pixelY(s[i].y), s[i].rgb, paper) < 0.5) continue;
    ++count.found;
    const double atPoint = across(s[i].x, s[i].y);
    const double halfway = across((s[i].x + s[i + 1].x) / 2, (s[i].y + s[i + 1].y) / 2);
    if (atPoint > 0.4 && atPoint - halfway > 0.2) ++count.visible;
  }
  return count;
}

// The texts the results block must keep in every format: the Greek beta of the protonation
// constants, and the minus of an exponent, raised above its line.
constexpr const char* kBeta = "\xce\xb2";
constexpr const char* kExponent = "-03";

struct Written;
using TextCheck = std::function<void(const Written&)>;

struct Written {
  fs::path dir;
  std::string file;  // the plot file's name inside dir
  DumpedPage page;
  int width = 0, height = 0;  // the pictures' size in pixels
};

using Renderer = std::function<std::string(const Written&)>;  // returns the picture's file

struct FormatCase {
  const char* name;
  char key;  // the plot window's key for the format
  const char* device;
  Renderer render;
  double bound;  // the largest share of differing pixels allowed
  TextCheck texts = nullptr;
};

// HPGL: the plotter's font has no beta, so each beta is drawn in strokes that start inside the
// advance the kit gave it and reach below the base line, as a Latin "b" would not; the exponent
// is a label of its own at the kit's raised position, set smaller than its line.
void checkHpglTexts(const Written& w) {
  const zelmor_test::HpglPlot plot = zelmor_test::readHpgl(readFile(w.dir / w.file));
  EXPECT_TRUE(plot.unknown.empty());
  int betas = 0;
  for (const DumpedText& t : w.page.texts) {
    if (t.text != kBeta) continue;
    ++betas;
    bool drawn = false;
    for (const zelmor_test::HpglStroke& stroke : plot.strokes) {
      const auto& p = stroke.points;
      if (p.empty() || std::abs(p[0].x - 4 * t.x) > 4 * 30 || std::abs(p[0].y - 4 * t.y) > 4 * 60)
        continue;
      long lowest = p[0].y;
      for (const auto& q : p) lowest = std::min(lowest, q.y);
      if (lowest < 4 * t.y - 4 * 5) drawn = true;
    }
    EXPECT_TRUE(drawn) << "no beta drawn at " << t.x << ", " << t.y;
  }
  EXPECT_EQ(betas, 2);
  for (const zelmor_test::HpglLabel& label : plot.labels) {
    EXPECT_EQ(label.text.find("lgb"), std::string::npos) << label.text;
    EXPECT_EQ(label.text.find("lg b"), std::string::npos) << label.text;
  }
  const DumpedText* exponent = findText(w.page, kExponent);
  ASSERT_NE(exponent, nullptr);
  const zelmor_test::HpglLabel* label = nullptr;
  const zelmor_test::HpglLabel* line = nullptr;
  for (const zelmor_test::HpglLabel& l : plot.labels) {
    if (l.text == kExponent) label = &l;
    if (l.text.starts_with("Uncertainties")) line = &l;
  }
  ASSERT_NE(label, nullptr);
  ASSERT_NE(line, nullptr);
  EXPECT_NEAR(label->at.x, 4 * exponent->x, 4);
  EXPECT_NEAR(label->at.y, 4 * exponent->y, 4);
  EXPECT_GT(label->at.y, line->at.y + 4 * 10);
  EXPECT_NEAR(label->heightCm / line->heightCm, 0.8, 0.01);
}

// WMF: each beta is a record of its own in the Symbol face with the symbol character set, and
// the exponent one in the text face, at the kit's raised position, smaller than its line; every
// text record carries its characters' advances, which add up to the run's advance.
void checkWmfTexts(const Written& w) {
  const zelmor_test::WmfPlot plot = zelmor_test::readWmf(readFile(w.dir / w.file));
  EXPECT_TRUE(plot.sizeGood);
  EXPECT_EQ(plot.unknownRecords, 0);
  auto at = [&](const DumpedText& t) {
    return zelmor_test::PlotPoint{t.x, w.page.height - t.y};
  };
  int betas = 0;
  for (const DumpedText& t : w.page.texts) {
    if (t.text != kBeta) continue;
    ++betas;
    bool found = false;
    for (const zelmor_test::WmfText& text : plot.texts) {
      if (std::abs(text.at.x - at(t).x) > 1 || std::abs(text.at.y - at(t).y) > 1) continue;
      found = true;
      EXPECT_EQ(text.bytes, "b");
      EXPECT_EQ(text.font.face, "Symbol");
      EXPECT_EQ(text.font.charset, 2);
      ASSERT_EQ(text.dx.size(), 1u);
      EXPECT_GT(text.dx[0], 0);
    }
    EXPECT_TRUE(found) << "no beta at " << t.x << ", " << t.y;
  }
  EXPECT_EQ(betas, 2);
  for (const zelmor_test::WmfText& text : plot.texts) {
    EXPECT_EQ(text.dx.size(), text.bytes.size()) << text.bytes;
  }
  const DumpedText* exponent = findText(w.page, kExponent);
  ASSERT_NE(exponent, nullptr);
  const zelmor_test::WmfText* record = nullptr;
  const zelmor_test::WmfText* line = nullptr;
  for (const zelmor_test::WmfText& text : plot.texts) {
    if (text.bytes == kExponent) record = &text;
    if (text.bytes.starts_with("Uncertainties")) line = &text;
  }
  ASSERT_NE(record, nullptr);
  ASSERT_NE(line, nullptr);
  EXPECT_NEAR(record->at.x, at(*exponent).x, 1);
  EXPECT_NEAR(record->at.y, at(*exponent).y, 1);
  EXPECT_LT(record->at.y, line->at.y - 10);  // y runs down
  EXPECT_NEAR(double(record->font.height) / line->font.height, 0.8, 0.05);
  EXPECT_EQ(record->font.charset, 0);
  int advance = 0;
  for (int d : record->dx) advance += d;
  // Helvetica's hyphen and two digits, 0.333 and 0.556 em, at a cap height of 0.8 x 30 units.
  EXPECT_NEAR(advance, (0.333 + 2 * 0.556) * 24 / 0.718, 1.5);
}

std::string size(const Written& w) {
  return std::to_string(w.width) + "x" + std::to_string(w.height);
}

// gs on a fixed page of the picture's size, its origin moved by (x, y) points. gs widens thin
// strokes by default so that they survive at low resolutions; that is switched off, so that it
// draws the lines as wide as they are, like the other readers.
std::string renderWithGs(const Written& w, double x, double y) {
  run(w.dir, "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -dTextAlphaBits=4 "
             "-dGraphicsAlphaBits=4 -r" + number(kScale * 254) + " -g" + size(w) +
             " -dFIXEDMEDIA -o reader.png -c '<</Install {" + number(x) + " " + number(y) +
             " translate false setstrokeadjust 0 0 .setfilladjust2}>> setpagedevice' -f " +
             w.file);
  return "reader.png";
}

std::string renderPostScript(const Written& w) {
  // The paper is shifted so that the kit's page, centred on it, fills the picture.
  const double pageWidthPt = w.page.width * 72.0 / 254, pageHeightPt = w.page.height * 72.0 / 254;
  return renderWithGs(w, -(kA4WidthPoints - pageWidthPt) / 2,
                      -(kA4HeightPoints - pageHeightPt) / 2);
}

std::string renderEps(const Written& w) {
  return renderWithGs(w, 0, 0);
}

std::string renderPdf(const Written& w) {
  run(w.dir, "pdftoppm -png -singlefile -scale-to-x " + std::to_string(w.width) +
                 " -scale-to-y " + std::to_string(w.height) + " " + w.file + " reader");
  return "reader.png";
}

std::string renderSvg(const Written& w) {
  run(w.dir, "rsvg-convert -b white -w " + std::to_string(w.width) + " -h " +
                 std::to_string(w.height) + " -o reader.png " + w.file);
  return "reader.png";
}

std::string renderHpgl(const Written& w) {
  // The plotter's range is fixed to the page (4 plotter units a page unit) and drawn at four
  // times the picture's resolution; hp2xx adds a margin of half its widest pen around the page,
  // which is cut off before the picture is brought to its size.
  constexpr int kDpi = 292;
  const double widthMm = w.page.width / 10.0, heightMm = w.page.height / 10.0;
  const long dotsWide = std::lround(widthMm / 25.4 * kDpi), dotsHigh = std::lround(heightMm / 25.4 * kDpi);
  run(w.dir, "hp2xx -q -m png -f hpgl.png -x 0 -X " + std::to_string(w.page.width * 4) +
                 " -y 0 -Y " + std::to_string(w.page.height * 4) + " -w " + number(widthMm) +
                 " -h " + number(heightMm) + " -d " + std::to_string(kDpi) + " " + w.file +
                 " && convert hpgl.png -gravity center -crop " + std::to_string(dotsWide) + "x" +
                 std::to_string(dotsHigh) + "+0+0 +repage -resize " + size(w) + "! reader.png");
  return "reader.png";
}

std::string renderWmf(const Written& w) {
  // wmf2svg writes Latin-1 and leaves the fill of polylines to SVG's default, black.
  run(w.dir, "wmf2svg -o wmf.svg " + w.file +
                 " && iconv -f latin1 -t utf-8 wmf.svg | sed 's/<polyline /<polyline fill=\"none\" /'"
                 " >wmf8.svg && rsvg-convert -b white -w " + std::to_string(w.width) + " -h " +
                 std::to_string(w.height) + " -o reader.png wmf8.svg");
  return "reader.png";
}

std::string renderJava(const Written& w) {
  run(w.dir, "cp " + w.file + " ZelmorPlot.java && javac -d classes ZelmorPlot.java && "
             "java -Djava.awt.headless=true -cp classes ZelmorPlot -png reader.png " +
             std::to_string(w.width));
  return "reader.png";
}

std::string asItIs(const Written& w) {
  return w.file;
}

// Bounds: about one and a half to two times what a good page measured (PostScript 0.007, EPS
// 0.006, HPGL 0.059, SVG 0.004, Java 0.010, WMF 0.006, the raster formats 0.006), so that a
// reader's own way with fonts and edges passes and a page drawn out of proportion does not (the
// PNG with curves three pixels wide measured 0.048). HPGL's reader draws without antialiasing
// and sets the texts in its own stroke font.
const FormatCase kFormats[] = {
    {"ps", 's', "PS", renderPostScript, 0.015}, {"eps", 'e', "EPS", renderEps, 0.012},
    {"pdf", 'p', "PDF", renderPdf, 0.001},      {"hpgl", 'h', "HPGL", renderHpgl, 0.09, checkHpglTexts},
    {"svg", 'v', "SVG", renderSvg, 0.01},       {"java", 'j', "JAVA", renderJava, 0.02},
    {"wmf", 'w', "WMF", renderWmf, 0.012, checkWmfTexts},      {"tiff", 't', "TIFF", asItIs, 0.012},
    {"png", 'n', "PNG", asItIs, 0.012},         {"ppm", 'm', "PPM", asItIs, 0.012},
    {"bmp", 'b', "BMP", asItIs, 0.012},         {"gif", 'g', "GIF", asItIs, 0.012},
};

// The colour settings of zelmor.cfg's first two lines, the rest as the example file has them.
struct Colours {
  const char* name;
  const char* line1;  // empty: no zelmor.cfg, the program's defaults
  const char* line2;
  // With a clear background (line 2 true): the page the picture is meant for, which the file
  // names as its background colour; the fill of line 1, or else the raster page, black unless
  // the colours are reversed.
  std::uint32_t page = 0;
};

bool clearBackground(const Colours& colours) {
  return std::string(colours.line2) == "T";
}

constexpr Colours kDefaultColours{"", "", ""};
constexpr Colours kNotReversed{"_not_reversed", "F -1 -1 -1 -1 -1 -1 -1", "F"};
constexpr Colours kTransparent{"_transparent", "T -1 -1 -1 -1 -1 -1 -1", "T", 0xFFFFFF};
constexpr Colours kTransparentNotReversed{"_transparent_not_reversed", "F -1 -1 -1 -1 -1 -1 -1",
                                          "T", 0x000000};
// A light fill (yellow, 14) on which the foreground turns black although the colours are not
// reversed.
constexpr Colours kTransparentOnFill{"_transparent_filled", "F 14 -1 -1 -1 -1 -1 -1", "T",
                                     0xFFFF55};

struct PageCase {
  FormatCase format;
  Colours colours;
};

void PrintTo(const PageCase& c, std::ostream* out) {
  *out << c.format.name << c.colours.name;
}

std::vector<PageCase> pageCases() {
  std::vector<PageCase> cases;
  for (const FormatCase& f : kFormats) cases.push_back({f, kDefaultColours});
  for (const FormatCase& f : kFormats) cases.push_back({f, kNotReversed});
  // Only GIF and PNG can leave their background clear.
  for (const Colours& colours : {kTransparent, kTransparentNotReversed, kTransparentOnFill}) {
    for (const FormatCase& f : kFormats) {
      if (std::string(f.device) == "GIF" || std::string(f.device) == "PNG")
        cases.push_back({f, colours});
    }
  }
  return cases;
}

void writeConfiguration(const fs::path& dir, const Colours& colours) {
  if (*colours.line1 == '\0') return;
  std::istringstream example(readFile(fs::path(ZELMOR_EXAMPLES) / "zelmor.cfg"));
  std::ofstream out(dir / "zelmor.cfg");
  std::string line;
  for (int number = 1; std::getline(example, line); ++number) {
    if (number == 1) line = colours.line1;
    if (number == 2) line = colours.line2;
    out << line << '\n';
  }
}

void keep(const fs::path& picture, const std::string& name) {
  const fs::path dir = fs::path(ZELMOR_RENDERED_DIR) / "same_page";
  fs::create_directories(dir);
  fs::copy_file(picture, dir / name, fs::copy_options::overwrite_existing);
}

// The largest difference of two colours in one channel.
double contrast(std::uint32_t a, std::uint32_t b) {
  double most = 0;
  for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(channel(a, c) - channel(b, c)));
  return most;
}

// Every line, area and text of the page stands out against the page under it; each upright text
// also shows in the reader's picture: somewhere in the box its characters take, a pixel has gone
// at least half the way from the page's colour to the text's.
void expectEverythingVisible(const Image& picture, const DumpedPage& page) {
  for (const Drawn& d : page.drawn) {
    EXPECT_GE(contrast(d.rgb, d.paper), 80) << "hidden on a page of " << std::hex << d.paper
                                            << ": " << d.line;
  }
  int checked = 0;
  for (const DumpedText& t : page.texts) {
    if (t.angle != 0 || t.text.find_first_not_of(' ') == std::string::npos) continue;
    ++checked;
    const double length = static_cast<double>(decodedLength(t.text));
    const int left = static_cast<int>(std::floor(t.x * kScale));
    const int right = static_cast<int>(std::ceil((t.x + 0.7 * t.capHeight * length) * kScale));
    const int top = static_cast<int>(std::floor((page.height - t.y - 1.05 * t.capHeight) * kScale));
    const int bottom = static_cast<int>(std::ceil((page.height - t.y + 0.25 * t.capHeight) * kScale));
    double best = 0;
    for (int y = top; y <= bottom; ++y) {
      for (int x = left; x <= right; ++x) {
        double along = 0, span = 0;
        for (int c = 0; c < 3; ++c) {
          const double toward = channel(t.rgb, c) - channel(t.paper, c);
          along += (picture.at(x, y, c) - channel(t.paper, c)) * toward;
          span += toward * toward;
        }
        if (span > 0) best = std::max(best, along / span);
      }
    }
    EXPECT_GE(best, 0.5) << "\"" << t.text << "\" at " << t.x << ", " << t.y;
  }
  EXPECT_GT(checked, 30);
}

double brightness(std::uint32_t rgb) {
  return 0.299 * channel(rgb, 0) + 0.587 * channel(rgb, 1) + 0.114 * channel(rgb, 2);
}

// The foreground (texts, frames and outlines, drawn in black or white) takes the one of the two
// that stands out from the page under it by brightness: black on a light page or fill, white on a
// dark one. The contrast of the colours alone would pass white texts on a yellow fill, which
// nobody can read.
void expectForegroundAgainstPage(const DumpedPage& page) {
  int foreground = 0;
  for (const Drawn& d : page.drawn) {
    if (d.rgb != 0x000000 && d.rgb != 0xFFFFFF) continue;
    ++foreground;
    EXPECT_GE(std::abs(brightness(d.rgb) - brightness(d.paper)), 127.5)
        << "foreground on a page of " << std::hex << d.paper << ": " << d.line;
  }
  EXPECT_GT(foreground, 30);
}

// The background colour a GIF or PNG names for a viewer, as giflib's giftext or pngcheck reads
// it.
std::uint32_t namedBackground(const Written& w) {
  const bool gif = w.file.ends_with(".gif");
  const Command read = run(w.dir, (gif ? "giftext -c '" : "pngcheck -v '") + w.file + "'");
  const std::optional<std::uint32_t> named =
      gif ? zelmor_test::giftextBackground(read.out) : zelmor_test::pngcheckBackground(read.out);
  EXPECT_TRUE(named.has_value()) << read.out;
  return named.value_or(0xFFFFFFFF);
}

// The PDF `pdf` laid on a page of the colour `ground`: Ghostscript writes a PDF page of that
// colour and of the same size, and qpdf puts it underneath.
fs::path pdfOnGround(const Written& w, const fs::path& pdf, std::uint32_t ground) {
  const fs::path under = w.dir / "ground.pdf", laid = w.dir / "on-ground.pdf";
  const Command make =
      run(w.dir, "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -o '" + under.string() +
                     "' -dDEVICEWIDTHPOINTS=" + number(w.page.width * 72.0 / 254) +
                     " -dDEVICEHEIGHTPOINTS=" + number(w.page.height * 72.0 / 254) +
                     " -dFIXEDMEDIA -c '" + number(channel(ground, 0) / 255) + " " +
                     number(channel(ground, 1) / 255) + " " + number(channel(ground, 2) / 255) +
                     " setrgbcolor clippath fill showpage' && qpdf '" + pdf.string() +
                     "' --underlay '" + under.string() + "' -- '" + laid.string() + "'");
  EXPECT_EQ(make.status, 0) << make.out;
  return laid;
}

// A file with a clear background keeps what the PDF of its page draws: next to every pixel the
// PDF draws on (within one pixel, as the readers set the edges of letters differently), the file
// has an opaque one, so the faint edge of a hairline is not cleared. Both pictures lie on the
// page colour `ground`.
void expectDrawingOpaque(const Written& w, const Image& pdf, std::uint32_t ground) {
  const Command extract =
      run(w.dir, "convert '" + w.file + "' -alpha extract -depth 8 gray:alpha.raw");
  ASSERT_EQ(extract.status, 0) << extract.out;
  const std::string alpha = readFile(w.dir / "alpha.raw");
  ASSERT_EQ(alpha.size(), static_cast<std::size_t>(pdf.width) * pdf.height);
  auto opaque = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= pdf.width || y >= pdf.height) return false;
    return alpha[static_cast<std::size_t>(y) * pdf.width + x] != 0;
  };
  std::size_t drawn = 0, cleared = 0, clear = 0;
  for (int y = 0; y < pdf.height; ++y) {
    for (int x = 0; x < pdf.width; ++x) {
      clear += !opaque(x, y);
      double most = 0;
      for (int c = 0; c < 3; ++c)
        most = std::max(most, std::abs(channel(ground, c) - pdf.at(x, y, c)));
      if (most < 32) continue;
      ++drawn;
      bool near = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) near = near || opaque(x + dx, y + dy);
      cleared += !near;
    }
  }
  std::printf("%s: %zu of %zu pixels the PDF draws are clear\n", w.file.c_str(), cleared, drawn);
  EXPECT_GT(clear, alpha.size() / 2);  // the background is clear
  EXPECT_LE(cleared, drawn / 1000);
}

class SamePage : public ::testing::TestWithParam<PageCase> {};

TEST_P(SamePage, the_format_shows_the_pdf_picture_with_every_measured_point) {
  const FormatCase& c = GetParam().format;
  const std::string name = std::string(c.name) + GetParam().colours.name;
  std::string pattern = (fs::temp_directory_path() / "zelmor-same-XXXXXX").string();
  Written w;
  w.dir = mkdtemp(pattern.data());
  fs::create_directories(w.dir / "dump");
  fs::copy_file(fs::path(ZELMOR_EXAMPLES) / "calib_mv.tid", w.dir / "calib_mv.tid");
  writeConfiguration(w.dir, GetParam().colours);
  std::ofstream(w.dir / "script.txt") << "type " << c.key << "\n";
  const Command zelmort = run(w.dir, "env -u DISPLAY ZELMOR_KIT_DUMP='" + (w.dir / "dump").string() +
                                     "' ZELMOR_KIT_SCRIPT=script.txt '" ZELMORT_PATH
                                     "' calib_mv -x");
  ASSERT_EQ(zelmort.status, 0) << zelmort.out;
  // The dump of the file page and its PDF.
  fs::path dumpText, dumpPdf;
  for (const auto& entry : fs::directory_iterator(w.dir / "dump")) {
    const std::string name = entry.path().filename().string();
    if (name.find(std::string("-page-") + c.device + "-DISFIN") == std::string::npos) continue;
    (entry.path().extension() == ".pdf" ? dumpPdf : dumpText) = entry.path();
  }
  ASSERT_FALSE(dumpText.empty());
  ASSERT_FALSE(dumpPdf.empty());
  w.page = readDump(dumpText);
  for (const auto& entry : fs::directory_iterator(w.dir)) {
    if (entry.path().stem() == "calib_mv" && entry.path().extension() != ".tid" &&
        fs::is_regular_file(entry.path()) &&
        std::string(".cin.res.crv.phv").find(entry.path().extension().string()) ==
            std::string::npos) {
      w.file = entry.path().filename().string();
    }
  }
  ASSERT_FALSE(w.file.empty());
  ASSERT_GT(w.page.mainSymbols.size(), 100u);
  w.width = static_cast<int>(std::lround(w.page.width * kScale));
  w.height = static_cast<int>(std::lround(w.page.height * kScale));

  if (c.texts) c.texts(w);

  // A picture with a clear background is seen on the page colour it names, and so is the PDF of
  // its page, which leaves the background clear too; every other picture lies on white paper.
  const Colours& colours = GetParam().colours;
  std::uint32_t ground = 0xFFFFFF;
  if (clearBackground(colours)) {
    ground = namedBackground(w);
    EXPECT_EQ(ground, colours.page) << std::hex << ground;
    EXPECT_EQ(w.page.paper, colours.page) << std::hex << w.page.paper;
    dumpPdf = pdfOnGround(w, dumpPdf, ground);
  }
  const Command reference = run(w.dir, "pdftoppm -png -singlefile -scale-to-x " +
                                       std::to_string(w.width) + " -scale-to-y " +
                                       std::to_string(w.height) + " '" + dumpPdf.string() +
                                       "' reference");
  ASSERT_EQ(reference.status, 0) << reference.out;
  const Image pdf = loadPicture(w.dir, "reference.png", ground);
  ASSERT_EQ(pdf.width, w.width);
  ASSERT_EQ(pdf.height, w.height);

  const std::string rendered = c.render(w);
  ASSERT_TRUE(fs::exists(w.dir / rendered)) << readFile(w.dir / "command.log");
  const Image picture = loadPicture(w.dir, rendered, ground);
  ASSERT_EQ(picture.width, w.width) << rendered;
  ASSERT_EQ(picture.height, w.height) << rendered;
  keep(w.dir / rendered, name + ".png");
  keep(w.dir / "reference.png", name + "-pdf.png");

  const double share = differingShare(picture, pdf);
  RecordProperty("differing_share", number(share));
  std::printf("%s: %.4f of the pixels differ from the PDF's\n", name.c_str(), share);
  EXPECT_LT(share, c.bound);

  const SymbolCount inPdf = countSymbols(pdf, w.page, 0, 0);
  const SymbolCount inFormat = countSymbols(picture, w.page, 0, 0);
  std::printf("%s: of %d points, %d found and %d visible (PDF: %d and %d)\n", name.c_str(),
              inFormat.total, inFormat.found, inFormat.visible, inPdf.found, inPdf.visible);
  ASSERT_GT(inPdf.total, 100);
  // On a black page, where two curves of different colours cross, a symbol's centre is farther
  // from its colour, measured against the page, than on white: the PDF finds a few less there.
  EXPECT_GE(inPdf.found, 0.9 * inPdf.total);
  EXPECT_GE(inPdf.visible, 0.8 * inPdf.total);
  EXPECT_GE(inFormat.found, 0.95 * inPdf.found);
  EXPECT_GE(inFormat.visible, 0.9 * inPdf.visible);

  expectEverythingVisible(picture, w.page);
  expectForegroundAgainstPage(w.page);
  if (clearBackground(colours)) expectDrawingOpaque(w, pdf, ground);
  fs::remove_all(w.dir);
}

INSTANTIATE_TEST_SUITE_P(AllFormats, SamePage, ::testing::ValuesIn(pageCases()),
                         [](const auto& info) {
                           return std::string(info.param.format.name) + info.param.colours.name;
                         });

}  // namespace

namespace {

// The ink of a picture (pixels darker than mid grey) inside a box, in connected pieces of at
// least three pixels.
int inkPieces(const Image& image, int left, int top, int right, int bottom) {
  const int w = right - left + 1, h = bottom - top + 1;
  std::vector<int> seen(static_cast<std::size_t>(w) * h, 0);
  auto ink = [&](int x, int y) {
    return image.at(left + x, top + y, 0) + image.at(left + x, top + y, 1) +
               image.at(left + x, top + y, 2) <
           3 * 128;
  };
  int pieces = 0;
  for (int y0 = 0; y0 < h; ++y0) {
    for (int x0 = 0; x0 < w; ++x0) {
      if (seen[static_cast<std::size_t>(y0) * w + x0] || !ink(x0, y0)) continue;
      int size = 0;
      std::vector<std::pair<int, int>> stack{{x0, y0}};
      seen[static_cast<std::size_t>(y0) * w + x0] = 1;
      while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        ++size;
        for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
          int& mark = seen[static_cast<std::size_t>(ny) * w + nx];
          if (mark || !ink(nx, ny)) continue;
          mark = 1;
          stack.push_back({nx, ny});
        }
      }
      pieces += size >= 3;
    }
  }
  return pieces;
}

// A task named with a letter beyond ASCII: the HPGL file names it in its TASKNAME line with the
// plotter's own letter, and hp2xx, rendering that line large (the file's pens and the line's
// label, alone in a file of their own, on a plotting range fixed around it), shows the two dots
// of the "ö" as two marks above the letter's body, in the letter's cell.
TEST(SamePageHpgl, a_task_name_with_an_umlaut_shows_the_letter) {
  std::string pattern = (fs::temp_directory_path() / "zelmor-umlaut-XXXXXX").string();
  const fs::path dir = mkdtemp(pattern.data());
  const std::string task = "L\xc3\xb6sung";  // "Lösung"
  fs::copy_file(fs::path(ZELMOR_EXAMPLES) / "calib_mv.tid", dir / (task + ".tid"));
  std::ofstream(dir / "script.txt") << "type h\n";
  const Command zelmort = run(dir, "env -u DISPLAY ZELMOR_KIT_SCRIPT=script.txt '" ZELMORT_PATH
                                   "' '" + task + "' -x");
  ASSERT_EQ(zelmort.status, 0) << zelmort.out;
  const std::string file = task + ".hpg";
  const zelmor_test::HpglPlot plot = zelmor_test::readHpgl(readFile(dir / file));
  const zelmor_test::HpglLabel* line = nullptr;
  for (const zelmor_test::HpglLabel& label : plot.labels) {
    EXPECT_EQ(label.text.find('?'), std::string::npos) << label.text;
    if (label.text.starts_with("TASKNAME: ")) line = &label;
  }
  ASSERT_NE(line, nullptr);
  // HP Roman-8, the plotter's extended set, has "ö" at 0xCE.
  EXPECT_EQ(line->text, "TASKNAME: L\xce" "sung");

  // The "ö" is the twelfth character: its cell, 1.5 character widths, and the band above the
  // small letters' height, in plotter units (400 a centimetre).
  const double cell = 1.5 * line->widthCm * 400, cap = line->heightCm * 400;
  const double cellLeft = line->at.x + 11 * cell, baseline = line->at.y;
  const long x0 = std::lround(line->at.x - cell);
  const long x1 = std::lround(line->at.x + (line->text.size() + 1) * cell);
  const long y0 = std::lround(baseline - cap), y1 = std::lround(baseline + 2 * cap);
  constexpr int kDpi = 1200;
  const double widthMm = (x1 - x0) / 40.0, heightMm = (y1 - y0) / 40.0;
  const long dotsWide = std::lround(widthMm / 25.4 * kDpi);
  const long dotsHigh = std::lround(heightMm / 25.4 * kDpi);
  {
    std::istringstream in(readFile(dir / file));
    std::ofstream out(dir / "word.hpg");
    std::string text;
    for (int number = 0; std::getline(in, text); ++number) {
      if (number == 0 || text.find("LBTASKNAME: ") != std::string::npos) out << text << '\n';
    }
    // hp2xx draws nothing of a file that holds only labels: a dot in two corners of the range.
    out << "PU" << x0 << "," << y0 << ";PD" << x0 << "," << y0 << ";PU" << x1 << "," << y1
        << ";PD" << x1 << "," << y1 << ";PU;SP0;\n";
  }
  const Command hp2xx = run(
      dir, "hp2xx -q -m png -f word.png -x " + std::to_string(x0) + " -X " + std::to_string(x1) +
               " -y " + std::to_string(y0) + " -Y " + std::to_string(y1) + " -w " +
               number(widthMm) + " -h " + number(heightMm) + " -d " + std::to_string(kDpi) +
               " word.hpg && convert word.png -gravity center -crop " +
               std::to_string(dotsWide) + "x" + std::to_string(dotsHigh) + "+0+0 +repage word.png");
  ASSERT_EQ(hp2xx.status, 0) << hp2xx.out;
  const Image word = loadPicture(dir, "word.png");
  ASSERT_EQ(word.width, dotsWide);
  auto px = [&](double x) { return static_cast<int>(std::lround((x - x0) / (x1 - x0) * dotsWide)); };
  auto py = [&](double y) {
    return static_cast<int>(std::lround((y1 - y) / (y1 - y0) * dotsHigh));
  };
  keep(dir / "word.png", "hpgl_umlaut.png");
  // Above the small letters (which stand about half the capitals' height) and below the line
  // above: the dots, and nothing else of the word.
  const int top = py(baseline + 1.3 * cap), bottom = py(baseline + 0.7 * cap);
  EXPECT_EQ(inkPieces(word, px(cellLeft), top, px(cellLeft + cell), bottom), 2);
  // The "s" after it has nothing there.
  EXPECT_EQ(inkPieces(word, px(cellLeft + cell), top, px(cellLeft + 2 * cell), bottom), 0);
  fs::remove_all(dir);
}

}  // namespace

namespace {

// A symbol drawn on the page, as the dump's lines of one symbol give it: the middle of its box.
struct PlacedSymbol {
  double x = 0, y = 0;  // page units
  std::uint32_t rgb = 0;
};

struct PlacedLine {
  std::vector<std::pair<double, double>> points;
  std::uint32_t rgb = 0;
};

double distanceToSegment(double x, double y, const std::pair<double, double>& a,
                         const std::pair<double, double>& b) {
  const double dx = b.first - a.first, dy = b.second - a.second;
  const double length2 = dx * dx + dy * dy;
  double t = length2 > 0 ? ((x - a.first) * dx + (y - a.second) * dy) / length2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(x - a.first - t * dx, y - a.second - t * dy);
}

std::vector<std::pair<double, double>> pointsOf(const std::string& list) {
  static const std::regex point("(-?[0-9]+),(-?[0-9]+)");
  std::vector<std::pair<double, double>> points;
  for (auto it = std::sregex_iterator(list.begin(), list.end(), point);
       it != std::sregex_iterator(); ++it) {
    points.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
  }
  return points;
}

// The main panel of a dumped page: its symbols in the order drawn (the lines and areas of one
// symbol share the middle of their box), and every other line of the page (curves, grid, axes).
struct MainPanel {
  std::vector<PlacedSymbol> symbols;
  std::vector<PlacedLine> lines;
};

MainPanel readMainPanel(const std::string& dump) {
  MainPanel panel;
  const std::regex drawn("^(line|polygon) rgb=([0-9a-f]{6})(.*) pts=(.*)$");
  std::istringstream in(dump);
  std::string line;
  while (std::getline(in, line)) {
    std::smatch m;
    if (!std::regex_match(line, m, drawn)) continue;
    const auto rgb = static_cast<std::uint32_t>(std::stoul(m[2], nullptr, 16));
    const std::string how = m[3];
    const auto points = pointsOf(m[4]);
    // The symbols: the panel's areas and its solid hairlines but the curves, which are dashed
    // (initial) or three hairlines wide (fitted).
    const bool symbol = how.find("clip=250,155,") != std::string::npos &&
                        (m[1] == "polygon" || how.find(" hair=1 style=SOLID") != std::string::npos);
    if (!symbol) {
      if (m[1] == "line") panel.lines.push_back({points, rgb});
      continue;
    }
    double left = 1e9, right = -1e9, bottom = 1e9, top = -1e9;
    for (const auto& [x, y] : points) {
      left = std::min(left, x), right = std::max(right, x);
      bottom = std::min(bottom, y), top = std::max(top, y);
    }
    const PlacedSymbol middle{(left + right) / 2, (bottom + top) / 2, rgb};
    if (panel.symbols.empty() || std::hypot(panel.symbols.back().x - middle.x,
                                            panel.symbols.back().y - middle.y) > 1.5) {
      panel.symbols.push_back(middle);
    }
  }
  return panel;
}

// The pixels of a picture around a page point that show a colour (at least halfway from the
// white paper to it), as offsets from the point on the pixel grid.
using Mask = std::vector<std::vector<bool>>;

Mask inkAround(const Image& image, double pageHeight, double x, double y, int reach,
               std::uint32_t rgb) {
  const int cx = static_cast<int>(std::lround(x)), cy = static_cast<int>(std::lround(pageHeight - y));
  Mask mask(2 * reach + 1, std::vector<bool>(2 * reach + 1));
  for (int dy = -reach; dy <= reach; ++dy) {
    for (int dx = -reach; dx <= reach; ++dx) {
      const double px = cx + dx + 0.5, py = cy + dy + 0.5;
      mask[dy + reach][dx + reach] = closeness(image, px, py, rgb, 0xFFFFFF) >= 0.5;
    }
  }
  return mask;
}

// How alike two masks are where `use` holds: the smaller of the two shares of each one's ink
// that the other has within one pixel.
double likeness(const Mask& a, const Mask& b, const Mask& use) {
  const int n = static_cast<int>(a.size());
  auto near = [&](const Mask& m, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int nx = x + dx, ny = y + dy;
        if (nx >= 0 && ny >= 0 && nx < n && ny < n && m[ny][nx]) return true;
      }
    return false;
  };
  int inA = 0, aInB = 0, inB = 0, bInA = 0;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      if (!use[y][x]) continue;
      if (a[y][x]) ++inA, aInB += near(b, x, y);
      if (b[y][x]) ++inB, bInA += near(a, x, y);
    }
  }
  if (inA == 0 || inB == 0) return 0;
  return std::min(double(aInB) / inA, double(bInA) / inB);
}

// The legend names the symbols of the points: drawn with the used-point symbol 14 (a square with
// a dot) and the omitted-point symbol 15 (a circle) at the legend's size, each point the task
// omits looks like the sample beside "omitted data" and not like the one beside "fitted data",
// and each used point the other way round, in the PNG as ImageMagick reads it. The points are
// found by the order in which the page draws them (the task file's order) and only those clear
// of other symbols are compared, in their colour; pixels near their own curves are left out.
TEST(SamePageLegend, the_legend_shows_the_symbols_of_the_omitted_and_the_fitted_points) {
  std::string pattern = (fs::temp_directory_path() / "zelmor-legend-XXXXXX").string();
  const fs::path dir = mkdtemp(pattern.data());
  fs::create_directories(dir / "dump");
  constexpr int kSize = 20;  // symbol size and legend height, page units (one pixel each)
  {
    std::istringstream example(readFile(fs::path(ZELMOR_EXAMPLES) / "zelmor.cfg"));
    std::ofstream out(dir / "zelmor.cfg");
    std::string line;
    for (int number = 1; std::getline(example, line); ++number) {
      if (number == 14) line = "14";
      if (number == 15) line = "15";
      if (number == 16 || number == 21) line = std::to_string(kSize);
      if (number == 40) line = "2970 2099";
      out << line << '\n';
    }
  }
  // Every third measured point is omitted (a weight below 1e-5; a weight of 0 drops the line).
  std::vector<bool> omitted;
  {
    std::istringstream task(readFile(fs::path(ZELMOR_EXAMPLES) / "calib_mv.tid"));
    std::ofstream out(dir / "calib_mv.tid");
    const std::regex point("^( +[0-9.]+ +-?[0-9.]+ +)([0-9.]+E[-+][0-9]+) *$");
    std::string line;
    while (std::getline(task, line)) {
      std::smatch m;
      if (std::regex_match(line, m, point)) {
        const bool omit = omitted.size() % 3 == 1;
        omitted.push_back(omit || std::stod(m[2]) < 1e-5);
        if (omit) line = std::string(m[1]) + "1.00E-06";
      }
      out << line << '\n';
    }
  }
  ASSERT_GT(omitted.size(), 100u);
  std::ofstream(dir / "script.txt") << "type n\n";
  const Command zelmort = run(dir, "env -u DISPLAY ZELMOR_KIT_DUMP=dump ZELMOR_KIT_SCRIPT=script.txt '"
                                   ZELMORT_PATH "' calib_mv -x");
  ASSERT_EQ(zelmort.status, 0) << zelmort.out;
  fs::path dumpText;
  for (const auto& entry : fs::directory_iterator(dir / "dump")) {
    const std::string name = entry.path().filename().string();
    if (name.find("-page-PNG-DISFIN.txt") != std::string::npos) dumpText = entry.path();
  }
  ASSERT_FALSE(dumpText.empty());
  const DumpedPage page = readDump(dumpText);
  const MainPanel panel = readMainPanel(readFile(dumpText));
  ASSERT_EQ(panel.symbols.size(), omitted.size());
  const Image picture = loadPicture(dir, "calib_mv.png");
  ASSERT_EQ(picture.width, 2970);
  ASSERT_EQ(picture.height, page.height);

  // The legend's samples: the middle of a pattern four heights long, half a height before the
  // text, half a height above its base line.
  const DumpedText* omittedText = findText(page, "omitted data");
  const DumpedText* fittedText = findText(page, "fitted data");
  ASSERT_NE(omittedText, nullptr);
  ASSERT_NE(fittedText, nullptr);
  const int reach = kSize / 2 + 4;
  auto sample = [&](const DumpedText& t) {
    return inkAround(picture, page.height, t.x - 2.5 * kSize, t.y + 0.5 * kSize, reach, t.rgb);
  };
  const Mask omittedSample = sample(*omittedText), fittedSample = sample(*fittedText);

  int compared[2] = {0, 0};
  for (std::size_t i = 0; i < panel.symbols.size(); ++i) {
    const PlacedSymbol& s = panel.symbols[i];
    bool clear = true;
    for (std::size_t j = 0; j < panel.symbols.size() && clear; ++j) {
      // No other symbol reaches into the compared square.
      clear = j == i || std::max(std::abs(panel.symbols[j].x - s.x),
                                 std::abs(panel.symbols[j].y - s.y)) > reach + kSize / 2 + 2;
    }
    if (!clear) continue;
    // Pixels near a line of the symbol's colour: its curves (the fitted one is three
    // hairlines, 5.3 units, wide).
    Mask use(2 * reach + 1, std::vector<bool>(2 * reach + 1, true));
    for (const PlacedLine& placed : panel.lines) {
      if (placed.rgb != s.rgb) continue;
      const auto& curve = placed.points;
      for (std::size_t k = 1; k < curve.size(); ++k) {
        for (int dy = -reach; dy <= reach; ++dy) {
          for (int dx = -reach; dx <= reach; ++dx) {
            const double x = std::lround(s.x) + dx + 0.5, y = std::lround(s.y) - dy - 0.5;
            if (distanceToSegment(x, y, curve[k - 1], curve[k]) < 5) use[dy + reach][dx + reach] = false;
          }
        }
      }
    }
    const Mask point = inkAround(picture, page.height, s.x, s.y, reach, s.rgb);
    const double asOmitted = likeness(point, omittedSample, use);
    const double asFitted = likeness(point, fittedSample, use);
    SCOPED_TRACE("point " + std::to_string(i + 1) + (omitted[i] ? " (omitted)" : " (used)") + " at " + std::to_string(s.x) + "," + std::to_string(s.y));
    ++compared[omitted[i]];
    if (omitted[i]) {
      EXPECT_GT(asOmitted, 0.8);
      EXPECT_GT(asOmitted, asFitted + 0.2);
    } else {
      EXPECT_GT(asFitted, 0.8);
      EXPECT_GT(asFitted, asOmitted + 0.2);
    }
  }
  std::printf("compared %d omitted and %d used points with the legend\n", compared[1], compared[0]);
  EXPECT_GE(compared[1], 3);
  EXPECT_GE(compared[0], 3);
  fs::remove_all(dir);
}

}  // namespace
