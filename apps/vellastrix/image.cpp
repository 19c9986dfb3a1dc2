#include "image.h"

#include <cstring>
#include <new>

#include "metadata_blocks.h"

namespace vx::app {

namespace {

// "the 50000x50000 image of 3 channels at 8 bits"
std::string Describe(int32_t width, int32_t height, int32_t channels, int32_t depth) {
  return "the " + std::to_string(width) + "x" + std::to_string(height) + " image of " +
         std::to_string(channels) + (channels == 1 ? " channel" : " channels") + " at " +
         std::to_string(depth) + " bits";
}

// Checks the size and kind and sets them on a fresh image; its samples are left to the caller.
std::string Shape(Image& image, int32_t width, int32_t height, int32_t channels, int32_t depth,
                  size_t& size) {
  if (width <= 0 || height <= 0) return "the image has no pixels";
  if (channels < 1 || channels > 4) return "unsupported number of channels";
  if (depth != 8 && depth != 16 && depth != 32) return "unsupported bit depth";
  const std::string what = Describe(width, height, channels, depth);
  if (width > kMaxImageSide || height > kMaxImageSide) {
    return what + " is too large (at most " + std::to_string(kMaxImageSide) + " pixels a side)";
  }
  size = static_cast<size_t>(width) * static_cast<size_t>(height) *
         static_cast<size_t>(channels) * static_cast<size_t>(depth / 8);
  if (size > kMaxImageBytes) {
    return what + " is too large (at most " + std::to_string(kMaxImageBytes >> 30) +
           " GiB of samples)";
  }
  image = Image{};
  image.width = width;
  image.height = height;
  image.channels = channels;
  image.depth = depth;
  return {};
}

std::string NoMemory(const Image& image) {
  const std::string what = Describe(image.width, image.height, image.channels, image.depth);
  return "not enough memory for " + what;
}

}  // namespace

std::string AllocateImage(Image& image, int32_t width, int32_t height, int32_t channels,
                          int32_t depth) {
  size_t size = 0;
  if (std::string why = Shape(image, width, height, channels, depth, size); !why.empty()) return why;
  try {
    image.bytes.assign(size, 0);
  } catch (const std::bad_alloc&) {
    const std::string why = NoMemory(image);
    image = Image{};
    return why;
  }
  return {};
}

std::string BeginImage(Image& image, int32_t width, int32_t height, int32_t channels,
                       int32_t depth) {
  size_t size = 0;
  if (std::string why = Shape(image, width, height, channels, depth, size); !why.empty()) return why;
  try {
    image.bytes.reserve(size);
  } catch (const std::bad_alloc&) {
    const std::string why = NoMemory(image);
    image = Image{};
    return why;
  }
  return {};
}

uint8_t* DecodedRow(Image& image, int32_t y) {
  const size_t end = static_cast<size_t>(y + 1) * image.RowBytes();
  if (image.bytes.size() < end) image.bytes.resize(end, 0);  // within the reserved room
  return image.Pixel(0, y);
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

std::string Reorient(Image& image) {
  const int o = image.metadata.orientation;
  if (o < 2 || o > 8) return {};
  const bool turned = o >= 5;  // the sides swap
  const int32_t w = image.width, h = image.height;
  const int32_t outW = turned ? h : w;
  const size_t pixelBytes = image.PixelBytes();
  const size_t channels = static_cast<size_t>(image.channels);
  // The stored pixel that shows at (x, y) of the upright picture.
  auto source = [&](int32_t x, int32_t y) -> size_t {
    int32_t sx = x, sy = y;
    switch (o) {
      case 2: sx = w - 1 - x; break;
      case 3: sx = w - 1 - x; sy = h - 1 - y; break;
      case 4: sy = h - 1 - y; break;
      case 5: sx = y; sy = x; break;
      case 6: sx = y; sy = h - 1 - x; break;
      case 7: sx = w - 1 - y; sy = h - 1 - x; break;
      case 8: sx = w - 1 - y; sy = x; break;
    }
    return static_cast<size_t>(sy) * static_cast<size_t>(w) + static_cast<size_t>(sx);
  };
  std::vector<uint8_t> bytes;
  std::vector<uint16_t> samples;
  try {
    bytes.resize(image.bytes.size());
    samples.resize(image.fileSamples.size());
  } catch (const std::bad_alloc&) {
    return "not enough memory to turn the picture upright";
  }
  const int32_t outH = turned ? w : h;
  for (int32_t y = 0; y < outH; ++y) {
    for (int32_t x = 0; x < outW; ++x) {
      const size_t from = source(x, y);
      const size_t to = static_cast<size_t>(y) * static_cast<size_t>(outW) + static_cast<size_t>(x);
      std::memcpy(bytes.data() + to * pixelBytes, image.bytes.data() + from * pixelBytes, pixelBytes);
      if (!samples.empty()) {
        std::memcpy(samples.data() + to * channels, image.fileSamples.data() + from * channels, channels * 2);
      }
    }
  }
  image.bytes = std::move(bytes);
  image.fileSamples = std::move(samples);
  image.width = outW;
  image.height = outH;
  image.metadata.orientation = 1;
  SetExifOrientation(image.metadata.exif, 1);
  if (turned) std::swap(image.metadata.xResolution, image.metadata.yResolution);
  return {};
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
