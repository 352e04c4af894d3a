#include "kit/render_cairo.h"

#include <algorithm>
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

  cairo_t* cr_;
  double pageHeight_;
  RenderOptions options_;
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
  for (const Primitive& primitive : page.primitives) std::visit(renderer, primitive);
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
