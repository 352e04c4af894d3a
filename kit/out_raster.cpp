#include "kit/out_raster.h"

#include <cairo.h>
#include <gif_lib.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <variant>

#include "kit/render_cairo.h"

namespace kit {

namespace {

std::uint8_t channel(std::uint32_t pixel, int shift) {
  return (pixel >> shift) & 0xFF;
}

void putLittle16(std::string& out, unsigned value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

void putLittle32(std::string& out, std::uint32_t value) {
  putLittle16(out, value & 0xFFFF);
  putLittle16(out, value >> 16);
}

void putBig32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

std::uint32_t getBig32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// A PNG chunk as it stands in the file: the data's length, the type, the data, and the CRC of
// type and data.
std::string pngChunk(const std::string& typeAndData) {
  const auto crc =
      static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typeAndData.data()),
                                       static_cast<uInt>(typeAndData.size())));
  std::string record;
  putBig32(record, static_cast<std::uint32_t>(typeAndData.size() - 4));
  record += typeAndData;
  putBig32(record, crc);
  return record;
}

// The signature and the header chunk (IHDR) take the first 8 + 25 bytes of every PNG.
constexpr std::size_t kPngAfterHeader = 8 + 4 + 4 + 13 + 4;

// cairo writes no physical size into a PNG: a pHYs chunk (pixels per metre, both ways) goes in
// right after the header chunk, so that the image imports at the page's size as the TIFF and
// BMP files do.
void addPngResolution(std::string& png, double pixelsPerMetre) {
  if (png.size() < kPngAfterHeader) return;
  const auto perMetre = static_cast<std::uint32_t>(std::lround(pixelsPerMetre));
  std::string chunk = "pHYs";
  putBig32(chunk, perMetre);
  putBig32(chunk, perMetre);
  chunk += '\1';  // the unit is the metre
  png.insert(kPngAfterHeader, pngChunk(chunk));
}

// cairo names white as the background (bKGD) of every PNG. A viewer that honours the chunk shows
// a clear background in that colour, so it has to name the page the picture was drawn for: on
// white, the white texts of a picture meant for a black page would vanish. The chunk replaces
// cairo's, or goes in before the image data where cairo wrote none.
void setPngBackground(std::string& png, std::uint32_t rgb) {
  std::string chunk = "bKGD";
  for (int shift : {16, 8, 0}) {
    chunk += '\0';  // each sample in two bytes, of which an 8-bit image uses the lower
    chunk += static_cast<char>(channel(rgb, shift));
  }
  std::size_t at = 8;
  while (at + 12 <= png.size()) {
    const std::size_t length = getBig32(png, at);
    const std::string type = png.substr(at + 4, 4);
    if (type == "bKGD") {
      png.replace(at, length + 12, pngChunk(chunk));
      return;
    }
    if (type == "IDAT") break;
    at += length + 12;
  }
  if (at + 12 <= png.size()) png.insert(at, pngChunk(chunk));
}

