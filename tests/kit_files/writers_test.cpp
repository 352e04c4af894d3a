// The file devices' own parts, without outside programs: the dash and clip geometry, the small
// raster encoders, and the coordinates that the HPGL, WMF and Java writers put into their files.
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "kit/devices.h"
#include "kit/out_geometry.h"
#include "kit/out_hpgl.h"
#include "kit/out_java.h"
#include "kit/out_raster.h"
#include "kit/out_vector.h"
#include "kit/out_wmf.h"
#include "plot_readers.h"
#include "test_page.h"

namespace {

using kit::ClipRect;
using kit::Page;
using kit::Point;
using kit::Polygon;
using kit::Polyline;
using kit::Rgb;
using kit::TextRun;
using zelmor_test::PlotPoint;

using Pieces = std::vector<std::vector<Point>>;

// cairo and fontconfig keep the fonts they opened until the process ends; the leak checker of
// the sanitizer build would count them, so they are handed back when the tests are done.
class FontCacheRelease : public ::testing::Environment {
 public:
  void TearDown() override {
    cairo_debug_reset_static_data();
    FcFini();
  }
};

const auto* const kFontCacheRelease = ::testing::AddGlobalTestEnvironment(new FontCacheRelease);

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::filesystem::path makeTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zelmor-writers-XXXXXX").string();
  return mkdtemp(pattern.data());
}

// ---------------------------------------------------------------------------------------------
// Dashes and clipping

struct DashCase {
  const char* name;
  std::vector<Point> line;
  std::vector<double> dashes;
  Pieces expected;
};

TEST(DashPieces, follow_the_pattern_across_vertices) {
  const DashCase cases[] = {
      {"solid line comes back whole", {{0, 0}, {40, 0}}, {}, {{{0, 0}, {40, 0}}}},
      {"even dashes", {{0, 0}, {40, 0}}, {10, 10}, {{{0, 0}, {10, 0}}, {{20, 0}, {30, 0}}}},
      // The gap starts at x = 10 and runs 5 units to the corner and 5 units up.
      {"gap across a corner",
       {{0, 0}, {15, 0}, {15, 15}},
       {10, 10},
       {{{0, 0}, {10, 0}}, {{15, 5}, {15, 15}}}},
      // A dash that turns a corner keeps the corner.
      {"dash across a corner", {{0, 0}, {5, 0}, {5, 20}}, {10, 30}, {{{0, 0}, {5, 0}, {5, 5}}}},
      {"chain with a dot",
       {{0, 0}, {60, 0}},
       {30, 10, 1, 10},
       {{{0, 0}, {30, 0}}, {{40, 0}, {41, 0}}, {{51, 0}, {60, 0}}}},
  };
  for (const DashCase& c : cases) {
    const Pieces pieces = kit::dashPieces(c.line, c.dashes);
    ASSERT_EQ(pieces.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      ASSERT_EQ(pieces[i].size(), c.expected[i].size()) << c.name << " piece " << i;
      for (std::size_t k = 0; k < pieces[i].size(); ++k) {
        EXPECT_NEAR(pieces[i][k].x, c.expected[i][k].x, 1e-9) << c.name;
        EXPECT_NEAR(pieces[i][k].y, c.expected[i][k].y, 1e-9) << c.name;
      }
    }
  }
}

struct ClipCase {
  const char* name;
  std::vector<Point> line;
  Pieces expected;
};

