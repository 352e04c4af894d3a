// DISFIN's file devices: which writer makes which format, and how its bytes reach the disk.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "kit/devices.h"
#include "kit/log.h"
#include "kit/out_hpgl.h"
#include "kit/out_java.h"
#include "kit/out_raster.h"
#include "kit/out_vector.h"
#include "kit/out_wmf.h"
#include "kit/replacement_file.h"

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

// The bytes go into a temporary file in the target's folder, which replaces the target by a
// rename once they are all on the disk: a write that fails (a full disk, a file-size limit) or a
// process ended on the way leaves the earlier plot file in place. A target the program could not
// open for writing (read-only, another user's) is kept as well; one it replaces keeps its mode.
bool writeFile(const std::string& name, const std::string& bytes, std::string& problem) {
  if (faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) {
    problem = std::strerror(errno);
    return false;
  }
  // The stem is cut so that the suffix fits within the 255 bytes of a file name.
  const std::size_t slash = name.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  const std::string temporary =
      name.substr(0, base + 200) + "." + std::to_string(getpid()) + ".plot.tmp";
  const int descriptor = createReplacement(temporary, name, O_TRUNC | O_NOFOLLOW);
  if (descriptor < 0) {
    problem = std::strerror(errno);
    return false;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t count = write(descriptor, bytes.data() + done, bytes.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    done += static_cast<std::size_t>(count);
  }
  bool good = done == bytes.size() && fsync(descriptor) == 0;
  if (!good) problem = std::strerror(errno);
  if (close(descriptor) != 0 && good) {
    problem = std::strerror(errno);
    good = false;
  }
  if (good && !commitReplacement(temporary, name)) {
    problem = std::strerror(errno);
    good = false;
  }
  if (!good) dropReplacement(temporary);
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
  bool encoded = false;
  try {
    encoded = encode(page, effective, entry->format, bytes, problem);
  } catch (const std::bad_alloc&) {
    // A page too large for the memory at hand (a raster of many megapixels) is a plot file that
    // cannot be made, never the end of the program.
    problem = "not enough memory";
  }
  if (!encoded) {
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
