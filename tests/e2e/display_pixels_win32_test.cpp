// The Windows host's displayPixels through the dialog's device context: the host's GDI drawing
// reaches the canvas at its destination, only inside the canvas's clip, and the rest of the
// canvas stays as it was.
#include <gtest/gtest.h>

#include <vector>

#include "host_window.h"
#include "platform/ui/ui.h"

namespace vx::app {
namespace {

constexpr uint32_t kBefore = 0xFF102030u;

// A 3 x 2 RGB pixel map whose bounds start at (row 10, column 20); sample value = 10 * plane +
// 3 * row + column within the map, so every pixel and plane differs.
struct Map {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(3 * 2 * 3);
  PSPixelMap map{};
  explicit Map(bool planar) {
    map.version = 1;
    map.bounds = {10, 20, 12, 23};
    map.imageMode = plugInModeRGBColor;
    map.rowBytes = planar ? 3 : 9;
    map.colBytes = planar ? 1 : 3;
    map.planeBytes = planar ? 6 : 1;
    map.baseAddr = bytes.data();
    for (int r = 0; r < 2; ++r) {
      for (int c = 0; c < 3; ++c) {
        for (int p = 0; p < 3; ++p) {
          bytes[static_cast<size_t>(r * map.rowBytes + c * map.colBytes + p * map.planeBytes)] =
              static_cast<uint8_t>(10 * p + 3 * r + c);
        }
      }
    }
  }
};

uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | (r << 16) | (g << 8) | b; }

TEST(DisplayPixelsWin32, DrawsThroughTheDialogsDeviceContextInsideItsClip) {
  for (const bool planar : {false, true}) {
    const Map source(planar);
    ui::Bitmap bitmap{6, 4, std::vector<uint32_t>(6 * 4, kBefore)};
    {
      ui::Canvas canvas(bitmap);
      canvas.SetClip({0, 0, 4, 4});  // the last two columns are off limits
      ui::DisplayContext context(canvas);
      ASSERT_NE(context.Get(), nullptr);
      const VRect all = source.map.bounds;
      ASSERT_EQ(DrawPixelMap(&source.map, &all, 1, 2, context.Get()), noErr);
    }
    const auto at = [&bitmap](int x, int y) { return bitmap.pixels[static_cast<size_t>(y * 6 + x)]; };
    EXPECT_EQ(at(2, 1), Rgb(0, 10, 20));
    EXPECT_EQ(at(3, 2), Rgb(4, 14, 24));  // row 1, column 1
    EXPECT_EQ(at(4, 1), kBefore);         // column 2: clipped
    EXPECT_EQ(at(1, 1), kBefore);         // left of the destination
    EXPECT_EQ(at(2, 3), kBefore);         // below it
  }
  // A part larger than the map is cut to its bounds.
  const Map source(false);
  ui::Bitmap bitmap{6, 4, std::vector<uint32_t>(6 * 4, kBefore)};
  {
    ui::Canvas canvas(bitmap);
    ui::DisplayContext context(canvas);
    const VRect outside{0, 0, 50, 50};
    ASSERT_EQ(DrawPixelMap(&source.map, &outside, -10, -20, context.Get()), noErr);
  }
  EXPECT_EQ(bitmap.pixels[0], Rgb(0, 10, 20));
  EXPECT_EQ(bitmap.pixels[6 * 1 + 2], Rgb(5, 15, 25));
  EXPECT_EQ(bitmap.pixels[6 * 2], kBefore);
}

TEST(DisplayPixelsWin32, RefusesWhatItCannotDraw) {
  Map source(false);
  const VRect all = source.map.bounds;
  EXPECT_NE(DrawPixelMap(&source.map, &all, 0, 0, nullptr), noErr);
  ui::Bitmap bitmap{6, 4, std::vector<uint32_t>(6 * 4, kBefore)};
  ui::Canvas canvas(bitmap);
  {
    ui::DisplayContext context(canvas);
    source.map.imageMode = plugInModeCMYKColor;
    EXPECT_NE(DrawPixelMap(&source.map, &all, 0, 0, context.Get()), noErr);
  }
  EXPECT_EQ(bitmap.pixels[0], kBefore);
}

}  // namespace
}  // namespace vx::app
