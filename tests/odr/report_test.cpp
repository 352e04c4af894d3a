// The printed report: its sections, the iteration lines, the confidence limits of the final
// summary, and the unit conventions (0 writes nothing, a negative unit means unit 6, errors go
// to the error unit).
#include "report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "fit_harness.h"
#include "odrpack.h"

namespace odrtest {
namespace {

// A temporary stream bound to a unit for the lifetime of the object.
class BoundUnit {
 public:
  // Binding happens as soon as the temporary file is open, so everything the library writes to
  // this unit during the test lands in the file; the destructor unbinds the unit before closing
  // the file, so the unit is never left bound to a closed stream.
  explicit BoundUnit(int unit) : unit_(unit), file_(std::tmpfile()) { odrBindUnit(unit, file_); }
  ~BoundUnit() {
    odrBindUnit(unit_, nullptr);
    std::fclose(file_);
  }
  // Flushes and rewinds before reading, so each call returns everything written so far, not only
  // what came after the last read; this is why a test can call text() twice on the same unit and
  // search both results.
  std::string text() {
    std::fflush(file_);
    std::rewind(file_);
    std::string out;
    char buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, file_)) > 0) out.append(buf, got);
    return out;
  }

 private:
  int unit_;
  std::FILE* file_;
};

// The search resumes one character past each match, so overlapping occurrences count: "aa" in
// "aaa" counts 2.
int countOf(const std::string& text, const std::string& what) {
  int count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST(Report, project_profile_writes_every_section_in_order) {
  BoundUnit unit(17);
  FitSetup s = pearsonYork();
  s.iprint = 2212;
  s.lunerr = s.lunrpt = 17;
  const FitRun r = runFit(s);
  ASSERT_EQ(r.info, 1);
  const std::string text = unit.text();
  const std::vector<std::string> sections = {"ODRPACK VERSION 2.01 OF 06-19-92 (DOUBLE PRECISION)",
                                             "Derivative checking report",
                                             "ODRPACK VERSION 2.01 OF 06-19-92 (DOUBLE PRECISION)",
                                             "Initial summary for fit by method of ODR",
                                             "--- Problem size:",
                                             "--- Control values:",
                                             "--- Stopping criteria:",
                                             "--- Initial weighted sum of squares",
                                             "--- Function parameter summary:",
                                             "--- Explanatory variable and delta weight summary:",
                                             "--- Response variable and epsilon weight summary:",
                                             "Iteration reports",
                                             "Final summary for fit by method of ODR",
                                             "--- Stopping conditions:",
                                             "--- Final weighted sums of squares",
                                             "--- Residual standard deviation",
                                             "--- Estimated BETA(J)",
                                             "--- Estimated EPSILON(I) and DELTA(I,*)"};
  // Each section is searched from one past the previous match, so the list fixes the order; the
  // version header listed twice must therefore appear twice, once before the derivative check and
  // once before the initial summary.
  size_t at = 0;
  for (const std::string& section : sections) {
    const size_t found = text.find(section, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << section;
    at = found + 1;
  }
  // The ordered search only proves at least two headers; this pins the count to exactly two.
  EXPECT_EQ(countOf(text, "ODRPACK VERSION 2.01"), 2);
  EXPECT_NE(text.find("1.496255000D+02"), std::string::npos);  // initial S = 149.625500
  EXPECT_NE(text.find("results appear correct"), std::string::npos);
}

TEST(Report, iteration_lines_show_the_reference_path) {
  BoundUnit unit(17);
  FitSetup s = pearsonYork();
  s.iprint = 2212;
  s.lunerr = s.lunrpt = 17;
  runFit(s);
  const std::string text = unit.text();
  // Parsing starts at the iteration heading, so numeric lines in the initial summary are never
  // read as iterations.
  std::istringstream lines(text.substr(text.find("Iteration reports")));
  struct Line {
    int iteration, nfev;
    std::string gaussNewton;
  };
  // The library's lines for unchecked derivatives (evaluations 2 to 7), after the check's 9.
  const std::vector<Line> expected = {{1, 11, "YES"}, {2, 12, "YES"}, {3, 13, "YES"},
                                      {4, 14, "YES"}, {5, 15, "YES"}, {6, 16, "YES"}};
  std::vector<Line> seen;
  std::string line;
  while (std::getline(lines, line) && line.find("Final summary") == std::string::npos) {
    std::istringstream in(line);
    Line l;
    std::string s, act, pred, ratio;
    // Only lines that yield all seven fields, starting with two integers, are kept; headings and
    // blank lines fail the first integer and are dropped.
    if (in >> l.iteration >> l.nfev >> s >> act >> pred >> ratio >> l.gaussNewton) {
      seen.push_back(l);
    }
  }
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(seen[k].iteration, expected[k].iteration);
    EXPECT_EQ(seen[k].nfev, expected[k].nfev);
    EXPECT_EQ(seen[k].gaussNewton, expected[k].gaussNewton);
  }
  EXPECT_NE(text.find("1.25297D+01"), std::string::npos);  // S after iteration 1
}

TEST(Report, final_summary_gives_the_reference_confidence_limits) {
  BoundUnit unit(17);
  FitSetup s = pearsonYork();
  s.iprint = 2212;
  s.lunerr = s.lunrpt = 17;
  runFit(s);
  const std::string text = unit.text();
  // t(0.975, 8) of the approximation is 2.30947 (the exact quantile is 2.30600).
  const size_t b1 = text.find("5.47991167D+00  3.5925D-01");
  ASSERT_NE(b1, std::string::npos);
  // The interval is searched from the estimate's position, so it must follow that estimate's line
  // in the report.
  EXPECT_NE(text.find("4.65024177D+00 to  6.30958157D+00", b1), std::string::npos);
  const size_t b2 = text.find("-4.80533691D-01  7.0620D-02");
  ASSERT_NE(b2, std::string::npos);
  EXPECT_NE(text.find("-6.43629259D-01 to -3.17438122D-01", b2), std::string::npos);
  EXPECT_NE(text.find("INFO =     1 ==> sum of squares convergence."), std::string::npos);
}

TEST(Report, student_t_approximation_matches_the_published_values) {
  struct Case {
    int dof;
    double t;
  };
  const Case cases[] = {{7, 2.370534},  {8, 2.309472},  {9, 2.264324},
                        {10, 2.229561}, {20, 2.086053}, {30, 2.042290}};
  for (const Case& c : cases) {
    // The tabulated values must agree to 5e-7; the small degrees of freedom below are held only to
    // 1e-5 against the exact quantiles.
    EXPECT_NEAR(odr::studentTQuantile(0.975, c.dof), c.t, 5e-7) << c.dof;
  }
  // The closed forms and the refined small cases against the exact quantiles.
  EXPECT_NEAR(odr::studentTQuantile(0.975, 1), 12.706205, 1e-5);
  EXPECT_NEAR(odr::studentTQuantile(0.975, 2), 4.302653, 1e-5);
  EXPECT_NEAR(odr::studentTQuantile(0.975, 3), 3.182446, 1e-5);
  EXPECT_NEAR(odr::studentTQuantile(0.975, 4), 2.776445, 1e-5);
  EXPECT_NEAR(odr::studentTQuantile(0.975, 5), 2.570582, 1e-5);
  EXPECT_NEAR(odr::studentTQuantile(0.975, 6), 2.446912, 1e-5);
  // Zero degrees of freedom return 0 instead of a quantile.
  EXPECT_EQ(odr::studentTQuantile(0.975, 0), 0.0);
}

TEST(Report, unit_zero_and_print_zero_write_nothing) {
  struct Case {
    std::string name;
    int iprint, lunerr, lunrpt;
  };
  for (const Case& c : {Case{"units_zero", 2212, 0, 0}, Case{"print_zero", 0, 6, 6},
                        Case{"unbound_unit", 2212, 33, 33}}) {
    // Unit 6 is bound afresh in each pass, so each case reads only its own output; an empty text
    // shows that neither zero units, zero IPRINT nor an unbound unit 33 ever reaches unit 6, while
    // the fit still ends with INFO 1.
    BoundUnit six(6);
    FitSetup s = pearsonYork();
    s.iprint = c.iprint;
    s.lunerr = c.lunerr;
    s.lunrpt = c.lunrpt;
    EXPECT_EQ(runFit(s).info, 1) << c.name;
    EXPECT_EQ(six.text(), "") << c.name;
  }
}

TEST(Report, negative_report_unit_means_unit_six) {
  BoundUnit six(6);
  FitSetup s = pearsonYork();
  s.iprint = 1001;
  s.lunerr = 0;
  // A negative report unit is expected to write to unit 6; with IPRINT 1001 the test expects the
  // initial and final summaries but no iteration reports and no parameter summary.
  s.lunrpt = -1;
  runFit(s);
  const std::string text = six.text();
  EXPECT_NE(text.find("Initial summary"), std::string::npos);
  EXPECT_NE(text.find("Final summary"), std::string::npos);
  EXPECT_EQ(text.find("Iteration reports"), std::string::npos);
  EXPECT_EQ(text.find("Function parameter summary"), std::string::npos);  // short form
}

TEST(Report, input_errors_go_to_the_error_unit_only) {
  BoundUnit errors(18);
  BoundUnit reports(19);
  FitSetup s = pearsonYork();
  s.iprint = 2212;
  s.lunerr = 18;
  s.lunrpt = 19;
  // A single negative weight must make the fit stop with INFO 30010, write the message only to the
  // error unit 18 and leave the report unit 19 empty.
  s.we[2] = -1.0;
  EXPECT_EQ(runFit(s).info, 30010);
  EXPECT_NE(errors.text().find("INFO = 30010"), std::string::npos);
  EXPECT_NE(errors.text().find("negative weight"), std::string::npos);
  EXPECT_EQ(reports.text(), "");
}

TEST(Report, a_questionable_derivative_is_flagged_in_the_check) {
  BoundUnit unit(17);
  FitSetup s = titrationSigmoid();
  // The same hard start gives INFO 1 with unchecked derivatives in the validation problems; here
  // the check's questionable verdict appears as 1001 and in the report's notes.
  s.beta = {5, 8, 6, 0.1};
  s.iprint = 2212;
  s.lunerr = s.lunrpt = 17;
  EXPECT_EQ(runFit(s).info, 1001);
  const std::string text = unit.text();
  EXPECT_NE(text.find("questionable (see note 2)"), std::string::npos);
  EXPECT_NE(text.find("Note 2:"), std::string::npos);
  EXPECT_NE(text.find("results appear questionable"), std::string::npos);
  EXPECT_NE(text.find("A = 1: a user-supplied derivative is questionable."), std::string::npos);
}

}  // namespace
}  // namespace odrtest
