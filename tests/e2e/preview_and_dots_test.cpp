// The preview pane, the memory dots and the boxes end to end: the real program runs the filter's
// dialog headless from a script of user actions, which also checks what the dialog shows (expect
// lines) and takes screenshots.
// The input pictures code each pixel's position in its colour, so that a screenshot taken while
// the picture is dragged, when the pane shows the unfiltered source, tells which part of the
// image the pane shows.

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "core/parameters.h"
#include "image_io.h"
#include "params/settings_file.h"
#include "params/state_files.h"
#include "run_program.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;

struct Where {
  int x = -1, y = -1;
};

// Pixel (x, y) of a coded picture: red x % 256, green y % 256, blue x / 256 + 16 * (y / 256).
app::Image CodedPicture(int32_t w, int32_t h) {
  app::Image image;
  EXPECT_EQ(app::AllocateImage(image, w, h, 3, 8), "");
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = image.Pixel(x, y);
      p[0] = static_cast<uint8_t>(x & 255);
      p[1] = static_cast<uint8_t>(y & 255);
      p[2] = static_cast<uint8_t>((x >> 8) | ((y >> 8) << 4));
    }
  }
  return image;
}

// The pane's picture at scale s for a w x h image: its size and its top-left corner, centred
// in the inner rectangle (410, 8)-(910, 414) from the frame line at 409, 7.
struct PanePicture {
  int left, top, width, height;
  int CentreX() const { return left + width / 2; }
  int CentreY() const { return top + height / 2; }
};
PanePicture PictureAt(int32_t w, int32_t h, int32_t s) {
  const int pw = std::min(w / s, 500), ph = std::min(h / s, 406);
  return {(409 + 910 - pw) / 2, (7 + 414 - ph) / 2, pw, ph};
}

class DialogTest : public ProgramTest {
 protected:
  // Runs `apply INPUT out.png` with the dialog played from `script`.
  ProgramResult Play(const std::string& input, const std::string& script,
                     std::vector<std::string> extra = {}) {
    std::ofstream(Path("script.txt")) << script;
    std::vector<std::string> args = {"apply", input, "out.png", "--quiet", "--ui-script", "script.txt"};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args);
  }
  std::string Coded(int32_t w, int32_t h) {
    const std::string name = "coded-" + std::to_string(w) + "x" + std::to_string(h) + ".png";
    EXPECT_EQ(app::WriteImage(Path(name), CodedPicture(w, h)), "");
    return name;
  }
  app::Image Shot(const std::string& name) {
    app::Image image;
    EXPECT_EQ(app::ReadImage(Path(name), image), "") << name;
    return image;
  }
  // The image position a screenshot pixel of the unfiltered source shows.
  static Where Decode(const app::Image& shot, int x, int y) {
    const uint8_t* p = shot.Pixel(x, y);
    return {p[0] + 256 * (p[2] & 15), p[1] + 256 * (p[2] >> 4)};
  }
  static bool White(const app::Image& shot, int x, int y) {
    const uint8_t* p = shot.Pixel(x, y);
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
  }

  // The state folder the program uses, for this process's own reads and writes.
  void UseState() { setenv("VELLASTRIX_STATE_DIR", Path("state").c_str(), 1); }
  void TearDown() override {
    unsetenv("VELLASTRIX_STATE_DIR");
    ProgramTest::TearDown();
  }
  // Dots kept in the state folder before the run, each with a file of settings whose density is
  // 10 + the dot's index.
  void KeepDots(std::initializer_list<int> kept, bool withFiles = true) {
    UseState();
    DotTable dots;
    for (int i : kept) {
      dots.filled[i] = 1;
      if (!withFiles) continue;
      Settings s;
      SetFactoryDefaults(s);
      s.density = 10 + i;
      StateThumbnail thumbnail;
      ASSERT_TRUE(PrepareStateThumbnail(thumbnail));
      for (int32_t y = 0; y < kThumbnailSize; ++y) {
        for (int32_t x = 0; x < kThumbnailSize; ++x) {
          thumbnail.image.WritePixel(0, x, y, Rgba{0.9f, 0.2f, 0.1f, 1.0f});
        }
      }
      thumbnail.recordedSize = kThumbnailSize;
      ASSERT_EQ(WriteSettingsFile(DotFilePath(i), s, &thumbnail), 0);
    }
    SaveDotDirectory(dots);
  }
  DotTable DotsAfter() {
    UseState();
    DotTable dots;
    LoadDotDirectory(dots);
    return dots;
  }
  // The density a recorded run used (--record record.json).
  int RecordedDensity() {
    const std::string text = Slurp(Path("record.json"));
    const size_t at = text.find("\"density\"");
    if (at == std::string::npos) return -1;
    const size_t value = text.find("\"value\":", at);
    return std::atoi(text.c_str() + value + 8);
  }
};

