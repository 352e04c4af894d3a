#include "kit/colors.h"

#include <array>

namespace kit {

namespace {
// The VGA palette: 0xAA for the normal intensity, 0x55 added for the bright half, and brown
// where dark yellow would be.
constexpr std::array<Rgb, kVgaColorCount> kVgaTable = {{
    {0, 0, 0},
    {0, 0, 170},
    {0, 170, 0},
    {0, 170, 170},
    {170, 0, 0},
    {170, 0, 170},
    {170, 85, 0},
    {170, 170, 170},
    {85, 85, 85},
    {85, 85, 255},
    {85, 255, 85},
    {85, 255, 255},
    {255, 85, 85},
    {255, 85, 255},
    {255, 255, 85},
    {255, 255, 255},
}};
constexpr int kBackgroundIndex = 0;
constexpr int kForegroundIndex = 15;
}  // namespace

Rgb vgaColor(int index) {
  return kVgaTable.at(static_cast<std::size_t>(index));
}

bool isUnknownColor(int color) {
  return color < -1 || (color >= kVgaColorCount && color < kExplicitColorBase);
}

Rgb resolveColor(int color, bool reverse) {
  if (color >= kExplicitColorBase) {
    // The packed value reads 01bbggrr in hexadecimal.
    return Rgb{static_cast<std::uint8_t>(color & 0xFF),
               static_cast<std::uint8_t>((color >> 8) & 0xFF),
               static_cast<std::uint8_t>((color >> 16) & 0xFF)};
  }
  int index = (color < 0 || color >= kVgaColorCount) ? kForegroundIndex : color;
  if (reverse) {
    if (index == kBackgroundIndex) {
      index = kForegroundIndex;
    } else if (index == kForegroundIndex) {
      index = kBackgroundIndex;
    }
  }
  return vgaColor(index);
}

Rgb drawingColor(int color, bool reverse, Rgb page) {
  const bool foreground = color < kExplicitColorBase && (color < 0 || color >= kForegroundIndex);
  if (!foreground) return resolveColor(color, reverse);
  // Light or dark by the page's luma (ITU-R BT.601 weights), halfway up the scale.
  const double luma = 0.299 * page.r + 0.587 * page.g + 0.114 * page.b;
  return luma >= 127.5 ? vgaColor(kBackgroundIndex) : vgaColor(kForegroundIndex);
}

Rgb backgroundColor(bool reverse) {
  return resolveColor(kBackgroundIndex, reverse);
}

}  // namespace kit
