// LINPACK-style dense least-squares kernels: Householder QR (DQRDC's pivot and norm-downdate
// rules), Q^T b (DQRSL), the Cline-Moler-Stewart-Wilkinson condition estimate (DTRCO) and
// Givens-rotation updates of a triangular factor.
#include "linear_algebra.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace odr {
namespace {

using Column = Eigen::Map<Eigen::VectorXd>;
using ConstColumn = Eigen::Map<const Eigen::VectorXd>;

double norm2(const double* v, int len) {
  if (len <= 0) return 0.0;
  return ConstColumn(v, len).stableNorm();
}

// Givens rotation zeroing b against a: [c s; -s c] [a; b] = [r; 0] (the BLAS DROTG choice
// of sign).
void givens(double& a, double& b, double& c, double& s) {
  const double roe = std::fabs(a) > std::fabs(b) ? a : b;
  const double scale = std::fabs(a) + std::fabs(b);
  if (scale == 0.0) {
    c = 1.0;
    s = 0.0;
    a = 0.0;
    b = 0.0;
    return;
  }
  double r = scale * std::sqrt((a / scale) * (a / scale) + (b / scale) * (b / scale));
  r = std::copysign(1.0, roe) * r;
  c = a / r;
  s = b / r;
  a = r;
  b = 0.0;
}

void rotate(double& x, double& y, double c, double s) {
  const double t = c * x + s * y;
  y = c * y - s * x;
  x = t;
}

// Dot products of one vector x with up to kDotColumns columns at once, each summed in exactly
// the order of Eigen's vectorised sum of a product (two-double packets, no alignment peeling):
// the products of elements 0,1 (mod 4) and 2,3 (mod 4) accumulate in two packets, which are
// added, then one further packet when length mod 4 >= 2, then the two halves of the packet, and
// finally an odd last element. A lone dot product waits on the latency of its two accumulators;
// interleaving several columns keeps the adder busy while every sum rounds as before.
// Vectors move to and from the columns by copies: a column holds no promise of alignment.
using Pair = double __attribute__((vector_size(2 * sizeof(double))));
constexpr int kDotColumns = 4;

inline Pair loadPair(const double* p) {
  Pair v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void storePair(double* p, const Pair& v) {
  std::memcpy(p, &v, sizeof v);
}

template <int count>
void dotColumns(const double* x, double* const* cols, int len, double* out) {
  if (len < 2) {
    for (int c = 0; c < count; ++c) out[c] = len == 1 ? x[0] * cols[c][0] : 0.0;
    return;
  }
  const int pairsEnd = len / 2 * 2;
  const int quadsEnd = len / 4 * 4;
  Pair first[count], second[count];
#pragma GCC unroll 4
  for (int c = 0; c < count; ++c) first[c] = loadPair(x) * loadPair(cols[c]);
  if (pairsEnd > 2) {
#pragma GCC unroll 4
    for (int c = 0; c < count; ++c) second[c] = loadPair(x + 2) * loadPair(cols[c] + 2);
    for (int i = 4; i < quadsEnd; i += 4) {
      const Pair x0 = loadPair(x + i);
      const Pair x1 = loadPair(x + i + 2);
#pragma GCC unroll 4
      for (int c = 0; c < count; ++c) {
        first[c] += x0 * loadPair(cols[c] + i);
        second[c] += x1 * loadPair(cols[c] + i + 2);
      }
    }
    for (int c = 0; c < count; ++c) first[c] += second[c];
    if (pairsEnd > quadsEnd) {
      const Pair x0 = loadPair(x + quadsEnd);
      for (int c = 0; c < count; ++c) first[c] += x0 * loadPair(cols[c] + quadsEnd);
    }
  }
  for (int c = 0; c < count; ++c) {
    double sum = first[c][0] + first[c][1];
    if (pairsEnd < len) sum += x[pairsEnd] * cols[c][pairsEnd];
    out[c] = sum;
  }
}

void dotColumns(const double* x, double* const* cols, int count, int len, double* out) {
  switch (count) {
    case 1:
      return dotColumns<1>(x, cols, len, out);
    case 2:
      return dotColumns<2>(x, cols, len, out);
    case 3:
      return dotColumns<3>(x, cols, len, out);
    default:
      return dotColumns<kDotColumns>(x, cols, len, out);
  }
}

// One column of a step and the next step's dot product in a single pass: x_j += t x over the
// rows of the step, and the sum of y * x_j over the rows after its first, in the order of
// dotColumns. Each element is updated just before it enters the sum, so both results round as
// if the update had finished first; the column is read and written once instead of twice.
template <int count>
void updateAndDot(const double* x, const double* y, int len, double* const* cols, const double* t,
                  double* out) {
  Pair tPair[count];
  for (int c = 0; c < count; ++c) {
    cols[c][0] += t[c] * x[0];
    tPair[c] = Pair{t[c], t[c]};
  }
  // Below the first row: element k of y meets element k + 1 of x and of the columns.
  const double* xb = x + 1;
  const int dotLen = len - 1;
  auto updated = [&](int c, int k) {
    const Pair v = loadPair(cols[c] + 1 + k) + tPair[c] * loadPair(xb + k);
    storePair(cols[c] + 1 + k, v);
    return v;
  };
  auto updatedOne = [&](int c, int k) {
    cols[c][1 + k] += t[c] * xb[k];
    return cols[c][1 + k];
  };
  if (dotLen < 2) {
    for (int c = 0; c < count; ++c) out[c] = dotLen == 1 ? y[0] * updatedOne(c, 0) : 0.0;
    return;
  }
  const int pairsEnd = dotLen / 2 * 2;
  const int quadsEnd = dotLen / 4 * 4;
  Pair first[count], second[count];
#pragma GCC unroll 4
  for (int c = 0; c < count; ++c) first[c] = loadPair(y) * updated(c, 0);
  if (pairsEnd > 2) {
#pragma GCC unroll 4
    for (int c = 0; c < count; ++c) second[c] = loadPair(y + 2) * updated(c, 2);
    for (int k = 4; k < quadsEnd; k += 4) {
      const Pair y0 = loadPair(y + k);
      const Pair y1 = loadPair(y + k + 2);
#pragma GCC unroll 4
      for (int c = 0; c < count; ++c) {
        first[c] += y0 * updated(c, k);
        second[c] += y1 * updated(c, k + 2);
      }
    }
    for (int c = 0; c < count; ++c) first[c] += second[c];
    if (pairsEnd > quadsEnd) {
      const Pair y0 = loadPair(y + quadsEnd);
      for (int c = 0; c < count; ++c) first[c] += y0 * updated(c, quadsEnd);
    }
  }
  for (int c = 0; c < count; ++c) {
    double sum = first[c][0] + first[c][1];
    if (pairsEnd < dotLen) sum += y[pairsEnd] * updatedOne(c, pairsEnd);
    out[c] = sum;
  }
}

// Four-lane vectors (AVX2) hold both packets of a dot product side by side: lanes 0 and 1 are
// the first packet, lanes 2 and 3 the second. One four-lane operation does the work of two
// two-lane ones with the same roundings, and the halves are added where the packets would be.
// No function hands a four-lane vector over by value, so none depends on the instruction set
// its caller was built for.
using Quad = double __attribute__((vector_size(4 * sizeof(double))));

inline void loadQuad(Quad& v, const double* p) {
  std::memcpy(&v, p, sizeof v);
}
inline void storeQuad(double* p, const Quad& v) {
  std::memcpy(p, &v, sizeof v);
}

// dotColumns in four-lane vectors.
template <int count>
[[gnu::always_inline]] inline void dotColumnsWide(const double* x, double* const* cols, int len,
                                                  double* out) {
  if (len < 4) {
    dotColumns<count>(x, cols, len, out);
    return;
  }
  const int pairsEnd = len / 2 * 2;
  const int quadsEnd = len / 4 * 4;
  Quad sums[count];
  Quad xv, cv;
  loadQuad(xv, x);
#pragma GCC unroll 4
  for (int c = 0; c < count; ++c) {
    loadQuad(cv, cols[c]);
    sums[c] = xv * cv;
  }
  for (int i = 4; i < quadsEnd; i += 4) {
    loadQuad(xv, x + i);
#pragma GCC unroll 4
    for (int c = 0; c < count; ++c) {
      loadQuad(cv, cols[c] + i);
      sums[c] += xv * cv;
    }
  }
  for (int c = 0; c < count; ++c) {
    Pair first = Pair{sums[c][0], sums[c][1]} + Pair{sums[c][2], sums[c][3]};
    if (pairsEnd > quadsEnd) first += loadPair(x + quadsEnd) * loadPair(cols[c] + quadsEnd);
    double sum = first[0] + first[1];
    if (pairsEnd < len) sum += x[pairsEnd] * cols[c][pairsEnd];
    out[c] = sum;
  }
}

// updateAndDot in four-lane vectors.
template <int count>
[[gnu::always_inline]] inline void updateAndDotWide(const double* x, const double* y, int len,
                                                    double* const* cols, const double* t,
                                                    double* out) {
  const int dotLen = len - 1;
  if (dotLen < 4) {
    updateAndDot<count>(x, y, len, cols, t, out);
    return;
  }
  for (int c = 0; c < count; ++c) cols[c][0] += t[c] * x[0];
  // Below the first row: element k of y meets element k + 1 of x and of the columns.
  const double* xb = x + 1;
  const int pairsEnd = dotLen / 2 * 2;
  const int quadsEnd = dotLen / 4 * 4;
  Quad sums[count];
  Quad xv, yv, v;
  loadQuad(xv, xb);
  loadQuad(yv, y);
#pragma GCC unroll 4
  for (int c = 0; c < count; ++c) {
    loadQuad(v, cols[c] + 1);
    v = v + Quad{t[c], t[c], t[c], t[c]} * xv;
    storeQuad(cols[c] + 1, v);
    sums[c] = yv * v;
  }
  for (int k = 4; k < quadsEnd; k += 4) {
    loadQuad(xv, xb + k);
    loadQuad(yv, y + k);
#pragma GCC unroll 4
    for (int c = 0; c < count; ++c) {
      loadQuad(v, cols[c] + 1 + k);
      v = v + Quad{t[c], t[c], t[c], t[c]} * xv;
      storeQuad(cols[c] + 1 + k, v);
      sums[c] += yv * v;
    }
  }
  for (int c = 0; c < count; ++c) {
    Pair first = Pair{sums[c][0], sums[c][1]} + Pair{sums[c][2], sums[c][3]};
    if (pairsEnd > quadsEnd) {
      const Pair w = loadPair(cols[c] + 1 + quadsEnd) + Pair{t[c], t[c]} * loadPair(xb + quadsEnd);
      storePair(cols[c] + 1 + quadsEnd, w);
      first += loadPair(y + quadsEnd) * w;
    }
    double sum = first[0] + first[1];
    if (pairsEnd < dotLen) {
      cols[c][1 + pairsEnd] += t[c] * xb[pairsEnd];
      sum += y[pairsEnd] * cols[c][1 + pairsEnd];
    }
    out[c] = sum;
  }
}

// Turns column l (from its diagonal element down, len elements) into its Householder vector,
// scaled so that its leading element is 1 + |x|/|x|; false when the column is zero there.
bool startReflection(double* xl, int len, double& nrmxl) {
  nrmxl = norm2(xl, len);
  if (nrmxl == 0.0) return false;
  if (xl[0] != 0.0) nrmxl = std::copysign(nrmxl, xl[0]);
  Column(xl, len) *= 1.0 / nrmxl;
  xl[0] += 1.0;
  return true;
}

// Householder QR without pivoting. The arithmetic is that of the pivoting loop below; what
// differs is the order of the passes over memory. Column l + 1 is transformed first and
// becomes the next step's Householder vector at once, so that every further column is
// transformed by step l and dotted with the next vector in the same pass. The products of step
// l + 1 wait in qraux[j] (j > l + 1), which the factorisation fills only when it reaches j
// (p <= n: every j is reached).
template <bool wide>
[[gnu::always_inline]] inline void factorWithoutPivotingIn(double* a, int lda, int n, int p,
                                                           double* qraux) {
  const int steps = std::min(n, p);
  bool prepared = false;  // step l's vector was made by step l - 1
  bool haveDots = false;  // and the products of step l are in qraux
  bool active = false;
  double nrmxl = 0.0;
  for (int l = 0; l < steps; ++l) {
    qraux[l] = 0.0;
    if (l == n - 1) break;
    double* xl = a + l + static_cast<long>(l) * lda;
    const int len = n - l;
    if (!prepared) active = startReflection(xl, len, nrmxl);
    prepared = false;
    if (!active) {
      haveDots = false;
      continue;
    }
    if (!haveDots) {
      double* group[kDotColumns];
      for (int j = l + 1; j < p; j += kDotColumns) {
        const int count = std::min(kDotColumns, p - j);
        for (int c = 0; c < count; ++c) group[c] = a + l + static_cast<long>(j + c) * lda;
        if constexpr (wide) {
          switch (count) {
            case 1:
              dotColumnsWide<1>(xl, group, len, qraux + j);
              break;
            case 2:
              dotColumnsWide<2>(xl, group, len, qraux + j);
              break;
            case 3:
              dotColumnsWide<3>(xl, group, len, qraux + j);
              break;
            default:
              dotColumnsWide<kDotColumns>(xl, group, len, qraux + j);
              break;
          }
        } else {
          dotColumns(xl, group, count, len, qraux + j);
        }
      }
    }
    haveDots = false;
    const int next = l + 1;
    bool nextActive = false;
    double nextNorm = 0.0;
    if (next < p) {
      double* xn = a + l + static_cast<long>(next) * lda;
      const double t = -qraux[next] / xl[0];
      Column(xn, len) += t * ConstColumn(xl, len);
      if (next < steps && next != n - 1) {
        nextActive = startReflection(xn + 1, len - 1, nextNorm);
        prepared = true;
      }
    }
    const double* y = a + next + static_cast<long>(next) * lda;
    constexpr int kFused = 2;
    for (int j = next + 1; j < p; j += kFused) {
      const int count = std::min(kFused, p - j);
      double* group[kFused];
      double t[kFused];
      for (int c = 0; c < count; ++c) {
        group[c] = a + l + static_cast<long>(j + c) * lda;
        t[c] = -qraux[j + c] / xl[0];
      }
      if (nextActive) {
        if constexpr (wide) {
          if (count == kFused) {
            updateAndDotWide<kFused>(xl, y, len, group, t, qraux + j);
          } else {
            updateAndDotWide<1>(xl, y, len, group, t, qraux + j);
          }
        } else if (count == kFused) {
          updateAndDot<kFused>(xl, y, len, group, t, qraux + j);
        } else {
          updateAndDot<1>(xl, y, len, group, t, qraux + j);
        }
      } else {
        for (int c = 0; c < count; ++c) Column(group[c], len) += t[c] * ConstColumn(xl, len);
      }
    }
    haveDots = nextActive;
    qraux[l] = xl[0];
    xl[0] = -nrmxl;
    active = nextActive;
    nrmxl = nextNorm;
  }
}

void factorWithoutPivoting(double* a, int lda, int n, int p, double* qraux) {
  factorWithoutPivotingIn<false>(a, lda, n, p, qraux);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void factorWithoutPivotingWide(double* a, int lda, int n, int p,
                                                               double* qraux) {
  factorWithoutPivotingIn<true>(a, lda, n, p, qraux);
}

bool hasFourLanes() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}
#endif

}  // namespace

void householderQr(double* a, int lda, int n, int p, double* qraux, int* jpvt, double* colnorm) {
  const bool pivoting = jpvt != nullptr;
  // (A wide matrix keeps the plain loop: its qraux has no free entries beyond the steps.)
  if (!pivoting && p <= n) {
#if defined(__x86_64__)
    if (hasFourLanes()) {
      factorWithoutPivotingWide(a, lda, n, p, qraux);
      return;
    }
#endif
    factorWithoutPivoting(a, lda, n, p, qraux);
    return;
  }
  if (pivoting) {
    for (int j = 0; j < p; ++j) {
      jpvt[j] = j;
      qraux[j] = norm2(a + j * lda, n);
      colnorm[j] = qraux[j];
    }
  }
  const int steps = std::min(n, p);
  for (int l = 0; l < steps; ++l) {
    if (pivoting) {
      int best = l;
      for (int j = l + 1; j < p; ++j) {
        if (qraux[j] > qraux[best]) best = j;
      }
      if (best != l) {
        Column(a + l * lda, n).swap(Column(a + best * lda, n));
        qraux[best] = qraux[l];
        colnorm[best] = colnorm[l];
        std::swap(jpvt[l], jpvt[best]);
      }
    }
    qraux[l] = 0.0;
    if (l == n - 1) break;
    double* xl = a + l + l * lda;
    const int len = n - l;
    double nrmxl = norm2(xl, len);
    if (nrmxl == 0.0) continue;
    if (xl[0] != 0.0) nrmxl = std::copysign(nrmxl, xl[0]);
    Column(xl, len) *= 1.0 / nrmxl;
    xl[0] += 1.0;
    double* group[kDotColumns];
    double dots[kDotColumns];
    for (int j = l + 1; j < p; ++j) {
      double* xj = a + l + j * lda;
      const int slot = (j - l - 1) % kDotColumns;
      if (slot == 0) {
        const int count = std::min(kDotColumns, p - j);
        for (int c = 0; c < count; ++c) group[c] = xj + c * lda;
        dotColumns(xl, group, count, len, dots);
      }
      const double t = -dots[slot] / xl[0];
      Column(xj, len) += t * ConstColumn(xl, len);
      if (!pivoting || qraux[j] == 0.0) continue;
      // Downdate the remaining column norm; recompute it when cancellation has eaten it.
      double tt = 1.0 - (std::fabs(xj[0]) / qraux[j]) * (std::fabs(xj[0]) / qraux[j]);
      tt = std::max(tt, 0.0);
      const double shrink = tt;
      tt = 1.0 + 0.05 * tt * (qraux[j] / colnorm[j]) * (qraux[j] / colnorm[j]);
      if (tt != 1.0) {
        qraux[j] *= std::sqrt(shrink);
      } else {
        qraux[j] = norm2(xj + 1, len - 1);
        colnorm[j] = qraux[j];
      }
    }
    qraux[l] = xl[0];
    xl[0] = -nrmxl;
  }
}

void applyQTranspose(const double* a, int lda, int n, int k, const double* qraux, double* b) {
  const int steps = std::min(k, n - 1);
  for (int j = 0; j < steps; ++j) {
    if (qraux[j] == 0.0) continue;
    const int len = n - j;
    // The leading element of the Householder vector lives in qraux, R's diagonal in a.
    const double lead = qraux[j];
    const double* v = a + j + j * lda;
    double dot = lead * b[j];
    if (len > 1) dot += ConstColumn(v + 1, len - 1).dot(ConstColumn(b + j + 1, len - 1));
    const double t = -dot / lead;
    b[j] += t * lead;
    if (len > 1) Column(b + j + 1, len - 1) += t * ConstColumn(v + 1, len - 1);
  }
}

double conditionEstimate(const double* r, int ldr, int k, double* z) {
  if (k <= 0) return 0.0;
  auto R = [&](int i, int j) { return r[i + j * ldr]; };
  double tnorm = 0.0;
  for (int j = 0; j < k; ++j) {
    double sum = 0.0;
    for (int i = 0; i <= j; ++i) sum += std::fabs(R(i, j));
    tnorm = std::max(tnorm, sum);
  }
  // Solve R^T z = e, choosing the signs of e to make z grow.
  double ek = 1.0;
  for (int j = 0; j < k; ++j) z[j] = 0.0;
  for (int kk = 0; kk < k; ++kk) {
    if (z[kk] != 0.0) ek = std::copysign(ek, -z[kk]);
    if (std::fabs(ek - z[kk]) > std::fabs(R(kk, kk))) {
      const double s = std::fabs(R(kk, kk)) / std::fabs(ek - z[kk]);
      for (int j = 0; j < k; ++j) z[j] *= s;
      ek *= s;
    }
    double wk = ek - z[kk];
    double wkm = -ek - z[kk];
    double s = std::fabs(wk);
    double sm = std::fabs(wkm);
    if (R(kk, kk) != 0.0) {
      wk /= R(kk, kk);
      wkm /= R(kk, kk);
    } else {
      wk = 1.0;
      wkm = 1.0;
    }
    if (kk + 1 < k) {
      for (int j = kk + 1; j < k; ++j) {
        sm += std::fabs(z[j] + wkm * R(kk, j));
        z[j] += wk * R(kk, j);
        s += std::fabs(z[j]);
      }
      if (s < sm) {
        const double t = wkm - wk;
        wk = wkm;
        for (int j = kk + 1; j < k; ++j) z[j] += t * R(kk, j);
      }
    }
    z[kk] = wk;
  }
  double s = 0.0;
  for (int j = 0; j < k; ++j) s += std::fabs(z[j]);
  for (int j = 0; j < k; ++j) z[j] /= s;
  // Solve R y = z with guards against overflow.
  double ynorm = 1.0;
  for (int kk = k - 1; kk >= 0; --kk) {
    if (std::fabs(z[kk]) > std::fabs(R(kk, kk))) {
      const double sc = std::fabs(R(kk, kk)) / std::fabs(z[kk]);
      for (int j = 0; j < k; ++j) z[j] *= sc;
      ynorm *= sc;
    }
    if (R(kk, kk) != 0.0) z[kk] /= R(kk, kk);
    if (R(kk, kk) == 0.0) z[kk] = 1.0;
    const double t = -z[kk];
    for (int i = 0; i < kk; ++i) z[i] += t * R(i, kk);
  }
  s = 0.0;
  for (int j = 0; j < k; ++j) s += std::fabs(z[j]);
  for (int j = 0; j < k; ++j) z[j] /= s;
  ynorm /= s;
  return tnorm != 0.0 ? ynorm / tnorm : 0.0;
}

void moveColumnToEnd(double* r, int ldr, int k, int from, double* c, int* jpvt) {
  if (from >= k - 1) return;
  // Rotate the columns: from, from+1, ..., k-1 -> from+1, ..., k-1, from (rows 0..k-1).
  for (int i = 0; i < k; ++i) {
    const double moved = r[i + from * ldr];
    for (int j = from; j < k - 1; ++j) r[i + j * ldr] = r[i + (j + 1) * ldr];
    r[i + (k - 1) * ldr] = moved;
  }
  const int movedIndex = jpvt[from];
  for (int j = from; j < k - 1; ++j) jpvt[j] = jpvt[j + 1];
  jpvt[k - 1] = movedIndex;
  // The matrix is now upper Hessenberg from column `from`: zero the subdiagonal.
  for (int l = from; l < k - 1; ++l) {
    double cs, sn;
    givens(r[l + l * ldr], r[l + 1 + l * ldr], cs, sn);
    for (int j = l + 1; j < k; ++j) rotate(r[l + j * ldr], r[l + 1 + j * ldr], cs, sn);
    rotate(c[l], c[l + 1], cs, sn);
  }
}

void dampedSolve(double* r, int ldr, int k, double alpha, double* c, double* row) {
  const double root = std::sqrt(alpha);
  for (int kk = 0; kk < k; ++kk) {
    for (int j = 0; j < k; ++j) row[j] = 0.0;
    row[kk] = root;
    double rhs = 0.0;
    for (int j = kk; j < k; ++j) {
      if (row[j] == 0.0) continue;
      double cs, sn;
      givens(r[j + j * ldr], row[j], cs, sn);
      for (int l = j + 1; l < k; ++l) rotate(r[j + l * ldr], row[l], cs, sn);
      rotate(c[j], rhs, cs, sn);
    }
  }
  backSubstitute(r, ldr, k, c);
}

bool backSubstitute(const double* r, int ldr, int k, double* c) {
  for (int j = k - 1; j >= 0; --j) {
    const double diag = r[j + j * ldr];
    if (diag == 0.0) return false;
    c[j] /= diag;
    const double t = -c[j];
    for (int i = 0; i < j; ++i) c[i] += t * r[i + j * ldr];
  }
  return true;
}

}  // namespace odr
