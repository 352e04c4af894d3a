/*
 * Defines the single process-wide calibration record and renames four parameters for pH readings.
 */
#include "model/calibration_data.h"

CalibrationData calibrationData;

void applyPhParamNames(CalibrationData& data) {
  // Parameter numbers count from 1, so each name sits at number minus one.
  data.paramName[kParamE0 - 1] = kPhNameE0;
  data.paramName[kParamSlope - 1] = kPhNameSlope;
  data.paramName[kParamJH - 1] = kPhNameJH;
  data.paramName[kParamJOH - 1] = kPhNameJOH;
}