TEST(ClipPolyline, keeps_the_parts_inside_the_rectangle) {
  const ClipRect box{50, 0, 100, 100};
  const ClipCase cases[] = {
      {"crosses both sides", {{0, 50}, {200, 50}}, {{{50, 50}, {150, 50}}}},
      {"corner inside stays joined",
       {{0, 50}, {100, 50}, {200, 50}},
       {{{50, 50}, {100, 50}, {150, 50}}}},
      {"leaves at the top and comes back",
       {{60, 50}, {60, 150}, {80, 150}, {80, 50}},
       {{{60, 50}, {60, 100}}, {{80, 100}, {80, 50}}}},
      {"wholly inside", {{60, 10}, {70, 20}, {80, 10}}, {{{60, 10}, {70, 20}, {80, 10}}}},
      {"wholly outside", {{0, 200}, {200, 200}}, {}},
      {"diagonal through a corner", {{0, -50}, {100, 50}}, {{{50, 0}, {100, 50}}}},
  };
  for (const ClipCase& c : cases) {
    const Pieces pieces = kit::clipPolyline(c.line, box);
    ASSERT_EQ(pieces.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      ASSERT_EQ(pieces[i].size(), c.expected[i].size()) << c.name;
      for (std::size_t k = 0; k < pieces[i].size(); ++k) {
        EXPECT_NEAR(pieces[i][k].x, c.expected[i][k].x, 1e-9) << c.name;
        EXPECT_NEAR(pieces[i][k].y, c.expected[i][k].y, 1e-9) << c.name;
      }
    }
  }
}

double area(const std::vector<Point>& polygon) {
  double twice = 0;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const Point& a = polygon[i];
    const Point& b = polygon[(i + 1) % polygon.size()];
    twice += a.x * b.y - b.x * a.y;
  }
  return std::abs(twice) / 2;
}

TEST(ClipPolygon, cuts_the_area_to_the_rectangle) {
  struct Case {
    const char* name;
    std::vector<Point> polygon;
    double expectedArea;
  } cases[] = {
      {"square overlapping a quarter", {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 2500},
      // Under the hypotenuse y = x + 50 from x = 50 to 100: (100^2 - 50^2) / 2.
      {"triangle cut at its sharp corner", {{0, 50}, {100, 50}, {100, 150}}, 3750},
      {"inside unchanged", {{60, 60}, {90, 60}, {90, 90}}, 450},
      {"outside vanishes", {{0, 0}, {40, 0}, {40, 40}}, 0},
  };
  const ClipRect box{50, 50, 100, 100};
  for (const Case& c : cases) {
    const std::vector<Point> clipped = kit::clipPolygon(c.polygon, box);
    EXPECT_NEAR(area(clipped), c.expectedArea, 1e-9) << c.name;
    for (const Point& p : clipped) {
      EXPECT_GE(p.x, 50 - 1e-9) << c.name;
      EXPECT_LE(p.x, 150 + 1e-9) << c.name;
      EXPECT_GE(p.y, 50 - 1e-9) << c.name;
      EXPECT_LE(p.y, 150 + 1e-9) << c.name;
    }
  }
}

TEST(TextHelpers, decode_utf8_and_find_greek_keys) {
  struct Case {
    std::string text;
    std::vector<char32_t> expected;
  } cases[] = {
      {"Ab", {U'A', U'b'}},      {"\xce\xb2=1", {0x3B2, U'=', U'1'}}, {"\xe2\x80\xa2", {0x2022}},
      {"\xff!", {0xFFFD, U'!'}}, {"x\xce", {U'x', 0xFFFD}},
  };
  for (const Case& c : cases) EXPECT_EQ(kit::decodeUtf8(c.text), c.expected) << c.text;

  const std::pair<char32_t, char> keys[] = {{0x3B1, 'a'}, {0x3B2, 'b'}, {0x3C7, 'c'},
                                            {0x3C9, 'w'}, {0x394, 'D'}, {0x3A9, 'W'},
                                            {0x3C2, 'V'}, {U'b', 0},    {0x3A2, 0}};
  for (const auto& [code, key] : keys) EXPECT_EQ(kit::greekKey(code), key) << int(code);
}

// ---------------------------------------------------------------------------------------------
// Raster images and their encoders

kit::RasterImage image(int width, int height, std::vector<std::uint32_t> pixels) {
  kit::RasterImage img;
  img.width = width;
  img.height = height;
  img.pixels = std::move(pixels);
  img.pixelsPerMetre = 1000;
  return img;
}

TEST(RasterEncoders, ppm_holds_the_pixels_row_by_row) {
  const std::string ppm = kit::encodePpm(image(2, 1, {0xFF102030, 0xFFA0B0C0}));
  EXPECT_EQ(ppm, std::string("P6\n2 1\n255\n\x10\x20\x30\xA0\xB0\xC0", 17));
}

TEST(RasterEncoders, bmp_rows_run_bottom_up_padded_to_four_bytes) {
  const std::string bmp = kit::encodeBmp(image(1, 2, {0xFF010203, 0xFF040506}));
  ASSERT_EQ(bmp.size(), 62u);  // 14 + 40 header bytes, two rows of 3 + 1 bytes
  auto u32 = [&](std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, bmp.data() + at, 4);
    return v;
  };
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(u32(2), 62u);     // file size
  EXPECT_EQ(u32(10), 54u);    // pixel offset
  EXPECT_EQ(u32(18), 1u);     // width
  EXPECT_EQ(u32(22), 2u);     // height, positive: bottom-up
  EXPECT_EQ(u32(38), 1000u);  // pixels per metre
  EXPECT_EQ(bmp[28], 24);     // bits per pixel
  EXPECT_EQ(bmp.substr(54), std::string("\x06\x05\x04\x00\x03\x02\x01\x00", 8));
}

