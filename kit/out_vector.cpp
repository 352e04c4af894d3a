#include "kit/out_vector.h"

#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kit/out_geometry.h"
#include "kit/render_cairo.h"

namespace kit {

namespace {

// A4 in whole points, as PostScript printers name it: cairo turns its y axis about the paper's
// height rounded up, so a fractional height would move the page off the paper's centre.
constexpr double kA4LongPoints = 842;
constexpr double kA4ShortPoints = 595;

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// cairo's EPS bounding box encloses only the ink; an EPS figure of the kit is the whole page,
// margins included, so that it lines up with the page coordinates when placed in a document.
void setPageBoundingBox(std::string& eps, double width, double height) {
  char box[160];
  std::snprintf(box, sizeof box, "%%%%BoundingBox: 0 0 %d %d",
                static_cast<int>(std::ceil(width - 1e-9)),
                static_cast<int>(std::ceil(height - 1e-9)));
  char hiRes[160];
  std::snprintf(hiRes, sizeof hiRes, "%%%%HiResBoundingBox: 0 0 %.6f %.6f", width, height);
  char pageBox[160];
  std::snprintf(pageBox, sizeof pageBox, "%%%%PageBoundingBox: 0 0 %d %d",
                static_cast<int>(std::ceil(width - 1e-9)),
                static_cast<int>(std::ceil(height - 1e-9)));
  const std::pair<std::string_view, std::string_view> replacements[] = {
      {"%%BoundingBox:", box}, {"%%HiResBoundingBox:", hiRes}, {"%%PageBoundingBox:", pageBox}};
  // The exact size follows the integer box when cairo wrote none of its own.
  const bool hasHiRes = eps.find("\n%%HiResBoundingBox:") != std::string::npos;
  std::string out;
  out.reserve(eps.size());
  std::size_t pos = 0;
  while (pos < eps.size()) {
    std::size_t end = eps.find('\n', pos);
    if (end == std::string::npos) end = eps.size();
    std::string_view line(eps.data() + pos, end - pos);
    bool replaced = false;
    for (const auto& [key, text] : replacements) {
      if (line.starts_with(key) && line.find("(atend)") == std::string_view::npos) {
        out += text;
        if (key == "%%BoundingBox:" && !hasHiRes) {
          out += '\n';
          out += hiRes;
        }
        replaced = true;
        break;
      }
    }
    if (!replaced) out += line;
    if (end < eps.size()) out += '\n';
    pos = end + 1;
  }
  eps = std::move(out);
}

}  // namespace

Paper postScriptPaper(const Page& page, const DeviceSettings& settings) {
  const std::string& format = settings.pageFormat;
  if (format == "PS4L" || format == "DA4L") return {kA4LongPoints, kA4ShortPoints};
  if (format == "PS4P" || format == "DA4P") return {kA4ShortPoints, kA4LongPoints};
  return {page.width * kPointsPerPageUnit, page.height * kPointsPerPageUnit};
}

bool encodeVectorPage(const Page& page, const DeviceSettings& settings, VectorFormat format,
                      std::string& bytes, std::string& problem) {
  bytes.clear();
  const double pageWidthPt = page.width * kPointsPerPageUnit;
  const double pageHeightPt = page.height * kPointsPerPageUnit;
  cairo_surface_t* surface = nullptr;
  RenderOptions options;
  options.scale = kPointsPerPageUnit;
  options.reuseSymbols = format != VectorFormat::Pdf;
  double offsetX = 0, offsetY = 0, fit = 1;
  switch (format) {
    case VectorFormat::PostScript: {
      const Paper paper = postScriptPaper(page, settings);
      surface = cairo_ps_surface_create_for_stream(appendBytes, &bytes, paper.width, paper.height);
      cairo_ps_surface_restrict_to_level(surface, CAIRO_PS_LEVEL_2);
      // The page is centred on the paper, and shrunk to it when it would not fit.
      fit = std::min({1.0, paper.width / pageWidthPt, paper.height / pageHeightPt});
      offsetX = (paper.width - fit * pageWidthPt) / 2;
      offsetY = (paper.height - fit * pageHeightPt) / 2;
      break;
    }
    case VectorFormat::Eps:
      surface = cairo_ps_surface_create_for_stream(appendBytes, &bytes, pageWidthPt, pageHeightPt);
      cairo_ps_surface_restrict_to_level(surface, CAIRO_PS_LEVEL_2);
      cairo_ps_surface_set_eps(surface, 1);
      break;
    case VectorFormat::Pdf:
      surface = cairo_pdf_surface_create_for_stream(appendBytes, &bytes, pageWidthPt, pageHeightPt);
      break;
    case VectorFormat::Svg: {
      // The SVG document measures WINSIZ pixels, like the raster images.
      const int width = std::max(settings.pixelWidth, 1);
      const int height = std::max(settings.pixelHeight, 1);
      surface = cairo_svg_surface_create_for_stream(appendBytes, &bytes, width, height);
      cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PX);
      options.scale = static_cast<double>(width) / std::max(page.width, 1);
      break;
    }
  }
  cairo_t* cr = cairo_create(surface);
  cairo_translate(cr, offsetX, offsetY);
  cairo_scale(cr, fit, fit);
  renderPage(cr, page, options);
  cairo_show_page(cr);
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    problem = cairo_status_to_string(status);
    bytes.clear();
    return false;
  }
  if (format == VectorFormat::Eps) setPageBoundingBox(bytes, pageWidthPt, pageHeightPt);
  return true;
}

}  // namespace kit
