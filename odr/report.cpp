// The printed reports of a fit. They carry the information of ODRPACK 2.01's reports (the
// ODRPACK guide, section 2.B): an initial summary of the problem and its options, one line per
// iteration, and a final summary with the estimates, their standard deviations and 95%
// confidence limits. Numbers use Fortran D exponents.
#include "report.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace odr {
namespace {

// A number in Fortran's 1PDw.d form: one digit before the point, d after it, a D exponent.
struct D {
  char text[64];
  // Formats value in C's %E form with the given number of digits after the point, then turns the
  // exponent letter into D. For example, D(149.6255, 8) yields "1.49625500D+02". Each use reads
  // text within the same call, so the temporary is still alive while it is printed.
  D(double value, int digits) {
    std::snprintf(text, sizeof text, "%.*E", digits, value);
    // Infinities and NaNs print with no E, so the null check leaves those strings unchanged.
    char* e = std::strchr(text, 'E');
    if (e != nullptr) *e = 'D';
  }
};

// The one method name shown in every report heading.
const char* methodName() {
  return "ODR";
}

// Maps a derivative-check code to the text in the assessment column. -1 is a fixed parameter that
// was not checked, 0 is agreement, and 1 to 6 are questionable cases tied to the note of the same
// number. Every other code, 7 and above or below -1, falls to the "bad" text with note 7.
const char* assessment(int code) {
  switch (code) {
    case -1:
      return "unchecked (fixed)";
    case 0:
      return "verified";
    case 1:
      return "questionable (see note 1)";
    case 2:
      return "questionable (see note 2)";
    case 3:
      return "questionable (see note 3)";
    case 4:
      return "questionable (see note 4)";
    case 5:
      return "questionable (see note 5)";
    case 6:
      return "questionable (see note 6)";
    default:
      return "*bad* (see note 7)";
  }
}

// Gives the text of note `code` for codes 1 to 6. The default case gives note 7, which
// writeDerivativeCheck prints for every code of 7 or more.
const char* checkNote(int code) {
  switch (code) {
    case 1:
      return "the derivative and its finite difference are both exactly zero; the derivative "
             "may be identically zero at this row";
    case 2:
      return "one of the two is exactly zero and the other only approximately zero";
    case 3:
      return "one of the two is exactly zero and the other is not even approximately zero";
    case 4:
      return "the finite difference is questionable: the curvature is high relative to the "
             "slope, or the scale of the variable is wrong (the step reached its typical size)";
    case 5:
      return "the finite difference is questionable: the curvature is high";
    case 6:
      return "the two differ beyond the tolerance but agree in at least two digits";
    default:
      return "the two agree in fewer than two digits: the derivative is probably wrong";
  }
}

}  // namespace

void writeBanner(std::FILE* out) {
  std::fprintf(out,
               "\n ******************************************************* \n"
               " * ODRPACK VERSION 2.01 OF 06-19-92 (DOUBLE PRECISION) * \n"
               " ******************************************************* \n\n");
}