// The colour under the drawing: the last fill of the whole page, or where nothing fills it, the
// page's own background (on a page left clear, the colour it is meant to be shown on).
Rgb colourUnderDrawing(const Page& page) {
  Rgb colour = page.background;
  for (const Primitive& primitive : page.primitives) {
    if (const auto* fill = std::get_if<Fill>(&primitive)) colour = fill->color;
  }
  return colour;
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// libtiff writes through these into a string, so that a file on disk is only ever created
// from a complete image. libtiff seeks back to patch offsets, hence the position.
struct TiffMemory {
  std::string data;
  std::size_t position = 0;
  std::string problem;
};

tmsize_t tiffRead(thandle_t handle, void* buffer, tmsize_t size) {
  auto* memory = static_cast<TiffMemory*>(handle);
  if (memory->position >= memory->data.size()) return 0;
  const std::size_t count =
      std::min(static_cast<std::size_t>(size), memory->data.size() - memory->position);
  std::memcpy(buffer, memory->data.data() + memory->position, count);
  memory->position += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t tiffWrite(thandle_t handle, void* buffer, tmsize_t size) {
  auto* memory = static_cast<TiffMemory*>(handle);
  const std::size_t count = static_cast<std::size_t>(size);
  if (memory->position + count > memory->data.size()) memory->data.resize(memory->position + count);
  std::memcpy(memory->data.data() + memory->position, buffer, count);
  memory->position += count;
  return size;
}

toff_t tiffSeek(thandle_t handle, toff_t offset, int whence) {
  auto* memory = static_cast<TiffMemory*>(handle);
  std::size_t base = whence == SEEK_CUR   ? memory->position
                     : whence == SEEK_END ? memory->data.size()
                                          : 0;
  memory->position = base + static_cast<std::size_t>(offset);
  return memory->position;
}

int tiffClose(thandle_t) {
  return 0;
}
toff_t tiffSize(thandle_t handle) {
  return static_cast<TiffMemory*>(handle)->data.size();
}
int tiffMap(thandle_t, void**, toff_t*) {
  return 0;
}
void tiffUnmap(thandle_t, void*, toff_t) {}

// libtiff would print its complaints on the terminal; the kit keeps them for its log.
int tiffError(TIFF*, void* userData, const char* module, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  auto* memory = static_cast<TiffMemory*>(userData);
  if (memory->problem.empty())
    memory->problem = std::string(module ? module : "libtiff") + ": " + text;
  return 1;
}

int tiffWarning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

int gifWrite(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
  return length;
}

}  // namespace

RasterImage renderRasterImage(const Page& page, int width, int height, bool transparent) {
  RasterImage image;
  image.width = std::max(width, 1);
  image.height = std::max(height, 1);
  image.pixelsPerMetre = image.width / (std::max(page.width, 1) / 10000.0);
  const Rgb under = colourUnderDrawing(page);
  image.background = (under.r << 16) | (under.g << 8) | under.b;
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
  cairo_t* cr = cairo_create(surface);
  if (!transparent) {
    cairo_set_source_rgb(cr, under.r / 255.0, under.g / 255.0, under.b / 255.0);
    cairo_paint(cr);
  }
  RenderOptions options;
  options.scale = static_cast<double>(image.width) / std::max(page.width, 1);
  renderPage(cr, page, options);
  cairo_destroy(cr);
  cairo_surface_flush(surface);

  // cairo keeps premultiplied alpha in native-endian 32-bit words.
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  for (int y = 0; y < image.height; ++y) {
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    for (int x = 0; x < image.width; ++x) {
      std::uint32_t p = row[x];
      const std::uint32_t a = p >> 24;
      if (a != 0xFF) {
        auto straight = [a](std::uint32_t c) { return a == 0 ? 0u : (c * 255 + a / 2) / a; };
        p = (a << 24) | (straight(channel(p, 16)) << 16) | (straight(channel(p, 8)) << 8) |
            straight(channel(p, 0));
      }
      image.pixels[static_cast<std::size_t>(y) * image.width + x] = p;
    }
  }
  cairo_surface_destroy(surface);
  return image;
}

bool encodePng(const RasterImage& image, std::string& bytes, std::string& problem) {
  bytes.clear();
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < image.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    for (int x = 0; x < image.width; ++x) {
      const std::uint32_t p = image.pixels[static_cast<std::size_t>(y) * image.width + x];
      const std::uint32_t a = p >> 24;
      auto premultiplied = [a](std::uint32_t c) { return (c * a + 127) / 255; };
      row[x] = a == 0xFF ? p
                         : (a << 24) | (premultiplied(channel(p, 16)) << 16) |
                               (premultiplied(channel(p, 8)) << 8) | premultiplied(channel(p, 0));
    }
  }
  cairo_surface_mark_dirty(surface);
  // cairo writes an RGB image when every pixel is opaque and RGBA otherwise.
  const cairo_status_t status = cairo_surface_write_to_png_stream(surface, appendBytes, &bytes);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    problem = cairo_status_to_string(status);
    bytes.clear();
    return false;
  }
  addPngResolution(bytes, image.pixelsPerMetre);
  setPngBackground(bytes, image.background);
  return true;
}

