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
// The solves that remain are independent of each other and are bisected side by side; each
// performs exactly the operations of a solve on its own.
#include "model/titration_model.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "model/calibration_data.h"

static_assert(std::is_same_v<decltype(&titrationModel), OdrModelFunction>,
              "titrationModel must be callable back by the fitting library");

namespace {

// Both totals at most this mean neither weak acid nor carbonate: closed form.
constexpr double kNegligibleTotal = 1e-20;
// The bisection stops when its bracket is this narrow relative to its upper end.
constexpr double kBracketTolerance = 1e-14;
// Relative widths that are surely above and surely below the tolerance after rounding, for an
// upper end of the bracket at least kSafeBracketEnd (products with it stay normal numbers).
constexpr double kSurelyWider = 2e-14;
constexpr double kSurelyNarrower = 0.5e-14;
constexpr double kSafeBracketEnd = 1e-290;

// The proton balance of one solution, ready to be solved for h = [H].
struct Balance {
  double totalProtons;    // THt
  double totalAcid;       // TA
  double totalCarbonate;  // TC
  double kw;
  double b1, b2;
  double acidBeta[kMaxProtonationSteps];
  bool closedForm;  // neither weak acid nor carbonate
  bool solved;      // h is known already
  double h;         // the root, once solved
};

// Dilution of curve `curve`'s initial solution by `volume` of titrant, at the current model
// parameters and derived constants.
void setUpBalance(double volume, int curve, int stepCount, Balance& b) {
  const CalibrationData& d = calibrationData;
  const double* p = d.modelParam;
  const double v0 = p[curveV0Param(curve) - 1];
  const double ta0 = p[curveTA0Param(curve) - 1];
  // Proton excess of the initial solution: free excess plus the protons of the weighed acid.
  const double th = p[curveTH0Param(curve) - 1] + d.curveRatioHA[curve - 1] * ta0;
  const double totalVolume = v0 + volume;
  b.totalProtons = (th * v0 - p[kParamCBase - 1] * volume) / totalVolume;
  b.totalAcid = ta0 * v0 / totalVolume;
  b.totalCarbonate = p[kParamCCO3 - 1] * volume / totalVolume;
  b.kw = d.waterIonProduct;
  b.b1 = d.carbonateBeta[0];
  b.b2 = d.carbonateBeta[1];
  for (int j = 0; j < stepCount; ++j) b.acidBeta[j] = d.acidBeta[j];
  b.closedForm = !(b.totalAcid > kNegligibleTotal || b.totalCarbonate > kNegligibleTotal);
  b.solved = false;
}

// The last balance solved for each point's predicted reading, with its root. The root is a
// function of the balance alone, so a balance equal to it bit for bit takes the same root without
// a solve. This spares most solves of the evaluations in which one parameter moves (the fitting
// library's derivative check moves a curve parameter, an electrode parameter or one volume at a
// time) and the point's own solve of a Jacobian taken where predictions were just made.
struct RememberedRoot {
  bool valid;
  int stepCount;
  Balance balance;
};
RememberedRoot rememberedRoots[kPointCapacity];

bool sameBits(const double* a, const double* b, int count) {
  return std::memcmp(a, b, count * sizeof(double)) == 0;
}

void recallRoot(int point, int stepCount, Balance& b) {
  const RememberedRoot& r = rememberedRoots[point - 1];
  if (!r.valid || r.stepCount != stepCount) return;
  const Balance& old = r.balance;
  const double now[] = {b.totalProtons, b.totalAcid, b.totalCarbonate, b.kw, b.b1, b.b2};
  const double then[] = {old.totalProtons, old.totalAcid, old.totalCarbonate,
                         old.kw,           old.b1,        old.b2};
  if (!sameBits(now, then, 6) || !sameBits(b.acidBeta, old.acidBeta, stepCount)) return;
  b.h = old.h;
  b.solved = true;
}

void rememberRoot(int point, int stepCount, const Balance& b) {
  RememberedRoot& r = rememberedRoots[point - 1];
  r.valid = true;
  r.stepCount = stepCount;
  r.balance = b;
}

// Strong acid and base only: the positive root of h*h - THt*h - Kw = 0. Where the base is in
// excess (THt < 0) the sum THt + r would cancel to a few digits (r is close to -THt) and take
// every difference quotient of the point down with it; the product of the two roots, -Kw, gives
// the same root from the difference r - THt, which cannot cancel.
double waterQuadraticRoot(double totalProtons, double kw) {
  const double r = std::sqrt(totalProtons * totalProtons + 4.0 * kw);
  if (totalProtons >= 0.0) return (totalProtons + r) * 0.5;
  return (2.0 * kw) / (r - totalProtons);
}

// Several balances are bisected side by side, `lanesPerVector` to a vector: their passes are
// independent, and every lane performs exactly the IEEE operations of a lone bisection
// (element-wise addition, multiplication, division and comparison round and decide as their
// scalar forms, and nothing is fused). Two-lane vectors are native to every x86-64 processor;
// four-lane vectors are used where the processor has them (AVX2), with the same bits.
template <int lanesPerVector>
struct LaneTypes;
template <>
struct LaneTypes<2> {
  using Group = double __attribute__((vector_size(2 * sizeof(double))));
  using Mask = long long __attribute__((vector_size(2 * sizeof(double))));
};
template <>
struct LaneTypes<4> {
  using Group = double __attribute__((vector_size(4 * sizeof(double))));
  using Mask = long long __attribute__((vector_size(4 * sizeof(double))));
};
// Each pass of a lane waits for the previous one (its bracket), and a pass is a chain of
// dependent multiplications and two divisions: sixteen lanes, four vectors of four, keep the
// arithmetic units busy through that chain. More lanes spill the per-lane state to memory.
constexpr int kLanes = 16;

// target = mask ? value : target, lane by lane. Vectors pass by reference: a wide vector handed
// over in registers would depend on the instruction set the caller was built for.
template <typename Group, typename Mask>
[[gnu::always_inline]] inline void replaceWhere(Group& target, const Mask& mask,
                                                const Group& value) {
  target = (Group)(((Mask)value & mask) | ((Mask)target & ~mask));
}

// Solves balances[0..count): strong acid and base in closed form, the others by bisection of
// G(h) = h*(TC*nC(h) + TA*nA(h) + h - THt) - Kw, which is -Kw at h = 0 and increases through
// its single positive root.
template <int lanesPerVector>
[[gnu::always_inline]] inline void bisectBalances(Balance* balances, int count, int stepCount) {
  using LanePair = typename LaneTypes<lanesPerVector>::Group;
  using LanePairMask = typename LaneTypes<lanesPerVector>::Mask;
  constexpr int kPairs = kLanes / lanesPerVector;
  LanePair lo[kPairs], hi[kPairs], gLo[kPairs], tht[kPairs], ta[kPairs], tc[kPairs], kw[kPairs];
  LanePair b1[kPairs], b2[kPairs], twoB2[kPairs];
  // beta_j and j*beta_j of the Horner sums, the products formed once per balance.
  LanePair beta[kMaxProtonationSteps][kPairs], stepBeta[kMaxProtonationSteps][kPairs];
  int owner[kLanes];
  LanePairMask busyLane[kPairs];  // all ones where the lane holds a balance
  int next = 0;
  int busy = 0;

  // Puts the next balance that needs a bisection into lane l; an idle lane computes harmless
  // values that are never used.
  auto load = [&](int l) {
    const int p = l / lanesPerVector;
    const int e = l % lanesPerVector;
    while (next < count) {
      Balance& b = balances[next];
      const int index = next++;
      if (b.solved) continue;
      if (b.closedForm) {
        b.h = waterQuadraticRoot(b.totalProtons, b.kw);
        continue;
      }
      owner[l] = index;
      tht[p][e] = b.totalProtons;
      ta[p][e] = b.totalAcid;
      tc[p][e] = b.totalCarbonate;
      kw[p][e] = b.kw;
      b1[p][e] = b.b1;
      b2[p][e] = b.b2;
      twoB2[p][e] = 2.0 * b.b2;
      for (int j = 0; j < stepCount; ++j) {
        beta[j][p][e] = b.acidBeta[j];
        stepBeta[j][p][e] = static_cast<double>(j + 1) * b.acidBeta[j];
      }
      // At the upper end every acid and carbonate site would have to hold more protons than
      // exist, so G is not negative there; it is never evaluated.
      lo[p][e] = 0.0;
      gLo[p][e] = -b.kw;
      hi[p][e] = b.totalProtons > 0.0 ? b.totalProtons + std::sqrt(b.kw) : std::sqrt(b.kw);
      busyLane[p][e] = -1;
      ++busy;
      return;
    }
    owner[l] = -1;
    busyLane[p][e] = 0;
    tht[p][e] = ta[p][e] = tc[p][e] = kw[p][e] = b1[p][e] = b2[p][e] = twoB2[p][e] = 0.0;
    for (int j = 0; j < stepCount; ++j) beta[j][p][e] = stepBeta[j][p][e] = 0.0;
    lo[p][e] = gLo[p][e] = 0.0;
    hi[p][e] = 1.0;
  };
  for (int l = 0; l < kLanes; ++l) load(l);

  while (busy > 0) {
    LanePair mid[kPairs];
    LanePairMask finished[kPairs];
    LanePairMask settled[kPairs];
    LanePairMask undecided[kPairs];
    LanePairMask anyFinishedOrUndecided{};
    for (int p = 0; p < kPairs; ++p) {
      mid[p] = (lo[p] + hi[p]) * 0.5;
      // nA: mean protons per weak-acid anion, in the Horner form of protonationDegree.
      LanePair acidDegree{};
      if (stepCount >= 1) {
        LanePair a{}, b{};
        for (int j = stepCount; j >= 1; --j) {
          a = beta[j - 1][p] + mid[p] * a;
          b = stepBeta[j - 1][p] + mid[p] * b;
        }
        acidDegree = mid[p] * b / (1.0 + mid[p] * a);
      }
      // nC: mean protons per carbonate.
      const LanePair h = mid[p];
      const LanePair carbonateDegree = h * (b1[p] + twoB2[p] * h) / (1.0 + h * (b1[p] + b2[p] * h));
      const LanePair g = h * (tc[p] * carbonateDegree + ta[p] * acidDegree + h - tht[p]) - kw[p];

      // Among subnormal numbers the bracket can stop shrinking while still wider than the
      // tolerance; once the midpoint equals an end the pass would change nothing, or would end
      // the search with this same midpoint.
      const LanePairMask stuck = (h == lo[p]) | (h == hi[p]);
      // A midpoint where G is exactly zero is the root. Passing it on as the lower end would
      // make every later product zero and walk the search up to the bracket's upper end.
      const LanePairMask onRoot = g == 0.0;
      // A product that is zero or not a number puts the root above the midpoint.
      const LanePairMask rootBelow = (gLo[p] * g) < 0.0;
      replaceWhere(hi[p], rootBelow, h);
      replaceWhere(lo[p], ~rootBelow, h);
      replaceWhere(gLo[p], ~rootBelow, g);
      // The stop rule (hi - lo)/hi > 1e-14 needs its division only near the tolerance: with hi
      // well inside the normal range, a width above 2e-14*hi surely passes it and one below
      // 0.5e-14*hi surely fails it, whatever the roundings of the product and the quotient.
      const LanePair width = hi[p] - lo[p];
      const LanePairMask goesOn = width > kSurelyWider * hi[p];
      const LanePairMask stops = width < kSurelyNarrower * hi[p];
      settled[p] = stuck | onRoot;
      undecided[p] = ~((hi[p] >= kSafeBracketEnd) & (goesOn | stops));
      finished[p] = settled[p] | stops;
      anyFinishedOrUndecided |= (finished[p] | undecided[p]) & busyLane[p];
    }
    // Most passes end no search and need no division: the lanes are looked at only when one
    // did or does. A lane decided without it would take the same decision from the division.
    long long any = 0;
    for (int e = 0; e < lanesPerVector; ++e) any |= anyFinishedOrUndecided[e];
    if (any == 0) continue;
    for (int p = 0; p < kPairs; ++p) {
      const LanePair width = hi[p] - lo[p];
      const LanePairMask wide = width / hi[p] > kBracketTolerance;
      replaceWhere(finished[p], undecided[p], settled[p] | ~wide);
    }
    for (int l = 0; l < kLanes; ++l) {
      if (!finished[l / lanesPerVector][l % lanesPerVector] || owner[l] < 0) continue;
      balances[owner[l]].h = mid[l / lanesPerVector][l % lanesPerVector];
      --busy;
      load(l);
    }
  }
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void bisectInFourLanes(Balance* balances, int count,
                                                       int stepCount) {
  bisectBalances<4>(balances, count, stepCount);
}

bool hasFourLanes() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}
#endif

int forcedLanes = 0;

}  // namespace

