// The canvas store under the filter host, driven by the fake filter: rows reach the sink in
// order and as the image in memory would hold them, whatever order and overlap the commits
// come in; a commit after its row was passed on, and a sink that fails, end the run with the
// reason.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_filter.h"
#include "filter_host.h"
#include "pixel_store.h"

namespace vx::app {
namespace {

using test::FakeRequest;
using test::gFake;

// Keeps every row it takes; fails at row `failAt`.
class RowsKept : public RowSink {
 public:
  std::string Take(const uint8_t* row) override {
    if (static_cast<int32_t>(rows.size()) == failAt) return "no space left";
    rows.emplace_back(row, row + rowBytes);
    return {};
  }
  size_t rowBytes = 0;
  int32_t failAt = -1;
  std::vector<std::vector<uint8_t>> rows;
};

FakeRequest Tile(int32_t top, int32_t left, int32_t bottom, int32_t right, uint8_t value) {
  FakeRequest q;
  q.in = q.out = {top, left, bottom, right};
  q.outValue = value;
  return q;
}

// The requests, then an empty one: the module's render leaves no request standing after Start
// (one left standing would be delivered again after its rows were written).
std::vector<FakeRequest> Ending(std::vector<FakeRequest> requests) {
  requests.emplace_back();
  return requests;
}

struct Case {
  const char* name;
  std::vector<FakeRequest> requests;
  bool rect = false;  // filter only rows 2..6, columns 3..9
  bool mask = false;  // select only the odd columns
};

class CanvasStoreTest : public ::testing::TestWithParam<Case> {};

// The rows of a canvas run are those of the same run over the canvas in memory.
TEST_P(CanvasStoreTest, RowsAreThoseOfTheImageInMemory) {
  const Case& c = GetParam();
  constexpr int32_t kW = 11, kH = 9;
  Image mask;
  ASSERT_EQ(AllocateImage(mask, kW, kH, 1, 8), "");
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) *mask.Pixel(x, y) = x % 2 == 1 ? 255 : 0;
  }
  RunOptions options;
  if (c.rect) options.filterRect = VRect{2, 3, 7, 10};
  if (c.mask) options.mask = &mask;
  FilterHost host{FilterModule{test::FakePluginMain, test::FakePluginResources}};

  Image image = MakeCanvas(kW, kH, 10, 20, 30);
  gFake = test::FakeState{};
  gFake.requests = Ending(c.requests);
  ASSERT_EQ(host.Run(image, options).result, noErr);
  const std::vector<test::Delivered> wholeDelivered = gFake.delivered;

  RowsKept sink;
  sink.rowBytes = kW * 3;
  CanvasStore store(kW, kH, 10, 20, 30, sink);
  std::vector<int32_t> reported;
  store.onRows = [&](int32_t done, int32_t total) {
    EXPECT_EQ(total, kH);
    reported.push_back(done);
  };
  gFake = test::FakeState{};
  gFake.requests = Ending(c.requests);
  const RunReport report = host.Run(store, options);
  ASSERT_EQ(report.result, noErr) << report.storeError;
  ASSERT_EQ(sink.rows.size(), static_cast<size_t>(kH));
  for (int32_t y = 0; y < kH; ++y) {
    EXPECT_EQ(sink.rows[static_cast<size_t>(y)], std::vector<uint8_t>(image.Pixel(0, y), image.Pixel(0, y) + kW * 3))
        << "row " << y;
  }
  ASSERT_EQ(gFake.delivered.size(), wholeDelivered.size());
  for (size_t i = 0; i < wholeDelivered.size(); ++i) EXPECT_EQ(gFake.delivered[i].in, wholeDelivered[i].in) << i;
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.back(), kH);
  EXPECT_LE(store.MostRowsHeld(), static_cast<size_t>(kH));
}

INSTANTIATE_TEST_SUITE_P(
    Commits, CanvasStoreTest,
    ::testing::Values(
        // Bands of tiles finishing out of order, the last tile of each band last.
        Case{"TilesOutOfOrder",
             {Tile(0, 6, 4, 11, 1), Tile(4, 0, 8, 6, 2), Tile(0, 0, 4, 6, 3), Tile(8, 0, 9, 11, 4),
              Tile(4, 6, 8, 11, 5)}},
        // A one-pixel commit first (as the module's own reads of the image make), then tiles
        // reading what earlier ones wrote where they overlap.
        Case{"OverlapsAndRepeats",
             {Tile(0, 0, 1, 1, 7), Tile(0, 0, 5, 8, 8), Tile(3, 5, 9, 11, 9), Tile(0, 7, 3, 11, 10),
              Tile(5, 0, 9, 6, 11)}},
        Case{"FilterRectangle", {Tile(2, 3, 7, 6, 12), Tile(2, 6, 7, 10, 13)}, true},
        Case{"Mask", {Tile(0, 0, 9, 11, 14)}, false, true},
        // A tile never committed: its rows go as they stand when the run completes.
        Case{"RowsLeftAtTheEnd", {Tile(0, 0, 9, 5, 15)}}),
    [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

TEST(CanvasStore, CommitAfterItsRowWasWrittenFailsTheRun) {
  FilterHost host{FilterModule{test::FakePluginMain, test::FakePluginResources}};
  RowsKept sink;
  sink.rowBytes = 6 * 3;
  CanvasStore store(6, 4, 0, 0, 0, sink);
  gFake = test::FakeState{};
  gFake.requests = Ending({Tile(0, 0, 2, 6, 1), Tile(1, 0, 3, 6, 2), Tile(3, 0, 4, 6, 3)});
  const RunReport report = host.Run(store, RunOptions{});
  EXPECT_EQ(report.result, kStoreFailed);
  EXPECT_EQ(report.storeError, "rows already written were asked for again");
  EXPECT_EQ(sink.rows.size(), 2u);
}

TEST(CanvasStore, SinkThatFailsStopsTheRunWithItsReason) {
  FilterHost host{FilterModule{test::FakePluginMain, test::FakePluginResources}};
  RowsKept sink;
  sink.rowBytes = 6 * 3;
  sink.failAt = 1;
  CanvasStore store(6, 4, 0, 0, 0, sink);
  gFake = test::FakeState{};
  gFake.requests = Ending({Tile(0, 0, 2, 6, 1), Tile(2, 0, 4, 6, 2)});
  const RunReport report = host.Run(store, RunOptions{});
  EXPECT_EQ(report.result, kStoreFailed);
  EXPECT_EQ(report.storeError, "no space left");
  EXPECT_EQ(sink.rows.size(), 1u);
}

}  // namespace
}  // namespace vx::app
