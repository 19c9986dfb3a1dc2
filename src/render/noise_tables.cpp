/*
 * Builds the random tables of a render pass from one seed and the fixed base and permutation
 * tables. The seeded bytes come first, because the uniform values, the Gaussian sums and the
 * lattice shuffle are all drawn from them. The gradient permutation takes the seed directly, and
 * the star tables do not depend on it. The grids come last, since they flatten the finished
 * lattice, uniform and gradient chains into single lookups.
 */
#include "render/noise_tables.h"

namespace vx {

const int32_t kReferencePermutation[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225,
    140, 36,  103, 30,  69,  142, 8,   99,  37,  240, 21,  10,  23,  190, 6,   148,
    247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203, 117, 35,  11,  32,
    57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175,
    74,  165, 71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122,
    60,  211, 133, 230, 220, 105, 92,  41,  55,  46,  245, 40,  244, 102, 143, 54,
    65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,  18,  169,
    200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,
    52,  217, 226, 250, 124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212,
    207, 206, 59,  227, 47,  16,  58,  17,  182, 189, 28,  42,  223, 183, 170, 213,
    119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104,
    218, 246, 97,  228, 251, 34,  242, 193, 238, 210, 144, 12,  191, 179, 162, 241,
    81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,  181, 199, 106, 157,
    184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,
    222, 114, 67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180,
};

// Gradient h: rows 13 and 14 are (-1, 1) and (0, 1), which the noise's look depends on.
const float kGradX[kGradientCount] = {1, -1, 1, -1, 1, -1, 1, -1, 0, 0, 0, 0, 1, -1, 0, 0};
const float kGradY[kGradientCount] = {1, 1, -1, -1, 0, 0, 0, 0, 1, -1, 1, -1, 1, 1, 1, -1};

namespace {

// Stars per cell: index j gets the smallest n >= 1 whose cumulative Poisson probability with
// mean 4 reaches j / 255 (the probability up to 9 counted as 1).
struct StarCountRun {
  // Inclusive: indices 0..23 hold 1 star and 24..60 hold 2. Runs must ascend and end at 255, or
  // BuildStarTables leaves entries unset.
  int32_t lastIndex;
  int32_t count;
};
constexpr StarCountRun kStarCountRuns[] = {
    {23, 1}, {60, 2}, {110, 3}, {160, 4}, {200, 5}, {226, 6}, {241, 7}, {249, 8}, {255, 9},
};

constexpr int32_t kGaussTerms = 26;

// Seed-scrambled bytes, uniform values and their sums of 26.
void BuildSeededValues(NoiseTables& t, int32_t seed) {
  // Masking the unsigned bits keeps negative seeds in range: -1 becomes 2047.
  const uint32_t s = static_cast<uint32_t>(seed) & kNoiseMask;
  for (int32_t j = 0; j < kNoiseSize; ++j) {
    t.seedBytes[j] = kBaseTable[j] & 255;
    t.cellHash[j] = kBaseTable[j];
  }
  int32_t g0 = 0;
  for (uint32_t j = 0; j < static_cast<uint32_t>(kNoiseSize); ++j) {
    const int32_t k = kBaseTable[(s + j) & kNoiseMask];
    const int32_t moved = t.seedBytes[j];
    // Not a swap: slot j's value moves to slot k, and slot j is then refilled from the base table,
    // so values can repeat or vanish. The two writes must keep this order, because when k equals j
    // the base value has to win.
    t.seedBytes[k] = moved;
    t.seedBytes[j] = kBaseTable[j] & 255;
    g0 = moved;
  }
  for (int32_t k = 0; k < kNoiseSize; ++k) t.uniform[k] = static_cast<float>(t.seedBytes[k]) / 255.0f;
  int32_t r = g0;
  for (int32_t i = 0; i < kNoiseSize; ++i) {
    float sum = 0.0f;
    // Consecutive windows of 26 that wrap at the table's end: with g0 = 100, entry 0 sums uniform
    // values 100..125 and entry 1 sums 126..151.
    for (int32_t n = 0; n < kGaussTerms; ++n) sum += t.uniform[(r + n) & kNoiseMask];
    r = (r + kGaussTerms) & kNoiseMask;
    t.gauss[i] = sum - 12.5f;
  }
}

void BuildLattice(NoiseTables& t) {
  for (int32_t i = 0; i < 256; ++i) t.lattice[i] = i;
  for (int32_t i = 255; i >= 1; --i) {
    // Reads every second seeded byte, from index 1063 at i = 255 up to 1571 at i = 1. The byte is
    // 0..255, so k can be any slot, and as entries are only swapped, the lattice stays a
    // permutation.
    const int32_t k = t.seedBytes[(1573 - 2 * i) & kNoiseMask];
    const int32_t held = t.lattice[i];
    t.lattice[i] = t.lattice[k];
    t.lattice[k] = held;
  }
  // Copied only after the shuffle. The repeat lets lattice[X] + Y, at most 255 + 255 = 510, be
  // used as an index without a mask.
  for (int32_t i = 0; i < kLatticeSize - 256; ++i) t.lattice[256 + i] = t.lattice[i];
}

void BuildGradients(NoiseTables& t, int32_t seed) {
  const uint32_t s = static_cast<uint32_t>(seed);
  for (uint32_t i = 0; i < 256; ++i) {
    // Unsigned addition wraps, so seed -1 starts the rotation at reference entry 255, which is
    // 180.
    t.gradientPerm[i] = kReferencePermutation[(i + s) & 255];
    t.gradientPerm[256 + i] = t.gradientPerm[i];
  }
  for (int32_t h = 0; h < kGradientCount; ++h) {
    t.gradX[h] = kGradX[h];
    t.gradY[h] = kGradY[h];
  }
}

void BuildStarTables(NoiseTables& t) {
  int32_t j = 0;
  for (const StarCountRun& run : kStarCountRuns) {
    for (; j <= run.lastIndex; ++j) t.starCount[j] = run.count;
  }
  for (int32_t k = 0; k < kStarFalloffSize; ++k) {
    // Cubic fall to the rim: k = 0 gives 1/256, k = 50 gives 1/2048 and k = 100 gives exactly 0.
    const float u = 1.0f - static_cast<float>(k) / 100.0f;
    t.starFalloff[k] = u * u * u / 256.0f;
  }
}

// Both lattices are periodic in 256 (lattice[256 + i] = lattice[i] for the entries used,
// gradientPerm likewise), so wrapping Y + 1 to 0 reads the same entries as the chains do.
void BuildGrids(NoiseTables& t) {
  for (int32_t x = 0; x < 256; ++x) {
    for (int32_t y = 0; y < kGridRow; ++y) {
      // Only y = 256 changes here: it becomes 0, which fills the repeated last column.
      const int32_t wrapped = y & 255;
      t.valueGrid[x * kGridRow + y] = t.uniform[t.lattice[t.lattice[x] + wrapped]];
      const int32_t perm = t.gradientPerm[t.gradientPerm[t.gradientPerm[x] + wrapped]];
      t.gradientGrid[x * kGridRow + y] = static_cast<uint8_t>(perm & 15);
    }
  }
}

}  // namespace

void BuildNoiseTables(NoiseTables& tables, int32_t seed) {
  BuildSeededValues(tables, seed);
  BuildLattice(tables);
  BuildGradients(tables, seed);
  BuildStarTables(tables);
  BuildGrids(tables);
}

}  // namespace vx
