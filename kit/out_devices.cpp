// DISFIN's file devices: which writer makes which format, and how its bytes reach the disk.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "kit/devices.h"
#include "kit/log.h"
#include "kit/out_hpgl.h"
#include "kit/out_java.h"
#include "kit/out_raster.h"
#include "kit/out_vector.h"
#include "kit/out_wmf.h"

namespace kit {

namespace {

enum class Format { PostScript, Eps, Pdf, Hpgl, Svg, Java, Wmf, Tiff, Png, Ppm, Bmp, Gif };

struct DeviceEntry {
  std::string_view name;
  std::string_view extension;
  Format format;
};

constexpr DeviceEntry kDevices[] = {
    {"PS", ".ps", Format::PostScript}, {"EPS", ".eps", Format::Eps},
    {"PDF", ".pdf", Format::Pdf},      {"HPGL", ".hpg", Format::Hpgl},
    {"SVG", ".svg", Format::Svg},      {"JAVA", ".jav", Format::Java},
    {"WMF", ".wmf", Format::Wmf},      {"TIFF", ".tif", Format::Tiff},
    {"PNG", ".png", Format::Png},      {"PPM", ".ppm", Format::Ppm},
    {"BMP", ".bmp", Format::Bmp},      {"GIF", ".gif", Format::Gif},
};

// Device names arrive blank padded and in any case ("PS  ", "png").
const DeviceEntry* findDevice(std::string_view device) {
  std::string name;
  for (char c : device) name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  for (const DeviceEntry& entry : kDevices) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

bool encode(const Page& page, const DeviceSettings& settings, Format format, std::string& bytes,
            std::string& problem) {
  const int width = std::max(settings.pixelWidth, 1);
  const int height = std::max(settings.pixelHeight, 1);
  switch (format) {
    case Format::PostScript:
      return encodeVectorPage(page, settings, VectorFormat::PostScript, bytes, problem);
    case Format::Eps:
      return encodeVectorPage(page, settings, VectorFormat::Eps, bytes, problem);
    case Format::Pdf:
      return encodeVectorPage(page, settings, VectorFormat::Pdf, bytes, problem);
    case Format::Svg:
      return encodeVectorPage(page, settings, VectorFormat::Svg, bytes, problem);
    case Format::Hpgl:
      bytes = encodeHpgl(page);
      return true;
    case Format::Wmf:
      bytes = encodeWmf(page);
      return true;
    case Format::Java:
      bytes = encodeJava(page);
      return true;
    case Format::Png:
      return encodePng(renderRasterImage(page, width, height, settings.transparent), bytes,
                       problem);
    case Format::Gif:
      return encodeGif(renderRasterImage(page, width, height, settings.transparent),
                       pageColours(page), settings.transparent, bytes, problem);
    case Format::Tiff:
      return encodeTiff(renderRasterImage(page, width, height, false), bytes, problem);
    case Format::Ppm:
      bytes = encodePpm(renderRasterImage(page, width, height, false));
      return true;
    case Format::Bmp:
      bytes = encodeBmp(renderRasterImage(page, width, height, false));
      return true;
  }
  return false;
}

// The file is opened only once its contents are complete; a write that fails on the way
// removes what it left, so a reader never meets half a plot.
bool writeFile(const std::string& name, const std::string& bytes, std::string& problem) {
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (!file) {
    problem = std::strerror(errno);
    return false;
  }
  bool good = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (!good) problem = std::strerror(errno);
  if (std::fclose(file) != 0 && good) {
    problem = std::strerror(errno);
    good = false;
  }
  if (!good) std::remove(name.c_str());
  return good;
}

}  // namespace

std::string_view deviceFileExtension(std::string_view device) {
  const DeviceEntry* entry = findDevice(device);
  return entry ? entry->extension : std::string_view();
}

bool writeDeviceFile(const Page& page, const DeviceSettings& settings) {
  return writeDeviceFile(page, settings, [](std::string_view line) { logWarning(line); });
}

bool writeDeviceFile(const Page& page, const DeviceSettings& settings, const WarningSink& warn) {
  const DeviceEntry* entry = findDevice(settings.device);
  if (!entry) {
    warn("Warning: no plot file is written for the unknown device \"" + settings.device + "\"");
    return false;
  }
  std::string name = settings.file;
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.empty()) name = "dislin" + std::string(entry->extension);
  // Only the GIF and PNG formats can leave their background clear.
  DeviceSettings effective = settings;
  effective.transparent =
      settings.transparent && (entry->format == Format::Gif || entry->format == Format::Png);
  std::string bytes;
  std::string problem;
  if (!encode(page, effective, entry->format, bytes, problem)) {
    warn("Warning: the plot file \"" + name + "\" cannot be made: " + problem);
    return false;
  }
  if (!writeFile(name, bytes, problem)) {
    warn("Warning: the plot file \"" + name + "\" cannot be created: " + problem);
    return false;
  }
  return true;
}

}  // namespace kit
