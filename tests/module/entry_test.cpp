#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "driver/plugin_state.h"
#include "driver/render_driver.h"
#include "platform/os.h"
#include "tests/module/test_host.h"
#include "tests/test_system.h"

extern "C" void PluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result);

namespace vx {
namespace {

using testing::TestHost;
using testing::TestImage;

constexpr double kGrey = 100.0;

// True when the pixel still holds the grey it was filled with.
bool Untouched(const TestImage& image, int x, int y) {
  for (int p = 0; p < image.planes; ++p) {
    if (image.Sample(x, y, p) != kGrey) return false;
  }
  return true;
}

int CountTouched(const TestImage& image) {
  int n = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) n += !Untouched(image, x, y);
  }
  return n;
}

class EntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    os::FailAllocationsAfter(-1);
    host.SetImage(TestImage::Filled(300, 200, 3, 8, kGrey));
  }
  void TearDown() override { os::FailAllocationsAfter(-1); }
  TestHost host;
};

TEST_F(EntryTest, AboutWithoutHandlesLocksNothingAndKeepsTheResult) {
  AboutRecord about{};
  intptr_t slot = 0;
  int16_t result = 77;
  ::testing::internal::CaptureStderr();
  PluginMain(filterSelectorAbout, &about, &slot, &result);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(slot, 0);
  EXPECT_EQ(result, 77);
  EXPECT_EQ(host.lockedHandles, 0);
}

TEST_F(EntryTest, UnknownSelectorOnlyUnlocks) {
  ASSERT_EQ(host.Call(filterSelectorParameters), noErr);
  EXPECT_EQ(host.Call(42), noErr);
  EXPECT_EQ(host.lockedHandles, 0);
  EXPECT_EQ(CountTouched(host.image), 0);
}

TEST_F(EntryTest, PrepareAsFirstCallCreatesHandlesAndRenders) {
  ASSERT_EQ(host.Run(), noErr);
  EXPECT_TRUE(host.record.parameters != nullptr);  // packed: compared by value
  EXPECT_NE(host.dataSlot, 0);
  EXPECT_EQ(host.lockedHandles, 0);
  EXPECT_EQ(CountTouched(host.image), 300 * 200);
}

TEST_F(EntryTest, RefusedHostsAndImagesLeaveThePictureAlone) {
  struct Case {
    const char* what;
    void (*setUp)(TestHost&);
    int16_t result;
  };
  const Case cases[] = {
      {"no advanceState", [](TestHost& h) { h.record.advanceState = nullptr; }, 1},
      {"multichannel", [](TestHost& h) { h.record.imageMode = plugInModeMultichannel; }, 1},
      {"no working block", [](TestHost&) { os::FailAllocationsAfter(0); }, 3},
  };
  for (const Case& c : cases) {
    TestHost h;
    h.SetImage(TestImage::Filled(40, 30, 3, 8, kGrey));
    ASSERT_EQ(h.Call(filterSelectorPrepare), noErr) << c.what;
    c.setUp(h);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(h.Call(filterSelectorStart), c.result) << c.what;
    ::testing::internal::GetCapturedStderr();
    os::FailAllocationsAfter(-1);
    EXPECT_EQ(CountTouched(h.image), 0) << c.what;
    EXPECT_EQ(h.big.inRect32.right - h.big.inRect32.left, 0) << c.what;
    EXPECT_EQ(h.lockedHandles, 0) << c.what;
  }
}

TEST_F(EntryTest, HandleCreationFailureIsOutOfMemory) {
  host.failNewHandle = true;
  EXPECT_EQ(host.Call(filterSelectorParameters), memFullErr);
  EXPECT_EQ(host.Call(filterSelectorPrepare), memFullErr);
}

TEST_F(EntryTest, MissingHandlesAtStartAreBadParameters) {
  EXPECT_EQ(host.Call(filterSelectorStart), filterBadParameters);
}

TEST_F(EntryTest, MemoryBudgetCountsAtMost256By256) {
  host.SetImage(TestImage::Filled(1000, 50, 3, 8, kGrey));
  host.record.maxSpace = 1 << 30;
  ASSERT_EQ(host.Call(filterSelectorPrepare), noErr);
  EXPECT_EQ(host.record.maxSpace, 2 * 256 * 50 * 3);
  EXPECT_EQ(host.record.bufferSpace, 0);
}

TEST_F(EntryTest, DialogRequestEndsCancelledUntilADialogExists) {
  host.descriptors.playInfo = plugInDialogDisplay;
  ASSERT_EQ(host.Call(filterSelectorParameters), noErr);
  ASSERT_EQ(host.Call(filterSelectorPrepare), noErr);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(host.Call(filterSelectorStart), userCanceledErr);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(CountTouched(host.image), 0);
}

