// The pure parts of the dots panel and the boxes: the dot pictures and positions, the
// placement rules, the progress text and the file types.

#include <gtest/gtest.h>

#include "ui/aux_dialogs.h"
#include "ui/memory_dots.h"
#include "ui/tooltips.h"

namespace vx {
namespace {

TEST(DotPictures, EveryStateHasItsPicture) {
  struct Case {
    int32_t display;
    bool kept, pressed;
    int bitmap;
  };
  const Case cases[] = {
      {kDotEmpty, false, false, 203},  {kDotEmpty, true, true, 210},
      {kDotFilled, false, false, 213}, {kDotFilled, false, true, 214},
      {kDotFilled, true, false, 215},  {kDotFilled, true, true, 216},
      {kDotCurrent, false, false, 202}, {kDotCurrent, false, true, 211},
      {kDotCurrent, true, false, 208}, {kDotCurrent, true, true, 212},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DotBitmap(c.display, c.kept, c.pressed), c.bitmap)
        << c.display << " " << c.kept << " " << c.pressed;
  }
}

TEST(DotPictures, DotsSitOnTheArcWithoutOverlapping) {
  EXPECT_EQ(DotBox(0).left, 401);
  EXPECT_EQ(DotBox(0).top, 419);
  EXPECT_EQ(DotBox(24).left, 517);
  EXPECT_EQ(DotBox(13).Width(), 12);
  for (int i = 0; i < kDotCount; ++i) {
    const ui::Box b = DotBox(i);
    EXPECT_EQ(DotAt({b.left + 6, b.top + 6}), i);
  }
  EXPECT_EQ(DotAt({466, 478}), -1);  // the middle of the dot preview
  EXPECT_EQ(DotOfControl(121), 0);
  EXPECT_EQ(DotOfControl(145), 24);
  EXPECT_EQ(DotOfControl(146), -1);
  EXPECT_EQ(DotOfControl(119), -1);
}

TEST(Placement, CentredAThirdDownAndKeptOnTheScreen) {
  const ui::Box desktop{0, 0, 1920, 1080};
  // Without a system menu the correction is b - b / 3.
  ui::Point p = PlaceWindow(924, 573, desktop, 1920, 1080, 18, false);
  EXPECT_EQ(p.x, (1920 - 924) / 2 - 12);
  EXPECT_EQ(p.y, (1080 - 573) / 3);
  p = PlaceWindow(924, 573, desktop, 1920, 1080, 18, true);
  EXPECT_EQ(p.x, (1920 - 924) / 2 - 18);
  // A window wider than the reference starts at its left edge, less the correction, and is
  // pulled back onto the screen when it would leave it.
  p = PlaceWindow(700, 500, {1500, 700, 1900, 1000}, 1920, 1080, 18, true);
  EXPECT_EQ(p.x, 1920 - 700);
  EXPECT_EQ(p.y, 1080 - 500);
  const ui::Point c = CentreOverOwner(400, 300, {100, 50, 300, 250});
  EXPECT_EQ(c.x, 0);  // 100 + (200 - 400) / 2 is negative: raised to 0
  EXPECT_EQ(c.y, 0);
  EXPECT_EQ(CentreOverOwner(100, 100, {100, 50, 500, 450}).x, 250);
}

TEST(Boxes, ProgressTextAndDialogUnits) {
  EXPECT_EQ(ProgressText(0.0), "0%");
  EXPECT_EQ(ProgressText(0.5), "50%");
  EXPECT_EQ(ProgressText(0.999), "99%");
  EXPECT_EQ(ProgressText(1.0), "100%");
  // The about box's banner of 303 x 75 pixels fills its 203 x 46 units.
  const ui::Box banner = DialogUnits(17, 29, 203, 46);
  EXPECT_NEAR(banner.Width(), 303, 2);
  EXPECT_NEAR(banner.Height(), 75, 1);
}

TEST(Tooltips, TextsByControl) {
  EXPECT_EQ(TooltipText(32), "Zoom in");
  EXPECT_FALSE(TooltipText(121).empty());
  EXPECT_TRUE(TooltipText(0).empty());
  EXPECT_TRUE(TooltipText(201).empty());
  EXPECT_TRUE(TooltipText(1).empty());
}

}  // namespace
}  // namespace vx
