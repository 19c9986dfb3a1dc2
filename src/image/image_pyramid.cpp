#include "image/image_pyramid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "image/pixel_codec.h"
#include "maths/maths.h"
#include "platform/os.h"

namespace vx {
namespace {

struct PixelFormat {
  int32_t type;
  int32_t bytesPerPixel;
  int32_t channels;
  int32_t bytesPerChannel;
  float fullScale;
};

constexpr PixelFormat kPixelFormats[] = {
    {kPixel8, 4, 4, 1, 255.0f},
    {kPixel16, 8, 4, 2, 32768.0f},
    {kPixelFloat, 16, 4, 4, 1.0f},
};

const PixelFormat* FindPixelFormat(int32_t type) {
  for (const PixelFormat& f : kPixelFormats) {
    if (f.type == type) return &f;
  }
  return nullptr;
}

int32_t CeilDiv(int32_t value, int32_t divisor) {
  return static_cast<int32_t>((int64_t{value} + divisor - 1) / divisor);
}

// One halving step of a level dimension.
int32_t HalveDimension(int32_t v) {
  int32_t r = v / 2 + v % 2;
  if (r >= 3 && r % 2 == 1) r += 1;
  return r;
}

// 2^level by repeated squaring of 2.0.
double PowerOfTwo(int level) {
  double result = 1.0;
  double square = 2.0;
  for (int n = level; n > 0; n >>= 1) {
    if (n & 1) result *= square;
    square *= square;
  }
  return result;
}

}  // namespace

void PyramidLevelSizes(int32_t width, int32_t height, int32_t* widths, int32_t* heights) {
  widths[0] = width;
  heights[0] = height;
  bool reachedOne = width == 1 && height == 1;
  for (int l = 1; l < kPyramidMaxLevels; ++l) {
    if (reachedOne) {
      widths[l] = heights[l] = 0;
      continue;
    }
    widths[l] = HalveDimension(widths[l - 1]);
    heights[l] = HalveDimension(heights[l - 1]);
    reachedOne = widths[l] == 1 && heights[l] == 1;
  }
}

ImagePyramid::ImagePyramid() { Initialise(nullptr); }

ImagePyramid::~ImagePyramid() { Release(); }

void ImagePyramid::Initialise(void* owner) {
  Release();
  owner_ = owner;
  tileCount_ = 0;
  tiles_ = nullptr;
  released_ = false;
}

bool ImagePyramid::Create(int32_t width, int32_t height, int32_t pixelType, int32_t buildControl) {
  Release();
  g_ = Geometry{};
  const PixelFormat* format = FindPixelFormat(pixelType);
  if (width <= 0 || height <= 0 || format == nullptr) return false;

  int32_t widths[kPyramidMaxLevels], heights[kPyramidMaxLevels];
  PyramidLevelSizes(width, height, widths, heights);
  int top = 0;
  int64_t count = 0;
  int64_t pixels = 0;
  for (int l = 0; l < kPyramidMaxLevels; ++l) {
    if (widths[l] == 0 && heights[l] == 0) continue;
    top = l;
    count += static_cast<int64_t>(CeilDiv(widths[l], kPyramidTileWidth)) *
             CeilDiv(heights[l], kPyramidTileWidth);
    pixels += static_cast<int64_t>(widths[l]) * heights[l];
  }
  if (count > std::numeric_limits<int32_t>::max()) return false;

  tiles_ = new (std::nothrow) PyramidTile[static_cast<size_t>(count)];
  if (tiles_ == nullptr) return false;
  tileCount_ = static_cast<int32_t>(count);
  released_ = false;
  g_.topLevel = top;
  g_.topLevelMinusThree = std::max(top - 3, 0);
  g_.bytesPerPixel = format->bytesPerPixel;

  int32_t next = 0;
  for (int l = 0; l <= top; ++l) {
    g_.firstTile[l] = next;
    g_.tileColumns[l] = CeilDiv(widths[l], kPyramidTileWidth);
    const int32_t tileRows = CeilDiv(heights[l], kPyramidTileWidth);
    for (int32_t r = 0; r < tileRows; ++r) {
      const int32_t rows = r == tileRows - 1 ? heights[l] - kPyramidTileWidth * (tileRows - 1)
                                             : kPyramidTileWidth;
      for (int32_t q = 0; q < g_.tileColumns[l]; ++q) {
        PyramidTile& t = tiles_[next];
        t.data = std::malloc(static_cast<size_t>(g_.bytesPerPixel) * rows * kPyramidTileWidth);
        if (t.data == nullptr) {
          Release();
          g_ = Geometry{};
          return false;
        }
        t.tag = -1;
        t.yOrigin = kPyramidTileWidth * r;
        t.xOrigin = kPyramidTileWidth * q;
        t.rows = rows;
        g_.lastTile[l] = next;
        ++next;
      }
    }
  }

  // Per-level tables.
  const double w0 = widths[0], h0 = heights[0];
  for (int l = 0; l < kPyramidMaxLevels; ++l) {
    g_.levelWidth[l] = g_.levelWidth2[l] = widths[l];
    g_.levelHeight[l] = g_.levelHeight2[l] = heights[l];
    g_.lastColumn[l] = widths[l] - 1;
    g_.lastRow[l] = heights[l] - 1;
    g_.lastColumnF[l] = static_cast<float>(g_.lastColumn[l]);
    g_.lastRowF[l] = static_cast<float>(g_.lastRow[l]);
    g_.levelWidthF[l] = static_cast<float>(widths[l]);
    g_.levelHeightF[l] = static_cast<float>(heights[l]);
    if (l > top) continue;
    g_.reciprocalWidth[l] = 1.0f / g_.levelWidthF[l];
    g_.reciprocalHeight[l] = 1.0f / g_.levelHeightF[l];
    const double shrink = 1.0 / PowerOfTwo(l);
    g_.xScale[l] = static_cast<float>(shrink / (widths[l] / w0));
    g_.yScale[l] = static_cast<float>(shrink / (heights[l] / h0));
    g_.idealWidth[l] = static_cast<float>(shrink * w0);
    g_.idealHeight[l] = static_cast<float>(shrink * h0);
  }
  g_.referenceWidth = widths[0];
  g_.referenceHeight = heights[0];

  const float wf = g_.levelWidthF[0], hf = g_.levelHeightF[0];
  g_.aspect[0] = hf / wf;
  g_.aspect[1] = wf / hf;
  g_.aspect[2] = 0.5f / wf;
  g_.aspect[3] = 0.5f / hf;
  g_.aspectFactor[0] = height < width ? wf / hf : 1.0f;
  g_.aspectFactor[1] = width < height ? hf / wf : 1.0f;
  g_.randomPhase = os::RandomNumber() * 37.3453297;

  g_.pixelType = format->type;
  g_.channels = format->channels;
  g_.bytesPerChannel = format->bytesPerChannel;
  g_.fullScale = format->fullScale;
  g_.reciprocalFullScale = 1.0f / format->fullScale;
  g_.totalBytes = pixels * g_.bytesPerPixel;
  g_.buildControl = buildControl;
  g_.state = kPyramidAllocated;
  return true;
}

void ImagePyramid::Release() {
  if (tiles_ != nullptr) {
    for (int32_t i = 0; i < tileCount_; ++i) std::free(tiles_[i].data);
    delete[] tiles_;
  }
  tiles_ = nullptr;
  tileCount_ = 0;
  released_ = true;
}

Rgba ImagePyramid::ReadPixel(int level, int32_t x, int32_t y) const {
  if (tiles_ == nullptr || level < 0 || level > g_.topLevel) return {};
  x = std::clamp(x, 0, g_.lastColumn[level]);
  y = std::clamp(y, 0, g_.lastRow[level]);
  float c[4];
  DecodePixel(g_.pixelType, PixelAddress(level, x, y), c);
  if (g_.pixelType != kPixelFloat) {
    for (float& v : c) v *= g_.reciprocalFullScale;
  }
  return {c[0], c[1], c[2], c[3]};
}

void ImagePyramid::WritePixel(int level, int32_t x, int32_t y, const Rgba& pixel) {
  if (tiles_ == nullptr || level < 0 || level > g_.topLevel) return;
  if (x < 0 || x > g_.lastColumn[level] || y < 0 || y > g_.lastRow[level]) return;
  uint8_t* p = PixelAddress(level, x, y);
  const float c[4] = {pixel.red, pixel.green, pixel.blue, pixel.alpha};
  if (g_.pixelType == kPixelFloat) {
    std::memcpy(p, c, sizeof c);
    return;
  }
  int32_t v[4];
  for (int i = 0; i < 4; ++i) v[i] = TruncateToInt(c[i] * g_.fullScale);
  EncodeIntegerPixel(g_.pixelType, v, p);
}

Rect ImagePyramid::LevelRectangle(int level) const {
  if (level < 0 || level > g_.topLevel) return {};
  return {0, 0, g_.levelHeight[level], g_.levelWidth[level]};
}

bool ImagePyramid::SameSize(const ImagePyramid& other) const {
  return Width() == other.Width() && Height() == other.Height();
}

void ImagePyramid::CopyInto(ImagePyramid& destination, const LevelJobRunner& run) const {
  ImagePyramid& d = destination;
  if (SameSize(d)) {
    if (HasTiles() && d.HasTiles()) {
      for (int32_t y = 0; y < Height(); ++y) {
        for (int32_t x = 0; x < Width(); ++x) d.WritePixel(0, x, y, ReadPixel(0, x, y));
      }
    }
    BuildLevels(d, run);
    return;
  }
  if (d.HasTiles()) {
    double lod = Log2(static_cast<double>(Width()) / d.Width()) - 0.5;
    lod = std::clamp(lod, 0.0, static_cast<double>(g_.topLevel));
    const int level = static_cast<int>(lod);
    const float fraction = static_cast<float>(lod - level);
    const bool floatDestination = d.PixelType() == kPixelFloat;
    const float colourLimit = floatDestination ? 65535.0f : 1.0f;
    for (int32_t y = 0; y < d.Height(); ++y) {
      const float v = static_cast<float>(2 * y + 1) / static_cast<float>(2 * d.Height());
      for (int32_t x = 0; x < d.Width(); ++x) {
        const float u = static_cast<float>(2 * x + 1) / static_cast<float>(2 * d.Width());
        Rgba p = SampleBetweenLevels(*this, level, fraction, u, v);
        p.red = std::clamp(p.red, 0.0f, colourLimit);
        p.green = std::clamp(p.green, 0.0f, colourLimit);
        p.blue = std::clamp(p.blue, 0.0f, colourLimit);
        p.alpha = std::clamp(p.alpha, 0.0f, 1.0f);
        d.WritePixel(0, x, y, p);
      }
    }
  }
  BuildLevels(d, run);
}

bool BuildLevels(ImagePyramid& pyramid, const LevelJobRunner& run) {
  if (pyramid.g_.buildControl == -1 || !pyramid.HasTiles()) return false;
  for (int l = 0; l < pyramid.TopLevel(); ++l) run(pyramid, l, pyramid.LevelRectangle(l + 1));
  pyramid.g_.state = kPyramidBuilt;
  return true;
}

}  // namespace vx
