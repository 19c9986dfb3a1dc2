#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "driver/pixel_access.h"
#include "driver/plugin_state.h"
#include "driver/render_driver.h"
#include "image/pixel_codec.h"
#include "tests/module/test_host.h"
#include "tests/test_system.h"

namespace vx {
namespace {

using testing::ModuleRun;
using testing::TestHost;
using testing::TestImage;

TestImage Gradient(int w, int h, int depth) {
  const double full = depth == 8 ? 255 : depth == 16 ? 32768 : 1.0;
  TestImage image = TestImage::Filled(w, h, 3, depth, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      image.SetSample(x, y, 0, full * x / w);
      image.SetSample(x, y, 1, full * y / h);
      image.SetSample(x, y, 2, full / 2);
    }
  }
  return image;
}

// Renders into the workspace's offscreen image through the module's own pointers, as an
// export does while the filter runs.
void RenderOffscreen(TestHost& host, float* out, int w, int h) {
  ModuleRun run(host);
  ASSERT_EQ(run.prepared, noErr);
  Workspace* workspace = gState->workspace;
  ASSERT_TRUE(workspace->offscreen.Create(w, h, PixelTypeForHost()));
  RenderIntoImage(workspace->offscreen);
  EXPECT_EQ(run.result, noErr);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      DecodePixel(workspace->offscreen.PixelType(), workspace->offscreen.PixelAddress(0, x, y),
                  out + 4 * (y * w + x));
    }
  }
}

TEST(Offscreen, RenderEqualsTheFinalRenderAtEveryDepth) {
  const std::string folder = testing::MakeTempFolder("vx-offscreen");
  ASSERT_FALSE(folder.empty());
  testing::SetEnv("VELLASTRIX_STATE_DIR", folder);  // no cached settings: both renders use the factory
  const int w = 300, h = 140;
  for (int depth : {8, 16, 32}) {
    TestHost final;
    final.SetImage(Gradient(w, h, depth));
    ASSERT_EQ(final.Run(), noErr);

    TestHost offscreen;
    offscreen.SetImage(Gradient(w, h, depth));
    std::vector<float> pixels(static_cast<size_t>(w) * h * 4);
    RenderOffscreen(offscreen, pixels.data(), w, h);
    int differing = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        for (int c = 0; c < 3; ++c) {
          const double stored = pixels[4 * (y * w + x) + c];
          differing += stored != final.image.Sample(x, y, c);
        }
      }
    }
    EXPECT_EQ(differing, 0) << depth << "-bit";
  }
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

TEST(LevelJobs, WorkerPoolBuildsTheSameLevelsAsOneThread) {
  FilterRecord record{};
  int16_t result = 0;
  Settings settings;
  gRecord = &record;
  gResult = &result;
  gSettings = &settings;
  ImagePyramid pooled, serial;
  ASSERT_TRUE(pooled.Create(700, 300, kPixel16));
  ASSERT_TRUE(serial.Create(700, 300, kPixel16));
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 700; ++x) {
      const Rgba p{(x % 37) / 37.0f, (y % 11) / 11.0f, ((x * y) % 101) / 101.0f, 1.0f};
      pooled.WritePixel(0, x, y, p);
      serial.WritePixel(0, x, y, p);
    }
  }
  ASSERT_TRUE(BuildPyramidLevels(pooled));
  ASSERT_TRUE(BuildLevels(serial));
  for (int level = 1; level <= serial.TopLevel(); ++level) {
    for (int y = 0; y < serial.LevelHeight(level); ++y) {
      for (int x = 0; x < serial.LevelWidth(level); ++x) {
        ASSERT_EQ(std::memcmp(pooled.PixelAddress(level, x, y), serial.PixelAddress(level, x, y),
                              8),
                  0)
            << level << ": " << x << "," << y;
      }
    }
  }
  gRecord = nullptr;
  gSettings = nullptr;
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// A final render through PluginMain with the glue mode set between Prepare and Start, as the
// dialog would leave it.
TestImage RenderWithGlue(int32_t glueMode, const TestImage& source) {
  // A fresh state folder each time: no cached settings override the mode.
  const std::string folder = testing::MakeTempFolder("vx-glue");
  EXPECT_FALSE(folder.empty());
  testing::SetEnv("VELLASTRIX_STATE_DIR", folder);
  TestHost host;
  host.SetImage(source);
  EXPECT_EQ(host.Call(filterSelectorPrepare), noErr);
  auto* settings =
      static_cast<Settings*>(host.record.handleProcs->lockProc(host.record.parameters, 1));
  settings->glueMode = glueMode;
  host.record.handleProcs->unlockProc(host.record.parameters);
  for (int16_t selector : {filterSelectorStart, filterSelectorContinue, filterSelectorFinish}) {
    EXPECT_EQ(host.Call(selector), noErr);
  }
  return host.image;
}

TEST(GlueInTheFinalRender, ModesChangeThePictureTheWayTheySay) {
  // A photograph-like source: a gradient with a few flat patches.
  TestImage source = Gradient(256, 160, 8);
  for (int y = 40; y < 80; ++y) {
    for (int x = 30; x < 90; ++x) {
      source.SetSample(x, y, 0, 200);
      source.SetSample(x, y, 1, 30);
      source.SetSample(x, y, 2, 60);
    }
  }
  const TestImage normal = RenderWithGlue(1, source);
  const TestImage multiply = RenderWithGlue(9, source);
  const TestImage screen = RenderWithGlue(10, source);
  const TestImage darken = RenderWithGlue(6, source);
  int changed = 0, brightened = 0;
  for (size_t i = 0; i < source.bytes.size(); ++i) {
    const int s = source.bytes[i];
    // Multiply brightens only under over-bright star cores (rendered values above 1), and
    // there never beyond what the normal glue shows.
    ASSERT_TRUE(multiply.bytes[i] <= s + 1 || multiply.bytes[i] <= normal.bytes[i])
        << "multiply brightened sample " << i;
    brightened += multiply.bytes[i] > s + 1;
    ASSERT_GE(screen.bytes[i] + 1, s) << "screen darkened sample " << i;
    ASSERT_LE(darken.bytes[i], std::min<int>(s, normal.bytes[i]) + 1) << i;
    changed += multiply.bytes[i] != normal.bytes[i];
  }
  EXPECT_GT(changed, static_cast<int>(source.bytes.size()) / 2);
  EXPECT_LT(brightened, static_cast<int>(source.bytes.size()) / 100);
}

}  // namespace
}  // namespace vx
