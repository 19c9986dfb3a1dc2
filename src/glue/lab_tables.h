#pragma once

#include <cstdint>

namespace vx {

// 16 x 16 x 16 entries of three bytes; entry (i, j, k) is number i + 16 j + 256 k, with i the
// first input component. Both tables are sampled at the grid values 17 i, 17 j, 17 k.
constexpr int kLabGrid = 16;
constexpr int kLabEntries = kLabGrid * kLabGrid * kLabGrid;

// Red, green, blue -> (lightness 0..255, first opponent + 128, second opponent + 128).
extern const uint8_t labForward[kLabEntries][3];
// Lightness-opponent -> red, green, blue; points outside the colour cube hold clipped colours.
extern const uint8_t labInverse[kLabEntries][3];

}  // namespace vx
