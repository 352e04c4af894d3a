// The titration model: [H] of each point from the proton balance after dilution, the electrode
// equation, and the two Jacobians the fitting library asks for.
//
// Derivatives. Columns of E0, s, JH and JOH are analytic; every other fitted parameter gets a
// forward difference with the relative step `relativeStep` and only the one derived constant
// that depends on it recomputed. Several of these differences are known without a solve, and
// the shortcuts below give the very same bits as the plain solve would:
//  - a prediction that cannot depend on the parameter (another curve's parameters, the reserved
//    entries, protonation constants beyond the acid's step count, and the carbonate and acid
//    constants at a point solved in closed form) repeats F0 exactly, so the quotient is
//    (F0 - F0) / step;
//  - a parameter that enters the electrode equation only (the curve's shift and the two junction
//    exponents) leaves [H] as it is, so the reading is re-evaluated at the point's [H];
//  - when both Jacobians are asked for, FJACD reuses the F0 of FJACB: same volume, same vector.
#include "model/titration_model.h"

#include <cassert>
#include <cmath>
#include <type_traits>

#include "model/calibration_data.h"

static_assert(std::is_same_v<decltype(&titrationModel), OdrModelFunction>,
              "titrationModel must be callable back by the fitting library");

namespace {

// Both totals at most this mean neither weak acid nor carbonate: closed form.
constexpr double kNegligibleTotal = 1e-20;
// The bisection stops when its bracket is this narrow relative to its upper end.
constexpr double kBracketTolerance = 1e-14;

struct PointSolution {
  double h;
  double lgH;
  bool closedForm;
};

// G(h) = h*(TC*nC + TA*nA + h - THt) - Kw: the proton balance multiplied by h, so that it is
// -Kw at h = 0 and increases through its single positive root.
double protonBalance(double h, double totalCarbonate, double totalAcid, double totalProtons,
                     double kw, double b1, double b2, const double* acidBeta, int stepCount) {
  const double carbonateDegree = h * (b1 + 2.0 * b2 * h) / (1.0 + h * (b1 + b2 * h));
  const double acidDegree = protonationDegree(h, acidBeta, stepCount);
  return h * (totalCarbonate * carbonateDegree + totalAcid * acidDegree + h - totalProtons) - kw;
}

// [H] of curve `curve` at titrant volume `volume`, at the current model parameters.
PointSolution solveHydrogen(double volume, int curve) {
  const CalibrationData& d = calibrationData;
  const double* p = d.modelParam;
  const double v0 = p[curveV0Param(curve) - 1];
  const double th0 = p[curveTH0Param(curve) - 1];
  const double ta0 = p[curveTA0Param(curve) - 1];
  const double cBase = p[kParamCBase - 1];
  const double cCO3 = p[kParamCCO3 - 1];
  const double kw = d.waterIonProduct;

  // Proton excess of the initial solution: free excess plus the protons of the weighed acid.
  const double th = th0 + d.curveRatioHA[curve - 1] * ta0;
  const double totalVolume = v0 + volume;
  const double totalProtons = (th * v0 - cBase * volume) / totalVolume;
  const double totalAcid = ta0 * v0 / totalVolume;
  const double totalCarbonate = cCO3 * volume / totalVolume;

  if (!(totalAcid > kNegligibleTotal || totalCarbonate > kNegligibleTotal)) {
    // Strong acid and base only: h*h - THt*h - Kw = 0.
    const double h = (totalProtons + std::sqrt(totalProtons * totalProtons + 4.0 * kw)) * 0.5;
    return {h, std::log10(h), true};
  }

  const double b1 = d.carbonateBeta[0];
  const double b2 = d.carbonateBeta[1];
  const int stepCount = d.protonationStepCount;
  // At the upper end every acid and carbonate site would have to hold more protons than exist,
  // so G is not negative there; it is never evaluated.
  double lo = 0.0;
  double gLo = -kw;
  double hi = totalProtons > 0.0 ? totalProtons + std::sqrt(kw) : std::sqrt(kw);
  double mid = hi;
  for (;;) {
    mid = (lo + hi) * 0.5;
    // Among subnormal numbers the bracket can stop shrinking while still wider than the
    // tolerance; once the midpoint equals an end the pass would change nothing, or would end
    // the loop with this same midpoint.
    if (mid == lo || mid == hi) break;
    const double gMid = protonBalance(mid, totalCarbonate, totalAcid, totalProtons, kw, b1, b2,
                                      d.acidBeta, stepCount);
    if (gLo * gMid < 0.0) {
      hi = mid;
    } else {
      lo = mid;
      gLo = gMid;
    }
    if (!((hi - lo) / hi > kBracketTolerance)) break;
  }
  return {mid, std::log10(mid), false};
}

// The electrode equation at [H] = h for curve `curve`, terms added in this order.
double electrodeReading(double h, double lgH, int curve) {
  const CalibrationData& d = calibrationData;
  const double* p = d.modelParam;
  return p[kParamE0 - 1] + p[curveShiftParam(curve) - 1] + p[kParamSlope - 1] * lgH +
         p[kParamJH - 1] * std::pow(h, p[kParamXJH - 1]) +
         p[kParamJOH - 1] * std::pow(d.waterIonProduct / h, p[kParamYJOH - 1]);
}

double predictAndStore(double volume, int curve, int point, PointSolution& solution) {
  assert(curve >= 1 && curve <= kMaxCurves);
  assert(point >= 1 && point <= kPointCapacity);
  solution = solveHydrogen(volume, curve);
  calibrationData.pointH[point - 1] = solution.h;
  calibrationData.pointLgH[point - 1] = solution.lgH;
  return electrodeReading(solution.h, solution.lgH, curve);
}

bool isRefused(const double* beta) {
  if (beta[kParamPKw - 1] < 0.0 || beta[kParamCBase - 1] < 0.0 || beta[kParamCCO3 - 1] < 0.0) {
    return true;
  }
  // All ten curves, whether the task has them or not.
  for (int k = 1; k <= kMaxCurves; ++k) {
    if (beta[curveV0Param(k) - 1] < 0.0 || beta[curveTA0Param(k) - 1] < 0.0) return true;
  }
  return false;
}

// Smallest magnitude above zero, divided by 10; 0 when there is none.
struct SmallestMagnitude {
  double value = 0.0;
  void take(double x) {
    const double magnitude = std::fabs(x);
    if (magnitude > 0.0 && (value == 0.0 || magnitude < value)) value = magnitude;
  }
  double tenth() const { return value / 10.0; }
};

void computeDerivedConstants(CalibrationData& d, int stepCount) {
  const double* p = d.modelParam;
  d.waterIonProduct = std::pow(10.0, -p[kParamPKw - 1]);
  d.carbonateBeta[0] = std::pow(10.0, p[kParamLgB1CO3 - 1]);
  d.carbonateBeta[1] = std::pow(10.0, p[kParamLgB2CO3 - 1]);
  for (int j = 1; j <= kMaxProtonationSteps; ++j) {
    d.acidBeta[j - 1] = j <= stepCount ? std::pow(10.0, p[acidConstantParam(j) - 1]) : 0.0;
  }
}

// How a parameter's column of FJACB is obtained at a point.
enum class ColumnKind {
  fixed,             // zero, no solve
  e0,                // 1
  slope,             // lg h0
  acidJunction,      // h0^x_JH
  alkalineJunction,  // (Kw/h0)^y_JOH
  independent,       // the prediction cannot depend on it: (F0 - F0) / step
  electrodeOnly,     // [H] does not depend on it: re-evaluate the electrode equation
  chemistry,         // enters the proton balance: solve again
  speciesConstant,   // carbonate or acid constant: no effect at a closed-form point
  curveElectrode,    // shift of curve `curve`
  curveChemistry,    // V0, TH0 or TA0 of curve `curve`
};

struct Column {
  ColumnKind kind;
  int curve;                 // for the curve parameters
  double step;               // difference step
  double perturbedValue;     // p + step
  double* derivedConstant;   // the one derived constant that depends on the parameter, if any
  double perturbedConstant;  // its value at p + step
};

ColumnKind classify(int j, int stepCount, int& curve) {
  curve = 0;
  switch (j) {
    case kParamE0:
      return ColumnKind::e0;
    case kParamSlope:
      return ColumnKind::slope;
    case kParamJH:
      return ColumnKind::acidJunction;
    case kParamJOH:
      return ColumnKind::alkalineJunction;
    case kParamXJH:
    case kParamYJOH:
      return ColumnKind::electrodeOnly;
    case kParamPKw:
    case kParamCBase:
    case kParamCCO3:
      return ColumnKind::chemistry;
    case kParamLgB1CO3:
    case kParamLgB2CO3:
      return ColumnKind::speciesConstant;
    default:
      break;
  }
  if (j >= acidConstantParam(1) && j <= acidConstantParam(kMaxProtonationSteps)) {
    return j <= acidConstantParam(stepCount) ? ColumnKind::speciesConstant
                                             : ColumnKind::independent;
  }
  if (j >= curveV0Param(1) && j <= curveShiftParam(kMaxCurves)) {
    curve = (j - curveV0Param(1)) / 4 + 1;
    return j == curveShiftParam(curve) ? ColumnKind::curveElectrode : ColumnKind::curveChemistry;
  }
  return ColumnKind::independent;  // the reserved entries
}

// Prediction with parameter j moved to its perturbed value and its derived constant recomputed;
// both are put back afterwards.
double perturbedPrediction(const Column& column, int j, double volume, int curve, int point) {
  CalibrationData& d = calibrationData;
  const double savedParam = d.modelParam[j - 1];
  d.modelParam[j - 1] = column.perturbedValue;
  double savedConstant = 0.0;
  if (column.derivedConstant) {
    savedConstant = *column.derivedConstant;
    *column.derivedConstant = column.perturbedConstant;
  }
  PointSolution ignored;
  const double reading = predictAndStore(volume, curve, point, ignored);
  if (column.derivedConstant) *column.derivedConstant = savedConstant;
  d.modelParam[j - 1] = savedParam;
  return reading;
}

double perturbedElectrodeReading(const Column& column, int j, const PointSolution& at, int curve) {
  CalibrationData& d = calibrationData;
  const double savedParam = d.modelParam[j - 1];
  d.modelParam[j - 1] = column.perturbedValue;
  const double reading = electrodeReading(at.h, at.lgH, curve);
  d.modelParam[j - 1] = savedParam;
  return reading;
}

}  // namespace

