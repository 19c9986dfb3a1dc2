#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "driver/pixel_access.h"
#include "driver/run_record.h"
#include "driver/plugin_state.h"
#include "driver/render_driver.h"

namespace vx {
namespace {

// Points the module's process-wide pointers at a record of our own.
class PixelAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    record.planes = 3;
    record.imageMode = plugInModeRGBColor;
    record.depth = 8;
    record.inLoPlane = 0;
    record.inHiPlane = 2;
    gRecord = &record;
    gResult = &result;
    gSettings = &settings;
    gState = &state;
  }
  void TearDown() override {
    gRecord = nullptr;
    gSettings = nullptr;
    gState = nullptr;
  }
  void UseDepth(int16_t mode, int32_t depth, int16_t planes) {
    record.imageMode = mode;
    record.depth = depth;
    record.planes = planes;
    record.inHiPlane = static_cast<int16_t>(planes - 1);
  }
  FilterRecord record{};
  int16_t result = 0;
  Settings settings;
  PluginState state;
};

TEST_F(PixelAccessTest, DepthClassesFollowModeAndDepth) {
  struct Case {
    int16_t mode;
    int32_t depth;
    DepthClass expected;
    int pixelType;
  };
  const Case cases[] = {
      {plugInModeRGBColor, 8, DepthClass::k8Bit, 3},
      {plugInModeGrayScale, 8, DepthClass::k8Bit, 3},
      {plugInModeRGB48, 16, DepthClass::k16Bit, 4},
      {plugInModeGray16, 16, DepthClass::k16Bit, 4},
      {plugInModeRGB96, 32, DepthClass::k32Bit, 9},
      {plugInModeGray32, 32, DepthClass::k32Bit, 9},
  };
  for (const Case& c : cases) {
    UseDepth(c.mode, c.depth, 3);
    EXPECT_EQ(HostDepthClass(), c.expected) << c.mode;
    EXPECT_EQ(PixelTypeForHost(), c.pixelType) << c.mode;
  }
}

TEST_F(PixelAccessTest, SixteenBitReadsAndWritesOnTheScaleOf32768) {
  UseDepth(plugInModeRGB48, 16, 3);
  std::vector<uint16_t> in = {32768, 16384, 0};
  record.inData = in.data();
  record.inRowBytes = 6;
  const Rect j{0, 0, 1, 1};
  const Rgba p = HostTileView::Current(j).Read(0, 0);
  EXPECT_EQ(p.red, 1.0f);
  EXPECT_EQ(p.green, 0.5f);
  EXPECT_EQ(p.alpha, 1.0f);

  std::vector<uint16_t> out(3, 7);
  record.outData = out.data();
  record.outRowBytes = 6;
  record.bigDocumentData = nullptr;
  record.outRect = {0, 0, 1, 1};
  HostTileView::Current(j).Write(0, 0, {1.0f, 0.5f, 0.99999f, 1.0f});
  EXPECT_EQ(out, (std::vector<uint16_t>{32768, 16384, 32767}));
}

TEST_F(PixelAccessTest, EightBitWritesTruncate) {
  std::vector<uint8_t> out(3, 7);
  record.outData = out.data();
  record.outRowBytes = 3;
  record.outRect = {0, 0, 1, 1};
  HostTileView::Current(Rect{0, 0, 1, 1}).Write(0, 0, {1.0f, 0.999f, 0.5f, 1.0f});
  EXPECT_EQ(out, (std::vector<uint8_t>{255, 254, 127}));
}

TEST_F(PixelAccessTest, FloatSamplesPassUnchanged) {
  UseDepth(plugInModeRGB96, 32, 3);
  std::vector<float> in = {3.5f, -0.25f, 0.5f};
  record.inData = in.data();
  record.inRowBytes = 12;
  EXPECT_EQ(HostTileView::Current(Rect{0, 0, 1, 1}).Read(0, 0), (Rgba{3.5f, -0.25f, 0.5f, 1.0f}));
}

TEST_F(PixelAccessTest, GreyscaleReadsOneSampleAndWritesGreen) {
  UseDepth(plugInModeGrayScale, 8, 1);
  std::vector<uint8_t> in = {51, 102};
  record.inData = in.data();
  record.inRowBytes = 2;
  const Rect j{0, 10, 1, 12};
  const Rgba p = HostTileView::Current(j).Read(11, 0);
  EXPECT_EQ(p.red, p.blue);
  EXPECT_FLOAT_EQ(p.green, 102.0f / 255.0f);

  std::vector<uint8_t> out(2, 0);
  record.outData = out.data();
  record.outRowBytes = 2;
  record.outRect = {0, 10, 1, 12};
  HostTileView::Current(j).Write(10, 0, {0.0f, 1.0f, 0.0f, 1.0f});
  EXPECT_EQ(out, (std::vector<uint8_t>{255, 0}));
}

