#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "driver/pixel_access.h"
#include "driver/plugin_state.h"
#include "driver/render_driver.h"
#include "driver/run_record.h"
#include "tests/module/test_host.h"

namespace vx {
namespace {

using testing::ModuleRun;
using testing::TestHost;
using testing::TestImage;

// Holds the module's pointers on a prepared host, as the dialog has them while it runs.
class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.SetImage(TestImage::Filled(400, 300, 3, 8, 120));
    run.emplace(host);
    ASSERT_EQ(run->prepared, noErr);
    gState->previewPane = {0, 0, 120, 160};
  }
  void TearDown() override {
    if (run->prepared == noErr) FreePreviewBuffer();
    run.reset();
  }
  TestHost host;
  std::optional<ModuleRun> run;
};

TEST_F(PreviewTest, RenderFillsThePreviewAndPutsTheRunBack) {
  ComputePreviewGeometry(2);
  ASSERT_TRUE(AllocatePreviewBuffer());
  EXPECT_EQ(gState->preview.width, 160);
  EXPECT_EQ(gState->preview.height, 120);

  // What the dialog had standing before the preview render.
  SetHostInRect({1, 2, 3, 4});
  SetHostOutRect({5, 6, 7, 8});
  gSettings->renderTarget = kTargetPreview;
  const int32_t density = gSettings->density;
  Render(kTargetPreview);
  EXPECT_EQ(run->result, noErr);
  EXPECT_EQ(HostInRect(), (Rect{1, 2, 3, 4}));
  EXPECT_EQ(HostOutRect(), (Rect{5, 6, 7, 8}));
  EXPECT_EQ(gSettings->previewScale, 2);
  EXPECT_EQ(gSettings->renderTarget, kTargetPreview);
  EXPECT_EQ(gSettings->density, density);

  // Every preview byte was written: the rendering differs from the zeroed buffer nearly
  // everywhere, and the host image is untouched.
  int zero = 0;
  for (int32_t i = 0; i < gState->preview.totalSize; ++i) zero += gState->preview.pixels[i] == 0;
  EXPECT_LT(zero, gState->preview.totalSize / 4);
  for (uint8_t b : host.image.bytes) ASSERT_EQ(b, 120);
}

TEST_F(PreviewTest, PartialCoverageShowsTheCheckerboard) {
  gSettings->glueMode = 63;  // starbright: dim rendering covers little
  gSettings->a = gSettings->b = 0;
  gSettings->density = 0;
  ComputePreviewGeometry(1);
  ASSERT_TRUE(AllocatePreviewBuffer());
  Render(kTargetPreview);
  // Squares of 8 preview pixels: white where bit 3 of x xor y is 0, grey 0.8 elsewhere.
  const uint8_t* red = gState->preview.pixels;
  const int32_t w = gState->preview.width;
  EXPECT_GT(red[0], red[8]);          // (0, 0) white square, (8, 0) grey square
  EXPECT_GT(red[8 * w + 8], red[8 * w]);  // (8, 8) white again
}


// The preview at scale 4 over a picture with detail, pinned by the hash of its bytes: the
// dialog's preview must not drift when the render changes underneath.
TEST_F(PreviewTest, PreviewAtScaleFourIsPinned) {
  for (int32_t y = 0; y < host.image.height; ++y) {
    for (int32_t x = 0; x < host.image.width; ++x) {
      for (int32_t c = 0; c < 3; ++c) host.image.SetSample(x, y, c, (x * 7 + y * 3 + c * 50) % 256);
    }
  }
  gSettings->glueMode = 10;  // screen: the source shows through
  gState->previewPane = {0, 0, 406, 500};
  ComputePreviewGeometry(4);
  ASSERT_TRUE(AllocatePreviewBuffer());
  Render(kTargetPreview);
  ASSERT_EQ(run->result, noErr);
  uint64_t hash = 1469598103934665603ull;
  for (int32_t i = 0; i < gState->preview.totalSize; ++i) {
    hash = (hash ^ gState->preview.pixels[i]) * 1099511628211ull;
  }
  if (std::getenv("VX_PRINT_PINS")) std::printf("PIN preview scale 4 0x%016llxull\n", static_cast<unsigned long long>(hash));
  EXPECT_EQ(gState->preview.width, 100);
  EXPECT_EQ(hash, 0xe426627a6052c316ull);
}

// A float image is rendered without glue (its glue controls are disabled): its preview shows
// the same picture, each sample cut to a byte as the host's own pixels are for the preview.
TEST_F(PreviewTest, AFloatImagesPreviewShowsWhatTheFinalRenderMakes) {
  host.SetImage(TestImage::Filled(160, 120, 3, 32, 0.5));
  gSettings->glueMode = 10;  // screen: would lighten the picture if it were glued
  ComputePreviewGeometry(1);
  ASSERT_TRUE(AllocatePreviewBuffer());
  Render(kTargetPreview);
  ASSERT_EQ(run->result, noErr);
  const PreviewPixels& preview = gState->preview;
  ASSERT_EQ(preview.width, 160);
  ASSERT_EQ(preview.height, 120);
  Render(kTargetHostImage);
  ASSERT_EQ(run->result, noErr);
  // The host takes the last tile back at the next call.
  SetHostInRect({});
  SetHostOutRect({});
  Advance();
  int differing = 0;
  for (int32_t plane = 0; plane < 3; ++plane) {
    for (int32_t y = 0; y < preview.height; ++y) {
      for (int32_t x = 0; x < preview.width; ++x) {
        const float sample = static_cast<float>(host.image.Sample(x, y, plane));
        const uint8_t expected = PreviewByteOfSample(reinterpret_cast<const uint8_t*>(&sample), 0, 32);
        const uint8_t got = preview.pixels[plane * preview.planeSize + y * preview.width + x];
        differing += got != expected;
      }
    }
  }
  EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace vx
