// A whole session at the dialog as one script: the user changes settings, keeps two memory dots,
// undoes a change, saves a preset and opens it again, exports a PSD document, writes the presets
// page and the memory dots page, and confirms. Every file the session wrote is read back, and the
// picture equals a run that repeats the filter without the dialog.

#include <filesystem>
#include <fstream>

#include "core/parameters.h"
#include "image_io.h"
#include "page_check.h"
#include "run_program.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class SessionTest : public ProgramTest {
 protected:
  long Recorded(const std::string& name) {
    const std::string text = Slurp(Path("record.json"));
    const size_t at = text.find("\"name\": \"" + name + "\"");
    if (at == std::string::npos) return -1;
    return std::atol(text.c_str() + text.find("\"value\":", at) + 8);
  }
};

TEST_F(SessionTest, AWholeSessionAtTheDialog) {
  fs::create_directories(Path("presets"));
  std::ofstream(Path("script.txt")) << R"(# settings
drag 39 80
drag 37 60
# a dot keeps them; B changes and the undo takes it back; a second dot keeps the result
click 122
drag 114 20
click 74
click 123
# save a preset (the dialog adds .q9r) and open it again
answer-file presets/nebula
click 26
answer-file presets/nebula.q9r
click 35
# the PSD document, rendered in the progress box at its timer's first tick
answer-file result.psd
click 117
screenshot progress.png
wait 1100
# the presets page: any file of the folder, then the page
answer-file presets/nebula.q9r
answer-file presets.html
click 150
# the memory dots page: a right click on the dot preview
answer-file dots.html
press 466 478 right
release 466 478
screenshot end.png
click 3
)";
  const app::Image input = [] {
    app::Image image;
    app::AllocateImage(image, 320, 200, 3, 8);
    for (int32_t y = 0; y < 200; ++y) {
      for (int32_t x = 0; x < 320; ++x) {
        uint8_t* p = image.Pixel(x, y);
        p[0] = static_cast<uint8_t>(x * 255 / 319);
        p[1] = static_cast<uint8_t>(y * 255 / 199);
        p[2] = 90;
      }
    }
    return image;
  }();
  ASSERT_EQ(app::WriteImage(Path("in.png"), input), "");
  const ProgramResult r = Run({"apply", "in.png", "out.png", "--quiet", "--ui-script",
                               "script.txt", "--record", "record.json"});
  ASSERT_EQ(r.exit, 0) << r.err;

  // The settings: A and density as dragged, B back where it was before the undo.
  Settings factory;
  SetFactoryDefaults(factory);
  EXPECT_EQ(Recorded("A"), 60);
  EXPECT_EQ(Recorded("density"), 80);
  EXPECT_EQ(Recorded("B"), factory.b);

  // The preset, with its thumbnail (a settings file of 280 bytes has none).
  EXPECT_GT(fs::file_size(Path("presets/nebula.q9r")), 280u);

  // The picture equals a run that repeats the last filter without the dialog.
  ASSERT_EQ(Run({"apply", "in.png", "again.png", "--quiet"}).exit, 0);
  app::Image out, again;
  ASSERT_EQ(app::ReadImage(Path("out.png"), out), "");
  ASSERT_EQ(app::ReadImage(Path("again.png"), again), "");
  EXPECT_TRUE(out.bytes == again.bytes);

  // The PSD document holds the same picture.
  if (HavePsdTools()) {
    const std::string info = ReadPsd(Path("result.psd"), Path("layer.bin"));
    EXPECT_NE(info.find("\"width\": 320"), std::string::npos) << info;
    EXPECT_EQ(LayerDifferences(out, Slurp(Path("layer.bin"))), 0);
  }

  // The pages: the preset, and the three dots (the one the opening kept and the two stored).
  const std::string presets = Slurp(Path("presets.html"));
  EXPECT_EQ(Count(presets, ".jpg\" alt="), 1);
  EXPECT_NE(presets.find("web_images/nebula.jpg"), std::string::npos);
  const std::string dots = Slurp(Path("dots.html"));
  EXPECT_EQ(Count(dots, ".jpg\" alt="), 3);
  for (const char* picture : {"dot 1.jpg", "dot 2.jpg", "dot 3.jpg"}) {
    EXPECT_TRUE(fs::exists(Path(std::string("web_images/") + picture))) << picture;
  }
  if (!HaveChromium()) GTEST_SKIP() << "chromium is not installed";
  EXPECT_EQ(PictureLoadStates(Path("presets.html")), "ok ok ok ok ok");
  EXPECT_EQ(PictureLoadStates(Path("dots.html")), "ok ok ok ok ok ok ok ok ok ok ok ok ok ok ok");
}

}  // namespace
}  // namespace vx::test
