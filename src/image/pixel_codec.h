#pragma once

// Pixel storage of the three pyramid pixel types, shared by the pixel access and the filters.
// Type 3 is one 32-bit word with red in the top byte and alpha in the low byte; type 4 four
// unsigned 16-bit words; type 9 four floats.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "image/image_pyramid.h"

namespace vx {

// The four stored channels of a type-3 word.
inline void UnpackWord(uint32_t word, int32_t c[4]) {
  c[0] = static_cast<int32_t>(word >> 24);
  c[1] = static_cast<int32_t>((word >> 16) & 0xFF);
  c[2] = static_cast<int32_t>((word >> 8) & 0xFF);
  c[3] = static_cast<int32_t>(word & 0xFF);
}

// Each channel taken modulo 256.
inline uint32_t PackWord(const int32_t c[4]) {
  return (static_cast<uint32_t>(c[0] & 0xFF) << 24) | (static_cast<uint32_t>(c[1] & 0xFF) << 16) |
         (static_cast<uint32_t>(c[2] & 0xFF) << 8) | static_cast<uint32_t>(c[3] & 0xFF);
}

inline uint32_t LoadWord(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Stored channels of an integer pixel (type 3 or 4) as integers.
template <int32_t Type>
inline void LoadIntegerPixel(const uint8_t* p, int32_t c[4]) {
  if constexpr (Type == kPixel8) {
    UnpackWord(LoadWord(p), c);
  } else {
    uint16_t w[4];
    std::memcpy(w, p, sizeof w);
    for (int i = 0; i < 4; ++i) c[i] = w[i];
  }
}

// Stores integer channel values: type 3 modulo 256 into the word, type 4 as 16-bit words.
inline void EncodeIntegerPixel(int32_t type, const int32_t c[4], uint8_t* p) {
  if (type == kPixel8) {
    const uint32_t w = PackWord(c);
    std::memcpy(p, &w, sizeof w);
  } else {
    uint16_t w[4];
    for (int i = 0; i < 4; ++i) w[i] = static_cast<uint16_t>(c[i]);
    std::memcpy(p, w, sizeof w);
  }
}

// Stored channels in the type's own scale (0..255, 0..65535 or floats as stored).
inline void DecodePixel(int32_t type, const uint8_t* p, float c[4]) {
  if (type == kPixelFloat) {
    std::memcpy(c, p, 4 * sizeof(float));
    return;
  }
  int32_t v[4];
  if (type == kPixel8) {
    LoadIntegerPixel<kPixel8>(p, v);
  } else {
    LoadIntegerPixel<kPixel16>(p, v);
  }
  for (int i = 0; i < 4; ++i) c[i] = static_cast<float>(v[i]);
}

// Truncation toward zero that stays defined for any float: NaN gives 0 and values beyond the
// 32-bit range saturate.
inline int32_t TruncateToInt(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483648.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace vx
