#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "core/settings.h"
#include "render/render_tile.h"
#include "render/star_field.h"
#include "render_test_support.h"

namespace vx {
namespace {

struct View {
  int32_t previewScale = 1;
  int32_t viewOriginX = 0;
  int32_t viewOriginY = 0;
};

// Renders `area` (target coordinates) cut into jobs of at most tileW x tileH, as the driver
// does, and returns the job rectangles' pixels, row-major over the area.
std::vector<Rgba> RenderArea(const Settings& s, const NoiseTables& t, const Rect& area, int32_t tileW,
                             int32_t tileH, const View& view = {}) {
  const int32_t w = area.Width();
  const int32_t h = area.Height();
  std::vector<Rgba> out(static_cast<size_t>(w) * h);
  std::vector<Rgba> buffer;
  for (int32_t top = 0; top < h; top += tileH) {
    for (int32_t left = 0; left < w; left += tileW) {
      TileJob job;
      job.rect = Rect{top, left, std::min(top + tileH, h), std::min(left + tileW, w)};
      job.renderArea = area;
      job.previewScale = view.previewScale;
      job.viewOriginX = view.viewOriginX;
      job.viewOriginY = view.viewOriginY;
      buffer.assign(static_cast<size_t>(TileBufferSize(job)), Rgba{-1, -1, -1, -1});
      RenderTile(s, t, job, buffer.data());
      const int32_t rowLength = job.rect.Width() + 2;
      for (int32_t y = job.rect.top; y < job.rect.bottom; ++y) {
        for (int32_t x = job.rect.left; x < job.rect.right; ++x) {
          out[static_cast<size_t>(y) * w + x] =
              buffer[static_cast<size_t>(y - job.rect.top + 1) * rowLength + (x - job.rect.left + 1)];
        }
      }
    }
  }
  return out;
}

uint64_t Fnv1a(const void* data, size_t size) {
  uint64_t h = 1469598103934665603ull;
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
  return h;
}

TEST(RenderTileTest, BufferGeometry) {
  TileJob job;
  job.rect = Rect{0, 0, 1, 1};
  EXPECT_EQ(TileBufferSize(job), 9);
  job.rect = Rect{128, 256, 200, 300};
  EXPECT_EQ(TileBufferSize(job), 46 * 74);
  job.rect = Rect{0, 0, 128, 128};
  EXPECT_EQ(TileBufferSize(job), 130 * 130);

  // The whole buffer is written; the border holds star light with alpha 1.
  std::vector<Rgba> buffer(130 * 130, Rgba{-1, -1, -1, -1});
  job.renderArea = Rect{40, 40, 1040, 840};
  RenderTile(Factory(), T(), job, buffer.data());
  for (const Rgba& p : buffer) {
    ASSERT_EQ(p.alpha, 1.0f);
    ASSERT_GE(p.red, 0.0f);
    ASSERT_GE(p.green, 0.0f);
    ASSERT_GE(p.blue, 0.0f);
  }
}

TEST(RenderTileTest, PictureDoesNotDependOnTheTiling) {
  const Settings s = Factory();
  const Rect area{13, 7, 13 + 150, 7 + 170};
  const std::vector<Rgba> reference = RenderArea(s, T(), area, 128, 128);
  struct Cut {
    int32_t w, h;
  };
  for (const Cut c : {Cut{170, 150}, Cut{37, 50}, Cut{1, 150}, Cut{64, 3}}) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    const std::vector<Rgba> other = RenderArea(s, T(), area, c.w, c.h);
    for (size_t i = 0; i < reference.size(); ++i) ASSERT_EQ(other[i], reference[i]) << i;
  }
}

// A tile rendered in parts, its stars and then bands of nebula rows in any order (as several
// workers share it), holds the bits of the tile rendered whole, border included.
TEST(RenderTileTest, PartsGiveTheWholeTile) {
  TileJob job;
  job.rect = Rect{128, 256, 128 + 112, 256 + 128};
  job.renderArea = Rect{40, 40, 1040, 840};
  std::vector<Rgba> whole(static_cast<size_t>(TileBufferSize(job)), Rgba{-1, -1, -1, -1});
  RenderTile(Factory(), T(), job, whole.data());
  struct Band {
    int32_t first, last;
  };
  const std::vector<std::vector<Band>> splits = {
      {{0, 28}, {28, 56}, {56, 84}, {84, 112}}, {{84, 112}, {0, 28}, {56, 84}, {28, 56}}, {{0, 111}, {111, 200}}};
  for (const auto& bands : splits) {
    std::vector<Rgba> parts(whole.size(), Rgba{-1, -1, -1, -1});
    TileJob part = job;
    part.part = TilePart::kStars;
    RenderTile(Factory(), T(), part, parts.data());
    part.part = TilePart::kNebulaRows;
    for (const Band& band : bands) {
      part.firstRow = band.first;
      part.lastRow = band.last;
      RenderTile(Factory(), T(), part, parts.data());
    }
    ASSERT_EQ(std::memcmp(parts.data(), whole.data(), whole.size() * sizeof(Rgba)), 0) << bands.size();
  }
}

TEST(RenderTileTest, WithoutCloudsTheStarFieldStays) {
  Settings s = Factory();
  s.a = 0;
  s.b = 0;
  TileJob job;
  job.rect = Rect{0, 0, 40, 60};
  job.renderArea = Rect{100, 200, 300, 400};
  std::vector<Rgba> rendered(static_cast<size_t>(TileBufferSize(job)));
  RenderTile(s, T(), job, rendered.data());

  std::vector<Rgba> stars(rendered.size());
  Tile tile;
  tile.pixels = stars.data();
  tile.x0 = 200;
  tile.y0 = 100;
  tile.x1 = 260;
  tile.y1 = 140;
  ClearTile(tile);
  DrawStars(T(), DeriveStarParams(s, 1), tile);
  EXPECT_EQ(rendered, stars);
  EXPECT_TRUE(std::any_of(stars.begin(), stars.end(), [](const Rgba& p) { return p.green > 0.1f; }));
}

TEST(RenderTileTest, PreviewKeepsStarsAtTheirImagePositions) {
  Settings s = Factory();
  s.a = 0;
  s.b = 0;
  s.starScale = 300;  // a scripted size: every star fills the 4-unit reach at both scales
  const std::vector<Rgba> full = RenderArea(s, T(), Rect{0, 0, 256, 256}, 128, 128);
  View preview;
  preview.previewScale = 2;
  const std::vector<Rgba> half = RenderArea(s, T(), Rect{0, 0, 128, 128}, 128, 128, preview);
  auto at = [](const std::vector<Rgba>& v, int32_t w, int32_t x, int32_t y) {
    return v[static_cast<size_t>(y) * w + x].green;
  };

  // Every star core of the full render (a local maximum) shows near half its position in the
  // preview.
  int32_t cores = 0;
  for (int32_t y = 2; y < 254; ++y) {
    for (int32_t x = 2; x < 254; ++x) {
      const float core = at(full, 256, x, y);
      if (core < 0.5f) continue;
      bool peak = true;
      for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) peak = peak && at(full, 256, x + dx, y + dy) <= core;
      }
      // Only stars wide enough to be sampled by the coarser preview grid: light still 2
      // render units from the core on every side (a small star may fall between the
      // preview's sample points, which is how a zoomed-out preview looks).
      for (auto [dx, dy] : {std::pair{-2, 0}, {2, 0}, {0, -2}, {0, 2}}) {
        peak = peak && at(full, 256, x + dx, y + dy) > 0.3f * core;
      }
      if (!peak) continue;
      ++cores;
      float best = 0.0f;
      for (int32_t py = y / 2 - 1; py <= y / 2 + 1; ++py) {
        for (int32_t px = x / 2 - 1; px <= x / 2 + 1; ++px) best = std::max(best, at(half, 128, px, py));
      }
      EXPECT_GT(best, 0.25f * core) << x << "," << y;
    }
  }
  EXPECT_GT(cores, 5);

  // Panning by whole preview pixels moves the picture, stars and clouds, by as many pixels.
  const Settings f = Factory();
  const std::vector<Rgba> still = RenderArea(f, T(), Rect{0, 0, 60, 80}, 32, 32, preview);
  View panned = preview;
  panned.viewOriginX = 2 * 9;
  panned.viewOriginY = 2 * 5;
  const std::vector<Rgba> moved = RenderArea(f, T(), Rect{0, 0, 60, 80}, 32, 32, panned);
  for (int32_t y = 0; y + 5 < 60; ++y) {
    for (int32_t x = 0; x + 9 < 80; ++x) {
      ASSERT_EQ(moved[static_cast<size_t>(y) * 80 + x], still[static_cast<size_t>(y + 5) * 80 + x + 9]);
    }
  }
}