// Decodes in.info in two parts. The leading digit (info / 10000) picks a group: 1 for problem
// sizes, 2 for leading dimensions and work lengths, 3 for steps, scales and weights. The four
// lower digits flag the individual faults. For example, info 10010 gives group 1 and rest 10, so
// only the NP line prints.
void writeInputErrors(std::FILE* out, const InputSummary& in) {
  std::fprintf(out, "\n Error in the input to DODRC: INFO = %d\n", in.info);
  const int group = in.info / 10000;
  const int rest = in.info % 10000;
  if (group == 1) {
    // In group 1, a remainder of zero means no size digit is set, so the JOB value is the one
    // reported. A negative job is printed as 00000.
    if (rest == 0) {
      std::fprintf(out,
                   "   JOB = %05d asks for a method this engine does not provide: only explicit\n"
                   "   orthogonal distance regression (units digit 0) without restart.\n",
                   in.job < 0 ? 0 : in.job);
    }
    // Each digit of rest is tested on its own, so one code can print several lines. For example,
    // rest 1011 prints the N, NP and NQ lines.
    if (rest / 1000 % 10)
      std::fprintf(out, "   N = %d: the number of observations must be at least 1.\n", in.n);
    if (rest / 100 % 10)
      std::fprintf(out, "   M = %d: exactly one explanatory variable is supported.\n", in.m);
    if (rest / 10 % 10)
      std::fprintf(out,
                   "   NP = %d with %d unfixed: at least one and at most N = %d parameters must "
                   "be estimated.\n",
                   in.np, in.npp, in.n);
    if (rest % 10) std::fprintf(out, "   NQ = %d: exactly one response is supported.\n", in.nq);
  } else if (group == 2) {
    // In group 2 each digit is a small bit set rather than a single flag. A thousands digit of 3
    // means both LDY and LDX are below N.
    const int a = rest / 1000 % 10;
    if (a & 1) std::fprintf(out, "   LDY = %d is less than N = %d.\n", in.ldy, in.n);
    if (a & 2) std::fprintf(out, "   LDX = %d is less than N = %d.\n", in.ldx, in.n);
    const int b = rest / 100 % 10;
    if (b & 1)
      std::fprintf(out, "   LDWE = %d, LD2WE = %d: each must be 1 or at least N (NQ).\n", in.ldwe,
                   in.ld2we);
    if (b & 2)
      std::fprintf(out, "   LDWD = %d, LD2WD = %d: each must be 1 or at least N (M).\n", in.ldwd,
                   in.ld2wd);
    const int c = rest / 10 % 10;
    if (c & 1) std::fprintf(out, "   LDIFX = %d must be 1 or at least N.\n", in.ldifx);
    if (c & 2) std::fprintf(out, "   LDSTPD = %d must be 1 or at least N.\n", in.ldstpd);
    if (c & 4) std::fprintf(out, "   LDSCLD = %d must be 1 or at least N.\n", in.ldscld);
    // The units digit carries two flags: bit 1 for the double work array and bit 2 for the integer
    // work array, each with its required minimum.
    const int d = rest % 10;
    if (d & 1)
      std::fprintf(out, "   LWORK = %d is less than the %d locations required.\n", in.lwork,
                   in.lwkmn);
    if (d & 2)
      std::fprintf(out, "   LIWORK = %d is less than the %d locations required.\n", in.liwork,
                   in.liwkmn);
  } else if (group == 3) {
    const int a = rest / 1000 % 10;
    if (a & 1) std::fprintf(out, "   STPB holds a step that is not positive.\n");
    if (a & 2) std::fprintf(out, "   STPD holds a step that is not positive.\n");
    const int b = rest / 100 % 10;
    if (b & 1) std::fprintf(out, "   SCLB holds a scale that is not positive.\n");
    if (b & 2) std::fprintf(out, "   SCLD holds a scale that is not positive.\n");
    const int c = rest / 10 % 10;
    // Unlike the digits above, this tens digit is compared as a value. The codes 1 and 2 name
    // different faults and cannot both print.
    if (c == 1) std::fprintf(out, "   WE holds a negative weight.\n");
    if (c == 2)
      std::fprintf(out,
                   "   Fewer observations have a nonzero epsilon weight than there are unfixed "
                   "parameters (%d).\n",
                   in.npp);
    if (rest % 10)
      std::fprintf(out,
                   "   WD holds a delta weight that is not positive for an x value whose error "
                   "is estimated.\n");
  }
}

// The four codes 51000 to 54000 name the model call that asked to stop. Every other code reaching
// this function is reported as a numerical failure.
void writeStopError(std::FILE* out, int info) {
  std::fprintf(out, "\n The fit was stopped: INFO = %d\n", info);
  switch (info) {
    case 51000:
      std::fprintf(out, "   The model routine refused a Jacobian evaluation, or asked to stop.\n");
      break;
    case 52000:
      std::fprintf(out, "   The model routine refused the starting values.\n");
      break;
    case 53000:
      std::fprintf(out, "   The model routine refused a point of the noise estimate.\n");
      break;
    case 54000:
      std::fprintf(out, "   The model routine refused a point of the derivative check.\n");
      break;
    default:
      std::fprintf(out,
                   "   Numerical failure: no acceptable step was found in %d trials, or a "
                   "factorisation failed.\n",
                   100);
      break;
  }
}

