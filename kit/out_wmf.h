// Windows metafiles with the placeable header, written by walking the display list. One
// logical unit is one page unit (254 per inch); WMF's y runs down, so y becomes height - y.
#pragma once

#include <string>

#include "kit/displaylist.h"

namespace kit {

inline constexpr int kWmfUnitsPerInch = 254;

std::string encodeWmf(const Page& page);

}  // namespace kit