TEST(RenderTileTest, FactoryReferencePicture) {
  TileJob job;
  job.rect = Rect{0, 128, 128, 256};
  job.renderArea = Rect{0, 0, 512, 512};
  std::vector<Rgba> buffer(static_cast<size_t>(TileBufferSize(job)));
  RenderTile(Factory(), T(), job, buffer.data());
  EXPECT_EQ(Fnv1a(buffer.data(), buffer.size() * sizeof(Rgba)), 17353273467981906526ull);
}

TEST(RenderTileTest, ScriptedValuesFarOutsideTheRangeAreSafe) {
  const int32_t extremes[] = {-100000, 100000, INT32_MIN, INT32_MAX, 108, -1, 0};
  int32_t Settings::*const params[] = {&Settings::a,       &Settings::density,    &Settings::brightness,
                                       &Settings::nebulaScale, &Settings::texture, &Settings::contrast,
                                       &Settings::starScale, &Settings::fibrousness, &Settings::depth,
                                       &Settings::opacity,  &Settings::b,          &Settings::color};
  TileJob job;
  job.rect = Rect{0, 0, 9, 11};
  job.renderArea = Rect{5, 3, 500, 500};
  std::vector<Rgba> buffer(static_cast<size_t>(TileBufferSize(job)));
  // Every parameter at each extreme at once, and each parameter alone at each extreme.
  for (int32_t v : extremes) {
    Settings s = Factory();
    s.randomSeed = v;
    for (auto m : params) s.*m = v;
    const auto t = MakeTables(v);
    RenderTile(s, *t, job, buffer.data());
    for (auto m : params) {
      Settings one = Factory();
      one.*m = v;
      RenderTile(one, T(), job, buffer.data());
    }
  }
  // Alternating ends.
  Settings mixed = Factory();
  for (size_t i = 0; i < std::size(params); ++i) mixed.*params[i] = (i % 2) ? 100000 : -100000;
  RenderTile(mixed, T(), job, buffer.data());
  for (size_t i = 0; i < std::size(params); ++i) mixed.*params[i] = (i % 2) ? -100000 : 100000;
  RenderTile(mixed, T(), job, buffer.data());
  for (const Rgba& p : buffer) EXPECT_EQ(p.alpha, 1.0f);
}

}  // namespace
}  // namespace vx