TEST_F(DialogTest, LargeImageFitsAtScaleFour) {
  const ProgramResult r = Play(Coded(2000, 1000), R"(
expect text 34 25%
expect disabled 33
expect enabled 32
click 33
expect text 34 25%
click 3
)");
  EXPECT_EQ(r.exit, 0) << r.err;
}

TEST_F(DialogTest, SmallImageIsCentredAndCannotZoomOrPan) {
  const ProgramResult r = Play(Coded(300, 200), R"(
expect text 34 100%
expect disabled 32
expect disabled 33
move 659 210
expect cursor arrow
press 659 210
move 600 150
expect cursor arrow
release 600 150
screenshot pane.png
click 3
)");
  ASSERT_EQ(r.exit, 0) << r.err;
  const app::Image shot = Shot("pane.png");
  const PanePicture p = PictureAt(300, 200, 1);
  EXPECT_EQ(p.left, 509);
  EXPECT_EQ(p.top, 110);
  // White between the picture and the frame on every side, the black frame line outside.
  for (const auto& [x, y] : {std::pair{p.left - 1, p.CentreY()}, {p.left + p.width, p.CentreY()},
                             {p.CentreX(), p.top - 1}, {p.CentreX(), p.top + p.height}, {410, 8},
                             {909, 413}}) {
    EXPECT_TRUE(White(shot, x, y)) << x << "," << y;
  }
  EXPECT_FALSE(White(shot, p.left, p.top));
  const uint8_t* frame = shot.Pixel(409, 100);
  EXPECT_EQ(frame[0] + frame[1] + frame[2], 0);
}

TEST_F(DialogTest, ZoomingInAndOutKeepsTheCentre) {
  // Between the zooms the picture is held and moved by one pixel, so that the screenshot shows
  // the unfiltered source.
  std::string script;
  const auto look = [&](const std::string& shot) {
    script += "press 659 210\nmove 660 211\nexpect cursor closed-hand\nscreenshot " + shot +
              "\nmove 659 210\nrelease 659 210\n";
  };
  script += "click 32\nexpect text 34 33%\n";
  look("in3.png");
  script += "click 32\nexpect text 34 50%\n";
  look("in2.png");
  script += "click 32\nexpect text 34 100%\nexpect disabled 32\n";
  look("in1.png");
  script += "click 33\nclick 33\nclick 33\nexpect text 34 25%\nexpect disabled 33\n";
  script += "click 32\n";
  look("again3.png");
  script += "click 3\n";
  const ProgramResult r = Play(Coded(2000, 1000), script);
  ASSERT_EQ(r.exit, 0) << r.err;
  const struct {
    const char* shot;
    int scale;
  } steps[] = {{"in3.png", 3}, {"in2.png", 2}, {"in1.png", 1}};
  for (const auto& step : steps) {
    const PanePicture p = PictureAt(2000, 1000, step.scale);
    const Where centre = Decode(Shot(step.shot), p.CentreX(), p.CentreY());
    // The image's centre, up to whole preview pixels and the one-pixel move of the look.
    EXPECT_NEAR(centre.x, 1000, 2 * step.scale + 2) << step.shot;
    EXPECT_NEAR(centre.y, 500, 2 * step.scale + 2) << step.shot;
  }
  // Back at the fit scale the origin was reset: zooming in again shows what the first zoom did.
  const PanePicture p3 = PictureAt(2000, 1000, 3);
  const Where first = Decode(Shot("in3.png"), p3.left, p3.top);
  const Where again = Decode(Shot("again3.png"), p3.left, p3.top);
  EXPECT_EQ(again.x, first.x);
  EXPECT_EQ(again.y, first.y);
}

// A zoom button that had the focus and is disabled by its own click (back at the fit scale,
// or at 100 %) hands the focus to OK, not to the next button, Cancel: Enter confirms.
TEST_F(DialogTest, AZoomButtonDisabledByItsClickLeavesEnterOnOk) {
  const std::string input = Coded(2000, 1000);
  for (const char* zooms : {"click 32\nclick 33\n", "click 32\nclick 32\nclick 32\n"}) {
    SCOPED_TRACE(zooms);
    std::filesystem::remove(Path("out.png"));
    const ProgramResult r = Play(input, std::string(zooms) + "key enter\n");
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(Path("out.png")));
  }
}

