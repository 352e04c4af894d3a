// The map of DODRC's work arrays: where every result and scratch block lies in WORK and IWORK.
// Positions follow ODRPACK 2.01's layout (its guide, section on DWINF and DIWINF) so that
// callers can address the results by position; internally the engine uses 0-based offsets.
#pragma once

namespace odr {

// 1-based positions in WORK, in DWINF's order; lwkmn is the minimum LWORK.
struct WorkPositions {
  int deltai, epsi, xplusi, fni, sdi, vcvi, rvari, wssi, wssdei, wssepi, rcondi, etai, olmavi, taui,
      alphai, actrsi, pnormi, rnorsi, prersi, partli, sstoli, taufci, epsmai, beta0i, betaci,
      betasi, betani, si, ssi, ssfi, qrauxi, ui, fsi, fjacbi, we1i, diffi, deltsi, deltni, ti, tti,
      omegai, fjacdi, wrk1i, wrk2i, wrk3i, wrk4i, wrk5i, wrk6i, wrk7i, lwkmn;
};

// 1-based positions in IWORK, in DIWINF's order; liwkmn is the minimum LIWORK.
struct IntWorkPositions {
  int msgbi, msgdi, ifix2i, istopi, nnzwi, nppi, idfi, jobi, iprini, luneri, lunrpi, nrowi, ntoli,
      netai, maxiti, niteri, nfevi, njevi, int2i, iranki, ldtti, liwkmn;
};

WorkPositions workPositions(int n, int m, int np, int nq, int ldwe, int ld2we, bool isodr);
IntWorkPositions intWorkPositions(int m, int np, int nq);

}  // namespace odr
