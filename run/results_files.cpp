// TASKNAME.res and TASKNAME.crv. Every fixed-column line is one record layout, quoted here as
// the literal that makes it; the curve separators of TASKNAME.crv follow the message channel's
// line rule.
#include "run/results_files.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

#include "run/result_file.h"
#include "textio/free_format_writer.h"
#include "textio/record_layout.h"

namespace {

constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();

double pH(const CalibrationData& data, int i) {
  return -data.pointLgH[i - 1];
}

// The omitted points among points first to last.
int omittedPoints(const CalibrationData& data, int first, int last) {
  int omitted = 0;
  for (int i = first; i <= last; ++i) {
    if (data.pointUsedFlag[i - 1] == '0') ++omitted;
  }
  return omitted;
}

// The summary line of curve k: the points from its first to its last used point (omitted points
// between them included), the p[H] range they span, and the omitted points before and after.
void writeCurveSummary(std::FILE* file, const CalibrationData& data, int k) {
  const int first = curveFirstPoint(data, k);
  const int last = data.curveLastPoint[k - 1];
  const int count = curvePointCount(data, k);
  int fromStart = 0;
  while (fromStart < count && data.pointUsedFlag[first + fromStart - 1] != '1') ++fromStart;
  int fromEnd = 0;
  double firstPH = kNotANumber;
  double lastPH = kNotANumber;
  if (fromStart == count) {
    // No used point: every point counts as omitted from the start, and the curve has no
    // fitted p[H] range to show.
  } else {
    while (data.pointUsedFlag[last - fromEnd - 1] != '1') ++fromEnd;
    firstPH = pH(data, first + fromStart);
    lastPH = pH(data, last - fromEnd);
  }
  writeLayout(file,
              "(I2,1H:,I3,19H fitted data (p[H]=,F4.1,           1H-,F4.1,2H),,I3,1H/,I3,"
              "29H omitted data from start/end.)",
              {k, count - fromStart - fromEnd, firstPH, lastPH, fromStart, fromEnd});
}

void writeParameterLine(std::FILE* file, const CalibrationData& data, const FitResults& fit,
                        int p) {
  const std::string_view name = paramNameText(data, p);
  const double final = data.paramValue[p - 1];
  const bool fitted = data.paramFitted[p - 1] != 0;
  const double stdDev = fitted ? fit.paramStdDev[p - 1] : 0.0;
  const double start = fitted ? fit.paramStartValue[p - 1] : 0.0;

  if (p > acidConstantParam(9) && p % 4 == 0) {
    // +TH0 of curve k: the part of the proton excess that the weighed weak-acid material brings
    // in by its H:A ratio, which the model adds to it.
    const int k = (p - 28) / 4;
    const double th0Base = data.curveRatioHA[k - 1] * data.paramValue[p];
    if (fitted) {
      writeLayout(file, "(1X,A8,1P2E14.6,1P1E16.6,12H  (TH0_base=,E13.6,1H))",
                  {name, final, stdDev, start, th0Base});
    } else {
      writeLayout(file,
                  "(1X,A8,1P1E14.6,                                  7H  fixed,25X,"
                  "10H(TH0_base=,E13.6,1H))",
                  {name, final, th0Base});
    }
  } else if (p == kParamJH || p == kParamJOH) {
    if (fitted) {
      writeLayout(file, "(1X,A8,1P2E14.6,1P1E16.6,A30)",
                  {name, final, stdDev, start, "(Fitting is not recommended!)"});
    } else {
      writeLayout(file, "(1X,A8,1P1E14.6,A37)",
                  {name, final, "fixed (Fitting is not recommended!)"});
    }
  } else if (fitted) {
    writeLayout(file, "(1X,A8,1P2E14.6,1P1E16.6)", {name, final, stdDev, start});
  } else {
    writeLayout(file, "(1X,A8,1P1E14.6,A7)", {name, final, "fixed"});
  }
}

// The root mean square of the weighted deviations over the degrees of freedom; not a number when
// it is undefined (no degrees of freedom left, or no positive weight to scale by).
double averageDeviation(double sumOfSquares, int degreesOfFreedom, double largestWeight) {
  if (degreesOfFreedom <= 0 || !(largestWeight > 0.0)) return kNotANumber;
  return std::sqrt(sumOfSquares / degreesOfFreedom);
}

// Sum of squares of the corrections of points first to last, each weighted by its weight relative
// to the largest weight of all points, so the sum is in the units of the corrections.
double weightedSquares(const double* weight, const double* correction, double largestWeight,
                       int first, int last) {
  double sum = 0.0;
  for (int i = first; i <= last; ++i) {
    const double scaled = weight[i - 1] / largestWeight * correction[i - 1];
    sum += scaled * scaled;
  }
  return sum;
}

double largestOf(const double* values, int count) {
  double largest = count > 0 ? values[0] : 0.0;
  for (int i = 1; i < count; ++i) {
    if (values[i] > largest) largest = values[i];
  }
  return largest;
}

void writeStatistics(std::FILE* file, const CalibrationData& data, const FitResults& fit) {
  const int n = data.pointCount;
  const int estimated = fit.estimatedParamCount;
  const int dof = n - omittedPoints(data, 1, n) - estimated;
  // Each curve is charged an equal share of the estimated parameters.
  const int sharePerCurve = data.curveCount > 0 ? estimated / data.curveCount : 0;
  const bool perCurve = data.curveCount >= 2;

  auto writeBlock = [&](const double* weight, const double* correction, std::string_view layout) {
    const double largest = largestOf(weight, n);
    const double sum = largest > 0.0 ? weightedSquares(weight, correction, largest, 1, n) : 0.0;
    writeLayout(file, layout, {averageDeviation(sum, dof, largest)});
    if (!perCurve) return;
    for (int k = 1; k <= data.curveCount; ++k) {
      const int first = curveFirstPoint(data, k);
      const int last = data.curveLastPoint[k - 1];
      const double curveSum =
          largest > 0.0 ? weightedSquares(weight, correction, largest, first, last) : 0.0;
      const int curveDof =
          curvePointCount(data, k) - omittedPoints(data, first, last) - sharePerCurve;
      writeLayout(file, "(A37,I3,1H:,1P1E14.6)",
                  {"only for curve", k, averageDeviation(curveSum, curveDof, largest)});
    }
  };
  writeBlock(data.pointWeightV, fit.volumeCorrection,
             "(                                                 42H Average of weighted "
             "deviation of volume: ,1P1E13.6)");
  writeBlock(data.pointWeightE, fit.readingCorrection,
             hasPhParamNames(data) ? "(5X,37HAverage of weighted deviation of pH: ,     1P1E13.6)"
                                   : "(5X,37H Average of weighted deviation of E: ,     1P1E13.6)");
}

// -JH*[H] - JOH*[OH] at the point's [H] from the model's latest evaluation and the final pKw.
double junctionTerm(const CalibrationData& data, int i) {
  const double lgH = data.pointLgH[i - 1];
  const double h = std::pow(10.0, lgH);
  const double hydroxide = std::pow(10.0, -data.paramValue[kParamPKw - 1] - lgH);
  return -data.paramValue[kParamJH - 1] * h - data.paramValue[kParamJOH - 1] * hydroxide;
}

}  // namespace

