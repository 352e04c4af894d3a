// backcalculatePH: the identities without junction terms, the accuracy of the search with them,
// and its end when a residual is not a number.
#include "model/ph_backcalculation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// With no junction terms and exponents of 1, the function must invert E = E0 − slope·pH directly.
// For example, 250 mV with E0 400 and slope 59.16 gives 150/59.16 ≈ 2.5355.
TEST(BackcalculatePH, WithoutJunctionTermsInvertsTheNernstEquation) {
  struct Case {
    double reading, kw, e0, slope;
  };
  const Case cases[] = {
      {250.0, 1e-14, 400.0, 59.16}, {-180.5, 1.6e-14, 395.2, 59.02}, {412.0, 1e-14, 400.0, 59.16},
      {3.71, 1e-14, 0.02, -1.0},    {11.9, 1e-14, -0.05, -0.985},    {-40.0, 1e-13, 380.0, 61.5},
  };
  for (const Case& c : cases) {
    // nernstian is preset to NaN, so the check fails unless the call overwrites it.
    double nernstian = kNaN;
    const double pH =
        backcalculatePH(c.reading, c.kw, c.e0, c.slope, 0.0, 1.0, 0.0, 1.0, nernstian);
    // Without junction terms, the Nernstian part alone must reproduce the reading.
    EXPECT_NEAR(pH, -(c.reading - c.e0) / c.slope, 1e-12) << c.reading;
    EXPECT_NEAR(nernstian, c.reading, 1e-11) << c.reading;
  }
}

// The slope is −1 in the pH-mode cases. An offset of 0.25 and a reading of 7.25 must give exactly
// 7.0.
TEST(BackcalculatePH, ExactIdentities) {
  struct Case {
    const char* what;
    double reading, e0, slope, pH, nernstian;
  };
  const Case cases[] = {
      {"reading at E0: [H] = 1", 400.0, 400.0, 59.16, 0.0, 400.0},
      {"pH mode, slope -1: p[H] = reading - offset", 7.25, 0.25, -1.0, 7.0, 7.25},
      {"pH mode, no offset", 4.5, 0.0, -1.0, 4.5, 4.5},
  };
  for (const Case& c : cases) {
    double nernstian = kNaN;
    const double pH =
        backcalculatePH(c.reading, 1e-14, c.e0, c.slope, 0.0, 1.0, 0.0, 1.0, nernstian);
    EXPECT_NEAR(pH, c.pH, 1e-15) << c.what;
    EXPECT_NEAR(nernstian, c.nernstian, 1e-13) << c.what;
  }
}

// The residual of the search, written out for the test.
double residual(double h, double reading, double kw, double e0, double s, double jh, double x,
                double joh, double y) {
  // Gives the absolute mismatch between the reading and the full electrode equation at h, with the
  // alkaline term taken from [OH] = Kw/h.
  return std::fabs(reading - e0 - s * std::log10(h) - jh * std::pow(h, x) -
                   joh * std::pow(kw / h, y));
}

TEST(BackcalculatePH, WithJunctionTermsEndsAtALocalMinimumOfTheLastStep) {
  struct Case {
    const char* what;
    double trueH, kw, e0, slope, jh, xJH, joh, yJOH;
  };
  const Case cases[] = {
      {"acidic junction", 3e-3, 1e-14, 400.0, 59.16, 250.0, 1.0, 0.0, 1.0},
      {"alkaline junction", 2e-12, 1.6e-14, 398.0, 59.1, 0.0, 1.0, -120.0, 1.0},
      {"both, neutral", 1e-7, 1e-14, 401.0, 59.0, 180.0, 1.0, -90.0, 1.0},
      {"strong acidic junction far from the start", 0.05, 1e-14, 400.0, 59.16, 5000.0, 1.0, 0.0,
       1.0},
      {"exponents other than 1", 1e-2, 1e-14, 400.0, 59.16, 300.0, 0.8, -50.0, 1.2},
      {"pH mode", 1e-3, 1e-14, 0.1, -1.0, -2.0, 1.0, 0.5, 1.0},
  };
  // The factor 10^3.125e-5 is one final-pass step in lg[H] expressed as a ratio in h. The pH
  // tolerance of 3.2e-5 sits just above that step.
  const double lastFactor = std::pow(10.0, 3.125e-5);
  for (const Case& c : cases) {
    // The reading is built forward from trueH with the same equation, so the root being searched
    // for is known.
    const double reading = c.e0 + c.slope * std::log10(c.trueH) + c.jh * std::pow(c.trueH, c.xJH) +
                           c.joh * std::pow(c.kw / c.trueH, c.yJOH);
    double nernstian = kNaN;
    const double pH =
        backcalculatePH(reading, c.kw, c.e0, c.slope, c.jh, c.xJH, c.joh, c.yJOH, nernstian);
    // Seven passes bring lg[H] within the last step of the root.
    EXPECT_NEAR(pH, -std::log10(c.trueH), 3.2e-5) << c.what;
    // h is rebuilt from the returned pH, so the neighbour checks below work with the value the
    // caller would see.
    const double h = std::pow(10.0, -pH);
    EXPECT_NEAR(nernstian, c.e0 + c.slope * std::log10(h), 1e-9) << c.what;
    // Neither neighbour of the last pass is better; h is recovered from p[H] up to rounding.
    const double here = residual(h, reading, c.kw, c.e0, c.slope, c.jh, c.xJH, c.joh, c.yJOH);
    // The slack grows with |slope| to absorb rounding in the residual, whose largest term is
    // slope·lg h.
    const double slack = 1e-10 * std::fabs(c.slope);
    EXPECT_LE(
        here,
        residual(h * lastFactor, reading, c.kw, c.e0, c.slope, c.jh, c.xJH, c.joh, c.yJOH) + slack)
        << c.what;
    EXPECT_LE(
        here,
        residual(h / lastFactor, reading, c.kw, c.e0, c.slope, c.jh, c.xJH, c.joh, c.yJOH) + slack)
        << c.what;
  }
}

// In every case both outputs must come back as NaN rather than as some finite value.
TEST(BackcalculatePH, ReadingThatCannotBeConvertedEndsWithNotANumber) {
  struct Case {
    const char* what;
    double reading, kw, e0, slope, jh, joh;
  };
  const Case cases[] = {
      {"zero slope", 250.0, 1e-14, 400.0, 0.0, 0.0, 0.0},
      {"reading not a number", kNaN, 1e-14, 400.0, 59.16, 0.0, 0.0},
      {"infinite reading", kInf, 1e-14, 400.0, 59.16, 0.0, 0.0},
      {"junction coefficient not a number", 250.0, 1e-14, 400.0, 59.16, kNaN, 0.0},
  };
  for (const Case& c : cases) {
    // nernstian is preset to 0 so that the NaN check proves the call wrote it.
    double nernstian = 0.0;
    const double pH =
        backcalculatePH(c.reading, c.kw, c.e0, c.slope, c.jh, 1.0, c.joh, 1.0, nernstian);
    EXPECT_TRUE(std::isnan(pH)) << c.what;
    EXPECT_TRUE(std::isnan(nernstian)) << c.what;
  }
}

}  // namespace
