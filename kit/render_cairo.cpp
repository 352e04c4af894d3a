#include "kit/render_cairo.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>

#include "kit/fonts.h"

namespace kit {

namespace {

class PageRenderer {
 public:
  PageRenderer(cairo_t* cr, int pageHeight, const RenderOptions& options)
      : cr_(cr), pageHeight_(pageHeight), options_(options) {}

  void operator()(const Fill& fill) {
    setColor(fill.color);
    cairo_paint(cr_);
  }

  void operator()(const Polyline& line) {
    if (line.points.size() < 2) return;
    cairo_save(cr_);
    applyClip(line.clip);
    setColor(line.color);
    cairo_set_line_width(cr_, strokeWidth(line) * options_.scale);
    cairo_set_line_cap(cr_,
                       line.cap == LineCap::Round ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    if (!line.dashes.empty()) {
      std::vector<double> dashes;
      for (double d : line.dashes) dashes.push_back(d * options_.scale);
      cairo_set_dash(cr_, dashes.data(), static_cast<int>(dashes.size()), 0);
    }
    tracePath(line.points);
    cairo_stroke(cr_);
    cairo_restore(cr_);
  }

  void operator()(const Polygon& polygon) {
    if (polygon.points.size() < 3) return;
    cairo_save(cr_);
    applyClip(polygon.clip);
    tracePath(polygon.points);
    cairo_close_path(cr_);
    setColor(polygon.fill);
    if (polygon.outline) {
      cairo_fill_preserve(cr_);
      setColor(*polygon.outline);
      cairo_set_line_width(cr_, kHairlinePageUnits * options_.scale);
      cairo_stroke(cr_);
    } else {
      cairo_fill(cr_);
    }
    cairo_restore(cr_);
  }

  // Draws the primitives of a placement, each shape once into a recording surface (in device
  // units, centred on the symbol's point) that every placement of it paints.
  void operator()(const SymbolPlacement& placement, const Page& page) {
    const Primitive& firstPart = page.primitives[placement.first];
    const Rgb color = std::holds_alternative<Polygon>(firstPart)
                          ? std::get<Polygon>(firstPart).fill
                          : std::get<Polyline>(firstPart).color;
    const std::optional<ClipRect>& clip = std::holds_alternative<Polygon>(firstPart)
                                              ? std::get<Polygon>(firstPart).clip
                                              : std::get<Polyline>(firstPart).clip;
    const SymbolKey key{placement.number, placement.size, (color.r << 16) | (color.g << 8) | color.b};
    auto found = symbols_.find(key);
    if (found == symbols_.end()) {
      found = symbols_.emplace(key, recordShape(placement, page)).first;
    }
    cairo_save(cr_);
    applyClip(clip);
    const double reach = shapeReach(placement);
    cairo_set_source_surface(cr_, found->second, deviceX(placement.centre.x) - reach,
                             deviceY(placement.centre.y) - reach);
    cairo_paint(cr_);
    cairo_restore(cr_);
  }

  ~PageRenderer() {
    for (auto& [key, surface] : symbols_) cairo_surface_destroy(surface);
  }
  PageRenderer(const PageRenderer&) = delete;
  PageRenderer& operator=(const PageRenderer&) = delete;

  void operator()(const TextRun& run) {
    if (run.text.empty() || run.size <= 0) return;
    cairo_save(cr_);
    selectFace(cr_, run.font);
    cairo_set_font_size(cr_, run.size * options_.scale);
    setColor(run.color);
    cairo_move_to(cr_, deviceX(run.origin.x), deviceY(run.origin.y));
    // The page's angles turn counter-clockwise with y up; cairo's y runs down.
    if (run.angle != 0) cairo_rotate(cr_, -run.angle * 3.14159265358979323846 / 180.0);
    cairo_show_text(cr_, run.text.c_str());
    cairo_restore(cr_);
  }

 private:
  double deviceX(double x) const { return x * options_.scale; }
  double deviceY(double y) const { return (pageHeight_ - y) * options_.scale; }

  void setColor(const Rgb& c) { cairo_set_source_rgb(cr_, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

  void tracePath(const std::vector<Point>& points) {
    cairo_new_path(cr_);
    cairo_move_to(cr_, deviceX(points[0].x), deviceY(points[0].y));
    for (std::size_t i = 1; i < points.size(); ++i) {
      cairo_line_to(cr_, deviceX(points[i].x), deviceY(points[i].y));
    }
  }

  void applyClip(const std::optional<ClipRect>& clip) {
    if (!clip) return;
    cairo_new_path(cr_);
    cairo_rectangle(cr_, deviceX(clip->x), deviceY(clip->y + clip->height),
                    clip->width * options_.scale, clip->height * options_.scale);
    cairo_clip(cr_);
  }

  using SymbolKey = std::tuple<int, double, std::uint32_t>;  // number, size, colour

  // Half the side of the square, in device units, that holds a symbol with its outline.
  double shapeReach(const SymbolPlacement& placement) const {
    return (placement.size + 4 * kHairlinePageUnits) * options_.scale;
  }

  cairo_surface_t* recordShape(const SymbolPlacement& placement, const Page& page) {
    // The shape's box with room for its outline, in device units around the point.
    // cairo's SVG surface cuts a source at its origin, so the box starts there and the point
    // lies at its middle.
    const double reach = shapeReach(placement);
    const cairo_rectangle_t extents{0, 0, 2 * reach, 2 * reach};
    cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
    cairo_t* shape = cairo_create(surface);
    cairo_translate(shape, reach - deviceX(placement.centre.x), reach - deviceY(placement.centre.y));
    PageRenderer parts(shape, static_cast<int>(pageHeight_), options_);
    for (std::size_t i = placement.first; i < placement.first + placement.count; ++i) {
      std::visit(
          [&](auto part) {
            using T = decltype(part);
            if constexpr (std::is_same_v<T, Polyline> || std::is_same_v<T, Polygon>) {
              part.clip.reset();  // each placement is clipped where it is painted
            }
            parts(part);
          },
          page.primitives[i]);
    }
    cairo_destroy(shape);
    // PostScript keeps a source surface as a form, written once, only when it carries an id
    // (SVG writes each source surface once anyway). cairo holds the id until it lets the
    // surface go, and frees it then.
    if (cairo_surface_get_type(cairo_get_target(cr_)) != CAIRO_SURFACE_TYPE_PS) return surface;
    const std::string id = "zelmor-symbol-" + std::to_string(symbols_.size());
    char* held = static_cast<char*>(std::malloc(id.size()));
    if (held != nullptr) {
      std::memcpy(held, id.data(), id.size());
      cairo_surface_set_mime_data(surface, CAIRO_MIME_TYPE_UNIQUE_ID,
                                  reinterpret_cast<const unsigned char*>(held), id.size(),
                                  std::free, held);
    }
    return surface;
  }

  cairo_t* cr_;
  double pageHeight_;
  RenderOptions options_;
  std::map<SymbolKey, cairo_surface_t*> symbols_;
};

}  // namespace

namespace {

void prepareContext(cairo_t* cr) {
  cairo_font_options_t* fontOptions = cairo_font_options_create();
  // Glyph advances must not snap to pixels: the kit lays texts out with unhinted metrics, and
  // every device has to place the same glyphs at the same points.
  cairo_font_options_set_hint_metrics(fontOptions, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(fontOptions, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, fontOptions);
  cairo_font_options_destroy(fontOptions);
}

}  // namespace

void renderPage(cairo_t* cr, const Page& page, const RenderOptions& options) {
  cairo_save(cr);
  prepareContext(cr);
  PageRenderer renderer(cr, page.height, options);
  std::size_t next = 0;  // the next placement of a symbol
  for (std::size_t i = 0; i < page.primitives.size(); ++i) {
    while (next < page.symbols.size() && page.symbols[next].first < i) ++next;
    if (options.reuseSymbols && next < page.symbols.size() && page.symbols[next].first == i) {
      renderer(page.symbols[next], page);
      i += page.symbols[next].count - 1;
      continue;
    }
    std::visit(renderer, page.primitives[i]);
  }
  cairo_restore(cr);
}

void renderPrimitive(cairo_t* cr, const Primitive& primitive, int pageHeight,
                     const RenderOptions& options) {
  cairo_save(cr);
  prepareContext(cr);
  PageRenderer renderer(cr, pageHeight, options);
  std::visit(renderer, primitive);
  cairo_restore(cr);
}

}  // namespace kit
