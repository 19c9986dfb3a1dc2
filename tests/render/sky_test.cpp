#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "render/sky.h"
#include "render_test_support.h"

namespace vx {
namespace {

struct FrameCase {
  const char* name;
  SkyView view;
  int32_t x, y;
  float expected[3];
};

// The frames of the projections: where a picture's landmarks look.
TEST(SkyFrames, LandmarksLookWhereTheFramesSay) {
  const SkyView equirect{Projection::kEquirect, 256, 128, 0, 0};
  const SkyView dome{Projection::kDome, 129, 129, 0, 0};
  const FrameCase cases[] = {
      {"panorama centre", equirect, 128, 64, {1, 0, 0}},
      {"panorama left quarter", equirect, 64, 64, {0, 1, 0}},
      {"panorama right quarter", equirect, 192, 64, {0, -1, 0}},
      {"panorama top", equirect, 128, 0, {0, 0, 1}},
      {"dome centre", dome, 64, 64, {0, 0, 1}},
      {"dome bottom middle", dome, 64, 128, {1, 0, 0}},
      {"dome right middle", dome, 128, 64, {0, -1, 0}},
  };
  for (const FrameCase& c : cases) {
    float d[3];
    ASSERT_TRUE(SkyDirection(c.view, c.x, c.y, d)) << c.name;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(d[k], c.expected[k], 0.03f) << c.name << " axis " << k;
  }
  float d[3];
  EXPECT_FALSE(SkyDirection(dome, 0, 0, d)) << "a dome's corner shows no sky";
}

// A row's directions, worked out together, are each pixel's own, bit for bit: for every
// projection, across a dome's rim and past the picture's edge.
TEST(SkyFrames, RowDirectionsArePixelDirections) {
  const SkyView views[] = {{Projection::kEquirect, 96, 48, 0, 0},
                           {Projection::kCube, 64, 64, 3, 0},
                           {Projection::kCube, 64, 64, 5, 0, CubeFrame::kUnity},
                           {Projection::kDome, 65, 65, 0, 0},
                           {Projection::kPlane, 64, 64, 0, 0}};
  for (const SkyView& view : views) {
    for (const int32_t y : {0, 7, view.height - 1}) {
      constexpr int32_t kCount = 80;
      float x[kCount], yy[kCount], z[kCount], shown[kCount];
      SkyRowDirections(view, -5, y, kCount, x, yy, z, shown);
      for (int32_t i = 0; i < kCount; ++i) {
        float d[3] = {};
        const float one = SkyDirection(view, i - 5, y, d);
        const float row[4] = {x[i], yy[i], z[i], shown[i]}, pixel[4] = {d[0], d[1], d[2], one};
        EXPECT_EQ(std::memcmp(row, pixel, sizeof(row)), 0)
            << "projection " << static_cast<int>(view.projection) << " face " << view.face << " pixel " << i - 5 << ", " << y;
      }
    }
  }
}

// Every cube face in both frames: where its centre looks, and its right and top edges (the
// directions the picture's right and up lean to), in the panorama's frame (+X the centre, +Y
// left, +Z up). OpenGL's faces (and Godot's) seen from inside are mirrored: on +X the picture's
// right is the viewer's left. The left-handed (Unity's) faces are not: its front (+Z) is the
// panorama's centre, its right the viewer's right (-Y); its +X face, the six-sided skybox's
// "Left" slot, looks to the viewer's right.
TEST(SkyFrames, CubeFacesLookWhereTheirFrameSays) {
  struct FaceCase {
    CubeFrame frame;
    int32_t face;
    float centre[3], right[3], up[3];
  };
  constexpr CubeFrame gl = CubeFrame::kOpenGl, unity = CubeFrame::kUnity;
  const FaceCase cases[] = {
      {gl, 0, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},      {gl, 1, {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
      {gl, 2, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},      {gl, 3, {0, 0, -1}, {1, 0, 0}, {0, -1, 0}},
      {gl, 4, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}},     {gl, 5, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
      {unity, 0, {0, -1, 0}, {-1, 0, 0}, {0, 0, 1}}, {unity, 1, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
      {unity, 2, {0, 0, 1}, {0, -1, 0}, {-1, 0, 0}}, {unity, 3, {0, 0, -1}, {0, -1, 0}, {1, 0, 0}},
      {unity, 4, {1, 0, 0}, {0, -1, 0}, {0, 0, 1}},  {unity, 5, {-1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
  };
  constexpr int32_t n = 64;
  for (const FaceCase& c : cases) {
    const SkyView view{Projection::kCube, n, n, c.face, 0, c.frame};
    const char* frame = c.frame == gl ? "OpenGL" : "Unity";
    // The middle of the right edge and of the top edge look 45 degrees from the centre.
    const struct {
      const char* where;
      int32_t x, y;
      const float* toward;
    } points[] = {{"centre", n / 2, n / 2, nullptr}, {"right edge", n - 1, n / 2, c.right}, {"top edge", n / 2, 0, c.up}};
    for (const auto& p : points) {
      float d[3];
      ASSERT_TRUE(SkyDirection(view, p.x, p.y, d));
      for (int k = 0; k < 3; ++k) {
        const float expected = p.toward == nullptr ? c.centre[k] : (c.centre[k] + p.toward[k]) * std::sqrt(0.5f);
        EXPECT_NEAR(d[k], expected, 0.03f) << frame << " face " << c.face << ", " << p.where << ", axis " << k;
      }
    }
  }
}

// The dome's rim: its pixels show the share of them that the circle covers, so the circle's
// area is the sum of the shares, and a ring of pixels about the rim's length is partly covered.
TEST(SkyFrames, TheDomesRimIsCoveredNotCut) {
  for (int32_t n : {64, 201}) {
    const SkyView dome{Projection::kDome, n, n, 0, 0};
    double area = 0.0;
    int32_t partial = 0;
    for (int32_t y = 0; y < n; ++y) {
      for (int32_t x = 0; x < n; ++x) {
        float d[3];
        const float c = SkyDirection(dome, x, y, d);
        area += c;
        partial += c > 0.0f && c < 1.0f;
        if (c > 0.0f) {
          EXPECT_NEAR(d[0] * d[0] + d[1] * d[1] + d[2] * d[2], 1.0f, 1e-5f);
          EXPECT_GT(d[2], -1e-6f) << "a rim pixel looks below the horizon";
        }
      }
    }
    const double radius = n / 2.0;
    EXPECT_NEAR(area / (std::numbers::pi * radius * radius), 1.0, 0.002) << n;
    EXPECT_GT(partial, 2.0 * std::numbers::pi * radius * 0.9) << n;
    EXPECT_LT(partial, 2.0 * std::numbers::pi * radius * 2.0) << n;
  }
}

Settings Sky(int32_t seed) {
  Settings s = Factory();
  s.randomSeed = seed;
  s.density = 80;
  s.a = 60;
  s.b = 40;
  return s;
}

// Every direction of a row through the vector bodies gives the one-point reference's bits.
TEST(SkyBodies, VectorBodiesGiveTheReferenceBits) {
  const Settings s = Sky(11);
  const auto tables = MakeTables(s.randomSeed);
  const SkyView view{Projection::kEquirect, 512, 256, 0, 0};
  const SkyParams p = DeriveSkyParams(s, view);
  const auto sky = std::make_unique<SkyTables>();
  BuildSkyTables(*sky, s.randomSeed);
  std::vector<float> x, y, z;
  for (int32_t row = 0; row < 256; row += 3) {
    for (int32_t column = 0; column < 512; column += 5) {
      float d[3];
      SkyDirection(view, column, row, d);
      x.push_back(d[0]);
      y.push_back(d[1]);
      z.push_back(d[2]);
    }
  }
  std::vector<Rgba> many(x.size());
  SkyPoints(*tables, *sky, p, x.data(), y.data(), z.data(), many.data(), static_cast<int32_t>(x.size()));
  int32_t lit = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    const float d[3] = {x[i], y[i], z[i]};
    const Rgba one = SkyLight(*tables, *sky, p, d);
    ASSERT_EQ(std::memcmp(&one, &many[i], sizeof(Rgba)), 0) << i;
    lit += one.green > 0.05f;
  }
  EXPECT_GT(lit, static_cast<int32_t>(x.size()) / 4);
}

// The tile's points through the vector bodies give the reference's bits too, at the sizes
// where its lattices round differently (square, wide, tiny and odd).
TEST(SkyBodies, TheTileGivesTheReferenceBits) {
  const Settings s = Sky(12);
  const auto tables = MakeTables(s.randomSeed);
  for (auto [w, h] : {std::pair{256, 256}, {700, 190}, {37, 23}}) {
    const TileParams p = DeriveTileParams(s, w, h);
    std::vector<float> x, y;
    for (int32_t row = 0; row < h; row += 2) {
      for (int32_t column = 0; column < w; column += 3) {
        x.push_back(column + 0.5f);
        y.push_back(row + 0.5f);
      }
    }
    std::vector<Rgba> many(x.size());
    TorusPoints(*tables, p, x.data(), y.data(), many.data(), static_cast<int32_t>(x.size()));
    int32_t lit = 0;
    for (size_t i = 0; i < x.size(); ++i) {
      const Rgba one = TorusLight(*tables, p, x[i], y[i]);
      ASSERT_EQ(std::memcmp(&one, &many[i], sizeof(Rgba)), 0) << w << " x " << h << ", point " << i;
      lit += one.green > 0.05f;
    }
    EXPECT_GT(lit, static_cast<int32_t>(x.size()) / 4) << w << " x " << h;
  }
}

// The light of a whole view, row-major.
std::vector<Rgba> Render(const Settings& s, const SkyView& view) {
  const auto tables = MakeTables(s.randomSeed);
  std::vector<Rgba> out(static_cast<size_t>(view.width) * view.height);
  WorkerPool pool(4);
  EXPECT_TRUE(RenderSkyLight(s, *tables, view, Rect{0, 0, view.height, view.width}, out.data(), view.width, pool));
  return out;
}

float Difference(const Rgba& a, const Rgba& b) {
  return std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue);
}

// Clouds alone (no stars), whose light is smooth enough to show a seam.
Settings Clouds(int32_t seed) {
  Settings s = Sky(seed);
  s.brightness = 0;
  return s;
}

// The panorama wraps at its seam (-X) as smoothly as neighbouring columns meet inside.
TEST(SkySeams, ThePanoramaWrapsWithoutASeam) {
  const SkyView view{Projection::kEquirect, 512, 256, 0, 0};
  const std::vector<Rgba> sky = Render(Clouds(5), view);
  double across = 0.0, inside = 0.0;
  for (int32_t y = 0; y < view.height; ++y) {
    const Rgba* row = sky.data() + static_cast<size_t>(y) * view.width;
    across += Difference(row[view.width - 1], row[0]);
    inside += Difference(row[view.width / 2], row[view.width / 2 + 1]);
  }
  EXPECT_LE(across, 1.5 * inside) << "across the seam " << across << ", inside " << inside;
}

// The tile wraps left-right and top-bottom as smoothly as neighbouring columns and rows meet
// inside, at sizes whose lattices round differently; and past its edge it is itself again,
// stars and all.
TEST(SkySeams, TheTileWrapsBothWays) {
  for (auto [w, h] : {std::pair{256, 256}, {384, 160}, {61, 97}}) {
    const SkyView view{Projection::kTile, w, h, 0, 0};
    const std::vector<Rgba> tile = Render(Clouds(7), view);
    auto at = [&](int32_t x, int32_t y) { return tile[static_cast<size_t>(y) * w + x]; };
    // Across the wrap, against every pair of neighbouring columns (rows) inside: a seam stands
    // out above them all, as two unrelated columns (half the tile apart) do.
    auto columns = [&](int32_t x0, int32_t x1) {
      double d = 0.0;
      for (int32_t y = 0; y < h; ++y) d += Difference(at(x0, y), at(x1, y));
      return d;
    };
    auto rows = [&](int32_t y0, int32_t y1) {
      double d = 0.0;
      for (int32_t x = 0; x < w; ++x) d += Difference(at(x, y0), at(x, y1));
      return d;
    };
    double insideX = 0.0, insideY = 0.0;
    for (int32_t x = 0; x + 1 < w; ++x) insideX = std::max(insideX, columns(x, x + 1));
    for (int32_t y = 0; y + 1 < h; ++y) insideY = std::max(insideY, rows(y, y + 1));
    const double acrossX = columns(w - 1, 0), acrossY = rows(h - 1, 0);
    EXPECT_LE(acrossX, insideX) << w << " x " << h << ": left-right " << acrossX << ", inside at most " << insideX;
    EXPECT_LE(acrossY, insideY) << w << " x " << h << ": top-bottom " << acrossY << ", inside at most " << insideY;
    EXPECT_GT(columns(0, w / 2), 2.0 * insideX) << w << " x " << h << ": unrelated columns differ more";
  }
  // With its stars: the band beyond the bottom right corner is the top left corner.
  const Settings s = Sky(4);
  const auto tables = MakeTables(s.randomSeed);
  const SkyView view{Projection::kTile, 200, 120, 0, 0};
  WorkerPool pool(2);
  std::vector<Rgba> corner(16 * 16), beyond(16 * 16);
  ASSERT_TRUE(RenderSkyLight(s, *tables, view, Rect{0, 0, 16, 16}, corner.data(), 16, pool));
  ASSERT_TRUE(RenderSkyLight(s, *tables, view, Rect{120, 200, 136, 216}, beyond.data(), 16, pool));
  float worst = 0.0f, lit = 0.0f;
  for (size_t i = 0; i < corner.size(); ++i) {
    worst = std::max(worst, Difference(corner[i], beyond[i]));
    lit = std::max(lit, corner[i].green);
  }
  EXPECT_LT(worst, 1e-3f);
  EXPECT_GT(lit, 0.2f) << "a star in the corner";
}

// Every one of the cube's twelve edges: the two faces' pixels along it differ no more than
// neighbouring rows inside a face.
void ExpectCubeFacesMeet(CubeFrame frame) {
  constexpr int32_t n = 96;
  std::vector<std::vector<Rgba>> faces;
  for (int32_t f = 0; f < kCubeFaces; ++f) faces.push_back(Render(Clouds(6), SkyView{Projection::kCube, n, n, f, 0, frame}));
  // The border pixels of every face with their directions; each is matched with the nearest
  // border pixel of another face.
  struct Edge {
    int32_t face, x, y;
    float d[3];
  };
  std::vector<Edge> border;
  for (int32_t f = 0; f < kCubeFaces; ++f) {
    for (int32_t i = 0; i < n; ++i) {
      for (auto [x, y] : {std::pair{i, 0}, {i, n - 1}, {0, i}, {n - 1, i}}) {
        Edge e{f, x, y, {}};
        SkyDirection(SkyView{Projection::kCube, n, n, f, 0, frame}, x, y, e.d);
        border.push_back(e);
      }
    }
  }
  double across = 0.0, inside = 0.0;
  int32_t pairs = 0;
  for (const Edge& e : border) {
    float best = 10.0f;
    const Edge* match = nullptr;
    for (const Edge& o : border) {
      if (o.face == e.face) continue;
      const float dot = e.d[0] * o.d[0] + e.d[1] * o.d[1] + e.d[2] * o.d[2];
      if (1.0f - dot < best) {
        best = 1.0f - dot;
        match = &o;
      }
    }
    ASSERT_NE(match, nullptr);
    across += Difference(faces[e.face][e.y * n + e.x], faces[match->face][match->y * n + match->x]);
    // The same pixel and its neighbour one step into the face.
    const int32_t ix = e.x == 0 ? 1 : e.x == n - 1 ? n - 2 : e.x;
    const int32_t iy = e.x == 0 || e.x == n - 1 ? e.y : e.y == 0 ? 1 : n - 2;
    inside += Difference(faces[e.face][e.y * n + e.x], faces[e.face][iy * n + ix]);
    ++pairs;
  }
  EXPECT_EQ(pairs, kCubeFaces * 4 * n);
  EXPECT_LE(across, 1.5 * inside) << "frame " << static_cast<int>(frame) << ": across the edges " << across
                                  << ", inside " << inside;
}

TEST(SkySeams, TheCubesFacesMeetWithoutASeam) {
  for (CubeFrame frame : {CubeFrame::kOpenGl, CubeFrame::kUnity}) ExpectCubeFacesMeet(frame);
}

// A direction has one colour: a cube face and the panorama of the same scale agree within
// what sampling a smooth field at two grids gives.
TEST(SkySeams, CubeAndPanoramaShowOneSky) {
  constexpr int32_t n = 64;
  const Settings s = Clouds(8);
  const SkyView panorama{Projection::kEquirect, 4 * n * 4, 2 * n * 4, 0, 4 * n};  // 4 x finer
  const std::vector<Rgba> pano = Render(s, panorama);
  double total = 0.0, spread = 0.0;
  int32_t count = 0;
  for (int32_t f = 0; f < kCubeFaces; ++f) {
    const SkyView face{Projection::kCube, n, n, f, 0};
    const std::vector<Rgba> cube = Render(s, face);
    for (int32_t y = 2; y < n; y += 7) {
      for (int32_t x = 2; x < n; x += 7) {
        float d[3];
        SkyDirection(face, x, y, d);
        const double longitude = std::atan2(d[1], d[0]), latitude = std::asin(std::clamp(d[2], -1.0f, 1.0f));
        const int32_t px = std::clamp(static_cast<int32_t>((0.5 - longitude / (2 * std::numbers::pi)) * panorama.width),
                                      0, panorama.width - 1);
        const int32_t py = std::clamp(static_cast<int32_t>((0.5 - latitude / std::numbers::pi) * panorama.height), 0,
                                      panorama.height - 1);
        const Rgba& a = cube[y * n + x];
        total += Difference(a, pano[static_cast<size_t>(py) * panorama.width + px]);
        spread += a.red + a.green + a.blue;
        ++count;
      }
    }
  }
  EXPECT_LT(total / count, 0.03 * spread / count) << "mean difference " << total / count;
}

// Stars per solid angle, measured as the solid angle their light covers (which the stars'
// sizes bound, unlike their brightness): a cap around each pole against a band around the
// equator of the same solid angle.
TEST(SkyStars, AsManyStarsNearThePolesAsAtTheEquator) {
  for (int32_t seed : {1, 2, 9}) {
    Settings s = Sky(seed);
    s.a = s.b = 0;
    const SkyView view{Projection::kEquirect, 2048, 1024, 0, 0};
    const std::vector<Rgba> sky = Render(s, view);
    double caps = 0.0, band = 0.0, capAngle = 0.0, bandAngle = 0.0;
    for (int32_t y = 0; y < view.height; ++y) {
      const double latitude = std::numbers::pi * (0.5 - (y + 0.5) / view.height);
      const double weight = std::cos(latitude);  // each pixel's solid angle, up to a constant
      int32_t lit = 0;
      for (int32_t x = 0; x < view.width; ++x) lit += sky[static_cast<size_t>(y) * view.width + x].green > 1e-3f;
      if (std::abs(latitude) > std::asin(1.0 - 0.2)) {
        caps += lit * weight;
        capAngle += view.width * weight;
      } else if (std::abs(latitude) < std::asin(0.2)) {
        band += lit * weight;
        bandAngle += view.width * weight;
      }
    }
    const double atPoles = caps / capAngle, atEquator = band / bandAngle;
    EXPECT_NEAR(atPoles / atEquator, 1.0, 0.1) << "seed " << seed << ": " << atPoles << " of the sky lit at the poles, "
                                               << atEquator << " at the equator";
  }
}

// The same star, on a face of the reference size and on one four times as fine, gives the
// same light in total (its pixels' light times their solid angle).
TEST(SkyStars, AStarHasTheSameTotalLightAtAnyResolution) {
  Settings s = Sky(3);
  s.a = s.b = 0;
  s.density = 10;
  constexpr int32_t n = 256;
  auto light = [&](int32_t size, double cx, double cy, double radius) {
    const SkyView view{Projection::kCube, size, size, 0, n};
    const std::vector<Rgba> face = Render(s, view);
    double total = 0.0;
    for (int32_t y = 0; y < size; ++y) {
      for (int32_t x = 0; x < size; ++x) {
        const double u = (x + 0.5) / size, v = (y + 0.5) / size;
        if (std::hypot(u - cx, v - cy) > radius) continue;
        const double sc = 2 * u - 1, tc = 2 * v - 1;
        const double solid = (2.0 / size) * (2.0 / size) / std::pow(1 + sc * sc + tc * tc, 1.5);
        const Rgba& p = face[static_cast<size_t>(y) * size + x];
        total += (p.red + p.green + p.blue) * solid;
      }
    }
    return total;
  };
  // The brightest star of the reference face, and the light around it at both sizes.
  const SkyView reference{Projection::kCube, n, n, 0, n};
  const std::vector<Rgba> face = Render(s, reference);
  const auto brightest = std::max_element(face.begin(), face.end(), [](const Rgba& a, const Rgba& b) {
    return a.green < b.green;
  });
  const int32_t at = static_cast<int32_t>(brightest - face.begin());
  ASSERT_GT(brightest->green, 0.2f);
  const double cx = (at % n + 0.5) / n, cy = (at / n + 0.5) / n, radius = 5.0 / n;
  const double coarse = light(n, cx, cy, radius), fine = light(4 * n, cx, cy, radius);
  EXPECT_NEAR(fine / coarse, 1.0, 0.1) << coarse << " on the reference face, " << fine << " four times as fine";
}

}  // namespace
}  // namespace vx