void forceBisectionLanes(int lanesPerVector) {
  forcedLanes = lanesPerVector;
}

namespace {

void solveBalances(Balance* balances, int count, int stepCount) {
#if defined(__x86_64__)
  if (forcedLanes != 2 && hasFourLanes()) {
    bisectInFourLanes(balances, count, stepCount);
    return;
  }
#endif
  bisectBalances<2>(balances, count, stepCount);
}

// A junction term c * base^x. When c is zero the product is c itself (a zero of c's sign)
// whenever the power is a finite positive number, which is sure for a base in (0, 1e300] and an
// exponent in [0, 1]; a junction that is not fitted, the usual case, is then spared its power.
double junctionTerm(double c, double base, double x) {
  if (c == 0.0 && x >= 0.0 && x <= 1.0 && base > 0.0 && base <= 1e300) return c;
  return c * std::pow(base, x);
}

// The electrode equation at [H] = h for curve `curve`, terms added in this order.
double electrodeReading(double h, double lgH, int curve) {
  const CalibrationData& d = calibrationData;
  const double* p = d.modelParam;
  return p[kParamE0 - 1] + p[curveShiftParam(curve) - 1] + p[kParamSlope - 1] * lgH +
         junctionTerm(p[kParamJH - 1], h, p[kParamXJH - 1]) +
         junctionTerm(p[kParamJOH - 1], d.waterIonProduct / h, p[kParamYJOH - 1]);
}

int clampedStepCount() {
  const int n = calibrationData.protonationStepCount;
  return n < 0 ? 0 : (n > kMaxProtonationSteps ? kMaxProtonationSteps : n);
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

// Parameter j at its perturbed value and its derived constant recomputed, for the lifetime of
// the object; both are put back afterwards.
class Perturbation {
 public:
  Perturbation(const Column& column, int j) : column_(column), j_(j) {
    CalibrationData& d = calibrationData;
    savedParam_ = d.modelParam[j - 1];
    d.modelParam[j - 1] = column.perturbedValue;
    if (column.derivedConstant) {
      savedConstant_ = *column.derivedConstant;
      *column.derivedConstant = column.perturbedConstant;
    }
  }
  ~Perturbation() {
    if (column_.derivedConstant) *column_.derivedConstant = savedConstant_;
    calibrationData.modelParam[j_ - 1] = savedParam_;
  }
  Perturbation(const Perturbation&) = delete;
  Perturbation& operator=(const Perturbation&) = delete;

 private:
  const Column& column_;
  int j_;
  double savedParam_ = 0.0;
  double savedConstant_ = 0.0;
};

// Points are handled in blocks: every balance of a block (the point's own, one per difference
// that needs a solve, one for the volume derivative) is set up first and then solved together.
constexpr int kBlockPoints = 16;
constexpr int kBalancesPerPoint = kParameterCount + 2;
constexpr int kNoBalance = -1;

Balance blockBalances[kBlockPoints * kBalancesPerPoint];
// Per point of the block: its own balance, its volume-derivative balance, and the balance of
// every column that needs one.
int ownBalance[kBlockPoints];
int volumeBalance[kBlockPoints];
int columnBalance[kBlockPoints][kParameterCount];

double readingOf(const Balance& b, int curve) {
  return electrodeReading(b.h, std::log10(b.h), curve);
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

void settleVolumeStepFloor() {
  CalibrationData& d = calibrationData;
  SmallestMagnitude measured;
  for (int i = 1; i <= d.pointCount; ++i) {
    if (d.volumeFree[i - 1] != 0) measured.take(d.pointVolume[i - 1]);
  }
  d.volumeStepFloor = measured.tenth();
}

double predictReading(double volume, int curve, int point) {
  assert(curve >= 1 && curve <= kMaxCurves);
  assert(point >= 1 && point <= kPointCapacity);
  CalibrationData& d = calibrationData;
  Balance b;
  setUpBalance(volume, curve, clampedStepCount(), b);
  solveBalances(&b, 1, clampedStepCount());
  const double lgH = std::log10(b.h);
  d.pointH[point - 1] = b.h;
  d.pointLgH[point - 1] = lgH;
  return electrodeReading(b.h, lgH, curve);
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
  // A volume's difference step is taken from its magnitude, but never from less than the floor
  // of the task's measured volumes: a point measured at 0 that the fit has moved to 1e-10 cm3
  // would otherwise get a step whose change of the reading is lost in rounding, and its
  // correction would stay frozen. Without measured volumes the scale of this call serves.
  const double volumeStepBase = d.volumeStepFloor > 0.0 ? d.volumeStepFloor : zeroVolumeScale;
  auto volumeStep = [&](double volume) {
    return std::max(std::fabs(volume), volumeStepBase) * d.relativeStep;
  };

  for (int j = 1; j <= kParameterCount; ++j) d.modelParam[j - 1] = beta[j - 1];
  const int stepCount = clampedStepCount();
  computeDerivedConstants(d, stepCount);

  const bool wantF = ideval % 10 > 0;
  const bool wantJacobianB = (ideval / 10) % 10 > 0;
  const bool wantJacobianD = (ideval / 100) % 10 > 0;

  if (wantF) {
    for (int q = 1; q <= nq; ++q) {
      for (int first = 1; first <= n; first += kBlockPoints) {
        const int count = n - first + 1 < kBlockPoints ? n - first + 1 : kBlockPoints;
        for (int b = 0; b < count; ++b) {
          const int i = first + b;
          setUpBalance(xplusd[i - 1], d.pointCurve[i - 1], stepCount, blockBalances[b]);
          recallRoot(i, stepCount, blockBalances[b]);
        }
        solveBalances(blockBalances, count, stepCount);
        for (int b = 0; b < count; ++b) {
          const int i = first + b;
          rememberRoot(i, stepCount, blockBalances[b]);
          const double h = blockBalances[b].h;
          const double lgH = std::log10(h);
          d.pointH[i - 1] = h;
          d.pointLgH[i - 1] = lgH;
          f[(i - 1) + (q - 1) * ldn] = electrodeReading(h, lgH, d.pointCurve[i - 1]);
        }
      }
    }
  }
  if (!wantJacobianB && !wantJacobianD) return;

  // Per-call preparation of the difference columns: the step, the perturbed value and the
  // perturbed derived constant are the same at every point.
  Column columns[kParameterCount];
  for (int j = 1; j <= kParameterCount; ++j) {
    Column& c = columns[j - 1];
    c.kind =
        !wantJacobianB || ifixb[j - 1] == 0 ? ColumnKind::fixed : classify(j, stepCount, c.curve);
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
  if (wantJacobianB) {
    // Fixed parameters: zero columns without a solve.
    for (int q = 1; q <= nq; ++q) {
      for (int j = 1; j <= kParameterCount; ++j) {
        if (columns[j - 1].kind != ColumnKind::fixed) continue;
        double* column = fjacb + (j - 1) * ldn + (q - 1) * ldn * ldnp;
        for (int i = 0; i < n; ++i) column[i] = 0.0;
      }
    }
  }

  // The difference quotients. pointH and pointLgH are not touched: a derivative evaluation
  // leaves them as the last evaluation of predicted readings left them.
  for (int q = 1; q <= nq; ++q) {
    double* jacobianB = fjacb + (q - 1) * ldn * ldnp;
    double* jacobianD = fjacd + (q - 1) * ldn * ldm;
    for (int first = 1; first <= n; first += kBlockPoints) {
      const int count = n - first + 1 < kBlockPoints ? n - first + 1 : kBlockPoints;
      int used = 0;
      for (int b = 0; b < count; ++b) {
        const int i = first + b;
        const int curve = d.pointCurve[i - 1];
        const double volume = xplusd[i - 1];
        ownBalance[b] = used;
        Balance& own = blockBalances[used++];
        setUpBalance(volume, curve, stepCount, own);
        recallRoot(i, stepCount, own);
        for (int j = 1; j <= kParameterCount; ++j) {
          const Column& c = columns[j - 1];
          const bool needsSolve = c.kind == ColumnKind::chemistry ||
                                  (c.kind == ColumnKind::speciesConstant && !own.closedForm) ||
                                  (c.kind == ColumnKind::curveChemistry && c.curve == curve);
          columnBalance[b][j - 1] = kNoBalance;
          if (!needsSolve) continue;
          const Perturbation moved(c, j);
          columnBalance[b][j - 1] = used;
          setUpBalance(volume, curve, stepCount, blockBalances[used++]);
        }
        volumeBalance[b] = kNoBalance;
        if (wantJacobianD) {
          const double step = volumeStep(volume);
          volumeBalance[b] = used;
          setUpBalance(volume + step, curve, stepCount, blockBalances[used++]);
        }
      }
      solveBalances(blockBalances, used, stepCount);

      for (int b = 0; b < count; ++b) {
        const int i = first + b;
        const int curve = d.pointCurve[i - 1];
        const double volume = xplusd[i - 1];
        const double h0 = blockBalances[ownBalance[b]].h;
        const double lgH0 = std::log10(h0);
        const double f0 = electrodeReading(h0, lgH0, curve);
        if (wantJacobianB) {
          for (int j = 1; j <= kParameterCount; ++j) {
            const Column& c = columns[j - 1];
            if (c.kind == ColumnKind::fixed) continue;
            double value = 0.0;
            if (columnBalance[b][j - 1] != kNoBalance) {
              const Perturbation moved(c, j);
              value = (readingOf(blockBalances[columnBalance[b][j - 1]], curve) - f0) / c.step;
            } else {
              switch (c.kind) {
                case ColumnKind::e0:
                  value = 1.0;
                  break;
                case ColumnKind::slope:
                  value = lgH0;
                  break;
                case ColumnKind::acidJunction:
                  value = std::pow(h0, d.modelParam[kParamXJH - 1]);
                  break;
                case ColumnKind::alkalineJunction:
                  value = std::pow(d.waterIonProduct / h0, d.modelParam[kParamYJOH - 1]);
                  break;
                case ColumnKind::electrodeOnly:
                case ColumnKind::curveElectrode:
                  if (c.kind == ColumnKind::electrodeOnly || c.curve == curve) {
                    const Perturbation moved(c, j);
                    value = (electrodeReading(h0, lgH0, curve) - f0) / c.step;
                  } else {
                    value = (f0 - f0) / c.step;
                  }
                  break;
                default:  // independent of it here, so exactly F0 again
                  value = (f0 - f0) / c.step;
                  break;
              }
            }
            jacobianB[(i - 1) + (j - 1) * ldn] = value;
          }
        }
        if (wantJacobianD) {
          const double step = volumeStep(volume);
          jacobianD[i - 1] = (readingOf(blockBalances[volumeBalance[b]], curve) - f0) / step;
        }
      }
    }
  }
}
