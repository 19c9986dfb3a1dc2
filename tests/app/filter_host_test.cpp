// The host's side of the filter interface, driven by the fake filter: records, selectors,
// kept handles, tile delivery at sampling rates with edge replication, 16- and 32-bit
// coordinates, and what goes back into the image.

#include <gtest/gtest.h>

#include <cstring>

#include "fake_filter.h"
#include "filter_host.h"
#include "host_memory.h"

namespace vx::app {
namespace {

using test::FakeRequest;
using test::gFake;

// An image whose 8-bit sample at (x, y, channel c) is (x + 16 y + 100 c) & 255.
Image Pattern(int32_t w, int32_t h, int32_t channels, int32_t depth = 8) {
  Image image;
  EXPECT_EQ(AllocateImage(image, w, h, channels, depth), "");
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      for (int32_t c = 0; c < channels; ++c) {
        const int32_t v = (x + 16 * y + 100 * c) & 255;
        uint8_t* p = image.Pixel(x, y) + static_cast<size_t>(c) * image.SampleBytes();
        if (depth == 8) *p = static_cast<uint8_t>(v);
        if (depth == 16) {
          const uint16_t s = static_cast<uint16_t>(v * 100);
          std::memcpy(p, &s, 2);
        }
        if (depth == 32) {
          const float f = static_cast<float>(v) / 64.0f;
          std::memcpy(p, &f, 4);
        }
      }
    }
  }
  return image;
}

class FilterHostTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { gFake = test::FakeState{}; }
  FilterHost host_{FilterModule{test::FakePluginMain, test::FakePluginResources}};
  RunOptions Options() const {
    RunOptions o;
    o.offer32BitCoordinates = GetParam();
    return o;
  }
};

INSTANTIATE_TEST_SUITE_P(Coordinates, FilterHostTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "bits32" : "bits16"; });

TEST_P(FilterHostTest, DeliversEveryRateThSampleWithEdgeReplication) {
  for (int32_t rate : {1, 2, 3}) {
    gFake = test::FakeState{};
    Image image = Pattern(20, 10, 1);
    FakeRequest q;
    // Reduced coordinates: columns -2..2 and rows -1..1 reach past the image's top-left edge;
    // at rate 3, rows up to 4 reach past the bottom (image rows 0..9).
    q.in = {-1, -2, 4, 3};
    q.inputRate = rate << 16;
    gFake.requests = {q};
    const RunReport report = host_.Run(image, Options());
    ASSERT_EQ(report.result, noErr);
    ASSERT_EQ(gFake.delivered.size(), 1u);
    const test::Delivered& d = gFake.delivered[0];
    ASSERT_EQ(d.inRowBytes, 5);
    for (int32_t y = -1; y < 4; ++y) {
      for (int32_t x = -2; x < 3; ++x) {
        const int32_t ix = std::clamp(rate * x, 0, 19), iy = std::clamp(rate * y, 0, 9);
        EXPECT_EQ(d.in[static_cast<size_t>((y + 1) * 5 + (x + 2))], *image.Pixel(ix, iy))
            << "rate " << rate << " at reduced " << x << "," << y;
      }
    }
    EXPECT_EQ(gFake.hadBig, GetParam());
  }
}

TEST_P(FilterHostTest, FractionalRateAndConstantPadding) {
  Image image = Pattern(7, 4, 1);
  FakeRequest q;
  q.in = {0, 0, 1, 6};
  q.inputRate = (3 << 16) / 2;  // 1.5: columns 0, 1, 3, 4, 6, then 7, past the edge
  q.padding = 99;
  gFake.requests = {q};
  ASSERT_EQ(host_.Run(image, Options()).result, noErr);
  EXPECT_EQ(gFake.delivered[0].in, (std::vector<uint8_t>{0, 1, 3, 4, 6, 99}));
}

TEST_P(FilterHostTest, PlanesAndDepthsAreDeliveredAsStored) {
  struct Case {
    int32_t channels, depth;
    int16_t lo, hi;
  };
  for (const Case c : {Case{3, 8, 1, 2}, Case{3, 16, 0, 2}, Case{1, 32, 0, 0}, Case{4, 16, 3, 3}}) {
    gFake = test::FakeState{};
    Image image = Pattern(6, 5, c.channels, c.depth);
    FakeRequest q;
    q.in = {1, 2, 3, 5};
    q.loPlane = c.lo;
    q.hiPlane = c.hi;
    gFake.requests = {q};
    ASSERT_EQ(host_.Run(image, Options()).result, noErr);
    const size_t sb = image.SampleBytes(), n = static_cast<size_t>(c.hi - c.lo + 1);
    const test::Delivered& d = gFake.delivered.at(0);
    ASSERT_EQ(static_cast<size_t>(d.inRowBytes), 3 * n * sb);
    for (int32_t y = 1; y < 3; ++y) {
      for (int32_t x = 2; x < 5; ++x) {
        EXPECT_EQ(std::memcmp(d.in.data() + static_cast<size_t>(y - 1) * d.inRowBytes +
                                  static_cast<size_t>(x - 2) * n * sb,
                              image.Pixel(x, y) + static_cast<size_t>(c.lo) * sb, n * sb),
                  0)
            << c.channels << " channels at depth " << c.depth;
      }
    }
  }
}

