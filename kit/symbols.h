// The kit's 24 symbols, each fitted into a square of the symbol size centred on its point.
#pragma once

#include <optional>
#include <vector>

#include "kit/displaylist.h"

namespace kit {

constexpr int kSymbolCount = 24;

// The primitives of symbol `number` (0 to 23); empty for any other number.
std::vector<Primitive> symbolShapes(int number, Point centre, double size, Rgb color,
                                    const std::optional<ClipRect>& clip);

}  // namespace kit
