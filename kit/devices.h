// The plot-file devices: a recorded page written into the file format that METAFL named.
// DISFIN calls this for every device but the screen; the file is complete when it returns.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "kit/displaylist.h"

namespace kit {

// Receives one warning line (a file that cannot be created, an unknown device); the kit's
// default sends it to the ERRFIL file.
using WarningSink = std::function<void(std::string_view)>;

// Writes `page` to the file `settings.file` (replacing an existing file) in the format of
// `settings.device`: "PS", "EPS", "PDF", "SVG", "TIFF", "PNG", "PPM", "BMP", "GIF", "HPGL", "WMF"
// or "JAVA" (upper case, trailing blanks removed; padded names are accepted too). An empty file
// name gives "dislin" plus the format's extension. Returns false after sending a warning to
// `warn` when the device is unknown or the file cannot be made or written; a failure never ends
// the program (a page too large for the memory at hand included) and never replaces the earlier
// file of that name with a part of the new one, nor a file the program could not open for
// writing.
bool writeDeviceFile(const Page& page, const DeviceSettings& settings);
bool writeDeviceFile(const Page& page, const DeviceSettings& settings, const WarningSink& warn);

// Whether the last DISFIN on a file device put its plot file in place: false when the file could
// not be made or written completely (the warning says why), and the earlier file of that name
// then stays as it was.
bool plotFileWritten();

// The file extension of a file device, with its dot (".ps", ".png", ".hpg", ...); empty for a
// device that writes no file.
std::string_view deviceFileExtension(std::string_view device);

}  // namespace kit