TEST_P(FilterHostTest, OutputLandsOnlyInsideTheFilterRectangleAndTheSelection) {
  Image image = Pattern(10, 8, 3);
  const Image before = image;
  Image mask;
  ASSERT_EQ(AllocateImage(mask, 10, 8, 1, 8), "");
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 10; ++x) *mask.Pixel(x, y) = (x >= 2 && x < 7 && y >= 1 && y < 6 && x != 4) ? 200 : 0;
  }
  RunOptions o = Options();
  o.mask = &mask;
  FakeRequest q;
  q.out = {-3, -3, 12, 14};  // far past the image and the mask's bounding box
  q.mask = {0, 0, 8, 10};
  q.in = {0, 0, 1, 1};
  gFake.requests = {q};
  ASSERT_EQ(host_.Run(image, o).result, noErr);
  EXPECT_EQ(gFake.seen.filterCase, filterCaseFlatImageWithSelection);
  EXPECT_TRUE(gFake.seen.haveMask);
  EXPECT_EQ(gFake.seen.floatCoord.v, 1);
  EXPECT_EQ(gFake.seen.floatCoord.h, 2);
  EXPECT_EQ(gFake.delivered[0].mask.size(), 80u);
  EXPECT_EQ(gFake.delivered[0].mask[2 + 10 * 1], 200);
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 10; ++x) {
      const bool selected = *mask.Pixel(x, y) != 0;
      for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(image.Pixel(x, y)[c], selected ? 0xEE : before.Pixel(x, y)[c]) << x << "," << y;
      }
    }
  }
}

TEST_P(FilterHostTest, RectOptionSetsFilterRectAndFloatCoord) {
  Image image = Pattern(30, 20, 1);
  const Image before = image;
  RunOptions o = Options();
  o.filterRect = VRect{3, 4, 9, 17};
  FakeRequest q;
  q.out = {0, 0, 20, 30};
  gFake.requests = {q};
  ASSERT_EQ(host_.Run(image, o).result, noErr);
  const FilterRecord& r = gFake.seen;
  EXPECT_EQ((std::vector<int>{r.filterRect.top, r.filterRect.left, r.filterRect.bottom, r.filterRect.right}),
            (std::vector<int>{3, 4, 9, 17}));
  EXPECT_EQ(r.floatCoord.v, 3);
  EXPECT_EQ(r.floatCoord.h, 4);
  if (GetParam()) {
    EXPECT_EQ(gFake.seenBig.PluginUsing32BitCoordinates, 1);
    EXPECT_EQ(gFake.seenBig.filterRect32.right, 17);
    EXPECT_EQ(gFake.seenBig.floatCoord32.h, 4);
    EXPECT_EQ(gFake.seenBig.imageSize32.h, 30);
  }
  for (int32_t y = 0; y < 20; ++y) {
    for (int32_t x = 0; x < 30; ++x) {
      const bool inside = y >= 3 && y < 9 && x >= 4 && x < 17;
      EXPECT_EQ(*image.Pixel(x, y), inside ? 0xEE : *before.Pixel(x, y));
    }
  }
}

TEST(FilterHostRecord, ModesPlanesAndFilterCases) {
  struct Case {
    int32_t channels, depth;
    bool protect;
    int16_t mode, planes, layerPlanes, filterCase;
  };
  const Case cases[] = {
      {1, 8, false, plugInModeGrayScale, 1, 0, filterCaseFlatImageNoSelection},
      {3, 16, false, plugInModeRGB48, 3, 0, filterCaseFlatImageNoSelection},
      {1, 32, false, plugInModeGray32, 1, 0, filterCaseFlatImageNoSelection},
      {3, 32, false, plugInModeRGB96, 3, 0, filterCaseFlatImageNoSelection},
      {2, 16, false, plugInModeGray16, 2, 1, filterCaseEditableTransparencyNoSelection},
      {4, 8, false, plugInModeRGBColor, 4, 3, filterCaseEditableTransparencyNoSelection},
      {4, 8, true, plugInModeRGBColor, 3, 3, filterCaseProtectedTransparencyNoSelection},
  };
  FilterHost host(FilterModule{test::FakePluginMain, test::FakePluginResources});
  for (const Case& c : cases) {
    gFake = test::FakeState{};
    Image image = Pattern(4, 4, c.channels, c.depth);
    RunOptions o;
    o.protectTransparency = c.protect;
    ASSERT_EQ(host.Run(image, o).result, noErr);
    EXPECT_EQ(gFake.seen.imageMode, c.mode);
    EXPECT_EQ(gFake.seen.depth, c.depth);
    EXPECT_EQ(gFake.seen.planes, c.planes);
    EXPECT_EQ(gFake.seen.inLayerPlanes, c.layerPlanes);
    EXPECT_EQ(gFake.seen.filterCase, c.filterCase);
  }
}