TEST_F(EntryTest, AbortKeepsFinishedTilesAndTheNextRunStartsClean) {
  // On one thread the tiles finish in order; on several, any two of them (tiles shared by
  // several workers among them) may be the two composited before the abort.
  const int32_t areas[] = {128 * 128, 128 * 128, 44 * 128, 128 * 72, 128 * 72, 44 * 72};
  std::set<int> twoTiles;
  for (int32_t a = 0; a < 6; ++a) {
    for (int32_t b = a + 1; b < 6; ++b) twoTiles.insert(areas[a] + areas[b]);
  }
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(threads);
    testing::SetEnv("VELLASTRIX_THREADS", threads);
    host.SetImage(TestImage::Filled(300, 200, 3, 8, kGrey));
    host.abortAfterCompletions = 2;  // two tiles are composited, then the host aborts
    host.abortCalls = 0;
    EXPECT_EQ(host.Run(), userCanceledErr);
    const int touched = CountTouched(host.image);
    if (std::string(threads) == "1") {
      EXPECT_EQ(touched, 2 * 128 * 128);
    } else {
      EXPECT_TRUE(twoTiles.count(touched)) << touched;
    }
    // The host calls no Finish after a failed Start: the run's buffers are already freed.
    const auto* state = static_cast<const PluginState*>(
        host.record.handleProcs->lockProc(reinterpret_cast<Handle>(host.dataSlot), 1));
    EXPECT_EQ(state->workspace, nullptr);
    host.record.handleProcs->unlockProc(reinterpret_cast<Handle>(host.dataSlot));

    host.abortAfterCompletions = -1;
    EXPECT_EQ(host.Run(), noErr);
    EXPECT_EQ(CountTouched(host.image), 300 * 200);
  }
  testing::UnsetEnv("VELLASTRIX_THREADS");
}

TEST_F(EntryTest, TileBufferFailureStopsTheDispatchWithOutOfMemory) {
  host.failBufferAllocation = true;
  ASSERT_EQ(host.Call(filterSelectorPrepare), noErr);
  os::FailAllocationsAfter(1);  // the working block, then nothing
  EXPECT_EQ(host.Call(filterSelectorStart), memFullErr);
  os::FailAllocationsAfter(-1);
  EXPECT_EQ(CountTouched(host.image), 0);
}

TEST_F(EntryTest, ProgressStartsAtTwoOfAHundredAndReportsTheFirstTileAtOnce) {
  const int64_t start = os::NowSeconds();
  ASSERT_EQ(host.Run(), noErr);
  const int64_t seconds = os::NowSeconds() - start;
  ASSERT_GE(host.progress.size(), 2u);
  EXPECT_EQ(host.progress[0], std::make_pair(2, 100));
  EXPECT_EQ(host.progress[1].second, 1000);
  EXPECT_EQ(host.progress[1].first, 1000 * 1 / 6 + 1);
  // Later reports come at most once per clock second, whatever the speed of the machine.
  EXPECT_LE(host.progress.size(), static_cast<size_t>(2 + seconds + 1));
}

TEST_F(EntryTest, AnyNumberOfThreadsGivesTheSamePicture) {
  // Fewer slots than jobs: every slot is reused for several jobs.
  std::vector<uint8_t> first;
  for (const char* threads : {"1", "2", "5", "64"}) {
    testing::SetEnv("VELLASTRIX_THREADS", threads);
    TestHost h;
    h.SetImage(TestImage::Filled(300, 270, 3, 8, kGrey));
    ASSERT_EQ(h.Run(), noErr) << threads;
    if (first.empty()) {
      first = h.image.bytes;
    } else {
      EXPECT_EQ(h.image.bytes, first) << threads << " threads";
    }
  }
  testing::UnsetEnv("VELLASTRIX_THREADS");
}

TEST_F(EntryTest, SixteenBitCoordinatesGiveTheSamePicture) {
  TestHost wide;
  wide.SetImage(TestImage::Filled(150, 140, 3, 8, kGrey));
  ASSERT_EQ(wide.Run(), noErr);
  TestHost narrow;
  narrow.offer32BitCoordinates = false;
  narrow.SetImage(TestImage::Filled(150, 140, 3, 8, kGrey));
  ASSERT_EQ(narrow.Run(), noErr);
  EXPECT_EQ(wide.image.bytes, narrow.image.bytes);
}

TEST_F(EntryTest, OnlyTheFilterRectangleAndTheMaskChange) {
  host.SetImage(TestImage::Filled(200, 160, 3, 16, 16384));
  host.SetFilterRect(10, 20, 150, 170);
  std::vector<uint8_t> mask(200 * 160, 0);
  for (int y = 0; y < 160; ++y) {
    for (int x = 100; x < 200; ++x) mask[y * 200 + x] = 255;
  }
  host.SetMask(mask);
  ASSERT_EQ(host.Run(), noErr);
  for (int y = 0; y < 160; ++y) {
    for (int x = 0; x < 200; ++x) {
      const bool inside = y >= 10 && y < 150 && x >= 100 && x < 170;
      const bool same = host.image.Sample(x, y, 0) == 16384 &&
                        host.image.Sample(x, y, 1) == 16384 && host.image.Sample(x, y, 2) == 16384;
      if (!inside) {
        ASSERT_TRUE(same) << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace vx
