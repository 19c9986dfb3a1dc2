#include "image.h"

#include <cstring>

namespace vx::app {

std::string AllocateImage(Image& image, int32_t width, int32_t height, int32_t channels,
                          int32_t depth) {
  if (width <= 0 || height <= 0) return "the image has no pixels";
  if (width > kMaxImageSide || height > kMaxImageSide) return "the image is too large";
  if (channels < 1 || channels > 4) return "unsupported number of channels";
  if (depth != 8 && depth != 16 && depth != 32) return "unsupported bit depth";
  const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) *
                      static_cast<size_t>(channels) * static_cast<size_t>(depth / 8);
  if (size > kMaxImageBytes) return "the image is too large";
  image = Image{};
  image.width = width;
  image.height = height;
  image.channels = channels;
  image.depth = depth;
  image.bytes.assign(size, 0);
  return {};
}

uint16_t FromFileScale(uint16_t fileValue) {
  return static_cast<uint16_t>((uint32_t{fileValue} * 32768u + 32767u) / 65535u);
}

uint16_t ToFileScale(uint16_t value) {
  if (value >= 32768) return 65535;
  return static_cast<uint16_t>((uint32_t{value} * 65535u + 16384u) / 32768u);
}

void AdoptFileSamples(Image& image) {
  if (image.depth != 16) return;
  image.fileSamples.resize(image.SampleCount());
  std::memcpy(image.fileSamples.data(), image.bytes.data(), image.bytes.size());
  for (size_t i = 0; i < image.fileSamples.size(); ++i) {
    const uint16_t v = FromFileScale(image.fileSamples[i]);
    std::memcpy(image.bytes.data() + 2 * i, &v, 2);
  }
}

std::vector<uint8_t> FileBytes(const Image& image) {
  if (image.depth != 16) return image.bytes;
  const size_t count = image.SampleCount();
  std::vector<uint8_t> out(count * 2);
  const bool haveOriginal = image.fileSamples.size() == count;
  for (size_t i = 0; i < count; ++i) {
    uint16_t v;
    std::memcpy(&v, image.bytes.data() + 2 * i, 2);
    if (haveOriginal && FromFileScale(image.fileSamples[i]) == v) {
      v = image.fileSamples[i];
    } else {
      v = ToFileScale(v);
    }
    std::memcpy(out.data() + 2 * i, &v, 2);
  }
  return out;
}

Image MakeCanvas(int32_t width, int32_t height, uint8_t red, uint8_t green, uint8_t blue) {
  Image image;
  if (!AllocateImage(image, width, height, 3, 8).empty()) return image;
  for (size_t i = 0; i < image.bytes.size(); i += 3) {
    image.bytes[i] = red;
    image.bytes[i + 1] = green;
    image.bytes[i + 2] = blue;
  }
  return image;
}

}  // namespace vx::app