double protonationDegree(double h, const double* beta, int count) {
  if (count < 1) return 0.0;
  double a = 0.0;
  double b = 0.0;
  for (int j = count; j >= 1; --j) {
    a = beta[j - 1] + h * a;
    b = j * beta[j - 1] + h * b;
  }
  return h * b / (1.0 + h * a);
}

double predictReading(double volume, int curve, int point) {
  PointSolution solution;
  return predictAndStore(volume, curve, point, solution);
}

void titrationModel(int n, int /*m*/, int np, int nq, int ldn, int ldm, int ldnp,
                    const double* beta, const double* xplusd, const int* ifixb, const int* ifixx,
                    int ldifx, int ideval, double* f, double* fjacb, double* fjacd, int& istop) {
  // The vector always has the 70 entries of the parameter table.
  assert(np == kParameterCount);
  CalibrationData& d = calibrationData;
  if (isRefused(beta)) {
    istop = 1;
    return;
  }
  istop = 0;

  SmallestMagnitude paramScale;
  for (int j = 1; j <= np; ++j) paramScale.take(beta[j - 1]);
  const double zeroParamScale = paramScale.tenth();

  // The volume scale comes from the points whose volume the fit corrects. When no point's
  // volume is free, the smallest nonzero volume of all points serves instead.
  SmallestMagnitude freeVolumeScale;
  SmallestMagnitude anyVolumeScale;
  bool anyVolumeFree = false;
  for (int i = 1; i <= n; ++i) {
    const bool isFree = ifixx == nullptr || ifixx[ldifx == 1 ? 0 : i - 1] != 0;
    if (isFree) {
      anyVolumeFree = true;
      freeVolumeScale.take(xplusd[i - 1]);
    }
    anyVolumeScale.take(xplusd[i - 1]);
  }
  const double zeroVolumeScale = anyVolumeFree ? freeVolumeScale.tenth() : anyVolumeScale.tenth();

  for (int j = 1; j <= kParameterCount; ++j) d.modelParam[j - 1] = beta[j - 1];
  const int stepCount = d.protonationStepCount < 0 ? 0
                                                   : (d.protonationStepCount > kMaxProtonationSteps
                                                          ? kMaxProtonationSteps
                                                          : d.protonationStepCount);
  computeDerivedConstants(d, stepCount);

  const bool wantF = ideval % 10 > 0;
  const bool wantJacobianB = (ideval / 10) % 10 > 0;
  const bool wantJacobianD = (ideval / 100) % 10 > 0;

  if (wantF) {
    for (int q = 1; q <= nq; ++q) {
      for (int i = 1; i <= n; ++i) {
        f[(i - 1) + (q - 1) * ldn] = predictReading(xplusd[i - 1], d.pointCurve[i - 1], i);
      }
    }
  }
  if (!wantJacobianB && !wantJacobianD) return;

  // Per-call preparation of the difference columns: the step, the perturbed value and the
  // perturbed derived constant are the same at every point.
  Column columns[kParameterCount];
  if (wantJacobianB) {
    for (int j = 1; j <= kParameterCount; ++j) {
      Column& c = columns[j - 1];
      c.kind = ifixb[j - 1] == 0 ? ColumnKind::fixed : classify(j, stepCount, c.curve);
      const double p = d.modelParam[j - 1];
      c.step = (p == 0.0 ? zeroParamScale : std::fabs(p)) * d.relativeStep;
      c.perturbedValue = p + c.step;
      c.derivedConstant = nullptr;
      c.perturbedConstant = 0.0;
      if (j == kParamPKw) {
        c.derivedConstant = &d.waterIonProduct;
        c.perturbedConstant = std::pow(10.0, -c.perturbedValue);
      } else if (j == kParamLgB1CO3 || j == kParamLgB2CO3) {
        c.derivedConstant = &d.carbonateBeta[j - kParamLgB1CO3];
        c.perturbedConstant = std::pow(10.0, c.perturbedValue);
      } else if (j >= acidConstantParam(1) && j <= acidConstantParam(stepCount)) {
        c.derivedConstant = &d.acidBeta[j - acidConstantParam(1)];
        c.perturbedConstant = std::pow(10.0, c.perturbedValue);
      }
    }
    // Fixed parameters: zero columns without a solve.
    for (int q = 1; q <= nq; ++q) {
      for (int j = 1; j <= kParameterCount; ++j) {
        if (columns[j - 1].kind != ColumnKind::fixed) continue;
        double* column = fjacb + (j - 1) * ldn + (q - 1) * ldn * ldnp;
        for (int i = 0; i < n; ++i) column[i] = 0.0;
      }
    }
  }

  for (int q = 1; q <= nq; ++q) {
    double* jacobianB = fjacb + (q - 1) * ldn * ldnp;
    double* jacobianD = fjacd + (q - 1) * ldn * ldm;
    for (int i = 1; i <= n; ++i) {
      const int curve = d.pointCurve[i - 1];
      const double volume = xplusd[i - 1];
      const double keptH = d.pointH[i - 1];
      const double keptLgH = d.pointLgH[i - 1];
      PointSolution at;
      const double f0 = predictAndStore(volume, curve, i, at);

      if (wantJacobianB) {
        for (int j = 1; j <= kParameterCount; ++j) {
          const Column& c = columns[j - 1];
          double value = 0.0;
          switch (c.kind) {
            case ColumnKind::fixed:
              continue;
            case ColumnKind::e0:
              value = 1.0;
              break;
            case ColumnKind::slope:
              value = at.lgH;
              break;
            case ColumnKind::acidJunction:
              value = std::pow(at.h, d.modelParam[kParamXJH - 1]);
              break;
            case ColumnKind::alkalineJunction:
              value = std::pow(d.waterIonProduct / at.h, d.modelParam[kParamYJOH - 1]);
              break;
            case ColumnKind::independent:
              value = (f0 - f0) / c.step;
              break;
            case ColumnKind::electrodeOnly:
              value = (perturbedElectrodeReading(c, j, at, curve) - f0) / c.step;
              break;
            case ColumnKind::chemistry:
              value = (perturbedPrediction(c, j, volume, curve, i) - f0) / c.step;
              break;
            case ColumnKind::speciesConstant:
              value = at.closedForm ? (f0 - f0) / c.step
                                    : (perturbedPrediction(c, j, volume, curve, i) - f0) / c.step;
              break;
            case ColumnKind::curveElectrode:
              value = c.curve == curve ? (perturbedElectrodeReading(c, j, at, curve) - f0) / c.step
                                       : (f0 - f0) / c.step;
              break;
            case ColumnKind::curveChemistry:
              value = c.curve == curve ? (perturbedPrediction(c, j, volume, curve, i) - f0) / c.step
                                       : (f0 - f0) / c.step;
              break;
          }
          jacobianB[(i - 1) + (j - 1) * ldn] = value;
        }
      }

      if (wantJacobianD) {
        // F0 is the prediction solved above at the same volume and vector.
        const double step = (volume == 0.0 ? zeroVolumeScale : std::fabs(volume)) * d.relativeStep;
        PointSolution ignored;
        jacobianD[i - 1] = (predictAndStore(volume + step, curve, i, ignored) - f0) / step;
      }

      d.pointH[i - 1] = keptH;
      d.pointLgH[i - 1] = keptLgH;
    }
  }
}
