/*
 * Moves the state thumbnail between the dialog preview, settings files and the dot preview. Each
 * source is first drawn into a temporary picture of its own size, its smaller levels are built,
 * and CopyInto then scales it into the 128 x 128 image. The blank ramp stands wherever no picture
 * could be captured. An image without tiles marks a thumbnail that was not prepared, and the
 * functions that use its pixels test for that first.
 */
#include "params/thumbnail.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "codecs/jpeg.h"

namespace vx {

namespace {

constexpr float kByteToUnit = 0.003921568627451f;  // 1 / 255

// Red takes the highest byte and alpha the lowest: opaque black is 0x000000FF. The values are not
// masked, so each must be at most 255.
uint32_t PackPixel8(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return (r << 24) | (g << 16) | (b << 8) | a;
}

// Stores an 8-bit pixel word in level 0 of a type 3 image; (x, y) must lie inside level 0.
void PutPixel8(ImagePyramid& image, int32_t x, int32_t y, uint32_t word) {
  std::memcpy(image.PixelAddress(0, x, y), &word, sizeof word);
}

void FillOpaqueBlack(ImagePyramid& image) {
  const uint32_t black = PackPixel8(0, 0, 0, 255);
  for (int32_t y = 0; y < image.Height(); ++y) {
    for (int32_t x = 0; x < image.Width(); ++x) PutPixel8(image, x, y, black);
  }
}

Rect WholeImage(const ImagePyramid& image) { return Rect{0, 0, image.Height(), image.Width()}; }

// Quality 80, no metadata, into a buffer of width x height x 6 bytes (sides at least 16),
// which always holds a stream of that quality. Empty when the buffer cannot be had or the
// encoder fails.
std::vector<uint8_t> EncodeThumbnailJpeg(const ImagePyramid& image) {
  // For sides of 128 this is 128 * 128 * 6 = 98304 bytes.
  const size_t capacity = static_cast<size_t>(JpegEncodedSide(image.Width())) *
                          static_cast<size_t>(JpegEncodedSide(image.Height())) * 6;
  std::vector<uint8_t> out;
  uint8_t* buffer = new (std::nothrow) uint8_t[capacity];
  if (buffer == nullptr) return out;
  const size_t length = EncodeJpeg(image, WholeImage(image), buffer, capacity,
                                   kThumbnailQuality, nullptr, nullptr);
  out.assign(buffer, buffer + length);
  delete[] buffer;
  return out;
}

bool Exists(const StateThumbnail& thumbnail) { return thumbnail.image.HasTiles(); }

// The legacy block: W x W pixels, three bytes each, rows from the top.
bool LoadLegacyBlock(const ThumbnailBlock& block, const uint8_t* data, StateThumbnail& thumbnail) {
  thumbnail.recordedSize = 0;
  if (!block.hasFlag || block.flag == 0 || !block.hasSize) return false;
  // Recorded before the image is checked, so the size is known even when there is no image to load
  // into.
  thumbnail.recordedSize = block.width;
  if (!Exists(thumbnail)) return false;
  ImagePyramid picture;
  if (!picture.Create(block.width, block.width, kPixel8)) return false;
  FillBlankRamp(thumbnail);
  // Pixel bytes missing at the end of the file read as 0.
  const uint8_t* p = data + block.dataOffset;
  size_t left = block.dataAvailable;
  for (int32_t y = 0; y < block.width; ++y) {
    for (int32_t x = 0; x < block.width; ++x) {
      uint8_t rgb[3] = {0, 0, 0};
      // Takes only what is left, so the read never passes the available bytes. A 2 x 2 block with
      // 7 of its 12 bytes gets two full pixels, a third with only its red value, and a black
      // fourth.
      const size_t take = std::min<size_t>(3, left);
      std::memcpy(rgb, p, take);
      p += take;
      left -= take;
      PutPixel8(picture, x, y, PackPixel8(rgb[0], rgb[1], rgb[2], 255));
    }
  }
  BuildLevels(picture);
  picture.CopyInto(thumbnail.image);
  return true;
}

// The thumbnail block: a JPEG stream of width x height pixels.
bool LoadJpegBlock(const ThumbnailBlock& block, const uint8_t* data, StateThumbnail& thumbnail) {
  thumbnail.recordedSize = 0;
  if (!block.hasFlag || block.flag == 0 || !block.hasSize) return false;
  thumbnail.recordedSize = block.width;
  if (block.flag != 1 || !Exists(thumbnail)) return false;
  // The negative test must precede the cast below, which would turn a negative length into a huge
  // one.
  if (block.length < 0 || block.length > kThumbnailDataLimit) return false;
  if (block.dataAvailable < static_cast<size_t>(block.length)) return false;
  ImagePyramid picture;
  if (!picture.Create(block.width, block.height, kPixel8)) return false;
  // The decoder stores only what it managed to decode; nothing else may show.
  FillOpaqueBlack(picture);
  // The result is not looked at: whatever was decoded, even nothing, counts as a loaded picture
  // over the black ground.
  DecodeJpeg(picture, WholeImage(picture), data + block.dataOffset,
             static_cast<size_t>(block.length));
  BuildLevels(picture);
  picture.CopyInto(thumbnail.image);
  return true;
}

}  // namespace

// Releases any earlier image first; if creation then fails, the thumbnail has no tiles and the
// other operations skip it.
bool PrepareStateThumbnail(StateThumbnail& thumbnail) {
  thumbnail.image.Release();
  return thumbnail.image.Create(kThumbnailSize, kThumbnailSize, kPixel8);
}

void ReleaseStateThumbnail(StateThumbnail& thumbnail) { thumbnail.image.Release(); }

void FillBlankRamp(StateThumbnail& thumbnail) {
  ImagePyramid& image = thumbnail.image;
  if (!Exists(thumbnail)) return;
  for (int32_t y = 0; y < image.Height(); ++y) {
    // Row 0 gives 255 and row 127 gives 128; the clamp would matter only in an image of more than
    // 256 rows.
    const uint32_t grey = static_cast<uint32_t>(std::max(255 - y, 0));
    const uint32_t word = PackPixel8(grey, grey, grey, 255);
    for (int32_t x = 0; x < image.Width(); ++x) PutPixel8(image, x, y, word);
  }
  // The smaller levels follow, so that a resampled copy of the ramp is the ramp.
  BuildLevels(image);
}

void CaptureFromPreview(StateThumbnail& thumbnail, const PreviewPixels& preview) {
  if (!Exists(thumbnail)) return;
  FillBlankRamp(thumbnail);
  if (preview.pixels == nullptr || preview.width <= 0 || preview.height <= 0) return;
  // A 200 x 150 preview gives d = 150, left = 25 and top = 0. When the difference is odd, the
  // division rounds down and the extra column or row is cut from the right or bottom.
  const int32_t d = std::min(preview.width, preview.height);
  const int32_t left = (preview.width - d) / 2;
  const int32_t top = (preview.height - d) / 2;
  ImagePyramid square;
  if (!square.Create(d, d, kPixel8)) return;
  const bool grey = preview.planeCount < 3;
  for (int32_t y = 0; y < d; ++y) {
    // Rows lie in each plane without padding, width samples apart. The 64-bit product keeps large
    // previews from overflowing.
    const int64_t row = static_cast<int64_t>(y + top) * preview.width + left;
    for (int32_t x = 0; x < d; ++x) {
      const uint8_t* sample = preview.pixels + row + x;
      const float r = sample[0] * kByteToUnit;
      // Colours are stored as whole planes: green lies planeSize bytes after red, and blue twice
      // that. With fewer than three planes the first serves for all three.
      const float g = grey ? r : sample[preview.planeSize] * kByteToUnit;
      const float b = grey ? r : sample[2 * static_cast<int64_t>(preview.planeSize)] * kByteToUnit;
      square.WritePixel(0, x, y, Rgba{r, g, b, 1.0f});
    }
  }
  BuildLevels(square);
  square.CopyInto(thumbnail.image);
}

EncodedThumbnail EncodeStateThumbnail(const StateThumbnail& thumbnail) {
  EncodedThumbnail encoded;
  if (!Exists(thumbnail)) return encoded;
  ImagePyramid working;
  if (!working.Create(kThumbnailSize, kThumbnailSize, kPixel8)) return encoded;
  thumbnail.image.CopyInto(working);
  encoded.width = JpegEncodedSide(working.Width());
  encoded.height = JpegEncodedSide(working.Height());
  encoded.jpeg = EncodeThumbnailJpeg(working);
  // Resets the sides too, so a caller never sees dimensions without a stream.
  if (encoded.jpeg.empty()) encoded = {};
  return encoded;
}

bool LoadThumbnailBlocks(const ParsedSettings& parsed, const uint8_t* data, size_t size,
                         StateThumbnail& thumbnail) {
  bool loaded = false;
  const auto inside = [size](const ThumbnailBlock& b) {
    // The offset is compared first so that the subtraction cannot wrap. With size 100 and offset
    // 90, 10 available bytes pass and 11 do not.
    return b.dataOffset <= size && b.dataAvailable <= size - b.dataOffset;
  };
  if (parsed.legacy.begun && inside(parsed.legacy)) {
    loaded = LoadLegacyBlock(parsed.legacy, data, thumbnail) || loaded;
  }
  if (parsed.jpeg.begun && inside(parsed.jpeg)) {
    // The call stands left of || so that it runs even after the legacy block has loaded. When both
    // load, the JPEG picture replaces the legacy one, and recordedSize follows this block in any
    // case.
    loaded = LoadJpegBlock(parsed.jpeg, data, thumbnail) || loaded;
  }
  return loaded;
}

bool CopyToDotPreview(const StateThumbnail& thumbnail, ImagePyramid& dotPreview) {
  if (!Exists(thumbnail)) return false;
  // An image that already fits is reused; otherwise a new one is made before anything is copied.
  if (!dotPreview.HasTiles() || dotPreview.Width() != kDotPreviewSize ||
      dotPreview.Height() != kDotPreviewSize || dotPreview.PixelType() != kPixel8) {
    if (!dotPreview.Create(kDotPreviewSize, kDotPreviewSize, kPixel8)) return false;
  }
  thumbnail.image.CopyInto(dotPreview);
  return true;
}

}  // namespace vx
