#include "render/sky.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "render/nebulae.h"
#include "render/star_field.h"

namespace vx {

namespace {

constexpr double kPi = std::numbers::pi;

// The cube's faces in OpenGL's orientation: the direction, in the cube's frame, of face
// coordinates (sc, tc) in [-1, 1], sc to the right and tc down the face's picture.
struct CubeFace {
  int32_t axis;   // of the face's normal
  float sign;     // of the normal
  int32_t sAxis;  // that sc runs along, with its sign
  float sSign;
  int32_t tAxis;  // that tc runs along, with its sign
  float tSign;
};
constexpr CubeFace kCubeFace[kCubeFaces] = {
    {0, 1, 2, -1, 1, -1},  // +X: sc = -z, tc = -y
    {0, -1, 2, 1, 1, -1},  // -X: sc = +z, tc = -y
    {1, 1, 0, 1, 2, 1},    // +Y: sc = +x, tc = +z
    {1, -1, 0, 1, 2, -1},  // -Y: sc = +x, tc = -z
    {2, 1, 0, 1, 1, -1},   // +Z: sc = +x, tc = -y
    {2, -1, 0, -1, 1, -1}, // -Z: sc = -x, tc = -y
};

// The radius of the sphere, in pixels of a picture of the projection at `size`, on which one
// pixel spans one unit: at the coarsest place of the picture (the middle of a cube face).
double CoarsestRadius(Projection projection, double size) {
  switch (projection) {
    case Projection::kCube: return size / 2.0;        // a face spans tan from -1 to 1
    case Projection::kEquirect: return size / (2.0 * kPi);
    case Projection::kDome: return size / kPi;        // 180 degrees across
    case Projection::kPlane: break;
  }
  return 1.0;
}

// The same on average over the picture: the radius that the reference size gives.
double ReferenceRadius(Projection projection, double size) {
  switch (projection) {
    case Projection::kCube: return 2.0 * size / kPi;  // a face spans 90 degrees
    default: return CoarsestRadius(projection, size);
  }
}

void Store(double x, double y, double z, float direction[3]) {
  const double length = std::sqrt(x * x + y * y + z * z);
  direction[0] = static_cast<float>(x / length);
  direction[1] = static_cast<float>(y / length);
  direction[2] = static_cast<float>(z / length);
}

// The sky's light over a job's tile: the directions of a row, then their light.
class SkyTileLight final : public TileLight {
 public:
  SkyTileLight(const NoiseTables& tables, const SkyTables& sky, const SkyParams& params, const SkyView& view,
               const Rect& rect)
      : tables_(tables), sky_(sky), params_(params), view_(view), rect_(rect) {}

  void Render(const DispatchJob& job, const JobPart& part, Rgba* tile) const override {
    const int32_t w = job.rect.Width();
    float x[kTileSize], y[kTileSize], z[kTileSize];
    int32_t index[kTileSize];
    Rgba light[kTileSize];
    for (int32_t row = part.firstRow; row < part.lastRow; ++row) {
      Rgba* out = tile + static_cast<ptrdiff_t>(row + 1) * (w + 2) + 1;
      const int32_t py = rect_.top + job.rect.top + row;
      int32_t count = 0;
      for (int32_t i = 0; i < w; ++i) {
        float d[3];
        out[i] = Rgba{0.0f, 0.0f, 0.0f, 1.0f};
        if (!SkyDirection(view_, rect_.left + job.rect.left + i, py, d)) continue;
        x[count] = d[0];
        y[count] = d[1];
        z[count] = d[2];
        index[count++] = i;
      }
      SkyPoints(tables_, sky_, params_, x, y, z, light, count);
      for (int32_t k = 0; k < count; ++k) out[index[k]] = light[k];
    }
  }