// The wheel over the preview zooms as the buttons do, a step a notch; elsewhere it does nothing.
TEST_F(DialogTest, TheWheelOverThePreviewZooms) {
  const ProgramResult r = Play(Coded(2000, 1000), R"(
wheel 659 210 -1
expect text 34 33%
wheel 659 210 -5
expect text 34 100%
wheel 659 210 1
expect text 34 50%
wheel 200 300 1
expect text 34 50%
wheel 659 210 9
expect text 34 25%
click 3
)");
  EXPECT_EQ(r.exit, 0) << r.err;
}

TEST_F(DialogTest, PanningStopsAtTheImagesEdges) {
  const ProgramResult r = Play(Coded(2000, 1000), R"(
click 34
expect text 34 100%
move 659 210
expect cursor open-hand
press 659 210
move 4659 3210
screenshot top-left.png
move -3341 -2790
screenshot bottom-right.png
release -3341 -2790
click 3
)");
  ASSERT_EQ(r.exit, 0) << r.err;
  const PanePicture p = PictureAt(2000, 1000, 1);
  const Where topLeft = Decode(Shot("top-left.png"), p.left, p.top);
  EXPECT_EQ(topLeft.x, 0);
  EXPECT_EQ(topLeft.y, 0);
  const Where farCorner = Decode(Shot("top-left.png"), p.left + p.width - 1, p.top + p.height - 1);
  EXPECT_EQ(farCorner.x, 499);  // the view stops at the image's top-left: a whole pane of it
  EXPECT_EQ(farCorner.y, 405);
  const Where bottomRight =
      Decode(Shot("bottom-right.png"), p.left + p.width - 1, p.top + p.height - 1);
  EXPECT_EQ(bottomRight.x, 1999);
  EXPECT_EQ(bottomRight.y, 999);
  const Where nearCorner = Decode(Shot("bottom-right.png"), p.left, p.top);
  EXPECT_EQ(nearCorner.x, 1500);
  EXPECT_EQ(nearCorner.y, 594);
}

TEST_F(DialogTest, HostWithoutSamplingShowsScaleOne) {
  const ProgramResult r = Play(Coded(2000, 1000), R"(
expect text 34 100%
expect disabled 32
expect disabled 33
screenshot before.png
click 34
expect text 34 100%
screenshot after.png
click 3
)", {"--no-sampling"});
  ASSERT_EQ(r.exit, 0) << r.err;
  // 100 % has no effect on the pane.
  const app::Image before = Shot("before.png"), after = Shot("after.png");
  int64_t differing = 0;
  for (int y = 7; y < 415; ++y) {
    for (int x = 409; x < 911; ++x) differing += std::memcmp(before.Pixel(x, y), after.Pixel(x, y), 3) != 0;
  }
  EXPECT_EQ(differing, 0);
}

TEST_F(DialogTest, OpeningKeepsTheSettingsInTheFirstFreeDot) {
  // Every dot kept: nothing is stored.
  std::initializer_list<int> all = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                    13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
  KeepDots(all, false);
  ProgramResult r = Play(Coded(64, 64), "click 3\n");
  ASSERT_EQ(r.exit, 0) << r.err;
  for (int i = 0; i < kDotCount; ++i) EXPECT_FALSE(fs::exists(DotFilePath(i))) << i;
  // Dot 0 free: the settings go there as a temporary dot that the directory does not keep.
  KeepDots({1, 2});
  r = Play(Coded(64, 64), "click 3\n");
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_TRUE(fs::exists(DotFilePath(0)));
  const DotTable after = DotsAfter();
  EXPECT_EQ(after.filled[0], 0);
  EXPECT_EQ(after.filled[1], 1);
}

TEST_F(DialogTest, DotClicks) {
  KeepDots({7, 8, 9});
  const ProgramResult r = Play(Coded(64, 64), R"(
press 407 462
move 700 300
release 700 300
click 126 right
click 127 ctrl
click 128 right
click 129 ctrl
click 130
click 3
)", {"--record", "record.json"});
  ASSERT_EQ(r.exit, 0) << r.err;
  const DotTable dots = DotsAfter();
  const struct {
    int dot, filled;
    bool file;
    const char* what;
  } cases[] = {
      {0, 0, true, "temporary dot of the opening"},
      {3, 1, true, "pressed, moved off and released: stored"},
      {5, 1, true, "right-click on an empty dot: stored as kept"},
      {6, 0, true, "Ctrl-click on an empty dot: stored as temporary"},
      {7, 0, true, "right-click on a filled dot: cleared, its file stays"},
      {8, 0, true, "Ctrl-click on a filled dot: forgotten"},
      {9, 1, true, "plain click on a filled dot: restored"},
      {4, 0, false, "untouched"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dots.filled[c.dot], c.filled) << c.what;
    EXPECT_EQ(fs::exists(DotFilePath(c.dot)), c.file) << c.what;
  }
  EXPECT_EQ(RecordedDensity(), 19);  // dot 9's settings were restored and confirmed
}