TEST(RasterImage, fills_the_background_unless_transparent) {
  Page page;
  page.width = 200;
  page.height = 100;
  page.background = {10, 20, 30};
  Polygon left;
  left.points = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  left.fill = {200, 0, 0};
  page.primitives.push_back(left);
  struct Case {
    bool transparent;
    std::uint32_t leftPixel, rightPixel;
  } cases[] = {{false, 0xFFC80000, 0xFF0A141E}, {true, 0xFFC80000, 0x00000000}};
  for (const Case& c : cases) {
    const kit::RasterImage img = kit::renderRasterImage(page, 20, 10, c.transparent);
    ASSERT_EQ(img.pixels.size(), 200u);
    EXPECT_EQ(img.pixels[5 * 20 + 4], c.leftPixel) << c.transparent;
    EXPECT_EQ(img.pixels[5 * 20 + 15], c.rightPixel) << c.transparent;
    EXPECT_NEAR(img.pixelsPerMetre, 20 / 0.02, 1e-9);  // 200 page units are 2 cm
  }
}

struct GifMemory {
  const std::string* bytes;
  std::size_t at = 0;
};

int readGifBytes(GifFileType* gif, GifByteType* out, int length) {
  auto* memory = static_cast<GifMemory*>(gif->UserData);
  const int n = static_cast<int>(std::min<std::size_t>(length, memory->bytes->size() - memory->at));
  std::memcpy(out, memory->bytes->data() + memory->at, n);
  memory->at += n;
  return n;
}

// The page's colours come back exactly; an antialiased edge, halfway between a colour and the
// background, takes a shade between them instead of either end.
TEST(RasterEncoders, gif_palette_holds_the_colours_and_shades_towards_the_background) {
  const std::uint32_t red = 0xFFAA0000, grey = 0xFF555555, white = 0xFFFFFFFF;
  const std::uint32_t halfRed = 0xFFD48080;
  const std::vector<std::uint32_t> colours{0xAA0000, 0x555555, 0xFFFFFF};
  struct Case {
    bool transparent;
    std::vector<std::uint32_t> pixels;
  } cases[] = {
      {false, {white, red, grey, red, halfRed, grey}},
      {true, {0x00000000, red, grey, 0x00000000, white, halfRed}},
  };
  for (const Case& c : cases) {
    kit::RasterImage img = image(3, 2, c.pixels);
    img.background = 0xFFFFFF;
    std::string bytes, problem;
    ASSERT_TRUE(kit::encodeGif(img, colours, c.transparent, bytes, problem)) << problem;
    GifMemory memory{&bytes};
    int error = 0;
    GifFileType* gif = DGifOpen(&memory, readGifBytes, &error);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    ASSERT_EQ(gif->ImageCount, 1);
    const ColorMapObject* map = gif->SColorMap;
    ASSERT_NE(map, nullptr);
    EXPECT_LE(map->ColorCount, 256);
    GraphicsControlBlock control{};
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, 0, &control);
    EXPECT_EQ(control.TransparentColor != NO_TRANSPARENT_COLOR, c.transparent);
    const GifByteType* raster = gif->SavedImages[0].RasterBits;
    for (std::size_t i = 0; i < c.pixels.size(); ++i) {
      const int index = raster[i];
      if ((c.pixels[i] >> 24) == 0) {
        EXPECT_EQ(index, control.TransparentColor) << i;
        continue;
      }
      EXPECT_NE(index, control.TransparentColor) << i;
      const GifColorType color = map->Colors[index];
      const std::uint32_t rgb = (color.Red << 16) | (color.Green << 8) | color.Blue;
      if (c.pixels[i] == halfRed) {
        // Within one of the sixteen steps from red to white.
        EXPECT_NEAR(color.Red, 0xD4, 4) << i;
        EXPECT_NEAR(color.Green, 0x80, 9) << i;
        EXPECT_NEAR(color.Blue, 0x80, 9) << i;
      } else {
        EXPECT_EQ(rgb, c.pixels[i] & 0xFFFFFF) << i;
      }
    }
    DGifCloseFile(gif, &error);
  }
}

