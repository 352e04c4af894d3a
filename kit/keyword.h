// Keyword arguments of the kit's routines arrive blank padded ("PS  ") and in long or short
// forms ("CENTER", "CENT"); the kit tells them apart by their first four letters, ignoring case
// and trailing blanks.
#pragma once

#include <string>
#include <string_view>

namespace kit {

// The significant part of a keyword: trailing blanks dropped, upper case, at most four letters.
std::string keywordOf(std::string_view given);

// True when `given` names the same keyword as `keyword` (which may itself be a long form).
bool keywordIs(std::string_view given, std::string_view keyword);

// The text without its trailing blanks.
std::string_view trimTrailing(std::string_view text);

// True when the axis letters in `axes` ("X", "Y", "XY", "XYZ") include `axis`.
bool namesAxis(std::string_view axes, char axis);

}  // namespace kit
