// The layout of DODRC's work arrays. The blocks lie one after another in a fixed order; each
// start is the previous start plus the previous block's size (n observations, m explanatory
// columns, np parameters, nq responses). An OLS fit has no delta blocks: their positions alias
// the (zero) delta block.
#include "work_layout.h"

#include "odrpack.h"

namespace odr {

// Each block's start is the previous start plus that block's size; with n = 3, m = 1, nq = 1 and
// np = 2 this gives deltai 1, epsi 4, xplusi 7, fni 10, sdi 13, vcvi 15 and rvari 19.
WorkPositions workPositions(int n, int m, int np, int nq, int ldwe, int ld2we, bool isodr) {
  WorkPositions w{};
  // Any dimension below 1 sets each of the 50 positions, lwkmn included, to 1 instead of a layout.
  if (n < 1 || m < 1 || np < 1 || nq < 1 || ldwe < 1 || ld2we < 1) {
    int* all = &w.deltai;
    for (int k = 0; k < 50; ++k) all[k] = 1;
    return w;
  }
  w.deltai = 1;
  w.epsi = w.deltai + n * m;
  w.xplusi = w.epsi + n * nq;
  w.fni = w.xplusi + n * m;
  w.sdi = w.fni + n * nq;
  w.vcvi = w.sdi + np;
  w.rvari = w.vcvi + np * np;
  // From rvari through epsmai each scalar result takes one slot, so these starts step by 1.
  w.wssi = w.rvari + 1;
  w.wssdei = w.wssi + 1;
  w.wssepi = w.wssdei + 1;
  w.rcondi = w.wssepi + 1;
  w.etai = w.rcondi + 1;
  w.olmavi = w.etai + 1;
  w.taui = w.olmavi + 1;
  w.alphai = w.taui + 1;
  w.actrsi = w.alphai + 1;
  w.pnormi = w.actrsi + 1;
  w.rnorsi = w.pnormi + 1;
  w.prersi = w.rnorsi + 1;
  w.partli = w.prersi + 1;
  w.sstoli = w.partli + 1;
  w.taufci = w.sstoli + 1;
  w.epsmai = w.taufci + 1;
  w.beta0i = w.epsmai + 1;
  w.betaci = w.beta0i + np;
  w.betasi = w.betaci + np;
  w.betani = w.betasi + np;
  w.si = w.betani + np;
  w.ssi = w.si + np;
  w.ssfi = w.ssi + np;
  w.qrauxi = w.ssfi + np;
  w.ui = w.qrauxi + np;
  w.fsi = w.ui + np;
  w.fjacbi = w.fsi + n * nq;
  // The Jacobian block holds n * np * nq values and the weight block ldwe * ld2we * nq, so the
  // leading dimensions, not n, size the weights.
  w.we1i = w.fjacbi + n * np * nq;
  w.diffi = w.we1i + ldwe * ld2we * nq;
  // Only an ODR fit reserves the delta step, the delta scaling, the omega block, the delta
  // Jacobian and the first work block.
  if (isodr) {
    w.deltsi = w.diffi + nq * (np + m);
    w.deltni = w.deltsi + n * m;
    w.ti = w.deltni + n * m;
    w.tti = w.ti + n * m;
    w.omegai = w.tti + n * m;
    w.fjacdi = w.omegai + nq * nq;
    w.wrk1i = w.fjacdi + n * m * nq;
    w.wrk2i = w.wrk1i + n * m * nq;
  } else {
    // In an OLS fit these positions all equal deltai, and wrk2i follows the diff block directly,
    // so the layout is n * m * 6 + nq * nq + n * m * nq * 2 values shorter.
    w.deltsi = w.deltni = w.ti = w.tti = w.omegai = w.fjacdi = w.wrk1i = w.deltai;
    w.wrk2i = w.diffi + nq * (np + m);
  }
  w.wrk3i = w.wrk2i + n * nq;
  w.wrk4i = w.wrk3i + np;
  w.wrk5i = w.wrk4i + m * m;
  w.wrk6i = w.wrk5i + m;
  w.wrk7i = w.wrk6i + n * np * nq;
  // lwkmn is the position just past wrk7's 5 * nq values.
  w.lwkmn = w.wrk7i + 5 * nq;
  return w;
}

IntWorkPositions intWorkPositions(int m, int np, int nq) {
  IntWorkPositions w{};
  // Only np and m are checked here; nq below 1 still produces a layout.
  if (np < 1 || m < 1) {
    int* all = &w.msgbi;
    for (int k = 0; k < 22; ++k) all[k] = 1;
    return w;
  }
  w.msgbi = 1;
  // The message blocks hold nq * np + 1 and nq * m + 1 entries.
  w.msgdi = w.msgbi + nq * np + 1;
  w.ifix2i = w.msgdi + nq * m + 1;
  w.istopi = w.ifix2i + np;
  w.nnzwi = w.istopi + 1;
  w.nppi = w.nnzwi + 1;
  w.idfi = w.nppi + 1;
  w.jobi = w.idfi + 1;
  w.iprini = w.jobi + 1;
  w.luneri = w.iprini + 1;
  w.lunrpi = w.luneri + 1;
  w.nrowi = w.lunrpi + 1;
  w.ntoli = w.nrowi + 1;
  w.netai = w.ntoli + 1;
  w.maxiti = w.netai + 1;
  w.niteri = w.maxiti + 1;
  w.nfevi = w.niteri + 1;
  w.njevi = w.nfevi + 1;
  w.int2i = w.njevi + 1;
  w.iranki = w.int2i + 1;
  w.ldtti = w.iranki + 1;
  // liwkmn takes ldtti's position; with m = nq = 1 that is 2 * np + 21, which for np = 70 gives
  // 161.
  w.liwkmn = w.ldtti;
  return w;
}

}  // namespace odr

