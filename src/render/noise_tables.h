#pragma once

#include <cstdint>

namespace vx {

constexpr int32_t kNoiseSize = 2048;  // seedBytes, cellHash, uniform, gauss, baseTable
constexpr int32_t kNoiseMask = kNoiseSize - 1;
constexpr int32_t kLatticeSize = 514;       // 256 entries, then entries 0..257 again
constexpr int32_t kGradientPermSize = 512;  // 256 entries, then the same 256 again
constexpr int32_t kGradientCount = 16;
constexpr int32_t kStarCountSize = 256;
constexpr int32_t kStarFalloffSize = 101;
// The lattice corners laid out for plain loads: row X holds the values for Y = 0..255 and
// then the value for Y = 0 again, so that the corners (X, Y) and (X, Y + 1) are neighbours.
constexpr int32_t kGridRow = 257;
constexpr int32_t kGridSize = 256 * kGridRow;

// 2048 fixed pseudo-random integers in 0..2047 (not a permutation). Generated once by
// tools/make_base_table.py; the picture of a given seed depends on every entry.
extern const int32_t kBaseTable[kNoiseSize];
// The 256-entry permutation of the improved gradient noise reference, unchanged.
extern const int32_t kReferencePermutation[256];
// The 16 gradient vectors of GradientNoise.
extern const float kGradX[kGradientCount];
extern const float kGradY[kGradientCount];

// Every random table of one render pass. Rebuilt by BuildNoiseTables before the pass's jobs
// start; only read while they run, so any number of threads may share one instance.
struct NoiseTables {
  int32_t seedBytes[kNoiseSize];  // seeded values 0..255
  int32_t cellHash[kNoiseSize];   // copy of kBaseTable, 0..2047
  float uniform[kNoiseSize];      // seedBytes / 255
  float gauss[kNoiseSize];        // sums of 26 consecutive uniform values, minus 12.5
  int32_t lattice[kLatticeSize];  // shuffled 0..255 for ValueNoise
  int32_t gradientPerm[kGradientPermSize];  // reference permutation rotated by the seed
  float gradX[kGradientCount];
  float gradY[kGradientCount];
  int32_t starCount[kStarCountSize];      // stars in one cell, 1..9
  float starFalloff[kStarFalloffSize];    // radial profile of a star, 1/256 down to 0
  // The same values read through fewer steps: valueGrid[X * kGridRow + Y] is
  // uniform[lattice[lattice[X] + Y]], the corner value of ValueNoise, and
  // gradientGrid[X * kGridRow + Y] is gradientPerm[gradientPerm[gradientPerm[X] + Y]] & 15,
  // the gradient index of GradientNoise, for X and Y in 0..255 (Y = 256 repeats Y = 0).
  float valueGrid[kGridSize];
  uint8_t gradientGrid[kGridSize];
};

// Rebuilds every table from the seed. Only the seed's low 11 bits matter (low 8 bits for
// gradientPerm); negative seeds act through their two's-complement bits. Runs on the thread
// that starts a pass, never while jobs of a pass read the tables.
void BuildNoiseTables(NoiseTables& tables, int32_t seed);

}  // namespace vx
