// The region render against the whole program: a rectangle rendered into a buffer, with no
// host, gives the bytes that `vellastrix apply` writes for it, on any number of threads and
// with another render running beside it in the same process.

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "core/parameters.h"
#include "raw_images.h"
#include "render/region_render.h"
#ifndef _WIN32
#include "run_program.h"
#endif

namespace vx::test {
namespace {

Settings Factory() {
  Settings s;
  SetFactoryDefaults(s);
  return s;
}

// The region's samples as an RGB raster of the rectangle, samples in the machine's order.
Raster Region(const Settings& s, const Rect& rect, const Composite& composite, WorkerPool& pool) {
  NoiseTables tables;
  BuildNoiseTables(tables, s.randomSeed);
  Raster r{rect.Width(), rect.Height(), 3, composite.depth, {}};
  const ptrdiff_t rowBytes = static_cast<ptrdiff_t>(rect.Width()) * CompositePixelBytes(composite);
  r.samples.resize(static_cast<size_t>(rowBytes) * rect.Height());
  EXPECT_TRUE(RenderRegionSamples(s, tables, rect, composite, r.samples.data(), rowBytes, pool));
  return r;
}

#ifndef _WIN32
// 16-bit samples from the filter's scale, in the machine's order, to the file's as the program
// writes them: (s * 65535 + 16384) / 32768, 65535 from 32768 on, big-endian.
Raster AsFile(Raster r) {
  if (r.depth != 16) return r;
  for (size_t i = 0; i < r.samples.size(); i += 2) {
    uint16_t s;
    std::memcpy(&s, &r.samples[i], 2);
    const uint32_t file = s >= 32768 ? 65535 : (uint32_t{s} * 65535 + 16384) / 32768;
    r.samples[i] = static_cast<uint8_t>(file >> 8);
    r.samples[i + 1] = static_cast<uint8_t>(file);
  }
  return r;
}
#endif

// The pinned "factory canvas 520 x 260" picture (tests/e2e/pinned_test.cpp): the factory
// settings over a #203040 canvas.
constexpr uint64_t kFactoryCanvasPin = 0xe1333021fe886955ull;
const Rect kFactoryCanvas{0, 0, 260, 520};
Composite FactoryCanvas() {
  Composite c;
  c.canvas = {0x20 / 255.0f, 0x30 / 255.0f, 0x40 / 255.0f, 1.0f};
  c.glueMode = Factory().glueMode;
  return c;
}

TEST(RegionRender, GivesThePinnedCanvasOnAnyNumberOfThreads) {
  const Settings s = Factory();
  for (int32_t threads : {0, 1, 4, 15}) {
    WorkerPool pool(threads);
    EXPECT_EQ(Fnv1a(Region(s, kFactoryCanvas, FactoryCanvas(), pool)), kFactoryCanvasPin) << threads << " threads";
  }
}

// Against the program: on Linux, where the program writes every format.
#ifndef _WIN32
class RegionAgainstProgram : public ProgramTest {
 protected:
  // A second picture: another seed and cloud, a glue mode that reads the canvas, over a
  // rectangle that starts inside a tile, as the program writes it.
  const Settings screen_ = [] {
    Settings s = Factory();
    s.randomSeed = 77;
    s.glueMode = 10;  // screen
    s.a = 60;
    return s;
  }();
  const Rect rect_{37, 53, 301, 611};
  // The #405060 image of the given depth: the built-in 8-bit canvas, a 16-bit PNG or a float
  // TIFF, and the canvas colour that the filter reads from it.
  Composite ScreenCanvas(int32_t depth = 8) const {
    Composite c;
    c.depth = depth;
    c.glueMode = screen_.glueMode;
    float* channel[] = {&c.canvas.red, &c.canvas.green, &c.canvas.blue};
    for (int i = 0; i < 3; ++i) {
      const uint32_t byte = 0x40 + 0x10 * i;
      // A 16-bit file sample v reaches the filter as (v * 32768 + 32767) / 65535.
      *channel[i] = depth == 16 ? static_cast<float>((byte * 257 * 32768 + 32767) / 65535) * (1.0f / 32768.0f)
                                : static_cast<float>(byte) * (1.0f / 255.0f);
    }
    return c;
  }

