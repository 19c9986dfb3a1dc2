#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "maths/maths.h"

namespace vx {

// One point at a time in plain float and int32_t: the lanes type of the reference instance
// of the synthesis bodies (render/synthesis-inl.h).
struct ScalarLanes {
  using F = float;
  using I = int32_t;
  using M = bool;

  static F Set(float v) { return v; }
  static I SetI(int32_t v) { return v; }
  static F Select(M m, F yes, F no) { return m ? yes : no; }
  static I SelectI(M m, I yes, I no) { return m ? yes : no; }
  static M And(M a, M b) { return a && b; }
  static M LessI(I a, I b) { return a < b; }
  static M EqualI(I a, I b) { return a == b; }
  static bool Any(M m) { return m; }
  static I TruncInRange(F v, M inRange) { return inRange ? static_cast<int32_t>(v) : 0; }
  static I TruncBounded(F v) { return static_cast<int32_t>(v); }
  static F ToFloat(I i) { return static_cast<float>(i); }
  static F Floor(F v) { return std::floor(v); }
  template <int kBits>
  static I ShiftRight(I v) {
    return v >> kBits;
  }
  static int32_t MaxLane(I v) { return v; }
  // Integer hashing: wrapping arithmetic and a logical shift on the 32 bits of a lane.
  static I AddWrap(I a, I b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
  static I MulWrap(I a, I b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
  static I Xor(I a, I b) { return a ^ b; }
  // v with its sign turned where the top bit of `sign` is set.
  static F FlipSign(F v, I sign) {
    return std::bit_cast<float>(std::bit_cast<uint32_t>(v) ^ (static_cast<uint32_t>(sign) & 0x80000000u));
  }
  template <int kBits>
  static I ShiftLeft(I v) {
    return static_cast<int32_t>(static_cast<uint32_t>(v) << kBits);
  }
  template <int kBits>
  static I ShiftRightLogical(I v) {
    return static_cast<int32_t>(static_cast<uint32_t>(v) >> kBits);
  }
  static F Sqrt(F v) { return std::sqrt(v); }
  static F Exp(F v) { return Expf(v); }
  static F Gather(const float* table, I index) { return table[index]; }
  template <typename T>
  static I GatherI(const T* table, I index) {
    return static_cast<int32_t>(table[index]);
  }
  static void GatherPair(const float* table, I index, F& first, F& second) {
    first = table[index];
    second = table[index + 1];
  }
  static void GatherPairI(const uint8_t* table, I index, I& first, I& second) {
    first = table[index];
    second = table[index + 1];
  }
};

}  // namespace vx
