// Orthogonal distance regression with ODRPACK 2.01's long-call interface.
//
// Arrays are Fortran arrays: column-major, element (i, k) of A(LDA, K) at A[(i-1) + (k-1)*LDA].
// Positions in WORK and IWORK returned by DWINF and DIWINF are 1-based as in ODRPACK's guide:
// the C++ index of position P is P - 1 (WORK[SDI - 1] is the first standard deviation).
// Scalars that ODRPACK only reads are passed by value; every output scalar by reference.
#pragma once

#include <cstdio>

// The user's model routine, FCN in ODRPACK's terms, with its 17 arguments in order.
// IDEVAL: units digit >= 1 asks for F, tens digit for FJACB, hundreds digit for FJACD.
// ISTOP: 0 accepted, > 0 this trial vector is refused, < 0 stop the regression.
using OdrModelFunction = void (*)(int n, int m, int np, int nq, int ldn, int ldm, int ldnp,
                                  const double* beta, const double* xplusd, const int* ifixb,
                                  const int* ifixx, int ldifx, int ideval, double* f,
                                  double* fjacb, double* fjacd, int& istop);
