// The plotting and widget kit as the program sees it: DISLIN's routine names, in double
// precision, with C++ types. Nothing here pulls in X, Motif or cairo.
#pragma once

#include <string>
#include <string_view>

// Screen size in pixels; 0 and 0 when no display can be reached.
void GETSCR(int& width, int& height);

// Upper-cases the letters a to z in place.
void UPSTR(std::string& text);
