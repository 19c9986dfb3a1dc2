// The preview pane's geometry: the area, the fit scale, the clamp of the view origin and the
// centre kept across a zoom.

#include <gtest/gtest.h>

#include "ui/preview_pane.h"

namespace vx {
namespace {

Rect Image(int32_t w, int32_t h) { return {0, 0, h, w}; }

TEST(PreviewGeometry, AreaAndFitScale) {
  struct Case {
    int32_t w, h, areaW, areaH, fit;
  };
  const Case cases[] = {
      {2000, 1000, 500, 406, 4},  // ceil(2000 / 500) = 4 beats ceil(1000 / 406) = 3
      {300, 200, 300, 200, 1},    // smaller than the pane: the area shrinks to it
      {500, 406, 500, 406, 1},    // exactly the pane
      {501, 100, 500, 100, 2},    // one pixel too wide
      {400, 2000, 400, 406, 5},   // tall: ceil(2000 / 406)
  };
  for (const Case& c : cases) {
    const Rect area = PreviewArea(Image(c.w, c.h));
    EXPECT_EQ(area.left, 410);
    EXPECT_EQ(area.top, 8);
    EXPECT_EQ(area.Width(), c.areaW) << c.w << "x" << c.h;
    EXPECT_EQ(area.Height(), c.areaH) << c.w << "x" << c.h;
    EXPECT_EQ(FitScale(Image(c.w, c.h), area), c.fit) << c.w << "x" << c.h;
  }
}

TEST(PreviewGeometry, ClampKeepsTheViewInsideTheImage) {
  const Rect image = Image(2000, 1000);
  const Rect area = PreviewArea(image);
  struct Case {
    int32_t scale, x, y, wantX, wantY;
  };
  const Case cases[] = {
      {1, -5, -7, 0, 0},
      {1, 99999, 99999, 1500, 594},  // 2000 - 500, 1000 - 406
      {2, 99999, 99999, 1000, 188},  // 2 x (1000 - 500), 2 x (500 - 406)
      {3, 99999, 99999, 498, 0},     // 3 x (666 - 500); 333 rows fit: no vertical room
      {1, 700, 300, 700, 300},
  };
  for (const Case& c : cases) {
    int32_t x = c.x, y = c.y;
    ClampViewOrigin(x, y, image, area, c.scale);
    EXPECT_EQ(x, c.wantX) << "scale " << c.scale;
    EXPECT_EQ(y, c.wantY) << "scale " << c.scale;
  }
}

TEST(PreviewGeometry, ZoomInKeepsTheCentre) {
  const Rect image = Image(2000, 1000);
  const Rect area = PreviewArea(image);
  // At the fit scale 4 the view is 500 x 250 preview pixels, centred on (1000, 500).
  int32_t x = 0, y = 0;
  KeepCentre(x, y, 4, 3, 500, 250, image, area);
  EXPECT_EQ(x, 250);  // the view at scale 3 spans 250..1750: centre 1000
  EXPECT_EQ(y, 0);    // 406 rows at scale 3 hold the whole height: clamped
  KeepCentre(x, y, 3, 1, 500, 333, image, area);
  // 500 x 406 at scale 1 around the same point, up to the rounding to whole pixels at scale 3.
  EXPECT_NEAR(x + 250, 1000, 2);
  EXPECT_NEAR(y + 203, 500, 2);
}

TEST(PreviewGeometry, CaptionAndPixelMapMode) {
  EXPECT_EQ(ZoomCaption(1), "100%");
  EXPECT_EQ(ZoomCaption(2), "50%");
  EXPECT_EQ(ZoomCaption(3), "33%");
  EXPECT_EQ(ZoomCaption(4), "25%");
  EXPECT_EQ(PixelMapMode(plugInModeRGB48), plugInModeRGBColor);
  EXPECT_EQ(PixelMapMode(plugInModeRGB96), plugInModeRGBColor);
  EXPECT_EQ(PixelMapMode(plugInModeGray16), plugInModeGrayScale);
  EXPECT_EQ(PixelMapMode(plugInModeGray32), plugInModeGrayScale);
  EXPECT_EQ(PixelMapMode(plugInModeRGBColor), plugInModeRGBColor);
}

TEST(PreviewGeometry, PictureIsCentredInTheInnerRectangle) {
  // The frame's left line is at 409 and the inner right edge at 910: (409 + 910 - 300) / 2.
  const ui::Point at = PictureOrigin(300, 200);
  EXPECT_EQ(at.x, 509);
  EXPECT_EQ(at.y, 110);  // (7 + 414 - 200) / 2
  EXPECT_EQ(PictureOrigin(500, 406).x, 409);
}

}  // namespace
}  // namespace vx
