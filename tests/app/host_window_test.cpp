// The host's side of the dialogs: displayPixels drawing into the dialog's surface, the
// host's colour picker answered by the dialog script, and reading the script.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <vector>

#include "host_window.h"
#include "platform/ui/ui.h"

namespace vx::app {
namespace {

struct Surface {
  std::vector<uint32_t> pixels = std::vector<uint32_t>(6 * 4, 0xFF000000u);
  DisplaySurface view{pixels.data(), 6, 4, 6, {0, 0, 4, 6}};
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y * 6 + x)]; }
};

// A 3 x 2 pixel map whose bounds start at (row 10, column 20); sample value = 10 * plane +
// 3 * row + column within the map, so every pixel and plane differs.
struct Map {
  std::vector<uint8_t> bytes;
  PSPixelMap map{};
  Map(int32_t mode, bool planar) {
    const int planes = mode == plugInModeRGBColor ? 3 : 1;
    bytes.resize(static_cast<size_t>(3 * 2 * planes));
    map.version = 1;
    map.bounds = {10, 20, 12, 23};
    map.imageMode = mode;
    map.rowBytes = planar ? 3 : 3 * planes;
    map.colBytes = planar ? 1 : planes;
    map.planeBytes = planar ? 6 : 1;
    map.baseAddr = bytes.data();
    for (int r = 0; r < 2; ++r) {
      for (int c = 0; c < 3; ++c) {
        for (int p = 0; p < planes; ++p) {
          bytes[static_cast<size_t>(r * map.rowBytes + c * map.colBytes + p * map.planeBytes)] =
              static_cast<uint8_t>(10 * p + 3 * r + c);
        }
      }
    }
  }
};

uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | (r << 16) | (g << 8) | b; }

TEST(DisplayPixels, DrawsEveryLayoutAtItsDestination) {
  struct Case {
    int32_t mode;
    bool planar;
  };
  for (const Case c : {Case{plugInModeRGBColor, false}, Case{plugInModeRGBColor, true}, Case{plugInModeGrayScale, false}}) {
    Map source(c.mode, c.planar);
    Surface s;
    const VRect all = source.map.bounds;
    ASSERT_EQ(DrawPixelMap(&source.map, &all, 1, 2, &s.view), noErr);
    const bool grey = c.mode == plugInModeGrayScale;
    EXPECT_EQ(s.At(2, 1), grey ? Rgb(0, 0, 0) : Rgb(0, 10, 20));
    EXPECT_EQ(s.At(4, 2), grey ? Rgb(5, 5, 5) : Rgb(5, 15, 25));  // row 1, column 2
    EXPECT_EQ(s.At(1, 1), 0xFF000000u);                           // left of the destination
    EXPECT_EQ(s.At(2, 3), 0xFF000000u);                           // below it
  }
}

TEST(DisplayPixels, DrawsOnlyThePartAskedForAndOnlyInsideTheClip) {
  Map source(plugInModeRGBColor, false);
  Surface s;
  s.view.clip = {0, 0, 4, 4};                // the last two columns are off limits
  const VRect part{11, 21, 12, 23};          // the second row's last two pixels
  ASSERT_EQ(DrawPixelMap(&source.map, &part, 3, 3, &s.view), noErr);
  EXPECT_EQ(s.At(3, 3), Rgb(4, 14, 24));
  EXPECT_EQ(s.At(4, 3), 0xFF000000u);        // clipped
  const VRect outside{0, 0, 50, 50};         // larger than the map: cut to its bounds
  ASSERT_EQ(DrawPixelMap(&source.map, &outside, -10, -20, &s.view), noErr);
  EXPECT_EQ(s.At(0, 0), Rgb(0, 10, 20));
}

TEST(DisplayPixels, RefusesWhatItCannotDraw) {
  Map source(plugInModeRGBColor, false);
  Surface s;
  const VRect all = source.map.bounds;
  EXPECT_NE(DrawPixelMap(&source.map, &all, 0, 0, nullptr), noErr);
  source.map.imageMode = plugInModeCMYKColor;
  EXPECT_NE(DrawPixelMap(&source.map, &all, 0, 0, &s.view), noErr);
  EXPECT_EQ(s.At(0, 0), 0xFF000000u);
}

TEST(HostColourPicker, TakesItsAnswerFromTheDialogScript) {
  DialogWindow window;
  window.UseScript("answer-colour 10 20 30\nanswer-colour cancel\nkey esc\n", "picker.txt");
  ui::SetHostWindow(window.Window());
  ColorServicesInfo info{};
  info.selector = plugIncolorServicesChooseColor;
  info.colorComponents[0] = 200;
  info.colorComponents[1] = 100;
  info.colorComponents[2] = 50;
  // The script's answers are queued as the dialog reads its lines: run a dialog whose Cancel
  // asks the host twice.
  class Asker : public ui::DialogHandler {
   public:
    Asker(DialogWindow& w, ColorServicesInfo& i) : window_(w), info_(i) {}
    void OnInit(ui::Dialog&) override {}
    void OnPaint(ui::Dialog&, ui::Canvas&) override {}
    void OnCommand(ui::Dialog& dialog, int id, int) override {
      if (id != 2) return;
      first = PickColour(window_.Window(), &info_);
      firstColour = {info_.colorComponents[0], info_.colorComponents[1], info_.colorComponents[2]};
      second = PickColour(window_.Window(), &info_);
      dialog.End(2);
    }
    void OnClose(ui::Dialog& dialog) override { dialog.End(2); }
    OSErr first = 1, second = 1;
    std::array<int16_t, 3> firstColour{};

   private:
    DialogWindow& window_;
    ColorServicesInfo& info_;
  } asker(window, info);
  ui::DialogSpec spec;
  spec.width = 10;
  spec.height = 10;
  EXPECT_EQ(ui::RunDialog(spec, asker), 2);
  EXPECT_EQ(asker.first, noErr);
  EXPECT_EQ(asker.firstColour, (std::array<int16_t, 3>{10, 20, 30}));
  EXPECT_EQ(asker.second, userCanceledErr);  // cancelled: the components stay
  EXPECT_EQ(info.colorComponents[0], 10);
  EXPECT_EQ(window.ScriptError(), "");
  ui::SetHostWindow(nullptr);
}

TEST(DialogScript, AFileThatCannotBeReadIsRefused) {
  std::string text;
  EXPECT_NE(ReadScript(::testing::TempDir() + "no-such-script.txt", text), "");
  const std::string path = ::testing::TempDir() + "vx-script.txt";
  std::ofstream(path) << "wait 5\n";
  EXPECT_EQ(ReadScript(path, text), "");
  EXPECT_EQ(text, "wait 5\n");
}

}  // namespace
}  // namespace vx::app