  // The rectangle's samples of the program's 700 x 400 picture at the depth, as the file holds
  // them.
  Raster ProgramRegion(int32_t depth = 8) {
    std::vector<std::string> args = {"apply", "--canvas", "700x400:#405060"};
    if (depth != 8) {
      const Composite c = ScreenCanvas(depth);
      Raster in{700, 400, 3, depth, {}};
      for (int32_t i = 0; i < 700 * 400; ++i) {
        for (int32_t channel = 0; channel < 3; ++channel) {
          if (depth == 16) {
            const uint16_t file = static_cast<uint16_t>((0x40 + 0x10 * channel) * 257);
            in.samples.push_back(static_cast<uint8_t>(file >> 8));
            in.samples.push_back(static_cast<uint8_t>(file));
          } else {
            const float v = channel == 0 ? c.canvas.red : channel == 1 ? c.canvas.green : c.canvas.blue;
            const auto* bytes = reinterpret_cast<const uint8_t*>(&v);
            in.samples.insert(in.samples.end(), bytes, bytes + 4);
          }
        }
      }
      const std::string name = depth == 16 ? "in.png" : "in.tif";
      EXPECT_TRUE(depth == 16 ? WritePng(Path(name), in) : WriteFloatTiff(Path(name), in));
      args = {"apply", name};
    }
    const std::string out = depth == 32 ? "out.tif" : "out.png";
    args.insert(args.end(), {out, "--quiet", "--rect", "37,53,301,611", "--set", "random seed=77", "--set",
                             "glue=screen", "--set", "A=60"});
    const ProgramResult run = Run(args);
    EXPECT_EQ(run.exit, 0) << run.err;
    Raster whole, part{rect_.Width(), rect_.Height(), 3, depth, {}};
    EXPECT_TRUE(depth == 32 ? ReadTiff(Path(out), whole) : ReadPng(Path(out), whole));
    const size_t pixelBytes = 3 * static_cast<size_t>(depth) / 8;
    for (int32_t y = rect_.top; y < rect_.bottom; ++y) {
      const uint8_t* row = whole.samples.data() + (static_cast<size_t>(y) * whole.width + rect_.left) * pixelBytes;
      part.samples.insert(part.samples.end(), row, row + rect_.Width() * pixelBytes);
    }
    return part;
  }
};

TEST_F(RegionAgainstProgram, GivesTheProgramsRectangleAtEveryDepth) {
  for (int32_t depth : {8, 16, 32}) {
    const Raster expected = ProgramRegion(depth);
    for (int32_t threads : {1, 4, 15}) {
      WorkerPool pool(threads);
      const Raster region = AsFile(Region(screen_, rect_, ScreenCanvas(depth), pool));
      EXPECT_TRUE(region.samples == expected.samples) << depth << " bits, " << threads << " threads";
    }
  }
}

// Two renders at once, each on a pool of its own and both on one lent pool, give the bytes
// each gives alone.
TEST_F(RegionAgainstProgram, TwoRendersAtOnceGiveTheirOwnBytes) {
  const Raster expected = ProgramRegion();
  auto both = [&](WorkerPool& first, WorkerPool& second) {
    Raster factory, screen;
    std::thread other([&] { factory = Region(Factory(), kFactoryCanvas, FactoryCanvas(), first); });
    screen = Region(screen_, rect_, ScreenCanvas(), second);
    other.join();
    EXPECT_EQ(Fnv1a(factory), kFactoryCanvasPin);
    EXPECT_TRUE(screen.samples == expected.samples);
  };
  WorkerPool a(4), b(15);
  both(a, b);
  WorkerPool shared(15);
  both(shared, shared);
}

#endif  // _WIN32

}  // namespace
}  // namespace vx::test
