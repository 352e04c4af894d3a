// The recorded page: the only contract between the drawing routines and the output devices.
// Every drawing routine resolves the kit's current settings (colour, line style, font, clipping)
// and appends self-contained primitives here; a device replays the list without ever seeing
// the kit's state. Coordinates are page units (100 per centimetre, 0.1 mm) as doubles, origin in
// the lower left corner of the page, y upward.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kit {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// A rectangle given by its lower left corner; used to clip curves to their axis system.
struct ClipRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const ClipRect&, const ClipRect&) = default;
};

// The kit's line styles, in the order of the legend's style numbers 0 to 7.
enum class LineStyle { Solid, Dot, Dash, ChainDash, ChainDot, DashMid, DotLong, DashLong };

enum class LineCap { Butt, Round };

// The whole page filled with one colour (the background, or PAGFLL).
struct Fill {
  Rgb color;
};

// A hairline is half a point, in page units (0.1 mm): a fixed share of the page on every device,
// so a raster image or an SVG document is the vector page at its own resolution, and the curves
// keep the proportion to the symbols that lets each measured point be seen beside its curve.
inline constexpr double kHairlinePageUnits = 0.5 * 254.0 / 72.0;

// An open line through the points. The visible width is the larger of `width` page units and
// `hairlines` hairlines. `dashes` holds the on/off lengths in page units (empty for a solid
// line); the pattern runs on across the vertices.
struct Polyline {
  std::vector<Point> points;
  Rgb color;
  double width = 0;
  int hairlines = 1;
  LineStyle style = LineStyle::Solid;
  std::vector<double> dashes;
  LineCap cap = LineCap::Butt;
  std::optional<ClipRect> clip;
};

// A closed area filled with one colour; `outline`, when present, is stroked one hairline wide
// in that colour.
struct Polygon {
  std::vector<Point> points;
  Rgb fill;
  std::optional<Rgb> outline;
  std::optional<ClipRect> clip;
};

// The fonts a text can be set in. Sans is the kit's everyday face (screen, raster images and
// every device until PSFONT); the other two are PSFONT's choices for the vector devices.
enum class FontFace { Sans, Helvetica, HelveticaNarrow };

// One piece of text in one font, size and colour, already laid out: text codes (exponents,
// indices, Greek letters) are resolved into runs when the text is recorded, so every device
// places the same runs at the same points.
struct TextRun {
  std::string text;  // UTF-8
  Point origin;      // start of the base line
  FontFace font = FontFace::Sans;
  double size = 0;   // em size in page units
  double angle = 0;  // degrees counter-clockwise: 0, or 90 for texts that read upward
  Rgb color;
};

// The width a polyline is stroked with, in page units.
inline double strokeWidth(const Polyline& line) {
  const double hairlines = line.hairlines > 1 ? line.hairlines : 1;
  return line.width > hairlines * kHairlinePageUnits ? line.width : hairlines * kHairlinePageUnits;
}

using Primitive = std::variant<Fill, Polyline, Polygon, TextRun>;

// One symbol on the page: the primitives [first, first + count) draw symbol `number`, `size`
// page units wide, centred on `centre`, all in one colour and clip. Two placements of the same
// symbol, size and colour differ only by where they stand, so the formats that can define a
// shape once and place it again (PostScript, EPS, PDF, SVG, Java) write each such symbol once.
struct SymbolPlacement {
  std::size_t first = 0;
  std::size_t count = 0;
  int number = 0;
  double size = 0;
  Point centre;
};

// A page as recorded between DISINI (or ERASE) and DISFIN.
struct Page {
  int width = 2970;  // page units
  int height = 2100;
  std::string device = "CONS";  // METAFL keyword, upper case, trailing blanks removed
  // The device's own page: white paper, or the black screen and images. A GIF or PNG page whose
  // background stays clear holds here the page it is meant for: its fill, if it has one.
  Rgb background{255, 255, 255};
  std::vector<Primitive> primitives;
  std::vector<SymbolPlacement> symbols;  // in the order of their primitives
};

// What a file device needs besides the page itself, as the program set it before DISINI.
struct DeviceSettings {
  std::string device = "CONS";  // METAFL keyword, upper case, trailing blanks removed
  std::string file;             // SETFIL name; an existing file is replaced
  int pixelWidth = 853;         // WINSIZ: size of raster images and of the SVG document
  int pixelHeight = 603;
  bool transparent = false;        // GIFMOD/PNGMOD ("ON", "TRANSPARENCY"): background left clear
  FontFace font = FontFace::Sans;  // PSFONT's choice, already applied to the page's text runs
  std::string pageFormat;          // SETPAG keyword ("PS4L"), empty when PAGE set the size
  std::string pageMode = "LAND";   // PAGMOD keyword
};

}  // namespace kit
