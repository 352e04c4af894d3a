// PostScript, EPS, PDF and SVG files: the page replayed through cairo's vector surfaces.
#pragma once

#include <string>

#include "kit/displaylist.h"

namespace kit {

enum class VectorFormat { PostScript, Eps, Pdf, Svg };

// The paper of a PostScript page in points: A4 for the kit's "PS4L"/"DA4L" (landscape) and
// "PS4P"/"DA4P" (portrait) page formats, otherwise the page itself.
struct Paper {
  double width = 0;
  double height = 0;
};
Paper postScriptPaper(const Page& page, const DeviceSettings& settings);

// The file's bytes in `bytes`; false with a reason in `problem` when cairo fails.
bool encodeVectorPage(const Page& page, const DeviceSettings& settings, VectorFormat format,
                      std::string& bytes, std::string& problem);

}  // namespace kit
