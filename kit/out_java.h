// Java sources that redraw the page with java.awt: one public class ZelmorPlot whose drawing
// commands are kept as text in string constants and parsed at run time, because javac refuses
// large array initializers and string constants above 64 KB.
#pragma once

#include <string>

#include "kit/displaylist.h"

namespace kit {

// The class name; the .jav file must be copied to ZelmorPlot.java before javac takes it.
inline constexpr const char* kJavaClassName = "ZelmorPlot";

// Longest string constant written (in source characters), well below javac's limit.
inline constexpr std::size_t kJavaChunkLength = 60000;

std::string encodeJava(const Page& page);

}  // namespace kit
