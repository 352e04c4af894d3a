// The kit's colours: the 16-colour VGA table, explicit colours packed as 2^24 + r + 256 g +
// 65536 b, and the reverse mode that gives a white page with black drawing.
#pragma once

#include "kit/displaylist.h"

namespace kit {

constexpr int kExplicitColorBase = 1 << 24;
constexpr int kVgaColorCount = 16;

// Entry `index` (0 to 15) of the VGA table as the hardware defines it.
Rgb vgaColor(int index);

// True when `color` is out of the table and not an explicit colour, so it cannot be resolved.
bool isUnknownColor(int color);

// The RGB value of a colour setting as the table gives it: the colour a page fill takes. -1 is
// the foreground; with `reverse` (SCRMOD("REVERS")) indices 0 and 15 trade places, so the
// background is white and the foreground black. An index the table does not hold is drawn in
// the foreground.
Rgb resolveColor(int color, bool reverse);

// The colour a drawing in `color` takes on a page of colour `page` (the device's paper or
// background, or the fill that covers it). Every colour is resolveColor's but the foreground
// (-1, 15, and indices outside the table), which is black on a light page and white on a dark
// one: the texts and frames show on white paper as on the black screen.
Rgb drawingColor(int color, bool reverse, Rgb page);

// Index 0 is the page's background.
Rgb backgroundColor(bool reverse);

}  // namespace kit