bool writeResults(const CalibrationData& data, const FitResults& fit, const TaskTexts& texts) {
  writeProgressMessage(": Writing the results ...");
  ResultFile results;
  if (!results.create(std::string(withoutTrailingBlanks(texts.resFileName)))) return false;
  std::FILE* file = results.file();

  writeLayout(file, "(20H***** Used version: ,A)", {withoutTrailingBlanks(texts.versionText)});
  writeLayout(file, "(18H***** Input file: ,A)", {withoutTrailingBlanks(texts.tidFileName)});
  writeLayout(file, "(9HCurve(s):)", {});
  for (int k = 1; k <= data.curveCount; ++k) writeCurveSummary(file, data, k);

  writeLayout(file, "(33H***** Estimated parameter values:)", {});
  writeLayout(file,
              "(78H     Name  Final value   Std. deviation  Initial value of the last "
              "calculation)",
              {});
  for (int p = 1; p <= kParameterCount; ++p) {
    if (isTaskParameter(data, p)) writeParameterLine(file, data, fit, p);
  }

  writeLayout(file, "(33H***** Experimental uncertainties:)", {});
  writeLayout(file,
              "(1X,1P1E9.3,4H or ,E9.3,                          43H*Vm cm3 for the volume, "
              "whichever is larger)",
              {data.volumeUncertaintyAbs, data.volumeUncertaintyRel});
  if (hasPhParamNames(data)) {
    writeLayout(file, "(1X,1P1E9.3,12H unit for pH)", {data.readingUncertainty});
  } else {
    writeLayout(file, "(1X,1P1E9.3,9H mV for E)", {data.readingUncertainty});
  }

  writeLayout(file, "(33H***** Goodness-of-Fit statistics:)", {});
  writeLayout(file, "(9X,33H           Number of iterations: ,I5)", {fit.iterationCount});
  writeLayout(file, "(9X,33H Number of function evaluations: ,I5)", {fit.functionEvaluationCount});
  writeLayout(file, "(9X,33H Number of Jacobian evaluations: ,I5)", {fit.jacobianEvaluationCount});
  writeLayout(file, "(9X,33H                Rank deficiency: ,I5)", {fit.rankDeficiency});
  writeStatistics(file, data, fit);
  return results.commit();
}

