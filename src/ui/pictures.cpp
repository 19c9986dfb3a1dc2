#include "ui/pictures.h"

#include "image/pixel_codec.h"

namespace vx {

namespace {

ui::Bitmap Level0Bitmap(const ImagePyramid& image) {
  ui::Bitmap bitmap;
  bitmap.width = image.Width();
  bitmap.height = image.Height();
  bitmap.pixels.resize(static_cast<size_t>(bitmap.width) * static_cast<size_t>(bitmap.height));
  for (int32_t y = 0; y < bitmap.height; ++y) {
    for (int32_t x = 0; x < bitmap.width; ++x) {
      int32_t c[4];
      UnpackWord(LoadWord(image.PixelAddress(0, x, y)), c);
      bitmap.pixels[static_cast<size_t>(y) * bitmap.width + x] =
          0xFF000000u | (static_cast<uint32_t>(c[0]) << 16) | (static_cast<uint32_t>(c[1]) << 8) |
          static_cast<uint32_t>(c[2]);
    }
  }
  return bitmap;
}

}  // namespace

ui::Bitmap PyramidBitmap(const ImagePyramid& image, int width, int height) {
  if (!image.HasTiles() || width <= 0 || height <= 0) return {};
  if (image.PixelType() == kPixel8 && image.Width() == width && image.Height() == height) {
    return Level0Bitmap(image);
  }
  ImagePyramid sized;
  if (!sized.Create(width, height, kPixel8)) return {};
  image.CopyInto(sized);
  return Level0Bitmap(sized);
}

ui::Bitmap ThumbnailBitmap(const StateThumbnail& thumbnail, int width, int height) {
  if (thumbnail.recordedSize == 0) return {};
  return PyramidBitmap(thumbnail.image, width, height);
}

}  // namespace vx