 private:
  const NoiseTables& tables_;
  const SkyTables& sky_;
  const SkyParams& params_;
  const SkyView& view_;
  Rect rect_;
};

}  // namespace

void BuildSkyTables(SkyTables& sky, const NoiseTables& t) {
  for (int32_t x = 0; x < 256; ++x) {
    for (int32_t y = 0; y < kGridRow; ++y) {
      sky.valueRow[x * kGridRow + y] = static_cast<uint8_t>(t.lattice[t.lattice[x] + y]);
      sky.gradientRow[x * kGridRow + y] = static_cast<uint8_t>(t.gradientPerm[t.gradientPerm[x] + y]);
    }
  }
  for (int32_t i = 0; i < kLatticeSize; ++i) sky.valueAt[i] = t.uniform[t.lattice[i]];
  for (int32_t i = 0; i < kGradientPermSize; ++i) sky.gradientAt[i] = static_cast<uint8_t>(t.gradientPerm[i] & 15);
  // The octaves' points, each from the sum's point: octave 1 looks at the turned point, and
  // octave k + 1 at A p + c with A = 1.9134 M A' and c = 1.9134 (M c' + o) from octave k's A'
  // and c', as stepping from octave to octave does; but c is taken modulo the lattice's
  // period (256) each time, since the offsets would otherwise grow with the frequency until a
  // float could no longer tell neighbouring pixels of a fine picture apart.
  constexpr float kStep = 1.9134f;
  constexpr float kOffset[3] = {0.0764f, 723.453f, 311.772f};
  float a[3][3], c[3] = {0.0f, 0.0f, 0.0f};
  for (int32_t r = 0; r < 3; ++r) {
    for (int32_t k = 0; k < 3; ++k) a[r][k] = kOctaveTurn[r][k];
  }
  for (int32_t octave = 0; octave < SkyTables::kOctaves; ++octave) {
    for (int32_t r = 0; r < 3; ++r) {
      for (int32_t k = 0; k < 3; ++k) sky.octaveTurn[octave][r][k] = a[r][k];
      sky.octaveOffset[octave][r] = c[r];
    }
    float next[3][3], offset[3];
    for (int32_t r = 0; r < 3; ++r) {
      for (int32_t k = 0; k < 3; ++k) {
        next[r][k] = kStep * (kOctaveTurn[r][0] * a[0][k] + kOctaveTurn[r][1] * a[1][k] + kOctaveTurn[r][2] * a[2][k]);
      }
      const float turned = kOctaveTurn[r][0] * c[0] + kOctaveTurn[r][1] * c[1] + kOctaveTurn[r][2] * c[2];
      const float v = kStep * (turned + kOffset[r]);
      offset[r] = v - 256.0f * std::floor(v / 256.0f);
    }
    for (int32_t r = 0; r < 3; ++r) {
      for (int32_t k = 0; k < 3; ++k) a[r][k] = next[r][k];
      c[r] = offset[r];
    }
  }
}

bool SkyDirection(const SkyView& view, int32_t x, int32_t y, float direction[3]) {
  const double w = std::max(view.width, 1);
  const double h = std::max(view.height, 1);
  switch (view.projection) {
    case Projection::kEquirect: {
      const double longitude = 2.0 * kPi * (0.5 - (x + 0.5) / w);
      const double latitude = kPi * (0.5 - (y + 0.5) / h);
      Store(std::cos(latitude) * std::cos(longitude), std::cos(latitude) * std::sin(longitude), std::sin(latitude),
            direction);
      return true;
    }
    case Projection::kCube: {
      const CubeFace& f = kCubeFace[std::clamp(view.face, 0, kCubeFaces - 1)];
      double c[3] = {};
      c[f.axis] = f.sign;
      c[f.sAxis] = f.sSign * (2.0 * (x + 0.5) / w - 1.0);
      c[f.tAxis] = f.tSign * (2.0 * (y + 0.5) / w - 1.0);
      Store(c[0], -c[2], c[1], direction);
      return true;
    }
    case Projection::kDome: {
      const double px = 2.0 * (x + 0.5) / w - 1.0;
      const double py = 1.0 - 2.0 * (y + 0.5) / w;
      const double r = std::sqrt(px * px + py * py);
      if (r > 1.0) return false;
      const double polar = r * kPi / 2.0;
      const double s = r > 0.0 ? std::sin(polar) / r : 0.0;
      Store(-py * s, -px * s, std::cos(polar), direction);
      return true;
    }
    case Projection::kPlane: break;
  }
  return false;
}

SkyParams DeriveSkyParams(const Settings& s, const SkyView& view) {
  SkyParams p;
  const double size = view.projection == Projection::kCube || view.projection == Projection::kDome ||
                              view.projection == Projection::kEquirect
                          ? view.width
                          : 1;
  const double reference = view.reference > 0 ? view.reference : size;
  const double radius = ReferenceRadius(view.projection, reference);
  // A reference pixel measured in the coarsest pixels of the picture.
  const double scale = CoarsestRadius(view.projection, size) / radius;
  p.stars = DeriveStarParams(s, 1);
  // The plane spreads each point's light over its 3 x 3 neighbours with weights that sum to
  // 0.524; the sky's stars carry that light themselves.
  p.stars.intensity *= 0.524f;
  p.nebulae = DeriveNebulaParams(s);
  p.radius = static_cast<float>(radius);
  p.nebulaRadius = static_cast<float>(radius * p.nebulae.nebulaFreq);
  p.minSize = static_cast<float>(std::max(0.5, 1.0 / (scale * scale)));
  const float plainReach = std::min(16.0f, std::max(p.stars.sizeFactor, 0.5f));
  p.reach2 = std::max(plainReach, p.minSize);
  // A star within half a cell of the sphere that lights the point lies within this of it.
  const double cellReach = (std::sqrt(static_cast<double>(p.reach2)) + 0.5 * p.stars.cellSize) * 1.001 + 0.01;
  p.cellReach2 = static_cast<float>(cellReach * cellReach);
  p.cellRange = std::max(1, static_cast<int32_t>(std::ceil(cellReach / p.stars.cellSize)));
  const double low = std::max(0.0, radius - 0.5 * p.stars.cellSize), high = radius + 0.5 * p.stars.cellSize;
  p.shellLow2 = static_cast<float>(low * low);
  p.shellHigh2 = static_cast<float>(high * high);
  uint32_t h = static_cast<uint32_t>(s.randomSeed) * 0x9e3779b9u + 0x632be5abu;
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  p.seedHash = static_cast<int32_t>(h);
  return p;
}

bool RenderSkyLight(const Settings& s, const NoiseTables& tables, const SkyView& view, const Rect& rect, Rgba* out,
                    ptrdiff_t rowPixels, WorkerPool& pool, const RegionProgress& progress) {
  if (view.projection == Projection::kPlane) return RenderRegionLight(s, tables, rect, out, rowPixels, pool);
  const SkyParams params = DeriveSkyParams(s, view);
  const auto sky = std::make_unique<SkyTables>();
  BuildSkyTables(*sky, tables);
  return RenderRegionLightWith(SkyTileLight(tables, *sky, params, view, rect), rect, out, rowPixels, pool, progress);
}

bool RenderSkySamples(const Settings& s, const NoiseTables& tables, const SkyView& view, const Rect& rect,
                      const Composite& composite, uint8_t* out, ptrdiff_t rowBytes, WorkerPool& pool,
                      const RegionProgress& progress) {
  if (view.projection == Projection::kPlane) return RenderRegionSamples(s, tables, rect, composite, out, rowBytes, pool);
  const SkyParams params = DeriveSkyParams(s, view);
  const auto sky = std::make_unique<SkyTables>();
  BuildSkyTables(*sky, tables);
  return RenderRegionSamplesWith(SkyTileLight(tables, *sky, params, view, rect), rect, composite, out, rowBytes, pool,
                                 progress);
}

}  // namespace vx