// Reads the check's results from the work arrays. MSGB holds an overall code at [0] and then one
// code per parameter. MSGD holds the overall delta code at [0] and the checked row's code at [1].
// DIFF holds np relative differences for the parameters, followed by one for the delta. The user's
// values come from the raw Jacobians left by the check.
void writeDerivativeCheck(std::FILE* out, Fit& fit, int nrow) {
  const int n = fit.n;
  const int* msgb = &fit.intAt(fit.ip.msgbi);
  const int* msgd = &fit.intAt(fit.ip.msgdi);
  const double* diff = fit.block(fit.wp.diffi);
  // The larger of the two overall codes picks the summary sentence: 0 all correct, 1 questionable,
  // anything larger wrong.
  const int summary = msgb[0] > msgd[0] ? msgb[0] : msgd[0];
  std::fprintf(out, "\n *** Derivative checking report for fit by method of %s ***\n\n",
               methodName());
  std::fprintf(out, "     For response 1 of observation %d\n\n", nrow + 1);
  std::fprintf(out, "                      User-supplied     Relative    Derivative\n");
  std::fprintf(out, "                         value        difference    assessment\n\n");
  // seen[c] records which of notes 1 to 7 apply, so each note prints once below the table. Index 0
  // stays unused because code 0 needs no note.
  bool seen[8] = {};
  for (int k = 0; k < fit.np; ++k) {
    const int code = msgb[1 + k];
    // A negative code marks a fixed parameter, which has no user value or difference to show.
    if (code < 0) {
      std::fprintf(out, "       BETA(%3d)          ---            ---       %s\n", k + 1,
                   assessment(code));
      continue;
    }
    // Codes of 7 and above all share note 7, and their rows get a leading star.
    if (code >= 1) seen[code < 7 ? code : 7] = true;
    // fjacb() is stored column by column with n rows, so element (nrow, k) sits at nrow + k*n. The
    // product is formed in long.
    std::fprintf(out, "      %sBETA(%3d)  %10s   %10s    %s\n", code >= 7 ? "*" : " ", k + 1,
                 D(fit.fjacb()[nrow + static_cast<long>(k) * n], 2).text, D(diff[k], 2).text,
                 assessment(code));
  }
  const int dcode = msgd[1];
  if (dcode < 0) {
    std::fprintf(out, "       DELTA(%2d,%2d)       ---            ---       %s\n", nrow + 1, 1,
                 "unchecked (fixed)");
  } else {
    if (dcode >= 1) seen[dcode < 7 ? dcode : 7] = true;
    std::fprintf(out, "      %sDELTA(%2d,%2d) %10s   %10s    %s\n", dcode >= 7 ? "*" : " ",
                 nrow + 1, 1, D(fit.fjacd()[nrow], 2).text, D(diff[fit.np], 2).text,
                 assessment(dcode));
  }
  std::fprintf(out, "\n     Summary: %s\n",
               summary == 0   ? "all checked derivatives appear correct."
               : summary == 1 ? "some derivatives are questionable; the fit goes on."
                              : "some derivatives appear wrong (marked *); the fit is stopped.");
  for (int code = 1; code <= 7; ++code) {
    if (seen[code]) std::fprintf(out, "     Note %d: %s.\n", code, checkNote(code));
  }
  // The sign of NETA records where the digit count came from: negative means estimated, positive
  // means supplied. The magnitude is the count itself, so -14 prints as 14 with "estimated by
  // ODRPACK".
  const int neta = fit.intAt(fit.ip.netai);
  std::fprintf(out, "\n     Reliable digits in the model's values:   %3d  (%s)\n",
               neta < 0 ? -neta : neta, neta < 0 ? "estimated by ODRPACK" : "supplied by user");
  std::fprintf(out, "     Digits of agreement required (NTOL):     %3d\n", fit.intAt(fit.ip.ntoli));
  std::fprintf(out, "     Checked at row %d, where X(%d,1) = %s\n", nrow + 1, nrow + 1,
               D(fit.x[nrow], 8).text);
}