bool encodeTiff(const RasterImage& image, std::string& bytes, std::string& problem) {
  bytes.clear();
  TiffMemory memory;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, tiffError, &memory);
  TIFFOpenOptionsSetWarningHandlerExtR(options, tiffWarning, &memory);
  TIFF* tiff = TIFFClientOpenExt("plot.tif", "w", &memory, tiffRead, tiffWrite, tiffSeek, tiffClose,
                                 tiffSize, tiffMap, tiffUnmap, options);
  TIFFOpenOptionsFree(options);
  if (!tiff) {
    problem = memory.problem.empty() ? "libtiff cannot start the image" : memory.problem;
    return false;
  }
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(image.width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(image.height));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
  TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<float>(image.pixelsPerMetre / 100));
  TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<float>(image.pixelsPerMetre / 100));
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
  TIFFSetField(tiff, TIFFTAG_SOFTWARE, "zelmor");
  std::vector<unsigned char> row(static_cast<std::size_t>(image.width) * 3);
  bool good = true;
  for (int y = 0; y < image.height && good; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const std::uint32_t p = image.pixels[static_cast<std::size_t>(y) * image.width + x];
      row[3 * x] = channel(p, 16);
      row[3 * x + 1] = channel(p, 8);
      row[3 * x + 2] = channel(p, 0);
    }
    good = TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0) == 1;
  }
  TIFFClose(tiff);
  if (!good || !memory.problem.empty()) {
    problem = memory.problem.empty() ? "libtiff cannot write the image" : memory.problem;
    return false;
  }
  bytes = std::move(memory.data);
  return true;
}

std::vector<std::uint32_t> pageColours(const Page& page) {
  std::vector<std::uint32_t> colours;
  auto add = [&](const Rgb& c) {
    const std::uint32_t rgb = (c.r << 16) | (c.g << 8) | c.b;
    if (std::find(colours.begin(), colours.end(), rgb) == colours.end()) colours.push_back(rgb);
  };
  for (const Primitive& primitive : page.primitives) {
    if (const auto* fill = std::get_if<Fill>(&primitive)) add(fill->color);
    if (const auto* line = std::get_if<Polyline>(&primitive)) add(line->color);
    if (const auto* run = std::get_if<TextRun>(&primitive)) add(run->color);
    if (const auto* polygon = std::get_if<Polygon>(&primitive)) {
      add(polygon->fill);
      if (polygon->outline) add(*polygon->outline);
    }
  }
  return colours;
}

bool encodeGif(const RasterImage& image, const std::vector<std::uint32_t>& colours,
               bool transparent, std::string& bytes, std::string& problem) {
  bytes.clear();
  // Index 0 is the background, and the transparent entry when the background is left clear.
  // Then come the page's own colours, and as many shades between each of them and the
  // background as the remaining entries allow: the edges of antialiased lines and letters are
  // such blends, and without them small text breaks up.
  const std::uint32_t background = image.background & 0xFFFFFF;
  std::vector<std::uint32_t> palette{background};
  for (std::uint32_t c : colours) {
    if (palette.size() == 256) break;
    // A clear background's entry stands for no colour, so a drawing in that colour needs its own.
    if (std::find(palette.begin() + (transparent ? 1 : 0), palette.end(), c & 0xFFFFFF) ==
        palette.end())
      palette.push_back(c & 0xFFFFFF);
  }
  const std::size_t ownColours = palette.size();
  if (ownColours > 1) {
    constexpr int kMaxSteps = 16;
    const int steps = std::min<int>(kMaxSteps, 1 + static_cast<int>((256 - ownColours) /
                                                                    (ownColours - 1)));
    for (std::size_t i = 1; i < ownColours; ++i) {
      for (int k = 1; k < steps; ++k) {
        auto mix = [&](int shift) {
          const int from = channel(background, shift), to = channel(palette[i], shift);
          return static_cast<std::uint32_t>(from + (to - from) * k / steps) << shift;
        };
        palette.push_back(mix(16) | mix(8) | mix(0));
      }
    }
  }
  std::unordered_map<std::uint32_t, GifByteType> nearest;
  auto indexOf = [&](std::uint32_t rgb) {
    auto found = nearest.find(rgb);
    if (found != nearest.end()) return found->second;
    // With a clear background its entry is kept for the clear pixels.
    std::size_t best = transparent ? 1 : 0;
    long bestDistance = -1;
    for (std::size_t i = best; i < palette.size(); ++i) {
      const long dr = long(channel(palette[i], 16)) - channel(rgb, 16);
      const long dg = long(channel(palette[i], 8)) - channel(rgb, 8);
      const long db = long(channel(palette[i], 0)) - channel(rgb, 0);
      const long distance = dr * dr + dg * dg + db * db;
      if (bestDistance < 0 || distance < bestDistance) {
        bestDistance = distance;
        best = i;
      }
    }
    if (best >= palette.size()) best = 0;
    return nearest.emplace(rgb, static_cast<GifByteType>(best)).first->second;
  };
  // A partly covered pixel takes the shade it has over the background, as in the GIF with a
  // filled background; only the pixels no drawing touches are clear.
  auto overBackground = [&](std::uint32_t p) {
    const std::uint32_t a = p >> 24;
    auto mix = [&](int shift) {
      return ((channel(p, shift) * a + channel(background, shift) * (255 - a) + 127) / 255)
             << shift;
    };
    return a == 0xFF ? p & 0xFFFFFF : mix(16) | mix(8) | mix(0);
  };
  std::vector<GifByteType> indices(image.pixels.size());
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    const std::uint32_t p = image.pixels[i];
    indices[i] = transparent && (p >> 24) == 0 ? 0 : indexOf(overBackground(p));
  }
  int mapSize = 2;
  while (mapSize < static_cast<int>(palette.size())) mapSize *= 2;
  std::vector<GifColorType> colors(mapSize, GifColorType{0, 0, 0});
  for (std::size_t i = 0; i < palette.size(); ++i) {
    colors[i] =
        GifColorType{channel(palette[i], 16), channel(palette[i], 8), channel(palette[i], 0)};
  }

  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, gifWrite, &error);
  if (!gif) {
    problem = GifErrorString(error);
    return false;
  }
  EGifSetGifVersion(gif, true);
  ColorMapObject* map = GifMakeMapObject(mapSize, colors.data());
  bool good = map && EGifPutScreenDesc(gif, image.width, image.height, 8, 0, map) == GIF_OK;
  if (good && transparent) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.UserInputFlag = false;
    control.DelayTime = 0;
    control.TransparentColor = 0;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    good = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK;
  }
  if (good) good = EGifPutImageDesc(gif, 0, 0, image.width, image.height, false, nullptr) == GIF_OK;
  for (int y = 0; y < image.height && good; ++y) {
    good = EGifPutLine(gif, indices.data() + static_cast<std::size_t>(y) * image.width,
                       image.width) == GIF_OK;
  }
  if (!good) error = gif->Error;
  GifFreeMapObject(map);
  int closeError = 0;
  if (EGifCloseFile(gif, &closeError) != GIF_OK && good) {
    good = false;
    error = closeError;
  }
  if (!good) {
    problem = GifErrorString(error);
    bytes.clear();
    return false;
  }
  return true;
}

