#include "kit/state.h"

namespace kit {

KitState& state() {
  static KitState kitState;
  return kitState;
}

void resetPlotState(PlotState& plot, int pageWidth, int pageHeight) {
  plot = PlotState{};
  // An axis system of two thirds of the page, its lower left corner a sixth of the page in.
  plot.axisWidth = pageWidth * 2 / 3;
  plot.axisHeight = pageHeight * 2 / 3;
  plot.axisX = pageWidth / 6;
  plot.axisY = pageHeight / 6;
}

}  // namespace kit
