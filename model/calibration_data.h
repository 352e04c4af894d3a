// Everything one calibration task knows: the parameter vector with its names and fitted flags,
// the uncertainties, the curves with their titration points, weights and flags, the extremes and
// markers found while the task file is read, the readings predicted at the initial parameters,
// and the per-point results of the latest model evaluation.
//
// There is exactly one instance, `calibrationData`, for the whole process. Every array has a
// fixed capacity, so nothing is allocated while a task runs.
//
// Numbering. A parameter j, a curve k, a point i and a protonation step j are NUMBERS counted
// from 1, as the task file, the result files and the fitting library's Fortran convention count
// them; every value stored in the record that names one of them (`pointCurve`, `curveLastPoint`,
// `pointInputIndex`, `blankFirstPoint`, ...) is such a number. Every array is a plain C array
// holding number n at element [n - 1]: paramValue[0] is pKw, pointVolume[0] is point 1,
// curveRatioHA[0] is curve 1. The helpers at the end of this header give the parameter numbers
// of the curve parameters and a curve's first point.
//
// Fitting library hand-over: paramValue and paramFitted are its BETA and IFIXB; pointVolume,
// pointReading, pointWeightE, pointWeightV and volumeFree are its X, Y, WE, WD and IFIXX, passed
// in place with leading dimension kPointCapacity.
#pragma once

#include <array>
#include <string_view>

// Capacities.
inline constexpr int kParameterCount = 70;
inline constexpr int kMaxCurves = 10;
inline constexpr int kMaxProtonationSteps = 9;
inline constexpr int kMaxPoints = 9999;
inline constexpr int kPointCapacity = 10001;

// A point whose task-file weight is below this is kept but omitted from the fit.
inline constexpr double kOmitWeight = 1e-5;

// Readings that span more than this many units are potentials in mV; a smaller span is pH.
inline constexpr double kMillivoltSpan = 30.0;

// Parameter names are 8 characters, right-justified with leading blanks; the ninth character is
// a terminating NUL so that .data() is also a C string.
inline constexpr int kParamNameLength = 8;
using ParamName = std::array<char, kParamNameLength + 1>;

// Parameter numbers (1-based) of the parameters that the model and the writers address by name.
inline constexpr int kParamPKw = 1;
inline constexpr int kParamE0 = 2;
inline constexpr int kParamSlope = 3;  // ln10RTzF, the slope per decade of [H]
inline constexpr int kParamJH = 4;
inline constexpr int kParamXJH = 5;
inline constexpr int kParamJOH = 6;
inline constexpr int kParamYJOH = 7;
inline constexpr int kParamFirstReserved = 8;
inline constexpr int kParamLastReserved = 17;
inline constexpr int kParamCBase = 18;
inline constexpr int kParamCCO3 = 19;
inline constexpr int kParamLgB1CO3 = 20;
inline constexpr int kParamLgB2CO3 = 21;
// lgBj_A, the j-th cumulative protonation constant of the weak acid, is parameter 21 + j.
constexpr int acidConstantParam(int j) {
  return 21 + j;
}
// The four parameters of curve k (1 to 10): 31 to 34 for curve 1, 67 to 70 for curve 10.
constexpr int curveV0Param(int k) {
  return 4 * k + 27;
}
constexpr int curveTH0Param(int k) {
  return 4 * k + 28;
}
constexpr int curveTA0Param(int k) {
  return 4 * k + 29;
}
constexpr int curveShiftParam(int k) {
  return 4 * k + 30;
}

namespace calibration_detail {
constexpr ParamName rightJustified(std::string_view name) {
  ParamName text{};
  for (int c = 0; c < kParamNameLength; ++c) text[c] = ' ';
  const int start = kParamNameLength - static_cast<int>(name.size());
  for (int c = 0; c < static_cast<int>(name.size()); ++c) text[start + c] = name[c];
  text[kParamNameLength] = '\0';
  return text;
}

constexpr std::array<ParamName, kParameterCount> millivoltNames() {
  std::array<ParamName, kParameterCount> names{};
  constexpr std::string_view fixed[] = {"pKw",      "E0",       "ln10RTzF", "JH",       "x_JH",
                                        "JOH",      "y_JOH",    "RESERVED", "RESERVED", "RESERVED",
                                        "RESERVED", "RESERVED", "RESERVED", "RESERVED", "RESERVED",
                                        "RESERVED", "RESERVED", "C_base",   "C_CO3",    "lgB1_CO3",
                                        "lgB2_CO3", "lgB1_A",   "lgB2_A",   "lgB3_A",   "lgB4_A",
                                        "lgB5_A",   "lgB6_A",   "lgB7_A",   "lgB8_A",   "lgB9_A"};
  for (int j = 0; j < 30; ++j) names[j] = rightJustified(fixed[j]);
  constexpr std::string_view prefixes[] = {"V0_c", "+TH0_c", "TA0_c", "Shft_c"};
  constexpr std::string_view curveNumbers[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
  for (int k = 1; k <= kMaxCurves; ++k) {
    for (int p = 0; p < 4; ++p) {
      char buffer[kParamNameLength] = {};
      int length = 0;
      for (char c : prefixes[p]) buffer[length++] = c;
      for (char c : curveNumbers[k - 1]) buffer[length++] = c;
      names[curveV0Param(k) - 1 + p] = rightJustified(std::string_view(buffer, length));
    }
  }
  return names;
}
}  // namespace calibration_detail

// The parameter-name table as it stands at process start (mV readings).
inline constexpr std::array<ParamName, kParameterCount> kMillivoltParamNames =
    calibration_detail::millivoltNames();

// In pH mode parameters 2, 3, 4 and 6 take these names; nothing else in the table changes.
inline constexpr ParamName kPhNameE0 = calibration_detail::rightJustified("Id");
inline constexpr ParamName kPhNameSlope = calibration_detail::rightJustified("m");
inline constexpr ParamName kPhNameJH = calibration_detail::rightJustified("JH^p");
inline constexpr ParamName kPhNameJOH = calibration_detail::rightJustified("JOH^p");

struct CalibrationData {
  // Parameter vector (the fitting library's BETA and IFIXB).
  double paramValue[kParameterCount];
  int paramFitted[kParameterCount];  // 0 fixed, any other value fitted; kept as read
  std::array<ParamName, kParameterCount> paramName = kMillivoltParamNames;

