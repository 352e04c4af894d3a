// Dense least-squares kernels in the LINPACK manner (Dongarra, Bunch, Moler & Stewart, LINPACK
// Users' Guide, 1979): Householder QR with optional column pivoting, application of Q^T, the
// reciprocal condition estimate of a triangular factor, the removal of a column from the kept
// block, and the damped solve (R^T R + alpha I) z = R^T c by Givens rotations. The pivot rule
// and the condition estimate are visible in the results (rank decisions, RCOND), so they follow
// LINPACK rather than a generic solver.
//
// All matrices are column-major with a leading dimension; they are updated in place.
#pragma once

namespace odr {

// Householder QR of the n x p matrix a (leading dimension lda). On return R is in the upper
// triangle, the Householder vectors below it and their leading elements in qraux. With
// pivoting, jpvt receives the column order (0-based original indices) and colnorm is scratch of
// length p; at each step the remaining column with the largest updated norm becomes the pivot.
void householderQr(double* a, int lda, int n, int p, double* qraux, int* jpvt, double* colnorm);

// b := Q^T b for the first k Householder transformations of householderQr.
void applyQTranspose(const double* a, int lda, int n, int k, const double* qraux, double* b);

// LINPACK's estimate of the reciprocal 1-norm condition number of the k x k upper-triangular
// r (leading dimension ldr). z (length k) receives the approximate null vector.
double conditionEstimate(const double* r, int ldr, int k, double* z);

// Moves column `from` of the k x k triangular r to position k-1, shifting the columns after it
// left, and restores the triangle with Givens rotations applied to r and c alike. jpvt moves
// along.
void moveColumnToEnd(double* r, int ldr, int k, int from, double* c, int* jpvt);

// Solves (R^T R + alpha I) z = R^T c for the k x k triangular r by eliminating the rows
// sqrt(alpha) e_j one after another with Givens rotations; r and c are overwritten, z replaces
// c. row is scratch of length k.
void dampedSolve(double* r, int ldr, int k, double alpha, double* c, double* row);

// Solves R z = c by back substitution in place; false when a diagonal element is zero.
bool backSubstitute(const double* r, int ldr, int k, double* c);

}  // namespace odr
