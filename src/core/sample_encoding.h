#pragma once

// Pixels as an image's samples: 8-bit (0..255), 16-bit (0..32768, the filter's scale) or
// 32-bit float (1 is full), grey or red, green and blue, with or without alpha.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/rgba.h"

namespace vx {

enum class DepthClass { k8Bit, k16Bit, k32Bit };

float FullScale(DepthClass depth);  // 255, 32768 or 1
inline int32_t SampleBytes(DepthClass depth) {
  return depth == DepthClass::k8Bit ? 1 : depth == DepthClass::k16Bit ? 2 : 4;
}

// v scaled to 0..max and truncated toward zero; NaN reads as 0.
template <typename T>
T Saturate(float v, float max) {
  return static_cast<T>(v > 0.0f ? (v < max ? v : max) : 0.0f);
}

// Element i of a row of samples, scaled to 0..1.
[[gnu::always_inline]] inline float Element(const uint8_t* row, int32_t i, DepthClass depth) {
  switch (depth) {
    case DepthClass::k8Bit:
      return row[i] * (1.0f / 255.0f);
    case DepthClass::k16Bit: {
      uint16_t v;
      std::memcpy(&v, row + 2 * i, 2);
      return v * (1.0f / 32768.0f);
    }
    case DepthClass::k32Bit: {
      float v;
      std::memcpy(&v, row + 4 * i, 4);
      return v;
    }
  }
  return 0.0f;
}

// Writes element i of a row: scaled by the full-scale value and truncated toward zero.
// Values outside the sample's range are written as 0 or full scale, never wrapped.
[[gnu::always_inline]] inline void PutElement(uint8_t* row, int32_t i, float v, DepthClass depth) {
  switch (depth) {
    case DepthClass::k8Bit:
      row[i] = Saturate<uint8_t>(v * 255.0f, 255.0f);
      break;
    case DepthClass::k16Bit: {
      const auto w = Saturate<uint16_t>(v * 32768.0f, 65535.0f);
      std::memcpy(row + 2 * i, &w, 2);
      break;
    }
    case DepthClass::k32Bit:
      std::memcpy(row + 4 * i, &v, 4);
      break;
  }
}

// A pixel's samples from element `first` of `row` on: grey (the green channel), or red, green
// and blue; then alpha at element first + alphaPlane when `alpha`.
[[gnu::always_inline]] inline void PutPixel(uint8_t* row, int32_t first, const Rgba& pixel, bool greyscale,
                                            bool alpha, int32_t alphaPlane, DepthClass depth) {
  if (greyscale) {
    PutElement(row, first, pixel.green, depth);
  } else {
    PutElement(row, first, pixel.red, depth);
    PutElement(row, first + 1, pixel.green, depth);
    PutElement(row, first + 2, pixel.blue, depth);
  }
  if (alpha) PutElement(row, first + alphaPlane, pixel.alpha, depth);
}

// body(depth) with depth a constant of the class given, so that a row loop inlined into it
// keeps only that depth's conversion.
template <typename Body>
void ForDepth(DepthClass depth, Body body) {
  switch (depth) {
    case DepthClass::k8Bit: return body(DepthClass::k8Bit);
    case DepthClass::k16Bit: return body(DepthClass::k16Bit);
    case DepthClass::k32Bit: return body(DepthClass::k32Bit);
  }
}

// The samples of one pixel when every plane of it is written in order: the colours, then alpha.
struct SampleLayout {
  DepthClass depth = DepthClass::k8Bit;
  bool greyscale = false;
  bool alpha = false;
  int32_t PixelBytes() const { return ((greyscale ? 1 : 3) + (alpha ? 1 : 0)) * SampleBytes(depth); }
};

// Encodes count pixels as samples, in place: the samples of pixel i start at byte
// i * PixelBytes() of the row, which never reaches a pixel not yet encoded.
void EncodeSampleRow(const SampleLayout& layout, Rgba* pixels, int32_t count);

}  // namespace vx
