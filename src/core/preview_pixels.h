#pragma once

#include <cstdint>

namespace vx {

// The dialog's preview buffer: planar, 8 bits a sample, rows of `width` bytes, planes
// `planeSize` bytes apart. Three planes (red, green, blue), or one grey plane when the image
// has fewer than three channels. The preview render writes it; thumbnails are captured from it.
struct PreviewPixels {
  uint8_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t planeSize = 0;
  int32_t planeCount = 0;
  int32_t totalSize = 0;  // bytes allocated at pixels
};

}  // namespace vx
