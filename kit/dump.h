// The page dump: a recorded page as text, one primitive a line, with integer page coordinates.
// Written when ZELMOR_KIT_DUMP names a directory, so tests of whole runs can check what was
// drawn without looking at pixels.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kit/displaylist.h"

namespace kit {

std::vector<std::string> pageDumpLines(const Page& page);

// Writes the page into the dump directory, when one is named; `event` ("DISFIN", "SENDBF")
// becomes part of the file name. A page of a file device is written as PDF besides.
void dumpPageIfAsked(const Page& page, std::string_view event);

// Writes text lines (a widget window's tree) into the dump directory, when one is named.
void dumpLinesIfAsked(const std::vector<std::string>& lines, std::string_view name);

}  // namespace kit