// Prints sizes, the decoded JOB digits, tolerances and the starting sums of squares. With form 1
// it stops there. With form 2 or more it adds a row for every parameter and only the first and
// last rows of x and y.
void writeInitialSummary(std::FILE* out, Fit& fit, int form, double s, double sDelta, double sEps) {
  const int n = fit.n;
  const JobDigits& j = fit.job;
  std::fprintf(out, "\n *** Initial summary for fit by method of %s ***\n", methodName());
  std::fprintf(out, "\n --- Problem size:\n");
  std::fprintf(out, "            N = %5d          (observations with nonzero weight = %5d)\n", n,
               fit.intAt(fit.ip.nnzwi));
  std::fprintf(out, "           NQ = %5d\n", 1);
  std::fprintf(out, "            M = %5d\n", 1);
  std::fprintf(out, "           NP = %5d          (unfixed = %5d)\n", fit.np, fit.npp);
  std::fprintf(out, "\n --- Control values:\n");
  std::fprintf(out, "          JOB = %05d\n", fit.intAt(fit.ip.jobi));
  std::fprintf(out, "              A = %d: %s\n", j.restart,
               j.restart ? "the fit is a restart" : "the fit is not a restart");
  std::fprintf(out, "              B = %d: %s\n", j.deltaStart,
               j.deltaStart ? "deltas start from the values supplied" : "deltas start at zero");
  std::fprintf(out, "              C = %d: %s\n", j.covariance,
               j.covariance == 0   ? "covariance from derivatives re-evaluated at the solution"
               : j.covariance == 1 ? "covariance from the derivatives of the last iteration"
                                   : "no covariance matrix");
  // This is the same rule as in writeDerivativeCheck: the larger of MSGB[0] and MSGD[0] decides
  // whether checked derivatives read as correct or questionable.
  const int summary = fit.intAt(fit.ip.msgbi) > fit.intAt(fit.ip.msgdi) ? fit.intAt(fit.ip.msgbi)
                                                                        : fit.intAt(fit.ip.msgdi);
  // The D digit selects the derivative source: 0 forward differences, 1 central differences, 2
  // user-supplied and checked, 3 or more user-supplied and not checked.
  if (j.derivatives >= 2) {
    std::fprintf(out, "              D = %d: derivatives supplied by the user, %s\n", j.derivatives,
                 j.derivatives == 2 ? (summary == 0 ? "checked: results appear correct"
                                                    : "checked: results appear questionable")
                                    : "not checked");
  } else {
    std::fprintf(out, "              D = %d: derivatives by %s differences\n", j.derivatives,
                 j.derivatives == 1 ? "central" : "forward");
  }
  std::fprintf(out, "              E = %d: explicit orthogonal distance regression\n", j.method);
  const int neta = fit.intAt(fit.ip.netai);
  std::fprintf(out, "       NDIGIT = %5d          (%s)\n", neta < 0 ? -neta : neta,
               neta < 0 ? "estimated by ODRPACK" : "supplied by user");
  std::fprintf(out, "       TAUFAC = %s\n", D(fit.taufac, 2).text);
  std::fprintf(out, "\n --- Stopping criteria:\n");
  std::fprintf(out, "        SSTOL = %s   (relative change of the sum of squares)\n",
               D(fit.sstol, 2).text);
  std::fprintf(out, "       PARTOL = %s   (relative change of the parameters)\n",
               D(fit.partol, 2).text);
  std::fprintf(out, "        MAXIT = %5d          (iterations allowed)\n", fit.maxit);
  std::fprintf(out, "\n --- Initial weighted sum of squares          = %s\n", D(s, 9).text);
  std::fprintf(out, "         sum of squared weighted deltas       = %s\n", D(sDelta, 9).text);
  std::fprintf(out, "         sum of squared weighted epsilons     = %s\n", D(sEps, 9).text);
  if (form < 2) return;

  const int* msgb = &fit.intAt(fit.ip.msgbi);
  std::fprintf(out, "\n --- Function parameter summary:\n\n");
  std::fprintf(out, "       Index         BETA(K)    Fixed        Scale   %s\n\n",
               j.derivatives >= 2 ? "Derivative assessment" : "Relative step");
  for (int k = 0; k < fit.np; ++k) {
    // A fixed parameter shows no scale and is never assessed. Otherwise, when D is 2, its check
    // code is MSGB[1 + k].
    const bool fixed = fit.fixedBeta(k);
    char last[64];
    if (j.derivatives == 2) {
      std::snprintf(last, sizeof last, "%s", fixed ? "unchecked" : assessment(msgb[1 + k]));
    } else if (j.derivatives >= 3) {
      std::snprintf(last, sizeof last, "not checked");
    } else {
      std::snprintf(last, sizeof last, "%s", fixed ? "---" : "default");
    }
    std::fprintf(out, "       %5d %15s    %-3s  %9s   %s\n", k + 1, D(fit.beta[k], 8).text,
                 fixed ? "yes" : "no", fixed ? "      ---" : D(fit.ssf()[k], 2).text, last);
  }
  std::fprintf(out, "\n --- Explanatory variable and delta weight summary:\n\n");
  std::fprintf(out, "       Index      X(I,J)  DELTA(I,J)    Fixed     Scale    Weight   %s\n\n",
               j.derivatives >= 2 ? "Derivative assessment" : "Relative step");
  // Only the first and last observations are listed. When n is 1 both entries name row 0, and the
  // break stops that row from printing twice.
  for (int row : {0, n - 1}) {
    const bool fixed = fit.fixedX(row);
    char last[64] = "";
    // The check covers a single delta code, so the assessment appears only on the first row and
    // the last row's column stays empty.
    if (row == 0) {
      if (j.derivatives == 2) {
        // fit.ip.msgdi + 1 addresses MSGD[1], the code of the checked row.
        std::snprintf(last, sizeof last, "%s", assessment(fit.intAt(fit.ip.msgdi + 1)));
      } else if (j.derivatives >= 3) {
        std::snprintf(last, sizeof last, "not checked");
      } else {
        std::snprintf(last, sizeof last, "default");
      }
    }
    std::fprintf(out, "    %5d,1 %10s %9s   %-3s %9s %9s   %s\n", row + 1, D(fit.x[row], 3).text,
                 D(fit.delta()[row], 2).text, fixed ? "yes" : "no", D(fit.deltaScale(row), 2).text,
                 D(fit.deltaWeight(row), 2).text, last);
    if (n == 1) break;
  }
  std::fprintf(out, "\n --- Response variable and epsilon weight summary:\n\n");
  std::fprintf(out, "       Index      Y(I,L)    Weight\n\n");
  // This uses the same two-row pattern as the x table, with the same break when n is 1.
  for (int row : {0, n - 1}) {
    std::fprintf(out, "    %5d,1 %10s %9s\n", row + 1, D(fit.y[row], 3).text,
                 D(fit.epsWeight(row), 2).text);
    if (n == 1) break;
  }
}