// ---------------------------------------------------------------------------------------------
// HPGL and WMF coordinates

Polyline polyline(std::vector<Point> points, Rgb color, double width = 0) {
  Polyline line;
  line.points = std::move(points);
  line.color = color;
  line.width = width;
  return line;
}

TextRun textRun(std::string text, Point at, double size, double angle = 0) {
  TextRun run;
  run.text = std::move(text);
  run.origin = at;
  run.size = size;
  run.angle = angle;
  return run;
}

// A page of 1000 by 500 units with one primitive of each kind whose file coordinates are
// worked out by hand in the tests below.
Page coordinatePage() {
  Page page;
  page.width = 1000;
  page.height = 500;
  page.primitives.push_back(polyline({{10, 20}, {110, 20}, {110, 70}}, {170, 0, 0}, 3));
  Polyline dashed = polyline({{0, 400}, {40, 400}}, {0, 0, 170});
  dashed.dashes = {10, 10};
  page.primitives.push_back(dashed);
  Polyline clipped = polyline({{0, 300}, {200, 300}}, {0, 0, 170});
  clipped.clip = ClipRect{50, 250, 100, 100};
  page.primitives.push_back(clipped);
  Polygon triangle;
  triangle.points = {{100, 100}, {200, 100}, {150, 200}};
  triangle.fill = {0, 170, 0};
  page.primitives.push_back(triangle);
  // Helvetica's advances: A and V 0.667 em, l 0.222 em, g 0.556 em.
  page.primitives.push_back(textRun("AV", {100, 200}, 50, 90));
  page.primitives.push_back(textRun("lg\xce\xb2", {100, 200}, 100));
  return page;
}