TEST_F(DialogTest, HoveringAnEmptyDotClearsTheDotPreview) {
  KeepDots({2});
  const ProgramResult r = Play(Coded(64, 64), R"(
move 411 449
screenshot filled.png
move 403 475
screenshot empty.png
click 119
click 3
)", {"--record", "record.json"});
  ASSERT_EQ(r.exit, 0) << r.err;
  // The dot preview's picture (422, 434)-(510, 522): dot 2's red thumbnail, then only the frame.
  const app::Image filled = Shot("filled.png");
  const uint8_t* shown = filled.Pixel(466, 478);
  EXPECT_GT(shown[0], 180);
  EXPECT_LT(shown[1], 100);
  const app::Image empty = Shot("empty.png");
  const uint8_t* cleared = empty.Pixel(466, 478);
  EXPECT_FALSE(cleared[0] > 180 && cleared[1] < 100);
  // A click on the cleared preview restores nothing: the factory density stays.
  Settings factory;
  SetFactoryDefaults(factory);
  EXPECT_EQ(RecordedDensity(), factory.density);
}

TEST_F(DialogTest, AboutAndQuickReferenceOpenOnce) {
  const ProgramResult r = Play(Coded(64, 64), R"(
click 25
expect windows 2
click 25
expect windows 2
click 116
expect windows 3
click 116
expect windows 3
wait 3000
expect windows 3
click 5
expect windows 2
key esc
expect windows 1
click 25
click 116
expect windows 3
click 3
)");
  EXPECT_EQ(r.exit, 0) << r.err;
}

// The about box's web button and a click on the quick reference open the user's guide: the
// page shipped with the program, written into the state folder (no site is set in this build).
// A stand-in opener records what the browser is asked to show.
TEST_F(DialogTest, TheAboutBoxAndTheQuickReferenceOpenTheGuide) {
  fs::create_directories(Path("bin"));
  std::ofstream(Path("bin/xdg-open")) << "#!/bin/sh\necho \"$1\" >> '" << Path("opened.txt")
                                      << "'\n";
  fs::permissions(Path("bin/xdg-open"), fs::perms::owner_all);
  const std::string browser = "env -u VELLASTRIX_NO_BROWSER PATH='" + Path("bin") + ":/usr/bin:/bin' ";
  const std::string guide = Path("state") + "/guide.html\n";
  const auto opened = [&](const std::string& expected) {
    // The opener runs detached from the program; on a busy machine it can take seconds to start.
    for (int i = 0; i < 1000 && Slurp(Path("opened.txt")) != expected; ++i) usleep(20000);
    return Slurp(Path("opened.txt"));
  };
  // The host's About call.
  std::ofstream(Path("about.txt")) << "expect windows 1\nexpect text 5 Visit Orrelwick's website...\n"
                                      "screenshot about.png\nclick 5\n";
  const ProgramResult about = RunWithPrefix(browser, {"about", "--ui-script", "about.txt"});
  ASSERT_EQ(about.exit, 0) << about.err;
  EXPECT_EQ(opened(guide), guide);
  const std::string page = Slurp(Path("state/guide.html"));
  EXPECT_NE(page.find("<title>Vellastrix: the user's guide</title>"), std::string::npos);
  EXPECT_NE(page.find("</html>"), std::string::npos);
  // The quick reference from the dialog: a click on its picture.
  std::ofstream(Path("script.txt")) << "click 116\nexpect windows 2\npress 300 200\nrelease 300 200\nclick 3\n";
  const ProgramResult info = RunWithPrefix(browser, {"apply", "--canvas", "64x64", "out.png", "--quiet",
                                                     "--ui-script", "script.txt"});
  ASSERT_EQ(info.exit, 0) << info.err;
  EXPECT_EQ(opened(guide + guide), guide + guide);
}

}  // namespace
}  // namespace vx::test
