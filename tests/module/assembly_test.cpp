#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <utility>

#include "glue/glue.h"
#include "render/pixel_assembly.h"

namespace vx {
namespace {

// A target with one source colour and one mask value everywhere; it keeps what is written.
class FakeTarget final : public AssemblyTarget {
 public:
  Rgba source{0.2f, 0.4f, 0.6f, 1.0f};
  float mask = 1.0f;
  std::map<std::pair<int, int>, Rgba> written;

  Rgba ReadSource(int32_t, int32_t) override { return source; }
  float ReadMask(int32_t, int32_t) override { return mask; }
  void Write(int32_t x, int32_t y, const Rgba& p) override { written[{x, y}] = p; }
};

Rgba Assemble(FakeTarget& target, Rgba rendered, int x = 0, int y = 0) {
  AssemblePixel(target, x, y, rendered);
  return target.written.at({x, y});
}

TEST(HighlightSpill, SpreadsTheExcessOfOneBrightChannel) {
  Rgba p{2.0f, 0.5f, 0.5f, 1.0f};
  HighlightSpill(p);
  EXPECT_EQ(p.red, 2.0f);
  EXPECT_EQ(p.green, 0.6171875f);
  EXPECT_EQ(p.blue, 0.6171875f);

  Rgba core{1.5f, 0.0f, 0.0f, 1.0f};
  HighlightSpill(core);
  EXPECT_EQ(core, (Rgba{1.5f, 0.05859375f, 0.05859375f, 1.0f}));
}

TEST(HighlightSpill, CasesByChannelsAboveOne) {
  struct Case {
    Rgba in, out;
  };
  const Case cases[] = {
      {{0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 1}},       // none
      {{2.0f, 2.0f, 2.0f, 1}, {2.0f, 2.0f, 2.0f, 1}},       // all three
      {{2.0f, 2.0f, 0.0f, 1}, {2.0f, 2.0f, 0.46875f, 1}},   // red and green: blue += e
      {{0.0f, 1.5f, 1.5f, 1}, {0.234375f, 1.5f, 1.5f, 1}},  // green and blue: red += e
      // Green alone over: blue overflows after its half and passes the rest back to red.
      {{0.0f, 5.0f, 0.9f, 1}, {0.8375f, 5.0f, 1.36875f, 1}},
  };
  for (const Case& c : cases) {
    Rgba p = c.in;
    HighlightSpill(p);
    EXPECT_FLOAT_EQ(p.red, c.out.red);
    EXPECT_FLOAT_EQ(p.green, c.out.green);
    EXPECT_FLOAT_EQ(p.blue, c.out.blue);
  }
}

TEST(Over, BlendsByCoverage) {
  EXPECT_EQ(Over({1, 1, 1, 0}, {0.5f, 0.5f, 0.5f, 1}), (Rgba{0.5f, 0.5f, 0.5f, 1}));
  const Rgba half = Over({1, 0, 0, 0.5f}, {0, 0, 1, 1});
  EXPECT_FLOAT_EQ(half.red, 0.5f);
  EXPECT_FLOAT_EQ(half.blue, 0.5f);
  EXPECT_FLOAT_EQ(half.alpha, 1.0f);
  // Two half-covered layers cover three quarters.
  EXPECT_FLOAT_EQ(Over({1, 1, 1, 0.5f}, {0, 0, 0, 0.5f}).alpha, 0.75f);
}

TEST(AssemblePixel, NormalGlueShowsTheSpilledRenderingLimitedToOne) {
  FakeTarget target;
  // Negative green is raised to 0; red's excess of 2 spills 0.234375 into green and blue.
  EXPECT_EQ(Assemble(target, {3.0f, -1.0f, 0.25f, 1.0f}), (Rgba{1.0f, 0.234375f, 0.484375f, 1.0f}));
}

TEST(AssemblePixel, GreyscaleSeesEqualChannels) {
  FakeTarget target;
  target.greyscale = true;
  const Rgba out = Assemble(target, {0.5f, 0.25f, 0.125f, 1.0f});
  EXPECT_EQ(out.red, out.green);
  EXPECT_EQ(out.green, out.blue);
  // The glue works in 15-bit steps.
  EXPECT_NEAR(out.green, 0.3f * 0.5f + 0.59f * 0.25f + 0.11f * 0.125f, 1.0 / 32768);
}

TEST(AssemblePixel, FloatOutputSkipsGlueAndSpill) {
  FakeTarget target;
  target.highDynamicRange = true;
  target.glueMode = 6;  // any mode: not applied
  EXPECT_EQ(Assemble(target, {3.5f, 0.5f, 1e9f, 1.0f}), (Rgba{3.5f, 0.5f, 65535.0f, 1.0f}));
}

TEST(AssemblePixel, SelectionBlendsWithTheSource) {
  FakeTarget target;
  target.mask = 0.0f;
  EXPECT_EQ(Assemble(target, {1, 1, 1, 1}), target.source);
  target.mask = 0.5f;
  const Rgba half = Assemble(target, {1.0f, 1.0f, 1.0f, 1.0f}, 1, 0);
  EXPECT_FLOAT_EQ(half.red, 0.6f);
  EXPECT_FLOAT_EQ(half.blue, 0.8f);
}

TEST(AssemblePixel, PartialCoverageFlattensInTheFinalRenderOnly) {
  // Starbright turns brightness into coverage: a dim rendering covers little.
  const Rgba dim{0.1f, 0.1f, 0.1f, 1.0f};
  const Rgba glued = Glue(dim, {0.2f, 0.4f, 0.6f, 1.0f}, kGlueStarbright);
  ASSERT_LT(glued.alpha, 1.0f);

  FakeTarget flat;
  flat.glueMode = kGlueStarbright;
  EXPECT_EQ(Assemble(flat, dim).alpha, 1.0f);  // flattened onto the opaque source

  FakeTarget layer;
  layer.glueMode = kGlueStarbright;
  layer.editableTransparency = true;
  EXPECT_LT(Assemble(layer, dim).alpha, 1.0f);  // the layer keeps its transparency

  // The preview shows the checkerboard through: white squares and grey squares differ.
  FakeTarget preview;
  preview.renderTarget = 1;
  preview.glueMode = kGlueStarbright;
  const Rgba onWhite = Assemble(preview, dim, 0, 0);
  const Rgba onGrey = Assemble(preview, dim, 8, 0);
  EXPECT_EQ(onWhite.alpha, 1.0f);
  EXPECT_GT(onWhite.green, onGrey.green);
}

// The two halves that the render driver runs (the first on a worker, the second on the host's
// thread, by rows) give what AssemblePixel gives, bit for bit.
TEST(AssembleRow, EqualsAssemblePixel) {
  const Rgba rendered[] = {{2.0f, 0.5f, 0.5f, 1.0f}, {0.1f, 0.2f, 0.3f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f},
                           {1.5f, 1.2f, 0.2f, 1.0f}, {0.7f, 0.9f, 0.05f, 0.6f}, {0.3f, 0.3f, 3.0f, 1.0f}};
  constexpr int32_t kCount = sizeof rendered / sizeof rendered[0];
  const Rgba sources[kCount] = {{0.2f, 0.4f, 0.6f, 1.0f}, {0.9f, 0.1f, 0.0f, 0.5f}, {1.0f, 1.0f, 1.0f, 1.0f},
                                {0.0f, 0.0f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.5f, 1.0f}, {0.3f, 0.8f, 0.2f, 1.0f}};
  const float masks[kCount] = {1.0f, 0.5f, 0.0f, 1.0f, 0.25f, 1.0f};
  for (int32_t glue : {1, 4, 10, 15, 28, 53, 63, 0, 99}) {
    for (int32_t renderTarget : {0, 1, 2}) {
      for (bool hdr : {false, true}) {
        for (bool grey : {false, true}) {
          SCOPED_TRACE(::testing::Message() << "glue " << glue << " target " << renderTarget << " hdr " << hdr
                                            << " grey " << grey);
          AssemblyMode mode;
          mode.renderTarget = renderTarget;
          mode.glueMode = glue;
          mode.highDynamicRange = hdr;
          mode.greyscale = grey;
          Rgba prepared[kCount];
          std::copy(std::begin(rendered), std::end(rendered), prepared);
          PrepareRendered(mode, prepared, kCount);
          Rgba rows[kCount];
          AssembleRow(mode, 5, 9, kCount, prepared, sources, masks, rows);
          for (int32_t i = 0; i < kCount; ++i) {
            FakeTarget one;
            static_cast<AssemblyMode&>(one) = mode;
            one.source = sources[i];
            one.mask = masks[i];
            const Rgba want = Assemble(one, rendered[i], 5 + i, 9);
            EXPECT_EQ(std::memcmp(&rows[i], &want, sizeof want), 0) << i;
          }
        }
      }
    }
  }
}

// A row that SettleRow finishes on the worker holds what AssembleRow gives without a mask,
// whatever the source; a row whose results need the source is left as it was. The common
// case, an opaque rendering glued without the source, is finished.
TEST(SettleRow, FinishesOnlyRowsThatNeedNoSource) {
  const Rgba opaque[] = {{2.0f, 0.5f, 0.5f, 1.0f}, {0.1f, 0.2f, 0.3f, 1.0f}, {1.5f, 1.2f, 0.2f, 1.0f}};
  const Rgba partial[] = {{0.1f, 0.2f, 0.3f, 1.0f}, {0.7f, 0.9f, 0.05f, 0.6f}, {0.0f, 0.0f, 0.0f, 1.0f}};
  constexpr int32_t kCount = 3;
  const Rgba sourcesA[kCount] = {{0.2f, 0.4f, 0.6f, 1.0f}, {0.9f, 0.1f, 0.0f, 0.5f}, {1.0f, 1.0f, 1.0f, 1.0f}};
  const Rgba sourcesB[kCount] = {{0.0f, 0.0f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.5f, 1.0f}, {0.3f, 0.8f, 0.2f, 1.0f}};
  int32_t finished = 0;
  for (const Rgba* rendered : {opaque, partial}) {
    for (int32_t glue : {1, 4, 15, 53, 0, 99}) {
      for (int32_t renderTarget : {0, 1, 2}) {
        for (bool hdr : {false, true}) {
          for (bool editable : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "partial " << (rendered == partial) << " glue " << glue
                                              << " target " << renderTarget << " hdr " << hdr << " editable "
                                              << editable);
            AssemblyMode mode;
            mode.renderTarget = renderTarget;
            mode.glueMode = glue;
            mode.highDynamicRange = hdr;
            mode.editableTransparency = editable;
            Rgba prepared[kCount];
            std::copy(rendered, rendered + kCount, prepared);
            PrepareRendered(mode, prepared, kCount);
            Rgba settled[kCount];
            std::copy(std::begin(prepared), std::end(prepared), settled);
            if (!SettleRow(mode, 5, 9, kCount, settled)) {
              EXPECT_EQ(std::memcmp(settled, prepared, sizeof settled), 0);
              continue;
            }
            ++finished;
            for (const Rgba* sources : {sourcesA, sourcesB}) {
              Rgba rows[kCount];
              AssembleRow(mode, 5, 9, kCount, prepared, sources, nullptr, rows);
              EXPECT_EQ(std::memcmp(settled, rows, sizeof rows), 0);
            }
          }
        }
      }
    }
  }
  EXPECT_GT(finished, 0);
  AssemblyMode factory;
  Rgba row[kCount];
  std::copy(std::begin(opaque), std::end(opaque), row);
  PrepareRendered(factory, row, kCount);
  EXPECT_TRUE(SettleRow(factory, 0, 0, kCount, row));
  AssemblyMode readsSource;
  readsSource.glueMode = 4;
  EXPECT_FALSE(SettleRow(readsSource, 0, 0, kCount, row));
}

TEST(AssemblePixel, NanAndHugeRenderingsStayInRange) {
  FakeTarget target;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Rgba out = Assemble(target, {nan, 1e30f, -1e30f, nan});
  for (float v : {out.red, out.green, out.blue, out.alpha}) {
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 1.0f);
  }
}

}  // namespace
}  // namespace vx
