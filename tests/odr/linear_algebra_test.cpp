// The Householder factorisation must give the same bits however its loops are
// arranged: the fitting path (rank decisions, steps, the report's last digits)
// depends on every rounding. The reference here is the plain LINPACK loop, one
// column at a time, with Eigen's dot product and update.
#include "linear_algebra.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Column = Eigen::Map<Eigen::VectorXd>;
using ConstColumn = Eigen::Map<const Eigen::VectorXd>;

void plainQrWithoutPivoting(double* a, int lda, int n, int p, double* qraux) {
  const int steps = std::min(n, p);
  for (int l = 0; l < steps; ++l) {
    qraux[l] = 0.0;
    if (l == n - 1) break;
    double* xl = a + l + l * lda;
    const int len = n - l;
    double nrmxl = ConstColumn(xl, len).stableNorm();
    if (nrmxl == 0.0) continue;
    if (xl[0] != 0.0) nrmxl = std::copysign(nrmxl, xl[0]);
    Column(xl, len) *= 1.0 / nrmxl;
    xl[0] += 1.0;
    for (int j = l + 1; j < p; ++j) {
      double* xj = a + l + j * lda;
      const double t = -ConstColumn(xl, len).dot(ConstColumn(xj, len)) / xl[0];
      Column(xj, len) += t * ConstColumn(xl, len);
    }
    qraux[l] = xl[0];
    xl[0] = -nrmxl;
  }
}

struct Shape {
  const char* name;
  int n, p, extraRows, offset;
  int zeroColumn;      // -1: none
  int repeatedColumn;  // a multiple of the column before it; -1: none
};

TEST(HouseholderQr, without_pivoting_rounds_as_the_plain_loop) {
  const Shape shapes[] = {
      {"tall, lengths of every residue mod 4", 203, 9, 0, 0, -1, -1},
      {"the project's capacity", 9990, 34, 0, 0, -1, -1},
      {"leading dimension above n, unaligned start", 57, 7, 3, 1, -1, -1},
      {"a zero column skips its step", 40, 6, 0, 0, 2, -1},
      {"a dependent column", 40, 6, 0, 1, -1, 4},
      {"square", 12, 12, 0, 0, -1, -1},
      {"wide", 5, 8, 0, 0, -1, -1},
      {"one row", 1, 3, 0, 0, -1, -1},
      {"short columns", 3, 2, 0, 1, -1, -1},
  };
  std::mt19937_64 random(2024);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.name);
    const int lda = s.n + s.extraRows;
    std::vector<double> a(static_cast<size_t>(lda) * s.p + s.offset);
    for (double& v : a) v = uniform(random) * std::pow(10.0, static_cast<int>(random() % 7) - 3);
    double* m = a.data() + s.offset;
    if (s.zeroColumn >= 0) std::fill(m + s.zeroColumn * lda, m + s.zeroColumn * lda + s.n, 0.0);
    if (s.repeatedColumn > 0) {
      for (int i = 0; i < s.n; ++i)
        m[i + s.repeatedColumn * lda] = 3.0 * m[i + (s.repeatedColumn - 1) * lda];
    }
    std::vector<double> expected = a;
    std::vector<double> expectedQraux(s.p, -7.0), qraux(s.p, -7.0);
    plainQrWithoutPivoting(expected.data() + s.offset, lda, s.n, s.p, expectedQraux.data());
    odr::householderQr(m, lda, s.n, s.p, qraux.data(), nullptr, nullptr);
    EXPECT_EQ(0, std::memcmp(expected.data(), a.data(), a.size() * sizeof(double)));
    EXPECT_EQ(0, std::memcmp(expectedQraux.data(), qraux.data(), qraux.size() * sizeof(double)));
  }
}

}  // namespace
