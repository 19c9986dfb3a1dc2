#include "core/sample_encoding.h"

namespace vx {

float FullScale(DepthClass depth) {
  switch (depth) {
    case DepthClass::k8Bit: return 255.0f;
    case DepthClass::k16Bit: return 32768.0f;
    case DepthClass::k32Bit: return 1.0f;
  }
  return 255.0f;
}

void EncodeSampleRow(const SampleLayout& layout, Rgba* pixels, int32_t count) {
  auto* bytes = reinterpret_cast<uint8_t*>(pixels);
  const int32_t pixelBytes = layout.PixelBytes();
  ForDepth(layout.depth, [&](DepthClass d) {
    const int32_t alphaPlane = layout.greyscale ? 1 : 3;  // right after the colours
    for (int32_t i = 0; i < count; ++i) {
      const Rgba p = pixels[i];  // read before its bytes are written over
      PutPixel(bytes + static_cast<ptrdiff_t>(i) * pixelBytes, 0, p, layout.greyscale, layout.alpha, alphaPlane, d);
    }
  });
}

}  // namespace vx
