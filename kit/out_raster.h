// The raster formats: the page drawn by cairo into an image of WINSIZ pixels, then encoded as
// PNG (cairo), TIFF (libtiff), GIF (giflib), PPM or BMP (our own small writers).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/displaylist.h"

namespace kit {

// Pixels row by row from the top, each 0xAARRGGBB with straight (not premultiplied) alpha.
struct RasterImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  // Pixels per metre, so that the image prints at the page's size.
  double pixelsPerMetre = 0;
  // The colour under the drawing as 0xRRGGBB: the page's last fill, or its background. A clear
  // image is meant to be shown on it, and the PNG (bKGD) and the GIF (its background entry)
  // name it.
  std::uint32_t background = 0xFFFFFF;
};

// Draws the page into width x height pixels, scaled by width / page width. The image starts
// filled with the colour under the drawing unless `transparent`, which leaves it clear.
RasterImage renderRasterImage(const Page& page, int width, int height, bool transparent);

// The colours the page draws with, as 0xRRGGBB, each once, in the order of first use.
std::vector<std::uint32_t> pageColours(const Page& page);

// Encoders; each returns false with a reason in `problem` when its library fails. TIFF, PPM and
// BMP hold RGB only: their images are always filled, so alpha carries nothing. The PNG states
// the image's resolution (pHYs) as the TIFF and BMP files do.
bool encodePng(const RasterImage& image, std::string& bytes, std::string& problem);
bool encodeTiff(const RasterImage& image, std::string& bytes, std::string& problem);
// GIF's palette holds the background, `colours` (the page's own) and shades between each of
// them and the background; every pixel takes its nearest entry. With `transparent`, only the
// pixels no drawing touches share the background's entry, which a graphics control extension
// marks transparent; every other pixel, however little of it is covered, takes the entry nearest
// to its colour over the background: the picture is the filled one with the untouched pixels
// cleared, and a hairline keeps every pixel it touches.
bool encodeGif(const RasterImage& image, const std::vector<std::uint32_t>& colours,
               bool transparent, std::string& bytes, std::string& problem);
std::string encodePpm(const RasterImage& image);
std::string encodeBmp(const RasterImage& image);

}  // namespace kit
