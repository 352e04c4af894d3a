// Report units: ODRPACK addresses its error and computation reports by Fortran unit number.
// A unit writes to the stream bound to it; unit 6 is standard output unless bound otherwise.
#pragma once

#include <cstdio>

namespace odr {

// The stream for a unit number, or nullptr when the unit writes nothing (unit 0, or an unbound
// unit other than 6).
std::FILE* unitStream(int unit);

}  // namespace odr
