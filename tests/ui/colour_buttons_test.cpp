// The colour buttons' look in each state: the frames, the face and the swatch.

#include "ui/colour_buttons.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

uint32_t Rgb(int r, int g, int b) {
  return 0xFF000000u | static_cast<uint32_t>(r << 16) | static_cast<uint32_t>(g << 8) |
         static_cast<uint32_t>(b);
}

TEST(ColourButton, EachStateDrawsItsFramesAndTheSwatch) {
  const uint32_t swatch = Rgb(255, 0, 128);  // the high bytes of 65535, 0, 32768
  const uint32_t black = Rgb(0, 0, 0), white = Rgb(255, 255, 255), face = Rgb(222, 222, 222);
  struct Case {
    const char* name;
    ColourButtonLook look;
    // Pixels along the diagonal from the corner, and at the opposite corner.
    uint32_t at0, at1, at2, at3, at4, bottomRight0, bottomRight1;
  };
  const Case cases[] = {
      {"raised", {}, Rgb(240, 240, 240), white, swatch, swatch, swatch, black, Rgb(128, 128, 128)},
      {"pressed", {.pressed = true}, black, Rgb(128, 128, 128), swatch, swatch, swatch, black,
       Rgb(128, 128, 128)},
      {"disabled", {.disabled = true}, Rgb(140, 140, 140), face, swatch, swatch, swatch,
       Rgb(140, 140, 140), face},
      {"focused", {.focused = true}, black, Rgb(240, 240, 240), white, swatch, black, black,
       black},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::Bitmap bitmap{30, 30, std::vector<uint32_t>(900, Rgb(1, 2, 3))};
    ui::Canvas canvas(bitmap);
    DrawColourButton(canvas, {5, 5, 25, 25}, Colour{65535, 0, 32768}, c.look);
    const auto at = [&](int x, int y) { return bitmap.pixels[y * 30 + x]; };
    EXPECT_EQ(at(5, 5), c.at0);
    EXPECT_EQ(at(6, 6), c.at1);
    EXPECT_EQ(at(7, 7), c.at2);
    EXPECT_EQ(at(8, 8), c.at3);
    EXPECT_EQ(at(9, 9), c.at4);
    EXPECT_EQ(at(15, 15), swatch);
    EXPECT_EQ(at(24, 24), c.bottomRight0);
    EXPECT_EQ(at(23, 23), c.bottomRight1);
    EXPECT_EQ(at(4, 4), Rgb(1, 2, 3));  // nothing outside the button
    EXPECT_EQ(at(25, 25), Rgb(1, 2, 3));
  }
}

}  // namespace
}  // namespace vx