TEST_F(PixelAccessTest, EditableTransparencyReadsAndWritesAlphaAfterTheColours) {
  UseDepth(plugInModeGrayScale, 8, 2);
  record.inLayerPlanes = 1;
  record.filterCase = filterCaseEditableTransparencyNoSelection;
  std::vector<uint8_t> in = {255, 51};
  record.inData = in.data();
  record.inRowBytes = 2;
  EXPECT_FLOAT_EQ(HostTileView::Current(Rect{0, 0, 1, 1}).Read(0, 0).alpha, 0.2f);
  record.filterCase = filterCaseProtectedTransparencyNoSelection;
  EXPECT_EQ(HostTileView::Current(Rect{0, 0, 1, 1}).Read(0, 0).alpha, 1.0f);
}

TEST_F(PixelAccessTest, MissingBuffersAndOutsidePositions) {
  const Rect j{0, 0, 2, 2};
  EXPECT_EQ(HostTileView::Current(j).Read(0, 0), Rgba{});  // no inData: transparent black
  EXPECT_EQ(HostTileView::Current(j).Mask(5, 5), 1.0f);       // no mask: everything selected
  std::vector<uint8_t> mask = {0, 255, 51, 255};
  record.maskData = mask.data();
  record.maskRowBytes = 2;
  EXPECT_EQ(HostTileView::Current(j).Mask(1, 0), 255 * 0.003921568627451f);
  EXPECT_FLOAT_EQ(HostTileView::Current(j).Mask(0, 1), 0.2f);
  EXPECT_EQ(HostTileView::Current(j).Mask(2, 0), 0.0f);  // outside the requested rectangle

  std::vector<uint8_t> out(12, 9);
  record.outData = out.data();
  record.outRowBytes = 6;
  record.outRect = {0, 0, 2, 1};  // the host's output rectangle is narrower than the job
  HostTileView::Current(j).Write(1, 0, {1, 1, 1, 1});
  HostTileView::Current(j).Write(0, 2, {1, 1, 1, 1});
  EXPECT_EQ(out, std::vector<uint8_t>(12, 9));
}

TEST_F(PixelAccessTest, PreviewBytesAndScaledHostSamples) {
  state.preview.width = 2;
  state.preview.height = 1;
  ASSERT_TRUE(AllocatePreviewBuffer());
  WritePreviewResult(0, 0, {1.0f, 0.5f, 0.0f, 1.0f});
  WritePreviewResult(7, -3, {0.0f, 0.0f, 0.999f, 1.0f});  // clamped to (1, 0)
  const uint8_t* p = state.preview.pixels;
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(p[2], 127);
  EXPECT_EQ(p[4], 0);
  EXPECT_EQ(p[5], 254);
  FreePreviewBuffer();
}

