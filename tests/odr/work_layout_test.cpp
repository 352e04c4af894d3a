// Positions of the results in WORK and IWORK (DWINF, DIWINF): the project reads its results
// by these positions, so they must be ODRPACK's exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "odrpack.h"

namespace {

// DWINF's 50 outputs land at indices 0 to 49 in output order, so the index is the output's
// position in the list; the values are 1-based positions in WORK.
std::vector<int> workPositions(int n, int m, int np, int nq, int ldwe, int ld2we, bool isodr) {
  std::vector<int> p(50);
  DWINF(n, m, np, nq, ldwe, ld2we, isodr, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8],
        p[9], p[10], p[11], p[12], p[13], p[14], p[15], p[16], p[17], p[18], p[19], p[20], p[21],
        p[22], p[23], p[24], p[25], p[26], p[27], p[28], p[29], p[30], p[31], p[32], p[33], p[34],
        p[35], p[36], p[37], p[38], p[39], p[40], p[41], p[42], p[43], p[44], p[45], p[46], p[47],
        p[48], p[49]);
  return p;
}

// DIWINF's 22 outputs land at indices 0 to 21 in output order, as 1-based positions in IWORK.
std::vector<int> intWorkPositions(int m, int np, int nq) {
  std::vector<int> q(22);
  DIWINF(m, np, nq, q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], q[8], q[9], q[10], q[11], q[12],
         q[13], q[14], q[15], q[16], q[17], q[18], q[19], q[20], q[21]);
  return q;
}

// The capacity case of the project: N = 10001, M = NQ = 1, NP = 70, LDWE = 10001, LD2WE = 1.
TEST(WorkLayout, capacity_case_matches_the_measured_positions) {
  // Block lengths follow from the gaps: SD runs 70 entries from 40005 to 40075, and VCV 4900 (70 ×
  // 70) from 40075 to 44975.
  const std::vector<int> p = workPositions(10001, 1, 70, 1, 10001, 1, true);
  struct Position {
    const char* name;
    int index;
    int expected;
  };
  const Position expected[] = {
      {"DELTAI", 0, 1},       {"EPSI", 1, 10002},     {"XPLUSI", 2, 20003},  {"FNI", 3, 30004},
      {"SDI", 4, 40005},      {"VCVI", 5, 40075},     {"RVARI", 6, 44975},   {"WSSI", 7, 44976},
      {"EPSMAI", 22, 44991},  {"BETA0I", 23, 44992},  {"BETACI", 24, 45062}, {"UI", 31, 45552},
      {"FSI", 32, 45622},     {"FJACBI", 33, 55623},  {"WE1I", 34, 755693},  {"DIFFI", 35, 765694},
      {"DELTSI", 36, 765765}, {"DELTNI", 37, 775766}, {"TI", 38, 785767},    {"TTI", 39, 795768},
      {"OMEGAI", 40, 805769}, {"FJACDI", 41, 805770}, {"WRK1I", 42, 815771}, {"WRK2I", 43, 825772},
      {"WRK3I", 44, 835773},  {"WRK4I", 45, 835843},  {"WRK5I", 46, 835844}, {"WRK6I", 47, 835845},
      {"WRK7I", 48, 1535915}, {"LWKMN", 49, 1535920},
  };
  for (const Position& e : expected) EXPECT_EQ(p[e.index], e.expected) << e.name;
  // The scalars between RVARI and BETA0I follow one another.
  for (int k = 6; k < 23; ++k) EXPECT_EQ(p[k + 1] - p[k], 1) << k;
}

TEST(WorkLayout, first_blocks_follow_from_the_number_of_points) {
  for (int n : {1, 7, 250, 9999}) {
    const std::vector<int> p = workPositions(n, 1, 70, 1, 10001, 1, true);
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[1], n + 1);
    EXPECT_EQ(p[2], 2 * n + 1);
    EXPECT_EQ(p[3], 3 * n + 1);
    EXPECT_EQ(p[4], 4 * n + 1);
    // The formula adds four blocks of n, then SD 70, VCV 4900 and 18 scalars; for n = 10001 it
    // gives 44992, the capacity case's BETA0I.
    EXPECT_EQ(p[23], 4 * n + 70 + 70 * 70 + 18);
    // The minimum length for one variable and one response in closed form.
    EXPECT_EQ(p[49], 27 + 12 * 70 + 70 * 70 + 12 * n + 2 * n * 70 + 10001);
  }
}

TEST(WorkLayout, integer_positions_for_seventy_parameters) {
  const std::vector<int> q = intWorkPositions(1, 70, 1);
  // After the first four positions, each entry advances by one, and the last two coincide at 161.
  const std::vector<int> expected = {1,   72,  74,  144, 145, 146, 147, 148, 149, 150, 151,
                                     152, 153, 154, 155, 156, 157, 158, 159, 160, 161, 161};
  EXPECT_EQ(q, expected);
}

TEST(WorkLayout, least_squares_layout_aliases_the_delta_blocks) {
  const std::vector<int> p = workPositions(12, 1, 3, 1, 1, 1, false);
  // With the least-squares layout, every block from index 36 to 42 collapses onto position 1.
  for (int k = 36; k <= 42; ++k) EXPECT_EQ(p[k], 1) << k;
  // With NP = 3 and M = 1, DIFFI's block holds NQ × (NP + M) = 4 values, so WRK2I starts 4 past
  // it.
  EXPECT_EQ(p[43], p[35] + 4);  // WRK2I after DIFFI's q(p + m) locations
}

TEST(WorkLayout, invalid_sizes_give_position_one_everywhere) {
  struct Case {
    std::string name;
    int n, m, np, nq, ldwe, ld2we;
  };
  for (const Case& c : {Case{"n", 0, 1, 2, 1, 1, 1}, Case{"np", 5, 1, 0, 1, 1, 1},
                        Case{"ldwe", 5, 1, 2, 1, 0, 1}, Case{"nq", 5, 1, 2, -1, 1, 1}}) {
    // Any single invalid size, whether N 0, NP 0, LDWE 0 or NQ −1, sets all 50 positions to 1.
    EXPECT_EQ(workPositions(c.n, c.m, c.np, c.nq, c.ldwe, c.ld2we, true), std::vector<int>(50, 1))
        << c.name;
  }
  // DIWINF behaves the same for M 0 or NP 0.
  EXPECT_EQ(intWorkPositions(0, 3, 1), std::vector<int>(22, 1));
  EXPECT_EQ(intWorkPositions(1, 0, 1), std::vector<int>(22, 1));
}

}  // namespace
