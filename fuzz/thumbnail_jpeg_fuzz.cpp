// libFuzzer target: the JPEG decoder of settings-file thumbnails, fed arbitrary streams, decoding
// into a 128 x 128 picture as the thumbnail loader does.
//
// Besides the sanitizers' checks it asserts that the decoder reports one of its three results.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "codecs/jpeg.h"
#include "image/image_pyramid.h"

namespace {

vx::ImagePyramid& Picture() {
  static vx::ImagePyramid* picture = [] {
    auto* p = new vx::ImagePyramid();
    if (!p->Create(128, 128, vx::kPixel8)) std::abort();
    return p;
  }();
  return *picture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vx::ImagePyramid& picture = Picture();
  const int result = vx::DecodeJpeg(picture, vx::Rect{0, 0, 128, 128}, data, size);
  if (result != vx::kJpegDecoded && result != vx::kJpegDecodeFailed) std::abort();
  return 0;
}