// Rows that a worker encodes ahead land in the host's and the preview's buffers exactly as
// pixel by pixel writes put them: every depth, grey or colour, with and without alpha, an
// output rectangle narrower than the job, and preview positions outside the buffer.
TEST_F(PixelAccessTest, EncodedRowsWriteWhatRowWritesWrite) {
  const Rgba results[] = {{1.0f, 0.5f, 0.0f, 1.0f}, {0.999f, 0.25f, 0.75f, 0.5f}, {0.0f, 1.0f, 0.3f, 0.0f},
                          {0.6f, 0.1f, 0.9f, 1.0f}, {0.2f, 0.2f, 0.2f, 0.7f}};
  constexpr int32_t kCount = 5;
  struct Layout {
    int16_t mode;
    int32_t depth;
    int16_t planes;
    bool editable;
  };
  const Layout layouts[] = {{plugInModeRGBColor, 8, 3, false}, {plugInModeRGBColor, 8, 4, true},
                            {plugInModeGrayScale, 8, 1, false}, {plugInModeGrayScale, 8, 2, true},
                            {plugInModeRGB48, 16, 3, false},   {plugInModeGray16, 16, 2, true},
                            {plugInModeRGB96, 32, 4, true},    {plugInModeGray32, 32, 1, false}};
  for (const Layout& l : layouts) {
    SCOPED_TRACE(::testing::Message() << "mode " << l.mode << " planes " << l.planes);
    UseDepth(l.mode, l.depth, l.planes);
    record.filterCase = l.editable ? filterCaseEditableTransparencyNoSelection : filterCaseFlatImageNoSelection;
    record.inLayerPlanes = static_cast<int16_t>(l.planes - (l.editable ? 1 : 0));
    SampleLayout layout;
    ASSERT_TRUE(CurrentHostSampleLayout(layout));
    const int32_t rowBytes = kCount * layout.PixelBytes();
    const Rect job{3, 10, 5, 10 + kCount};
    record.outRect = {3, 10, 5, 10 + kCount - 1};  // the last pixel lies outside the output
    record.outRowBytes = rowBytes;
    std::vector<uint8_t> byPixel(2 * rowBytes, 7), byRow(2 * rowBytes, 7);
    record.outData = byPixel.data();
    HostTileView::Current(job).WriteRow(10, 4, kCount, results);
    Rgba encoded[kCount];
    std::copy(std::begin(results), std::end(results), encoded);
    EncodeSampleRow(layout, encoded, kCount);
    record.outData = byRow.data();
    HostTileView::Current(job).WriteEncodedRow(10, 4, kCount, reinterpret_cast<const uint8_t*>(encoded));
    EXPECT_EQ(byRow, byPixel);
  }
  // A host pixel with a plane that no write fills cannot be copied in whole.
  UseDepth(plugInModeRGBColor, 8, 4);
  record.filterCase = filterCaseFlatImageNoSelection;
  SampleLayout layout;
  EXPECT_FALSE(CurrentHostSampleLayout(layout));

  for (int16_t planes : {1, 3}) {
    for (int32_t x : {0, -2, 1}) {
      SCOPED_TRACE(::testing::Message() << "preview planes " << planes << " x " << x);
      gState->preview.width = 4;
      gState->preview.height = 2;
      gState->preview.planeCount = planes;
      gState->preview.planeSize = 8;
      std::vector<uint8_t> byPixel(planes * 8, 7), byRow(planes * 8, 7);
      gState->preview.pixels = byPixel.data();
      for (int32_t i = 0; i < kCount; ++i) WritePreviewResult(x + i, 1, results[i]);
      Rgba encoded[kCount];
      std::copy(std::begin(results), std::end(results), encoded);
      EncodePreviewRow(planes, encoded, kCount);
      gState->preview.pixels = byRow.data();
      WriteEncodedPreviewRow(x, 1, kCount, reinterpret_cast<const uint8_t*>(encoded));
      EXPECT_EQ(byRow, byPixel);
    }
  }
  gState->preview.pixels = nullptr;
}

TEST_F(PixelAccessTest, RequestMovesByFloatCoordAndViewOriginAtTheScale) {
  record.floatCoord = {40, 40};
  record.haveMask = true;
  settings.viewOriginX = 8;
  settings.viewOriginY = 4;
  Request({0, 0, 10, 20}, 4);
  EXPECT_EQ(HostInRect(), (Rect{11, 12, 21, 32}));
  EXPECT_EQ(HostMaskRect(), HostInRect());
  EXPECT_EQ(record.inputRate, 4 << 16);
  EXPECT_EQ(record.inputPadding, plugInWantsEdgeReplication);
  EXPECT_EQ(record.inHiPlane, 2);
}

TEST_F(PixelAccessTest, PreviewGeometryFitsThePane) {
  record.advanceState = [] { return OSErr{0}; };
  record.displayPixels = [](const PSPixelMap*, const VRect*, int32_t, int32_t, void*) {
    return OSErr{0};
  };
  record.samplingSupport = 1;
  record.filterRect = {40, 40, 840, 1040};
  state.previewPane = {0, 0, 150, 200};
  ComputePreviewGeometry(4);
  EXPECT_EQ(state.previewRect, (Rect{10, 10, 160, 210}));
  EXPECT_EQ(settings.previewScale, 4);
  EXPECT_EQ(state.preview.planeSize, 200 * 150);

  record.samplingSupport = 0;  // a host that cannot sample previews at scale 1
  ComputePreviewGeometry(4);
  EXPECT_EQ(settings.previewScale, 1);
}

TEST(JobGrid, CutsTheAreaInto128PixelTiles) {
  const JobGrid grid = JobGrid::For({0, 0, 200, 300});
  EXPECT_EQ(grid.JobCount(), 6);
  EXPECT_EQ(grid.JobRect(0), (Rect{0, 0, 128, 128}));
  EXPECT_EQ(grid.JobRect(2), (Rect{0, 256, 128, 300}));
  EXPECT_EQ(grid.JobRect(5), (Rect{128, 256, 200, 300}));
  EXPECT_EQ(JobGrid::For({5, 5, 6, 6}).JobCount(), 1);
  EXPECT_EQ(JobGrid::For({5, 5, 6, 6}).JobRect(0), (Rect{0, 0, 1, 1}));
  EXPECT_EQ(JobGrid::For({0, 0, 0, 100}).JobCount(), 0);
}

TEST(JobGrid, ThreadCountIsCappedByJobsAndOneHundred) {
  EXPECT_EQ(WorkerThreadCount(1), 1);
  EXPECT_LE(WorkerThreadCount(1000), 100);
  EXPECT_GE(WorkerThreadCount(1000), 1);
}

}  // namespace
}  // namespace vx