// The column titles line up with the fields of writeIterationLine. The BETA title appears only
// when the long form will print parameter rows.
void writeIterationHeader(std::FILE* out, int form) {
  std::fprintf(out, "\n *** Iteration reports for fit by method of ODR ***\n\n");
  std::fprintf(out,
               "                  Cum. No.   Weighted    Act. Rel.   Pred. Rel.\n"
               "     It.  No. FN   Sum-of-Sqs   Sum-of-Sqs   Sum-of-Sqs   TAU/PNORM  G-N%s\n",
               form >= 2 ? "   BETA" : "");
}

// Each line begins with a newline and holds the iteration count, cumulative evaluations, sum of
// squares, the two relative reductions, TAU/PNORM and the Gauss-Newton flag. The long form then
// prints the parameters three to a row, so np = 7 gives the rows 1-3, 4-6 and 7-7.
void writeIterationLine(std::FILE* out, Fit& fit, int form, const IterationLine& line) {
  std::fprintf(out, "\n  %6d %8d %s  %s  %s  %s  %s", line.iteration, line.nfev, D(line.s, 5).text,
               D(line.actred, 4).text, D(line.prered, 4).text, D(line.tauOverPnorm, 3).text,
               line.gaussNewton ? "YES" : " NO");
  if (form < 2) {
    std::fprintf(out, "\n");
    return;
  }
  const double* b = fit.fullBeta();
  for (int k = 0; k < fit.np; k += 3) {
    // last is the exclusive end of this group, and it is also the 1-based index of the group's
    // final parameter.
    const int last = k + 3 < fit.np ? k + 3 : fit.np;
    if (k == 0) {
      std::fprintf(out, "\n                                     Beta(%3d to %3d):", k + 1, last);
    } else {
      std::fprintf(out, "\n                                     Beta(%3d to %3d):", k + 1, last);
    }
    for (int i = k; i < last; ++i) std::fprintf(out, " %15s", D(b[i], 8).text);
  }
  std::fprintf(out, "\n");
}