TEST(FilterHostRecord, ProtectedTransparencyKeepsAlpha) {
  FilterHost host(FilterModule{test::FakePluginMain, test::FakePluginResources});
  gFake = test::FakeState{};
  Image image = Pattern(5, 5, 4);
  const Image before = image;
  FakeRequest q;
  q.out = {0, 0, 5, 5};
  gFake.requests = {q};
  RunOptions o;
  o.protectTransparency = true;
  ASSERT_EQ(host.Run(image, o).result, noErr);
  for (int32_t y = 0; y < 5; ++y) {
    for (int32_t x = 0; x < 5; ++x) {
      EXPECT_EQ(image.Pixel(x, y)[0], 0xEE);
      EXPECT_EQ(image.Pixel(x, y)[3], before.Pixel(x, y)[3]);
    }
  }
}

TEST(FilterHostRecord, IccProfileReachesTheModuleUntilItIsCleared) {
  FilterHost host(FilterModule{test::FakePluginMain, test::FakePluginResources});
  Image image = Pattern(4, 4, 3);
  const std::vector<uint8_t> profile = {0, 0, 1, 2, 'a', 'c', 's', 'p', 9};
  host.SetIccProfile(profile);
  for (int run = 0; run < 2; ++run) {
    gFake = test::FakeState{};
    ASSERT_EQ(host.Run(image, RunOptions{}).result, noErr);
    ASSERT_EQ(gFake.seen.iCCprofileSize, static_cast<int32_t>(profile.size()));
    ASSERT_TRUE(gFake.seen.iCCprofileData != nullptr);  // packed: compared by value
    EXPECT_EQ(HandleBytes(gFake.seen.iCCprofileData), profile);
  }
  host.SetIccProfile({});
  gFake = test::FakeState{};
  ASSERT_EQ(host.Run(image, RunOptions{}).result, noErr);
  EXPECT_TRUE(gFake.seen.iCCprofileData == nullptr);
  EXPECT_EQ(gFake.seen.iCCprofileSize, 0);
}