TEST(HpglWriter, puts_lines_areas_and_labels_at_four_plotter_units_per_page_unit) {
  const zelmor_test::HpglPlot plot = zelmor_test::readHpgl(kit::encodeHpgl(coordinatePage()));
  EXPECT_TRUE(plot.unknown.empty());

  struct StrokeCase {
    std::vector<PlotPoint> points;
    std::uint32_t color;
    double widthMm;
  } strokes[] = {
      {{{40, 80}, {440, 80}, {440, 280}}, 0xAA0000, 0.3},
      // A hairline is half a point: 0.5 / 72 inch = 0.176 mm.
      {{{0, 1600}, {40, 1600}}, 0x0000AA, 0.176},
      {{{80, 1600}, {120, 1600}}, 0x0000AA, 0.176},
      {{{200, 1200}, {600, 1200}}, 0x0000AA, 0.176},
  };
  // The lines, then the strokes of the beta (below).
  ASSERT_EQ(plot.strokes.size(), std::size(strokes) + 1);
  for (std::size_t i = 0; i < std::size(strokes); ++i) {
    EXPECT_EQ(plot.strokes[i].points, strokes[i].points) << i;
    EXPECT_EQ(plot.penColor.at(plot.strokes[i].pen), strokes[i].color) << i;
    EXPECT_NEAR(plot.strokes[i].widthMm, strokes[i].widthMm, 0.0005) << i;
  }

  ASSERT_EQ(plot.areas.size(), 1u);
  EXPECT_EQ(plot.areas[0].points, (std::vector<PlotPoint>{{400, 400}, {800, 400}, {600, 800}}));
  EXPECT_EQ(plot.penColor.at(plot.areas[0].pen), 0x00AA00u);

  ASSERT_EQ(plot.labels.size(), 2u);
  const zelmor_test::HpglLabel& upright = plot.labels[0];
  EXPECT_EQ(upright.text, "AV");
  EXPECT_EQ(upright.at, (PlotPoint{400, 800}));
  EXPECT_NEAR(upright.run, 0, 1e-4);
  EXPECT_NEAR(upright.rise, 1, 1e-4);
  EXPECT_NEAR(upright.heightCm, 0.718 * 50 / 100, 1e-4);
  // Two characters of 1.5 widths each span the text's 2 x 0.667 x 50 units.
  EXPECT_NEAR(upright.widthCm, 2 * 0.667 * 50 / 3 / 100, 0.002);
  EXPECT_EQ(plot.penColor.at(upright.pen), 0x000000u);
  // The plotter's font has no Greek: beta is drawn, in the text's pen, inside the advance the kit
  // gives it after "lg" (0.778 em, so from 178 page units on), from its descender at -0.2 em to
  // its top at 0.7 em (a Latin "b" would not reach below the base line).
  EXPECT_EQ(plot.labels[1].text, "lg");
  EXPECT_EQ(plot.labels[1].at, (PlotPoint{400, 800}));
  const zelmor_test::HpglStroke& beta = plot.strokes.back();
  EXPECT_EQ(plot.penColor.at(beta.pen), 0x000000u);
  EXPECT_NEAR(beta.widthMm, 0.05 * 100 / 10, 1e-3);  // a twentieth of the em
  long left = beta.points[0].x, right = left, bottom = beta.points[0].y, top = bottom;
  for (const PlotPoint& p : beta.points) {
    left = std::min(left, p.x);
    right = std::max(right, p.x);
    bottom = std::min(bottom, p.y);
    top = std::max(top, p.y);
  }
  EXPECT_GT(left, 4 * 178);
  EXPECT_LT(right, 4 * (178 + 60));
  EXPECT_EQ(bottom, 4 * (200 - 20));
  EXPECT_EQ(top, 4 * (200 + 70));
}