  // Task values.
  double readingUncertainty;    // UE, mV or pH units
  double volumeUncertaintyAbs;  // cm3
  double volumeUncertaintyRel;
  int protonationStepCount;  // n, 0 to kMaxProtonationSteps
  int curveCount;            // 0 to kMaxCurves
  int pointCount;            // N, 0 to kMaxPoints
  bool isMillivoltReading;
  double volumeMin;
  double volumeMax;
  double readingMin;
  double readingMax;
  int blankFirstPoint;  // point numbers of the blank curve, -1 when the task has none
  int blankLastPoint;
  double terminatorVolume;  // below -999: a conversion section follows the data

  // Curve arrays, curve k at element [k - 1].
  double curveRatioHA[kMaxCurves];
  int curveLastPoint[kMaxCurves];  // point number; first point of curve k is that of k-1, plus 1
  int skipAtStart[kMaxCurves];
  int skipAtEnd[kMaxCurves];

  // Point arrays, point i at element [i - 1]; contiguous columns of kPointCapacity entries.
  double pointVolume[kPointCapacity];   // V, cm3 (the library's X)
  double pointReading[kPointCapacity];  // mV or pH (the library's Y)
  int pointCurve[kPointCapacity];       // curve number, 1 to curveCount
  double pointWeightV[kPointCapacity];  // the library's WD
  // The point's weight w as the task file gave it, times the skip buttons' factors: the weight
  // TASKNAME.cin writes back. Kept apart from the fit weights, whose division by UE^2 loses it
  // when that square leaves the double range.
  double pointWeight[kPointCapacity];
  double pointWeightE[kPointCapacity];  // the library's WE
  int volumeFree[kPointCapacity];       // the library's IFIXX: 1 volume error estimated, 0 held
  int pointInputIndex[kPointCapacity];  // position among the kept points in task-file order
  char pointUsedFlag[kPointCapacity];   // '1' used in the fit, '0' omitted
  double initialPrediction[kPointCapacity];
  double pointH[kPointCapacity];    // [H] from the latest evaluation of predicted readings
  double pointLgH[kPointCapacity];  // lg[H] from the same evaluation

  // Model working values; valid only during a model evaluation, except relativeStep.
  double modelParam[kParameterCount];
  double waterIonProduct;                 // Kw = 10^(-pKw)
  double carbonateBeta[2];                // 10^lgB1_CO3, 10^lgB2_CO3
  double acidBeta[kMaxProtonationSteps];  // 10^lgBj_A for j <= n, else 0
  double relativeStep;  // relative step of the model's forward difference quotients (1e-9)
  // The least magnitude a volume difference step is taken from: a tenth of the smallest nonzero
  // measured volume among the points whose volume is corrected; 0 when there is none.
  // Settled before a fit by settleVolumeStepFloor (model/titration_model.h).
  double volumeStepFloor;
};

// The single instance of the process. Every value is zero at process start except paramName,
// which holds kMillivoltParamNames.
extern CalibrationData calibrationData;

// Gives parameters 2, 3, 4 and 6 their pH-mode names ("Id", "m", "JH^p", "JOH^p").
void applyPhParamNames(CalibrationData& data);

// First point number of curve k; an empty curve's curveLastPoint is one less than it.
inline int curveFirstPoint(const CalibrationData& data, int k) {
  return k == 1 ? 1 : data.curveLastPoint[k - 2] + 1;
}

// Number of points of curve k, omitted points included.
inline int curvePointCount(const CalibrationData& data, int k) {
  return data.curveLastPoint[k - 1] - curveFirstPoint(data, k) + 1;
}

// Parameter j's name as its 8 characters.
inline std::string_view paramNameText(const CalibrationData& data, int j) {
  return std::string_view(data.paramName[j - 1].data(), kParamNameLength);
}

// Whether parameter p is one the task uses, as the parameter dialog lists it and the results file
// shows it: not the junction exponents, the reserved entries, the protonation constants beyond
// the task's step count or the parameters of curves it lacks.
inline bool isTaskParameter(const CalibrationData& data, int p) {
  if (p == kParamXJH || p == kParamYJOH) return false;
  if (p >= kParamFirstReserved && p <= kParamLastReserved) return false;
  const int lastGivenConstant = acidConstantParam(data.protonationStepCount);
  if (p > lastGivenConstant && p <= acidConstantParam(kMaxProtonationSteps)) return false;
  return p <= curveShiftParam(data.curveCount);
}

// Whether the parameter table carries the pH-mode names; the files written for a task follow the
// names, so their pH layouts go with "Id", "m", "JH^p" and "JOH^p".
inline bool hasPhParamNames(const CalibrationData& data) {
  return paramNameText(data, kParamSlope) != "ln10RTzF";
}