void DWINF(int n, int m, int np, int nq, int ldwe, int ld2we, bool isodr, int& deltai, int& epsi,
           int& xplusi, int& fni, int& sdi, int& vcvi, int& rvari, int& wssi, int& wssdei,
           int& wssepi, int& rcondi, int& etai, int& olmavi, int& taui, int& alphai, int& actrsi,
           int& pnormi, int& rnorsi, int& prersi, int& partli, int& sstoli, int& taufci,
           int& epsmai, int& beta0i, int& betaci, int& betasi, int& betani, int& si, int& ssi,
           int& ssfi, int& qrauxi, int& ui, int& fsi, int& fjacbi, int& we1i, int& diffi,
           int& deltsi, int& deltni, int& ti, int& tti, int& omegai, int& fjacdi, int& wrk1i,
           int& wrk2i, int& wrk3i, int& wrk4i, int& wrk5i, int& wrk6i, int& wrk7i, int& lwkmn) {
  // The positions stay 1-based; a caller indexing a C array subtracts 1, as collectFitResults
  // does.
  const odr::WorkPositions w = odr::workPositions(n, m, np, nq, ldwe, ld2we, isodr);
  deltai = w.deltai, epsi = w.epsi, xplusi = w.xplusi, fni = w.fni, sdi = w.sdi, vcvi = w.vcvi;
  rvari = w.rvari, wssi = w.wssi, wssdei = w.wssdei, wssepi = w.wssepi, rcondi = w.rcondi;
  etai = w.etai, olmavi = w.olmavi, taui = w.taui, alphai = w.alphai, actrsi = w.actrsi;
  pnormi = w.pnormi, rnorsi = w.rnorsi, prersi = w.prersi, partli = w.partli;
  sstoli = w.sstoli, taufci = w.taufci, epsmai = w.epsmai, beta0i = w.beta0i;
  betaci = w.betaci, betasi = w.betasi, betani = w.betani, si = w.si, ssi = w.ssi;
  ssfi = w.ssfi, qrauxi = w.qrauxi, ui = w.ui, fsi = w.fsi, fjacbi = w.fjacbi, we1i = w.we1i;
  diffi = w.diffi, deltsi = w.deltsi, deltni = w.deltni, ti = w.ti, tti = w.tti;
  omegai = w.omegai, fjacdi = w.fjacdi, wrk1i = w.wrk1i, wrk2i = w.wrk2i, wrk3i = w.wrk3i;
  wrk4i = w.wrk4i, wrk5i = w.wrk5i, wrk6i = w.wrk6i, wrk7i = w.wrk7i, lwkmn = w.lwkmn;
}

void DIWINF(int m, int np, int nq, int& msgbi, int& msgdi, int& ifix2i, int& istopi, int& nnzwi,
            int& nppi, int& idfi, int& jobi, int& iprini, int& luneri, int& lunrpi, int& nrowi,
            int& ntoli, int& netai, int& maxiti, int& niteri, int& nfevi, int& njevi, int& int2i,
            int& iranki, int& ldtti, int& liwkmn) {
  // Same layout as intWorkPositions, handed out one reference per position in DIWINF's order.
  const odr::IntWorkPositions w = odr::intWorkPositions(m, np, nq);
  msgbi = w.msgbi, msgdi = w.msgdi, ifix2i = w.ifix2i, istopi = w.istopi, nnzwi = w.nnzwi;
  nppi = w.nppi, idfi = w.idfi, jobi = w.jobi, iprini = w.iprini, luneri = w.luneri;
  lunrpi = w.lunrpi, nrowi = w.nrowi, ntoli = w.ntoli, netai = w.netai, maxiti = w.maxiti;
  niteri = w.niteri, nfevi = w.nfevi, njevi = w.njevi, int2i = w.int2i, iranki = w.iranki;
  ldtti = w.ldtti, liwkmn = w.liwkmn;
}
