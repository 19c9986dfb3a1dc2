// The software canvas: clipping, blending and text.
#include <gtest/gtest.h>

#include "platform/ui/png_codec.h"
#include "platform/ui/ui.h"

namespace vx::ui {
namespace {

// Pixels are 0xAARRGGBB words in rows without padding, so the default is opaque white.
Bitmap Blank(int w, int h, uint32_t pixel = 0xFFFFFFFFu) {
  return {w, h, std::vector<uint32_t>(static_cast<size_t>(w) * static_cast<size_t>(h), pixel)};
}

uint32_t At(const Bitmap& b, int x, int y) { return b.pixels[static_cast<size_t>(y * b.width + x)]; }

TEST(Canvas, DrawingStaysInsideTheClipAndTheBitmap) {
  Bitmap b = Blank(10, 10);
  Canvas c(b);
  c.SetClip({2, 2, 50, 6});  // cut to the bitmap
  EXPECT_EQ(c.Clip().right, 10);
  c.Fill({-5, -5, 20, 20}, {0, 0, 0});
  // The clip's left and top are inside it, its right and bottom just outside: (2, 2) and (9, 5)
  // are painted, while column 1 and row 6 stay white.
  EXPECT_EQ(At(b, 1, 3), 0xFFFFFFFFu);
  EXPECT_EQ(At(b, 2, 2), 0xFF000000u);
  EXPECT_EQ(At(b, 9, 5), 0xFF000000u);
  EXPECT_EQ(At(b, 5, 6), 0xFFFFFFFFu);
  c.ResetClip();
  // The frame is one pixel thick and drawn inside the rectangle, so row 9 is red and (1, 8) is
  // untouched.
  c.Frame({0, 0, 10, 10}, {255, 0, 0});
  EXPECT_EQ(At(b, 0, 9), 0xFFFF0000u);
  EXPECT_EQ(At(b, 1, 8), 0xFFFFFFFFu);
}

TEST(Canvas, BitmapsBlendByTheirAlphaAndCopyWhenOpaque) {
  Bitmap b = Blank(4, 1, 0xFF000000u);
  const Bitmap source{3, 1, {0x80FFFFFFu, 0xFF102030u, 0x00FFFFFFu}};
  Canvas c(b);
  // The rectangle picks source columns 1 and 2 and puts them at the bitmap's left edge. The clear
  // pixel leaves the black below it as it was.
  c.Draw(source, {1, 0, 3, 1}, 0, 0);  // only the opaque and the clear pixel
  EXPECT_EQ(At(b, 0, 0), 0xFF102030u);
  EXPECT_EQ(At(b, 1, 0), 0xFF000000u);
  // Half-transparent white over black gives 255 * 128 / 255 = 128, or 0x80 per channel. The third
  // source column would land at x = 4 and is cut off.
  c.Draw(source, 2, 0);
  EXPECT_EQ(At(b, 2, 0), 0xFF808080u);
}

TEST(Canvas, TextIsDrawnWhereItsAlignmentPutsIt) {
  ASSERT_GT(Canvas::TextWidth("Density", Font::Label), 20) << "Liberation Sans is missing";
  EXPECT_LT(Canvas::TextWidth("iii", Font::Dialog), Canvas::TextWidth("WWW", Font::Dialog));
  EXPECT_GE(Canvas::TextHeight(Font::Dialog), 11);
  for (Align align : {Align::Left, Align::Centre, Align::Right}) {
    Bitmap b = Blank(100, 20);
    Canvas c(b);
    c.Text({10, 2, 90, 18}, "Hello", Font::Dialog, {0, 0, 0}, align);
    // The extremes start reversed so that the first dark pixel sets them, and right stays -1 if
    // nothing is drawn.
    int left = 100, right = -1, top = 20, bottom = -1;
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 100; ++x) {
        if ((At(b, x, y) & 0xFF) > 128) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    ASSERT_GE(right, 0);
    EXPECT_GE(top, 2);
    EXPECT_LE(bottom, 2 + Canvas::TextHeight(Font::Dialog));
    const int width = Canvas::TextWidth("Hello", Font::Dialog);
    // The box is 80 wide. A text 30 wide would start at 10, 60 or 35 for left, right and centre.
    const int expected = align == Align::Left ? 10 : (align == Align::Right ? 90 - width : 10 + (80 - width) / 2);
    EXPECT_NEAR(left, expected, 2);
    EXPECT_NEAR(right, expected + width, 3);
  }
}

TEST(Canvas, SurfaceOfACanvasIsItsBitmapAndClip) {
  Bitmap b = Blank(8, 6);
  Canvas c(b);
  c.SetClip({1, 2, 5, 4});
  // The surface borrows the bitmap's pixels instead of copying them, so the bitmap must outlive
  // it.
  const DisplaySurface s = SurfaceOf(c);
  EXPECT_EQ(s.pixels, b.pixels.data());
  EXPECT_EQ(s.width, 8);
  EXPECT_EQ(s.rowPixels, 8);
  EXPECT_EQ(s.clip.top, 2);
  EXPECT_EQ(s.clip.left, 1);
  EXPECT_EQ(s.clip.bottom, 4);
  EXPECT_EQ(s.clip.right, 5);
}

TEST(Png, WrittenPicturesReadBack) {
  const Bitmap picture{2, 2, {0xFF010203u, 0xFFFFFFFFu, 0xFF000000u, 0xFF7F8081u}};
  const std::string path = ::testing::TempDir() + "vx_ui_png_test.png";
  ASSERT_EQ(WritePng(path, picture), "");
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<unsigned char> bytes(4096);
  // Shrinks the buffer to the bytes actually read; a file over 4096 bytes would be cut off here.
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
  const Bitmap back = DecodePng(bytes.data(), bytes.size());
  EXPECT_EQ(back.width, 2);
  EXPECT_EQ(back.pixels, picture.pixels);
  // Ten bytes hold the 8-byte PNG signature but no complete chunk, and failure shows as a width of
  // 0.
  EXPECT_EQ(DecodePng(bytes.data(), 10).width, 0);  // cut short
}

}  // namespace
}  // namespace vx::ui