TEST(FilterHostRun, SelectorSequenceAndHandlesKeptBetweenRuns) {
  gFake = test::FakeState{};
  const int32_t handlesBefore = LiveHostHandles();
  {
    FilterHost host(FilterModule{test::FakePluginMain, test::FakePluginResources});
    Image image = Pattern(8, 8, 3);
    FakeRequest q;
    q.in = {0, 0, 8, 8};
    gFake.requests = {q};
    RunOptions dialog;
    dialog.openDialog = true;
    ASSERT_EQ(host.Run(image, dialog).result, noErr);
    // The request left standing after Start is served, then Continue clears it.
    EXPECT_EQ(gFake.selectors, (std::vector<int16_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(gFake.runCounter, 1);
    gFake.selectors.clear();
    const RunReport repeat = host.Run(image, RunOptions{});
    EXPECT_EQ(gFake.selectors, (std::vector<int16_t>{2, 3, 4, 5}));
    EXPECT_EQ(repeat.continueCalls, 1);
    EXPECT_EQ(gFake.runCounter, 2);  // the data handle survived the first run
    EXPECT_EQ(LiveHostHandles(), handlesBefore + 2);
    EXPECT_EQ(LiveHostBuffers(), 0);
  }
  EXPECT_EQ(LiveHostHandles(), handlesBefore);
}

// A module that leaves the played descriptor unread disposes it in Finish and writes a new
// one, which may get the old handle's address; the host still takes it as the recording.
TEST(FilterHostRun, DescriptorWrittenInFinishIsRecordedWhateverItsAddress) {
  FilterHost host(FilterModule{test::FakePluginMain, test::FakePluginResources});
  for (int32_t value : {7, 8, 9}) {
    gFake = test::FakeState{};
    gFake.finishWrites = {value};
    Image image = Pattern(4, 4, 1);
    RunOptions o;
    o.play = Descriptor{{FourCCOf("0008"), typeInteger, false, 80}};
    const RunReport report = host.Run(image, o);
    ASSERT_EQ(report.result, noErr);
    ASSERT_TRUE(report.recorded.has_value()) << value;
    EXPECT_EQ(*report.recorded, (Descriptor{{FourCCOf("VALU"), typeInteger, false, value}}));
  }
}

// The filter decides from playInfo whether to show its dialog, descriptor or not.
TEST(FilterHostRun, PlayInfoAsksForTheDialogWhenTheHostOpensIt) {
  struct Case {
    bool openDialog, play;
    int16_t requested, expected;
  };
  const Case cases[] = {
      {true, false, plugInDialogDontDisplay, plugInDialogDisplay},
      {false, false, plugInDialogDisplay, plugInDialogDontDisplay},  // a repeat: no dialog
      {false, true, plugInDialogSilent, plugInDialogSilent},
      {true, true, plugInDialogDisplay, plugInDialogDisplay},
  };
  FilterHost host(FilterModule{test::FakePluginMain, test::FakePluginResources});
  for (const Case& c : cases) {
    gFake = test::FakeState{};
    Image image = Pattern(4, 4, 1);
    RunOptions o;
    o.openDialog = c.openDialog;
    if (c.play) o.play = Descriptor{};
    o.playInfo = c.requested;
    ASSERT_EQ(host.Run(image, o).result, noErr);
    EXPECT_EQ(gFake.seenPlayInfo, c.expected) << c.openDialog << " " << c.play;
  }
}

TEST(FilterHostRun, AbortStopsTheRunWithoutFinish) {
  gFake = test::FakeState{};
  FilterHost host(FilterModule{test::FakePluginMain, test::FakePluginResources});
  Image image = Pattern(8, 8, 1);
  const Image before = image;
  FakeRequest q;
  q.out = {0, 0, 8, 8};
  gFake.requests = {q, q};
  gFake.abortAfterFirst = true;
  RunOptions o;
  o.abort = [] { return true; };
  std::vector<std::pair<int32_t, int32_t>> progress;
  o.progress = [&](int32_t d, int32_t t) { progress.emplace_back(d, t); };
  const RunReport report = host.Run(image, o);
  EXPECT_EQ(report.result, userCanceledErr);
  EXPECT_EQ(gFake.selectors, (std::vector<int16_t>{2, 3}));
  EXPECT_EQ(progress, (std::vector<std::pair<int32_t, int32_t>>{{1, 2}}));
}

TEST(FilterHostRun, BadPlaneRequestIsAnErrorNotACrash) {
  gFake = test::FakeState{};
  FilterHost host(FilterModule{test::FakePluginMain, test::FakePluginResources});
  Image image = Pattern(4, 4, 3);
  FakeRequest q;
  q.in = {0, 0, 4, 4};
  q.hiPlane = 3;  // an RGB image has planes 0..2
  gFake.requests = {q};
  EXPECT_NE(host.Run(image, RunOptions{}).result, noErr);
}

TEST(FilterHostRun, RefusesWhatTheModuleOrTheHostCannotDo) {
  gFake = test::FakeState{};
  Image grey = Pattern(4, 4, 1), small = Pattern(3, 4, 1);
  gFake.supportedModes = supportsRGBColor;
  FilterHost host(FilterModule{test::FakePluginMain, test::FakePluginResources});
  EXPECT_NE(host.CheckImage(grey, RunOptions{}).find("greyscale"), std::string::npos);
  gFake.supportedModes = supportsRGBColor | supportsGrayScale;
  FilterHost again(FilterModule{test::FakePluginMain, test::FakePluginResources});
  EXPECT_EQ(again.CheckImage(grey, RunOptions{}), "");
  RunOptions wrongMask;
  wrongMask.mask = &small;
  EXPECT_NE(again.CheckImage(grey, wrongMask), "");
  RunOptions outside;
  outside.filterRect = VRect{0, 0, 5, 4};
  EXPECT_NE(again.CheckImage(grey, outside), "");
  Image wide;
  ASSERT_EQ(AllocateImage(wide, 40000, 1, 1, 8), "");
  RunOptions only16;
  only16.offer32BitCoordinates = false;
  EXPECT_NE(again.CheckImage(wide, only16), "");
  EXPECT_EQ(again.CheckImage(wide, RunOptions{}), "");
}

TEST(MaskBounds, BoundingBoxOfSelectedPixels) {
  Image mask;
  ASSERT_EQ(AllocateImage(mask, 9, 7, 1, 8), "");
  EXPECT_TRUE(IsEmpty(MaskBounds(mask)));
  *mask.Pixel(2, 5) = 1;
  *mask.Pixel(6, 1) = 255;
  const VRect b = MaskBounds(mask);
  EXPECT_EQ((std::vector<int>{b.top, b.left, b.bottom, b.right}), (std::vector<int>{1, 2, 6, 7}));
}

}  // namespace
}  // namespace vx::app
