// Orthogonal distance regression with ODRPACK 2.01's long-call interface.
//
// Arrays are Fortran arrays: column-major, element (i, k) of A(LDA, K) at A[(i-1) + (k-1)*LDA].
// Positions in WORK and IWORK returned by DWINF and DIWINF are 1-based as in ODRPACK's guide:
// the C++ index of position P is P - 1 (WORK[SDI - 1] is the first standard deviation).
// Scalars that ODRPACK only reads are passed by value; every output scalar by reference.
//
// The engine handles explicit orthogonal distance regression with one explanatory variable and
// one response (M = NQ = 1), with every derivative, covariance and delta-start digit of JOB.
// Other cases are refused as invalid sizes, before any model call: M != 1 adds 100 to
// INFO 10000, NQ != 1 adds 1, and a JOB asking for an implicit model, ordinary least squares
// or a restart gives INFO 10000 itself.
#pragma once

#include <cstdio>

// The user's model routine, FCN in ODRPACK's terms, with its 17 arguments in order.
// IDEVAL: units digit >= 1 asks for F, tens digit for FJACB, hundreds digit for FJACD.
// ISTOP: 0 accepted, > 0 this trial vector is refused, < 0 stop the regression.
using OdrModelFunction = void (*)(int n, int m, int np, int nq, int ldn, int ldm, int ldnp,
                                  const double* beta, const double* xplusd, const int* ifixb,
                                  const int* ifixx, int ldifx, int ideval, double* f, double* fjacb,
                                  double* fjacd, int& istop);

// Weighted orthogonal distance regression (ODRPACK 2.01's DODRC), 39 arguments in order.
// BETA holds the starting values and receives the estimates; WORK and IWORK hold every result
// at the positions DWINF and DIWINF give. The driver allocates nothing: all scratch space lies
// in WORK and IWORK, whose minimum lengths are DWINF's LWKMN and DIWINF's LIWKMN.
// LUNERR and LUNRPT are unit numbers: 0 writes nothing, a negative value means unit 6, and a
// unit writes to the stream bound to it by odrBindUnit (unit 6: standard output by default).
// IFIXB: a negative first element fits every parameter; otherwise 0 holds a parameter at its
// value and any nonzero flag fits it. IFIXX: 0 holds that x value exact (its delta stays zero,
// and its delta weight may then be zero); a delta weight that is not positive where the delta
// is estimated gives INFO 30001.
void DODRC(OdrModelFunction fcn, int n, int m, int np, int nq, double* beta, const double* y,
           int ldy, const double* x, int ldx, const double* we, int ldwe, int ld2we,
           const double* wd, int ldwd, int ld2wd, const int* ifixb, const int* ifixx, int ldifx,
           int job, int ndigit, double taufac, double sstol, double partol, int maxit, int iprint,
           int lunerr, int lunrpt, const double* stpb, const double* stpd, int ldstpd,
           const double* sclb, const double* scld, int ldscld, double* work, int lwork, int* iwork,
           int liwork, int& info);

// The 1-based positions of the results and scratch blocks in DODRC's WORK. ISODR is true for
// orthogonal distance regression, false for ordinary least squares. LWKMN is the minimum LWORK.
void DWINF(int n, int m, int np, int nq, int ldwe, int ld2we, bool isodr, int& deltai, int& epsi,
           int& xplusi, int& fni, int& sdi, int& vcvi, int& rvari, int& wssi, int& wssdei,
           int& wssepi, int& rcondi, int& etai, int& olmavi, int& taui, int& alphai, int& actrsi,
           int& pnormi, int& rnorsi, int& prersi, int& partli, int& sstoli, int& taufci,
           int& epsmai, int& beta0i, int& betaci, int& betasi, int& betani, int& si, int& ssi,
           int& ssfi, int& qrauxi, int& ui, int& fsi, int& fjacbi, int& we1i, int& diffi,
           int& deltsi, int& deltni, int& ti, int& tti, int& omegai, int& fjacdi, int& wrk1i,
           int& wrk2i, int& wrk3i, int& wrk4i, int& wrk5i, int& wrk6i, int& wrk7i, int& lwkmn);

// The 1-based positions of the results in DODRC's IWORK. LIWKMN is the minimum LIWORK.
void DIWINF(int m, int np, int nq, int& msgbi, int& msgdi, int& ifix2i, int& istopi, int& nnzwi,
            int& nppi, int& idfi, int& jobi, int& iprini, int& luneri, int& lunrpi, int& nrowi,
            int& ntoli, int& netai, int& maxiti, int& niteri, int& nfevi, int& njevi, int& int2i,
            int& iranki, int& ldtti, int& liwkmn);

// Binds a report unit number to an open stream (nullptr unbinds it). Unit 6 is standard output
// unless bound otherwise; any other unbound unit writes nothing. The stream stays the caller's.
void odrBindUnit(int unit, std::FILE* stream);