// Returns t such that a Student t variable with dof degrees of freedom falls at or below t with
// probability p. One and two degrees of freedom use closed forms. Otherwise a normal quantile is
// corrected by a series in 1/dof, and for dof 3 to 6 it is then refined by Newton steps. A dof of
// zero or below returns 0.
double studentTQuantile(double p, int dof) {
  if (dof <= 0) return 0.0;
  const double pi = 3.141592653589793;
  // With one degree of freedom the quantile is -cot(pi p). For p = 0.975 this gives about 12.706.
  if (dof == 1) return -std::cos(pi * p) / std::sin(pi * p);
  // With two degrees of freedom the quantile is (2p - 1) / sqrt(2p(1 - p)). For p = 0.975 this
  // gives 0.95 / 0.2208, about 4.303.
  if (dof == 2) return (std::sqrt(2.0) / 2.0) * (2.0 * p - 1.0) / std::sqrt(p * (1.0 - p));
  // Normal quantile (Odeh & Evans 1974, AS 70).
  double z = 0.0;
  // At p = 0.5, z stays 0, and every series term below is then 0 as well, so t is 0.
  if (p != 0.5) {
    // The rational approximation works on the smaller tail r, and the sign is restored afterwards
    // for p below one half.
    const double r = p < 0.5 ? p : 1.0 - p;
    const double t = std::sqrt(-2.0 * std::log(r));
    const double num =
        -0.322232431088 +
        t * (-1.0 + t * (-0.342242088547 + t * (-0.0204231210245 + t * -0.453642210148e-4)));
    const double den =
        0.0993484626060 +
        t * (0.588581570495 + t * (0.531103462366 + t * (0.103537752850 + t * 0.38560700634e-2)));
    z = t + num / den;
    if (p < 0.5) z = -z;
  }
  // Cornish-Fisher expansion (Abramowitz & Stegun 26.7.5).
  const double nu = dof;
  const double z2 = z * z;
  const double z3 = z2 * z, z5 = z3 * z2, z7 = z5 * z2, z9 = z7 * z2;
  // Each correction term is an odd polynomial in z divided by a rising power of nu, so t tends to
  // z as dof grows. For p = 0.975 and large dof the result stays near 1.96.
  double t = z + (z3 + z) / (4.0 * nu) + (5.0 * z5 + 16.0 * z3 + 3.0 * z) / (96.0 * nu * nu) +
             (3.0 * z7 + 19.0 * z5 + 17.0 * z3 - 15.0 * z) / (384.0 * nu * nu * nu) +
             (79.0 * z9 + 776.0 * z7 + 1482.0 * z5 - 1920.0 * z3 - 945.0 * z) /
                 (9216.0 * nu * nu * nu * nu);
  // For 3 to 6 degrees of freedom the distribution function has a closed form in theta = atan(t /
  // sqrt(nu)). Five Newton steps starting from the series value solve it. Larger dof return the
  // series value unchanged.
  if (dof >= 3 && dof <= 6) {
    // Newton steps on the closed-form t distribution in theta = atan(t / sqrt(nu)).
    const double target = (dof == 3 || dof == 5) ? pi * (p - 0.5) : 2.0 * (p - 0.5);
    double theta = std::atan(t / std::sqrt(nu));
    for (int it = 0; it < 5; ++it) {
      const double c = std::cos(theta), s = std::sin(theta);
      double value, slope;
      switch (dof) {
        case 3:
          // slope is the derivative of value with respect to theta. For example, for dof 3,
          // d/dtheta(theta + sin cos) = 1 + cos^2 - sin^2 = 2 cos^2.
          value = theta + s * c;
          slope = 2.0 * c * c;
          break;
        case 4:
          value = (1.0 + c * c / 2.0) * s;
          slope = 1.5 * c * c * c;
          break;
        case 5:
          value = theta + (c + (2.0 / 3.0) * c * c * c) * s;
          slope = (8.0 / 3.0) * c * c * c * c;
          break;
        default:
          value = (1.0 + c * c / 2.0 + 0.375 * c * c * c * c) * s;
          slope = (15.0 / 8.0) * c * c * c * c * c;
          break;
      }
      theta -= (value - target) / slope;
    }
    // Maps the converged angle back to t.
    t = std::sqrt(nu) * std::tan(theta);
  }
  return t;
}