std::string encodePpm(const RasterImage& image) {
  std::string out =
      "P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
  out.reserve(out.size() + image.pixels.size() * 3);
  for (std::uint32_t p : image.pixels) {
    out += static_cast<char>(channel(p, 16));
    out += static_cast<char>(channel(p, 8));
    out += static_cast<char>(channel(p, 0));
  }
  return out;
}

std::string encodeBmp(const RasterImage& image) {
  // 24-bit BI_RGB: rows bottom-up, blue green red, each row padded to a multiple of 4 bytes.
  const std::uint32_t rowBytes = (static_cast<std::uint32_t>(image.width) * 3 + 3) & ~3u;
  const std::uint32_t imageBytes = rowBytes * static_cast<std::uint32_t>(image.height);
  constexpr std::uint32_t kHeaderBytes = 14 + 40;
  std::string out;
  out.reserve(kHeaderBytes + imageBytes);
  out += "BM";
  putLittle32(out, kHeaderBytes + imageBytes);
  putLittle32(out, 0);
  putLittle32(out, kHeaderBytes);
  putLittle32(out, 40);
  putLittle32(out, static_cast<std::uint32_t>(image.width));
  putLittle32(out, static_cast<std::uint32_t>(image.height));
  putLittle16(out, 1);   // planes
  putLittle16(out, 24);  // bits per pixel
  putLittle32(out, 0);   // BI_RGB
  putLittle32(out, imageBytes);
  const auto perMetre = static_cast<std::uint32_t>(std::lround(image.pixelsPerMetre));
  putLittle32(out, perMetre);
  putLittle32(out, perMetre);
  putLittle32(out, 0);  // colours used
  putLittle32(out, 0);  // important colours
  for (int y = image.height - 1; y >= 0; --y) {
    const std::size_t start = out.size();
    for (int x = 0; x < image.width; ++x) {
      const std::uint32_t p = image.pixels[static_cast<std::size_t>(y) * image.width + x];
      out += static_cast<char>(channel(p, 0));
      out += static_cast<char>(channel(p, 8));
      out += static_cast<char>(channel(p, 16));
    }
    out.append(rowBytes - (out.size() - start), '\0');
  }
  return out;
}

}  // namespace kit
