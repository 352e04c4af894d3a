#include "kit/state.h"

namespace kit {

KitState& state() {
  static KitState kitState;
  return kitState;
}

}  // namespace kit