TEST(WmfWriter, flips_y_and_keeps_page_units) {
  const zelmor_test::WmfPlot plot = zelmor_test::readWmf(kit::encodeWmf(coordinatePage()));
  EXPECT_TRUE(plot.placeable);
  EXPECT_TRUE(plot.checksumGood);
  EXPECT_TRUE(plot.sizeGood);
  EXPECT_TRUE(plot.endsWithEof);
  EXPECT_EQ(plot.unknownRecords, 0);
  EXPECT_EQ(plot.deleteOfFreeSlot, 0);
  EXPECT_EQ((std::vector<int>{plot.left, plot.top, plot.right, plot.bottom, plot.unitsPerInch}),
            (std::vector<int>{0, 0, 1000, 500, 254}));
  EXPECT_EQ(plot.windowWidth, 1000);
  EXPECT_EQ(plot.windowHeight, 500);

  struct LineCase {
    std::vector<PlotPoint> points;
    std::uint32_t colorRef;
    int width;
  } lines[] = {
      {{{10, 480}, {110, 480}, {110, 430}}, 0x0000AA, 3},
      {{{0, 100}, {10, 100}}, 0xAA0000, 2},  // a hairline rounds to 2 units
      {{{20, 100}, {30, 100}}, 0xAA0000, 2},
      {{{50, 200}, {150, 200}}, 0xAA0000, 2},
  };
  ASSERT_EQ(plot.polylines.size(), std::size(lines));
  for (std::size_t i = 0; i < std::size(lines); ++i) {
    EXPECT_EQ(plot.polylines[i].points, lines[i].points) << i;
    EXPECT_EQ(plot.polylines[i].pen.color, lines[i].colorRef) << i;
    EXPECT_EQ(plot.polylines[i].pen.width, lines[i].width) << i;
  }
  // The page's background comes first and covers the page.
  ASSERT_EQ(plot.polygons.size(), 2u);
  EXPECT_EQ(plot.polygons[0].points,
            (std::vector<PlotPoint>{{0, 500}, {1000, 500}, {1000, 0}, {0, 0}}));
  EXPECT_EQ(plot.polygons[0].brushColor, 0xFFFFFFu);
  EXPECT_EQ(plot.polygons[1].points, (std::vector<PlotPoint>{{100, 400}, {200, 400}, {150, 300}}));
  EXPECT_EQ(plot.polygons[1].brushColor, 0x00AA00u);
  EXPECT_EQ(plot.polygons[1].pen.style, 5);  // no outline

  // Each character's advance as the kit measured it, rounded so that the sum stays on the
  // measured end: A and V at 50 units are 33.35 each (33, then 66.7 - 33 = 34).
  struct TextCase {
    std::string bytes;
    std::vector<int> dx;
    PlotPoint at;
    int height, escapement, charset;
    std::string face;
  } texts[] = {
      {"AV", {33, 34}, {100, 300}, -50, 900, 0, "Arial"},
      {"lg", {22, 56}, {100, 300}, -100, 0, 0, "Arial"},
      // After "lg", 0.778 em on: beta in the Symbol font, by its key.
      {"b", {}, {178, 300}, -100, 0, 2, "Symbol"},
  };
  ASSERT_EQ(plot.texts.size(), std::size(texts));
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    EXPECT_EQ(plot.texts[i].bytes, texts[i].bytes) << i;
    if (texts[i].dx.empty()) {
      // The fallback face's beta: about half an em.
      ASSERT_EQ(plot.texts[i].dx.size(), 1u);
      EXPECT_GT(plot.texts[i].dx[0], 40);
      EXPECT_LT(plot.texts[i].dx[0], 70);
    } else {
      EXPECT_EQ(plot.texts[i].dx, texts[i].dx) << i;
    }
    EXPECT_EQ(plot.texts[i].at, texts[i].at) << i;
    EXPECT_EQ(plot.texts[i].font.height, texts[i].height) << i;
    EXPECT_EQ(plot.texts[i].font.escapement, texts[i].escapement) << i;
    EXPECT_EQ(plot.texts[i].font.charset, texts[i].charset) << i;
    EXPECT_EQ(plot.texts[i].font.face, texts[i].face) << i;
    EXPECT_EQ(plot.texts[i].backgroundMode, 1) << i;  // transparent: no box behind the text
  }
}

TEST(WmfWriter, splits_long_lines_into_joined_records) {
  Page page;
  page.width = 30000;
  page.height = 100;
  Polyline line = polyline({}, {0, 0, 0}, 1);
  for (int i = 0; i < 40000; ++i) line.points.push_back({i * 0.5, 10.0 + i % 2});
  page.primitives.push_back(line);
  const zelmor_test::WmfPlot plot = zelmor_test::readWmf(kit::encodeWmf(page));
  EXPECT_TRUE(plot.sizeGood);
  // Records of at most 16383 points; each starts where the one before ended.
  ASSERT_EQ(plot.polylines.size(), 3u);
  EXPECT_EQ(plot.polylines[0].points.size(), 16383u);
  EXPECT_EQ(plot.polylines[1].points.size(), 16383u);
  EXPECT_EQ(plot.polylines[2].points.size(), 40000u - 2 * 16382u);
  EXPECT_EQ(plot.polylines[0].points.back(), plot.polylines[1].points.front());
  EXPECT_EQ(plot.polylines[1].points.back(), plot.polylines[2].points.front());
  // The last point, (19999.5, 11), rounds to 20000 and is flipped to 100 - 11.
  EXPECT_EQ(plot.polylines[2].points.back(), (PlotPoint{20000, 89}));
}

// ---------------------------------------------------------------------------------------------
// Java source

std::vector<std::string> javaDataLiterals(const std::string& source) {
  std::vector<std::string> literals;
  const std::size_t start = source.find("static final String[] DATA = {");
  const std::size_t end = source.find("};", start);
  std::size_t at = start;
  while (true) {
    const std::size_t open = source.find("\n    \"", at);
    if (open == std::string::npos || open > end) break;
    const std::size_t close = source.find("\",\n", open + 6);
    literals.push_back(source.substr(open + 6, close - open - 6));
    at = close;
  }
  return literals;
}

