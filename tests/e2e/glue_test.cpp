// Glue modes end to end: the program renders onto a photograph-like picture with modes other
// than "normal", and each result differs from the source the way its mode says.

#include <algorithm>
#include <cstdint>
#include <map>

#include "image_io.h"
#include "run_program.h"

namespace vx::test {
namespace {

using app::Image;

class Glue : public ProgramTest {
 protected:
  // A gradient with a few flat colour patches, as an 8-bit RGB PNG.
  std::string WriteSource() {
    Image image;
    EXPECT_EQ(app::AllocateImage(image, 320, 200, 3, 8), "");
    for (int32_t y = 0; y < image.height; ++y) {
      for (int32_t x = 0; x < image.width; ++x) {
        uint8_t* p = image.Pixel(x, y);
        p[0] = static_cast<uint8_t>(x * 255 / image.width);
        p[1] = static_cast<uint8_t>(y * 255 / image.height);
        p[2] = 128;
        if (x >= 40 && x < 120 && y >= 30 && y < 90) p[0] = 220, p[1] = 40, p[2] = 60;
        if (x >= 200 && x < 280 && y >= 110 && y < 170) p[0] = p[1] = p[2] = 250;
      }
    }
    const std::string path = Path("source.png");
    EXPECT_EQ(app::WriteImage(path, image), "");
    return path;
  }

  Image Render(const std::string& source, const std::string& glue) {
    const std::string out = Path(glue + ".png");
    const ProgramResult r = Run({"apply", source, out, "--quiet", "--set", "glue=" + glue});
    EXPECT_EQ(r.exit, 0) << r.err;
    Image image;
    EXPECT_EQ(app::ReadImage(out, image), "") << out;
    return image;
  }
};

TEST_F(Glue, ModesChangeThePictureAsTheySay) {
  const std::string path = WriteSource();
  Image source;
  ASSERT_EQ(app::ReadImage(path, source), "");
  const Image normal = Render(path, "normal");
  const Image multiply = Render(path, "multiply");
  const Image screen = Render(path, "screen");
  const Image lighten = Render(path, "lighten");
  const Image darken = Render(path, "darken");
  const size_t n = source.bytes.size();
  ASSERT_EQ(multiply.bytes.size(), n);

  int64_t multiplyBrighter = 0, differsFromNormal = 0;
  for (size_t i = 0; i < n; ++i) {
    const int s = source.bytes[i], t = normal.bytes[i];
    // Rendered star cores may exceed 1, the only place where multiply brightens; there it
    // never goes beyond what the normal glue shows.
    if (multiply.bytes[i] > s + 1) {
      ++multiplyBrighter;
      ASSERT_LE(multiply.bytes[i], t) << "multiply, sample " << i;
    }
    ASSERT_GE(screen.bytes[i] + 1, s) << "screen darkened sample " << i;
    ASSERT_GE(lighten.bytes[i] + 1, std::max(s, t)) << "lighten, sample " << i;
    ASSERT_LE(darken.bytes[i], std::min(s, t) + 1) << "darken, sample " << i;
    differsFromNormal += multiply.bytes[i] != normal.bytes[i];
  }
  EXPECT_LT(multiplyBrighter, static_cast<int64_t>(n / 100));
  EXPECT_GT(differsFromNormal, static_cast<int64_t>(n / 2));
}

// A mode is named by its scripting name or, where it has none or another, by its menu name
// from the filter's glue catalogue.
TEST_F(Glue, NamesAndNumbersPickTheSameMode) {
  const std::string path = WriteSource();
  const std::pair<std::string, std::string> cases[] = {
      {"screen", "10"}, {"glow", "64"}, {"hard-diff", "26"}, {"harsh diff", "26"}};
  for (const auto& [name, number] : cases) {
    const ProgramResult byName = Run({"apply", path, Path("a.png"), "--quiet", "--set", "glue=" + name});
    const ProgramResult byNumber = Run({"apply", path, Path("b.png"), "--quiet", "--set", "glue=" + number});
    ASSERT_EQ(byName.exit, 0) << name << ": " << byName.err;
    ASSERT_EQ(byNumber.exit, 0) << byNumber.err;
    EXPECT_EQ(Slurp(Path("a.png")), Slurp(Path("b.png"))) << name;
  }
}

}  // namespace
}  // namespace vx::test
