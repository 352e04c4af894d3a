// Binding of report unit numbers to C streams. A small fixed table: the program binds at most a
// few units (its report file), and the table never allocates.
#include "units.h"

#include "odrpack.h"

namespace odr {
namespace {

struct UnitBinding {
  int unit;
  std::FILE* stream;
};

constexpr int kMaxBoundUnits = 16;
UnitBinding boundUnits[kMaxBoundUnits] = {};
int boundUnitCount = 0;

}  // namespace

std::FILE* unitStream(int unit) {
  if (unit == 0) return nullptr;
  for (int k = 0; k < boundUnitCount; ++k) {
    if (boundUnits[k].unit == unit) return boundUnits[k].stream;
  }
  return unit == 6 ? stdout : nullptr;
}

}  // namespace odr

void odrBindUnit(int unit, std::FILE* stream) {
  using odr::boundUnitCount;
  using odr::boundUnits;
  for (int k = 0; k < boundUnitCount; ++k) {
    if (boundUnits[k].unit != unit) continue;
    if (stream != nullptr) {
      boundUnits[k].stream = stream;
    } else {
      boundUnits[k] = boundUnits[--boundUnitCount];
    }
    return;
  }
  if (stream != nullptr && boundUnitCount < odr::kMaxBoundUnits) {
    boundUnits[boundUnitCount++] = {unit, stream};
  }
}