TEST(JavaWriter, escapes_texts_for_java_string_literals) {
  struct Case {
    std::string text;
    std::string literal;
  } cases[] = {
      {"a\"b", "a\\\"b"},
      {"c\\d", "c\\\\d"},
      {"line\nend", "line\\012end"},
      {"\xce\xb2", "\\u03b2"},
      {"\xf0\x9d\x9b\xbd", "\\ud835\\udefd"},  // outside the BMP: a surrogate pair
  };
  for (const Case& c : cases) {
    Page page;
    page.primitives.push_back(textRun(c.text, {0, 0}, 30));
    const std::string source = kit::encodeJava(page);
    const std::vector<std::string> literals = javaDataLiterals(source);
    ASSERT_EQ(literals.size(), 1u) << c.text;
    EXPECT_NE(literals[0].find(" " + c.literal + " "), std::string::npos)
        << c.text << " in " << literals[0];
  }
}

TEST(JavaWriter, keeps_every_string_constant_below_javas_limit) {
  const std::string source = kit::encodeJava(zelmor_test::makeLargePage(10, 999));
  EXPECT_NE(source.find("public class ZelmorPlot "), std::string::npos);
  const std::vector<std::string> literals = javaDataLiterals(source);
  ASSERT_GT(literals.size(), 1u);
  std::string joined;
  for (const std::string& literal : literals) {
    EXPECT_LE(literal.size(), kit::kJavaChunkLength);
    joined += literal;
  }
  // Every curve point is in the data: 10 curves of 999 points in each of four lines (initial,
  // fitted and two residual lines), each line one "L" command.
  const std::regex curve("L 999 ");
  EXPECT_EQ(std::distance(std::sregex_iterator(joined.begin(), joined.end(), curve),
                          std::sregex_iterator()),
            40);
}

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

// The large page's 29,970 dots in three panels, ten shapes (one colour a curve): each shape is
// written once and placed at every dot, in the formats that can place a shape again. Under the
// sanitizers every access into cairo's recording surfaces is checked and that page takes minutes;
// there three curves of 40 points show the same property within seconds.
#ifdef ZELMOR_SANITIZED_BUILD
constexpr int kReuseCurves = 3;
constexpr int kReusePoints = 40;
#else
constexpr int kReuseCurves = 10;
constexpr int kReusePoints = 999;
#endif

TEST(SymbolReuse, a_symbol_is_written_once_and_placed_at_every_point) {
  const kit::Page page = zelmor_test::makeLargePage(kReuseCurves, kReusePoints);
  const std::size_t curves = kReuseCurves;
  const std::size_t placements = 3 * curves * kReusePoints;
  ASSERT_EQ(page.symbols.size(), placements);
  const std::string java = kit::encodeJava(page);
  std::string joined;
  for (const std::string& literal : javaDataLiterals(java)) joined += literal;
  EXPECT_EQ(occurrences(joined, "Y "), curves);
  EXPECT_EQ(occurrences(joined, "M "), placements);

  kit::DeviceSettings settings;
  std::string bytes, problem;
  ASSERT_TRUE(kit::encodeVectorPage(page, settings, kit::VectorFormat::Svg, bytes, problem))
      << problem;
  EXPECT_EQ(occurrences(bytes, "<use xlink:href=\"#surface"), placements);
  ASSERT_TRUE(kit::encodeVectorPage(page, settings, kit::VectorFormat::PostScript, bytes, problem))
      << problem;
  EXPECT_EQ(occurrences(bytes, "/Form findresource execform"), placements);
  EXPECT_LE(occurrences(bytes, "/Form defineresource"), curves);
}

// ---------------------------------------------------------------------------------------------
// Devices and files

