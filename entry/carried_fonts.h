// The font files a self-contained build carries (a source generated at build time defines it).
#pragma once

#include <span>

#include "kit/fonts.h"

std::span<const kit::EmbeddedFace> carriedFonts();