// The units digit of info is the stopping reason: 1 sum of squares, 2 parameters, 3 both, 4
// iteration limit. Codes up to 4 print the reason alone. Codes below 10000 add warning digits. For
// example, 1012 reads as reason 2, with C = 1 (not full rank) and A = 1 (questionable derivative).
// Codes from 10000 up point to the error report.
void writeFinalSummary(std::FILE* out, Fit& fit, int form, const FinalState& st) {
  const int n = fit.n;
  std::fprintf(out, "\n *** Final summary for fit by method of ODR ***\n");
  std::fprintf(out, "\n --- Stopping conditions:\n");
  const int info = st.info;
  std::fprintf(out, "         INFO = %5d ==> ", info);
  const int reason = info % 10;
  const char* reasonText = reason == 1   ? "sum of squares convergence."
                           : reason == 2 ? "parameter convergence."
                           : reason == 3 ? "sum of squares and parameter convergence."
                           : reason == 4 ? "iteration limit reached."
                                         : "";
  if (info <= 4) {
    std::fprintf(out, "%s\n", reasonText);
  } else if (info < 10000) {
    std::fprintf(out, "the fit stopped with a warning:\n");
    std::fprintf(out, "                    D = %d: %s\n", reason, reasonText);
    if (info / 10 % 10 == 1)
      std::fprintf(out,
                   "                    C = 1: the problem is not of full rank at the solution.\n");
    if (info / 10 % 10 == 2)
      std::fprintf(out, "                    C = 2: the problem has zero rank at the solution.\n");
    if (info / 100 % 10 == 1)
      std::fprintf(out, "                    B = 1: the model refused the last trial point.\n");
    if (info / 1000 % 10 == 1)
      std::fprintf(out, "                    A = 1: a user-supplied derivative is questionable.\n");
  } else {
    std::fprintf(out, "the fit stopped with an error (see the error report).\n");
  }
  std::fprintf(out, "        NITER = %5d          (iterations)\n", st.niter);
  std::fprintf(out, "         NFEV = %5d          (function evaluations)\n", st.nfev);
  // The Jacobian count is shown only when the user supplies derivatives, that is when D is 2 or
  // more.
  if (fit.job.derivatives >= 2)
    std::fprintf(out, "         NJEV = %5d          (Jacobian evaluations)\n", st.njev);
  std::fprintf(out, "        IRANK = %5d          (rank deficiency)\n", st.irank);
  std::fprintf(out, "        RCOND = %s   (inverse condition number)\n", D(st.rcond, 2).text);
  std::fprintf(out, "        ISTOP = %5d          (returned by the model routine)\n", st.istop);
  std::fprintf(out, "\n --- Final weighted sums of squares            = %s\n", D(st.s, 9).text);
  std::fprintf(out, "         sum of squared weighted deltas       = %s\n", D(st.sDelta, 9).text);
  std::fprintf(out, "         sum of squared weighted epsilons     = %s\n", D(st.sEps, 9).text);
  // RVAR is read from the first element of its block. Its square root is printed only when a
  // covariance matrix was computed.
  const double rvar = fit.block(fit.wp.rvari)[0];
  const int idf = fit.intAt(fit.ip.idfi);
  if (st.covarianceComputed) {
    std::fprintf(out, "\n --- Residual standard deviation               = %s\n",
                 D(std::sqrt(rvar), 9).text);
    std::fprintf(out, "         degrees of freedom                   = %5d\n", idf);
  }
  const double* sd = fit.block(fit.wp.sdi);
  // Status per parameter, read from IFIX2: 0 means fixed, -1 means dropped for rank deficiency,
  // and any other value means estimated.
  const int* status = &fit.intAt(fit.ip.ifix2i);
  std::fprintf(out, "\n --- Estimated BETA(J), J = 1, ..., NP:\n\n");
  if (st.covarianceComputed) {
    // The 0.975 quantile gives two-sided 95% limits of beta ± t·sd. For example, beta 2.0, sd 0.1
    // and idf 2 give t ≈ 4.303 and limits of about 1.5697 to 2.4303.
    const double t = studentTQuantile(0.975, idf);
    std::fprintf(
        out, "                    BETA      S.D. BETA    ---- 95%%  Confidence Interval ----\n\n");
    for (int k = 0; k < fit.np; ++k) {
      if (status[k] == 0) {
        std::fprintf(out, "      %5d %15s      fixed\n", k + 1, D(fit.beta[k], 8).text);
      } else if (status[k] == -1) {
        std::fprintf(out, "      %5d %15s      dropped (rank deficient)\n", k + 1,
                     D(fit.beta[k], 8).text);
      } else {
        std::fprintf(out, "      %5d %15s %11s   %15s to %15s\n", k + 1, D(fit.beta[k], 8).text,
                     D(sd[k], 4).text, D(fit.beta[k] - t * sd[k], 8).text,
                     D(fit.beta[k] + t * sd[k], 8).text);
      }
    }
    if (st.covarianceFromLastIteration) {
      std::fprintf(out,
                   "\n     The covariance matrix uses the derivatives of the last iteration.\n");
    }
  } else {
    for (int k = 0; k < fit.np; ++k) {
      std::fprintf(out, "      %5d %15s%s\n", k + 1, D(fit.beta[k], 8).text,
                   status[k] == 0 ? "      fixed" : (status[k] == -1 ? "      dropped" : ""));
    }
    // The note below the table picks one reason: a C digit of 2 or more asked for no covariance,
    // noJacobian means no derivatives exist, and otherwise the computation failed.
    std::fprintf(out, "\n     %s\n",
                 fit.job.covariance >= 2 ? "No covariance matrix was asked for."
                 : st.noJacobian         ? "No derivatives exist to compute a covariance matrix."
                                         : "The covariance matrix could not be computed.");
  }
  // Only the long form lists the estimated epsilon and delta of every observation.
  if (form < 2) return;
  std::fprintf(out, "\n --- Estimated EPSILON(I) and DELTA(I,*), I = 1, ..., N:\n\n");
  std::fprintf(out, "         I    EPSILON(I,1)      DELTA(I,1)\n\n");
  const double* eps = fit.eps();
  const double* delta = fit.delta();
  for (int i = 0; i < n; ++i) {
    std::fprintf(out, "     %5d %16s %16s\n", i + 1, D(eps[i], 8).text, D(delta[i], 8).text);
  }
}

}  // namespace odr