TEST(DeviceFiles, names_and_extensions) {
  const std::pair<const char*, const char*> cases[] = {
      {"PS  ", ".ps"},  {"EPS ", ".eps"}, {"PDF ", ".pdf"}, {"HPGL", ".hpg"}, {"SVG ", ".svg"},
      {"JAVA", ".jav"}, {"WMF ", ".wmf"}, {"TIFF", ".tif"}, {"PNG ", ".png"}, {"PPM ", ".ppm"},
      {"BMP ", ".bmp"}, {"GIF ", ".gif"}, {"png", ".png"},  {"CONS", ""},     {"XWIN", ""},
  };
  for (const auto& [device, extension] : cases) {
    EXPECT_EQ(kit::deviceFileExtension(device), extension) << device;
  }
}

class DeviceFileTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = makeTempDir(); }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  bool write(const Page& page, kit::DeviceSettings settings) {
    return kit::writeDeviceFile(page, settings,
                                [this](std::string_view line) { warnings_.emplace_back(line); });
  }

  static Page smallPage() {
    Page page;
    page.width = 200;
    page.height = 100;
    page.background = {10, 20, 30};
    return page;
  }

  std::filesystem::path dir_;
  std::vector<std::string> warnings_;
};

TEST_F(DeviceFileTest, refuses_an_unknown_device_with_a_warning) {
  kit::DeviceSettings settings;
  settings.device = "XWIN";
  settings.file = (dir_ / "plot.x").string();
  EXPECT_FALSE(write(smallPage(), settings));
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_NE(warnings_[0].find("XWIN"), std::string::npos) << warnings_[0];
  EXPECT_FALSE(std::filesystem::exists(dir_ / "plot.x"));
}

TEST_F(DeviceFileTest, reports_a_file_that_cannot_be_created_and_goes_on) {
  const char* devices[] = {"PDF", "PNG", "GIF", "HPGL", "WMF", "JAVA", "TIFF"};
  for (const char* device : devices) {
    warnings_.clear();
    kit::DeviceSettings settings;
    settings.device = device;
    settings.file = (dir_ / "missing" / "plot.out").string();
    EXPECT_FALSE(write(smallPage(), settings)) << device;
    ASSERT_EQ(warnings_.size(), 1u) << device;
    EXPECT_NE(warnings_[0].find(settings.file), std::string::npos) << warnings_[0];
  }
}

TEST_F(DeviceFileTest, replaces_an_existing_file) {
  const std::filesystem::path file = dir_ / "plot.ppm";
  std::ofstream(file) << std::string(100000, 'x');
  kit::DeviceSettings settings;
  settings.device = "PPM ";
  settings.file = file.string();
  settings.pixelWidth = 10;
  settings.pixelHeight = 5;
  ASSERT_TRUE(write(smallPage(), settings));
  const std::string bytes = readFile(file);
  ASSERT_EQ(bytes.size(), std::string("P6\n10 5\n255\n").size() + 10 * 5 * 3);
  // The page's background fills every pixel.
  EXPECT_EQ(bytes.substr(bytes.size() - 3), "\x0a\x14\x1e");
  EXPECT_TRUE(warnings_.empty());
}

TEST_F(DeviceFileTest, names_an_unnamed_file_after_the_kit) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  kit::DeviceSettings settings;
  settings.device = "HPGL";
  settings.file = "";
  const bool written = write(smallPage(), settings);
  std::filesystem::current_path(before);
  EXPECT_TRUE(written);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "dislin.hpg"));
}

TEST_F(DeviceFileTest, leaves_only_gif_and_png_transparent) {
  struct Case {
    const char* device;
    const char* name;
    bool clearBackground;
  } cases[] = {{"PPM", "plot.ppm", false}, {"BMP", "plot.bmp", false}};
  for (const Case& c : cases) {
    kit::DeviceSettings settings;
    settings.device = c.device;
    settings.file = (dir_ / c.name).string();
    settings.pixelWidth = 4;
    settings.pixelHeight = 2;
    settings.transparent = true;
    ASSERT_TRUE(write(smallPage(), settings)) << c.device;
    const std::string bytes = readFile(settings.file);
    // The last pixel of PPM and the last of BMP's top row hold the background, not black.
    const std::string pixel = bytes.substr(bytes.size() - 3);
    EXPECT_TRUE(pixel == "\x0a\x14\x1e" || pixel == "\x1e\x14\x0a") << c.device;
  }
}

}  // namespace