bool writeCurves(const CalibrationData& data, const FitResults& fit, const TaskTexts& texts) {
  ResultFile curves;
  if (!curves.create(std::string(withoutTrailingBlanks(texts.crvFileName)))) return false;
  std::FILE* file = curves.file();

  if (hasPhParamNames(data)) {
    writeLayout(file, "(7A14,1A8,2A14,1A21)",
                {"Vm", "pHm", "pHc0", "Vc", "pHc", "Verr", "pHerr", "p[H]", "Vm", "pHm",
                 "-JH^p*[H]-JOH^p*[OH]"});
  } else {
    writeLayout(
        file, "(7A14,1A8,2A14,1A17)",
        {"Vm", "Em", "Ec0", "Vc", "Ec", "Verr", "Eerr", "p[H]", "Vm", "Em", "-JH*[H]-JOH*[OH]"});
  }

  for (int i = 1; i <= data.pointCount; ++i) {
    const int curve = data.pointCurve[i - 1];
    // Each curve opens with a separator; it names the point's own curve, also when the curves
    // before it hold no points.
    if (i == 1 || curve != data.pointCurve[i - 2]) {
      writeFreeLine(file, {"* * * * * * * * * * * Curve", curve, ":"});
    }
    const double volume = data.pointVolume[i - 1];
    const double reading = data.pointReading[i - 1];
    const double initial = data.initialPrediction[i - 1];
    const double adjusted = fit.adjustedVolume[i - 1];
    const double fitted = fit.fittedReading[i - 1];
    const double delta = fit.volumeCorrection[i - 1];
    const double epsilon = fit.readingCorrection[i - 1];
    // A point whose volume weight is 1 or less (skipped, or its volume error held at zero)
    // shows asterisks in place of the repeated measured values.
    if (data.pointWeightV[i - 1] > 1.0) {
      writeLayout(file, "(1P7E14.6,0P1F8.4,1P3E14.6)",
                  {volume, reading, initial, adjusted, fitted, delta, epsilon, pH(data, i), volume,
                   reading, junctionTerm(data, i)});
    } else {
      writeLayout(file, "(1P7E14.6,0P1F8.4,2A14,1P1E14.6)",
                  {volume, reading, initial, adjusted, fitted, delta, epsilon, pH(data, i), "*",
                   "*", junctionTerm(data, i)});
    }
  }
  return curves.commit();
}
