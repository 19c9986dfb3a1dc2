#include "render/sky.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <utility>

#include "render/nebulae.h"
#include "render/noise.h"
#include "render/star_field.h"

namespace vx {

namespace {

constexpr double kPi = std::numbers::pi;

// The cube's faces by the usual cube-map face table (OpenGL's and Direct3D's): the direction,
// in the cube's frame (either CubeFrame), of face coordinates (sc, tc) in [-1, 1], sc to the
// right and tc down the face's picture.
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
    case Projection::kPlane:
    case Projection::kTile: break;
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
  const double scale = 1.0 / std::sqrt(x * x + y * y + z * z);
  direction[0] = static_cast<float>(x * scale);
  direction[1] = static_cast<float>(y * scale);
  direction[2] = static_cast<float>(z * scale);
}

// The sky's light over a job's tile: the directions of a row, then their light.
class SkyTileLight final : public TileLight {
 public:
  SkyTileLight(const NoiseTables& tables, const SkyTables& sky, const SkyParams& params, const SkyView& view,
               const Rect& rect, const TileParams* tile)
      : tables_(tables), sky_(sky), params_(params), view_(view), rect_(rect), tile_(tile) {}

  void Render(const DispatchJob& job, const JobPart& part, Rgba* tile) const override {
    const int32_t w = job.rect.Width();
    float x[kTileSize], y[kTileSize], z[kTileSize], coverage[kTileSize];
    int32_t index[kTileSize];
    Rgba light[kTileSize];
    for (int32_t row = part.firstRow; row < part.lastRow; ++row) {
      Rgba* out = tile + static_cast<ptrdiff_t>(row + 1) * (w + 2) + 1;
      const int32_t py = rect_.top + job.rect.top + row;
      int32_t count = 0;
      if (tile_ != nullptr) {  // the tile's pixel centres
        for (int32_t i = 0; i < w; ++i) {
          x[i] = static_cast<float>(rect_.left + job.rect.left + i) + 0.5f;
          y[i] = static_cast<float>(py) + 0.5f;
        }
        TorusPoints(tables_, *tile_, x, y, out, w);
        continue;
      }
      // The row's directions, then those that show sky gathered to the front.
      SkyRowDirections(view_, rect_.left + job.rect.left, py, w, x, y, z, coverage);
      for (int32_t i = 0; i < w; ++i) {
        out[i] = Rgba{0.0f, 0.0f, 0.0f, 1.0f};
        if (coverage[i] <= 0.0f) continue;
        x[count] = x[i];
        y[count] = y[i];
        z[count] = z[i];
        coverage[count] = coverage[i];
        index[count++] = i;
      }
      SkyPoints(tables_, sky_, params_, x, y, z, light, count);
      for (int32_t k = 0; k < count; ++k) {
        const float c = coverage[k];
        out[index[k]] = c < 1.0f ? Rgba{light[k].red * c, light[k].green * c, light[k].blue * c, 1.0f} : light[k];
      }
    }
  }

 private:
  const NoiseTables& tables_;
  const SkyTables& sky_;
  const SkyParams& params_;
  const SkyView& view_;
  Rect rect_;
  const TileParams* tile_;  // set for the tile, which is drawn by pixel, not by direction
};

// A tile lattice over a period of width x height pixels for noise of cellsPerPixel, turned by
// `angle`, with its offset: each period's vector rounded to whole lattice vectors (at least
// one cell a period each way), and the lattice of those vectors in its reduced basis.
TorusLattice MakeTorusLattice(double cellsPerPixel, double angle, double width, double height, const double offset[2],
                              int32_t salt) {
  int64_t col[2][2] = {{std::llround(cellsPerPixel * width * std::cos(angle)),
                        std::llround(cellsPerPixel * width * std::sin(angle))},
                       {std::llround(-cellsPerPixel * height * std::sin(angle)),
                        std::llround(cellsPerPixel * height * std::cos(angle))}};
  if (col[0][0] * col[1][1] - col[1][0] * col[0][1] == 0) {
    col[0][0] = std::max<int64_t>(1, std::llround(cellsPerPixel * width));
    col[0][1] = col[1][0] = 0;
    col[1][1] = std::max<int64_t>(1, std::llround(cellsPerPixel * height));
  }
  const int64_t det = col[0][0] * col[1][1] - col[1][0] * col[0][1];
  // The lattice's first coordinates have a greatest common divisor g = p x + r y; the vectors
  // x col0 + y col1 = (g, b) and (0, det / g) span the same lattice.
  int64_t r0 = col[0][0], r1 = col[1][0], x0 = 1, x1 = 0, y0 = 0, y1 = 1;
  while (r1 != 0) {
    const int64_t q = r0 / r1;
    r0 = std::exchange(r1, r0 - q * r1);
    x0 = std::exchange(x1, x0 - q * x1);
    y0 = std::exchange(y1, y0 - q * y1);
  }
  if (r0 < 0) r0 = -r0, x0 = -x0, y0 = -y0;
  const int64_t c = std::llabs(det / r0);
  const int64_t b = ((x0 * col[0][1] + y0 * col[1][1]) % c + c) % c;
  TorusLattice l;
  l.m[0][0] = static_cast<float>(col[0][0]);
  l.m[1][0] = static_cast<float>(col[0][1]);
  l.m[0][1] = static_cast<float>(col[1][0]);
  l.m[1][1] = static_cast<float>(col[1][1]);
  // Offsets are whole periods of the noise tables apart from the plane's: small, so that the
  // points keep their precision.
  for (int32_t k = 0; k < 2; ++k) l.offset[k] = static_cast<float>(offset[k] - 256.0 * std::floor(offset[k] / 256.0));
  l.a = static_cast<float>(r0);
  l.b = static_cast<float>(b);
  l.c = static_cast<float>(c);
  l.salt = salt;
  return l;
}

// The lattices of one octave sum over the tile, as the plane steps its octaves: octave k + 1
// turned by k + 1 steps of the octave turn, at 1.9134^k times the sum's frequency, its offset
// the one the plane's step gives the sum's starting offset.
void MakeOctaveLattices(TorusLattice (&octaves)[kTileOctaves], double cellsPerPixel, double width, double height,
                        double startX, double startY, int32_t& salt) {
  const double turn = std::atan2(static_cast<double>(kOctaveK1), static_cast<double>(kOctaveK2));
  double x = startX, y = startY, frequency = cellsPerPixel;
  for (int32_t k = 0; k < kTileOctaves; ++k) {
    const double u = x * kOctaveK1 + y * kOctaveK2, w = x * kOctaveK2 - y * kOctaveK1;
    const double offset[2] = {w, u};
    octaves[k] = MakeTorusLattice(frequency, turn * (k + 1), width, height, offset, salt);
    salt = static_cast<int32_t>(static_cast<uint32_t>(salt) + 0x9e3779b9u);
    x = std::fmod((w + 0.0764) * 1.9134, 256.0 * 1.9134);
    y = std::fmod((u + 723.453) * 1.9134, 256.0 * 1.9134);
    frequency *= 1.9134;
  }
}

// The seed's contribution to the star cells' hash.
int32_t SeedHash(int32_t seed) {
  uint32_t h = static_cast<uint32_t>(seed) * 0x9e3779b9u + 0x632be5abu;
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  return static_cast<int32_t>(h);
}

// What a render of a view derives once: the sky's parameters and tables, or the tile's.
struct SkyRender {
  SkyRender(const Settings& s, const NoiseTables& t, const SkyView& view)
      : tables(t), params(DeriveSkyParams(s, view)), sky(std::make_unique<SkyTables>()) {
    if (view.projection == Projection::kTile) {
      tile = std::make_unique<TileParams>(DeriveTileParams(s, view.width, view.height));
    } else {
      BuildSkyTables(*sky, s.randomSeed);
    }
  }
  SkyTileLight Light(const SkyView& view, const Rect& rect) const {
    return SkyTileLight(tables, *sky, params, view, rect, tile.get());
  }
  const NoiseTables& tables;
  SkyParams params;
  std::unique_ptr<SkyTables> sky;
  std::unique_ptr<TileParams> tile;
};

}  // namespace

void BuildSkyTables(SkyTables& sky, int32_t seed) {
  sky.valueSalt = SeedHash(seed ^ 0x5a17);
  sky.gradientSalt = SeedHash(seed ^ 0x6b28);
  // The octaves' points, each from the sum's point: octave 1 looks at the turned point, and
  // octave k + 1 at A p + c with A = 1.9134 M A' and c = 1.9134 (M c' + o) from octave k's A'
  // and c', as stepping from octave to octave does. Each texture layer looks at its own offset
  // of the point, o' = M (o + d) from the layer before, which octave k + 1 sees as A o + c.
  // The offsets are taken modulo 256 (any offset serves, as the lattice has no period), since
  // they would otherwise grow with the frequency until a float could no longer tell
  // neighbouring pixels of a fine picture apart.
  constexpr double kStep = 1.9134;
  constexpr double kOffset[3] = {0.0764, 723.453, 311.772};
  constexpr double kLayerStep[3] = {57.45611, 43.53656, 29.87162};
  auto turn = [](const double (&v)[3], int32_t r) {
    return kOctaveTurn[r][0] * v[0] + kOctaveTurn[r][1] * v[1] + kOctaveTurn[r][2] * v[2];
  };
  double layer[SkyTables::kTextureSums][3] = {};
  for (int32_t l = 1; l < SkyTables::kTextureSums; ++l) {
    const double moved[3] = {layer[l - 1][0] + kLayerStep[0], layer[l - 1][1] + kLayerStep[1],
                             layer[l - 1][2] + kLayerStep[2]};
    for (int32_t r = 0; r < 3; ++r) layer[l][r] = turn(moved, r);
  }
  double a[3][3], c[3] = {0.0, 0.0, 0.0};
  for (int32_t r = 0; r < 3; ++r) {
    for (int32_t k = 0; k < 3; ++k) a[r][k] = kOctaveTurn[r][k];
  }
  auto wrapped = [](double v) { return static_cast<float>(v - 256.0 * std::floor(v / 256.0)); };
  for (int32_t octave = 0; octave < SkyTables::kOctaves; ++octave) {
    for (int32_t r = 0; r < 3; ++r) {
      for (int32_t k = 0; k < 3; ++k) sky.octaveTurn[octave][r][k] = static_cast<float>(a[r][k]);
      for (int32_t l = 0; l < SkyTables::kTextureSums; ++l) {
        sky.octaveOffset[octave][l][r] =
            wrapped(a[r][0] * layer[l][0] + a[r][1] * layer[l][1] + a[r][2] * layer[l][2] + c[r]);
      }
      sky.octaveOffset[octave][SkyTables::kFibreSum][r] = static_cast<float>(c[r]);
    }
    double next[3][3], offset[3];
    for (int32_t r = 0; r < 3; ++r) {
      for (int32_t k = 0; k < 3; ++k) {
        next[r][k] = kStep * (kOctaveTurn[r][0] * a[0][k] + kOctaveTurn[r][1] * a[1][k] + kOctaveTurn[r][2] * a[2][k]);
      }
      offset[r] = wrapped(kStep * (turn(c, r) + kOffset[r]));
    }
    for (int32_t r = 0; r < 3; ++r) {
      for (int32_t k = 0; k < 3; ++k) a[r][k] = next[r][k];
      c[r] = offset[r];
    }
  }
}

void SkyRowDirections(const SkyView& view, int32_t x0, int32_t y, int32_t count, float* dx, float* dy, float* dz,
                      float* shown) {
  const double w = std::max(view.width, 1);
  const double h = std::max(view.height, 1);
  auto put = [&](int32_t i, double towardX, double towardY, double towardZ, float coverage) {
    float d[3];
    Store(towardX, towardY, towardZ, d);
    dx[i] = d[0];
    dy[i] = d[1];
    dz[i] = d[2];
    shown[i] = coverage;
  };
  switch (view.projection) {
    case Projection::kEquirect: {
      // The row's latitude, its cosine and sine once.
      const double latitude = kPi * (0.5 - (y + 0.5) / h);
      const double across = std::cos(latitude), up = std::sin(latitude);
      for (int32_t i = 0; i < count; ++i) {
        const double longitude = 2.0 * kPi * (0.5 - (x0 + i + 0.5) / w);
        put(i, across * std::cos(longitude), across * std::sin(longitude), up, 1.0f);
      }
      return;
    }
    case Projection::kCube: {
      const CubeFace& f = kCubeFace[std::clamp(view.face, 0, kCubeFaces - 1)];
      const double step = 2.0 / w;
      double c[3] = {};
      c[f.axis] = f.sign;
      c[f.tAxis] = f.tSign * ((y + 0.5) * step - 1.0);
      // The picture's axes from the cube's: (z, -x, y) in Unity's frame, (x, -z, y) in OpenGL's.
      const bool unity = view.frame == CubeFrame::kUnity;
      const int32_t first = unity ? 2 : 0, second = unity ? 0 : 2;
      for (int32_t i = 0; i < count; ++i) {
        c[f.sAxis] = f.sSign * ((x0 + i + 0.5) * step - 1.0);
        put(i, c[first], -c[second], c[1], 1.0f);
      }
      return;
    }
    case Projection::kDome: {
      const double py = 1.0 - 2.0 * (y + 0.5) / w;
      for (int32_t i = 0; i < count; ++i) {
        const double px = 2.0 * (x0 + i + 0.5) / w - 1.0;
        const double centre = std::sqrt(px * px + py * py);
        // The pixel's coverage of the circle from the signed distance of its centre to the
        // rim, in pixels: a straight edge through a pixel-sized square.
        const double coverage = std::clamp((1.0 - centre) * w / 2.0 + 0.5, 0.0, 1.0);
        if (coverage <= 0.0) {
          dx[i] = dy[i] = dz[i] = shown[i] = 0.0f;
          continue;
        }
        const double r = std::min(centre, 1.0);  // a centre just outside shows the rim
        const double polar = r * kPi / 2.0;
        const double s = centre > 0.0 ? std::sin(polar) / centre : 0.0;
        put(i, -py * s, -px * s, std::cos(polar), static_cast<float>(coverage));
      }
      return;
    }
    case Projection::kPlane:
    case Projection::kTile: break;
  }
  for (int32_t i = 0; i < count; ++i) dx[i] = dy[i] = dz[i] = shown[i] = 0.0f;
}

float SkyDirection(const SkyView& view, int32_t x, int32_t y, float direction[3]) {
  float shown = 0.0f;
  SkyRowDirections(view, x, y, 1, &direction[0], &direction[1], &direction[2], &shown);
  return shown;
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
  // Bounded (far beyond any picture's scale: a float tells no cells apart out there), so that
  // the clouds' lattice points stay inside the range of an int32_t.
  p.nebulaRadius = static_cast<float>(std::min(radius * p.nebulae.nebulaFreq, 1048576.0));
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
  // A star s that lights d is seen within the reach R of d's point on the sphere: at an angle
  // below 2 asin(R / 2 radius) from d. So it lies within |s| sin of that angle of the line
  // along d, at |s| cos of it along the line, and |s| lies in the shell. Rounding is given
  // a percent; where R exceeds the radius the bound is not worth having.
  const double reach = std::sqrt(static_cast<double>(p.reach2));
  if (reach < radius) {
    const double angle = 2.0 * std::asin(reach / (2.0 * radius));
    p.lineReach = static_cast<float>(high * std::sin(angle) * 1.01 + 0.001 * p.stars.cellSize);
    p.lineLow = static_cast<float>(low * std::cos(angle) * 0.99 - 0.001 * p.stars.cellSize);
    p.lineHigh = static_cast<float>(high * 1.01 + 0.001 * p.stars.cellSize);
  } else {
    p.lineReach = std::numeric_limits<float>::infinity();
    p.lineLow = -std::numeric_limits<float>::infinity();
    p.lineHigh = std::numeric_limits<float>::infinity();
  }
  p.seedHash = SeedHash(s.randomSeed);
  return p;
}

TileParams DeriveTileParams(const Settings& s, int32_t width, int32_t height) {
  TileParams p;
  SkyParams& sky = p.sky;
  sky.stars = DeriveStarParams(s, 1);
  sky.stars.intensity *= 0.524f;  // the sky's stars carry the light the plane spreads over neighbours
  sky.nebulae = DeriveNebulaParams(s);
  sky.minSize = 0.5f;
  sky.reach2 = std::min(16.0f, std::max(sky.stars.sizeFactor, 0.5f));
  sky.seedHash = SeedHash(s.randomSeed);
  const double w = std::max(width, 1), h = std::max(height, 1);
  p.width = static_cast<float>(w);
  p.height = static_cast<float>(h);
  // Whole star cells across a period, as near the plane's cell size as they come.
  p.cellsX = std::max(1, static_cast<int32_t>(std::lround(w / sky.stars.cellSize)));
  p.cellsY = std::max(1, static_cast<int32_t>(std::lround(h / sky.stars.cellSize)));
  p.cellWidth = static_cast<float>(w / p.cellsX);
  p.cellHeight = static_cast<float>(h / p.cellsY);
  const double reach = std::sqrt(sky.reach2 * 1.001 + 0.01);
  p.cellRange = std::max(1, static_cast<int32_t>(std::ceil(reach / std::min(p.cellWidth, p.cellHeight))));
  // The plane's clouds: the texture at 0.01 of the nebula coordinate, the colour mixes at
  // 0.005 and the sums and their warps at 0.003, each with the plane's offsets.
  const double f = sky.nebulae.nebulaFreq;
  double ox = 0.0, oy = 0.0;
  int32_t salt = sky.seedHash;  // each lattice its own values
  auto next = [&salt] { return std::exchange(salt, static_cast<int32_t>(static_cast<uint32_t>(salt) + 0x9e3779b9u)); };
  for (auto& layer : p.texture) {
    MakeOctaveLattices(layer, 0.01 * f, w, h, ox, oy, salt);
    const double a = ox + 57.45611, b = oy + 43.53656;
    ox = a * kOctaveK2 - b * kOctaveK1;
    oy = a * kOctaveK1 + b * kOctaveK2;
  }
  MakeOctaveLattices(p.fibre[0], 0.003 * f, w, h, 2050.44, 1054.34, salt);
  MakeOctaveLattices(p.fibre[1], 0.003 * f, w, h, 49.77, 29.45, salt);
  constexpr double kMix[2][2] = {{0.0, 0.0}, {34.3, 75.46}};
  for (int32_t k = 0; k < 2; ++k) p.mix[k] = MakeTorusLattice(0.005 * f, 0.0, w, h, kMix[k], next());
  constexpr double kWarp[4][2] = {{45.5, 89.6}, {22.3, 3.7}, {64.4, 93.4}, {68.2, 45.3}};
  for (int32_t k = 0; k < 4; ++k) p.warp[k] = MakeTorusLattice(0.003 * f, 0.0, w, h, kWarp[k], next());
  // A warp of 1 moves the plane's point by one cell of the sums' first octave.
  p.warpScale[0] = static_cast<float>(1.0 / std::max(1.0, 0.003 * f * w));
  p.warpScale[1] = static_cast<float>(1.0 / std::max(1.0, 0.003 * f * h));
  return p;
}

bool RenderSkyLight(const Settings& s, const NoiseTables& tables, const SkyView& view, const Rect& rect, Rgba* out,
                    ptrdiff_t rowPixels, WorkerPool& pool, const RegionProgress& progress) {
  if (view.projection == Projection::kPlane) return RenderRegionLight(s, tables, rect, out, rowPixels, pool);
  const SkyRender render(s, tables, view);
  return RenderRegionLightWith(render.Light(view, rect), rect, out, rowPixels, pool, progress);
}

bool RenderSkySamples(const Settings& s, const NoiseTables& tables, const SkyView& view, const Rect& rect,
                      const Composite& composite, uint8_t* out, ptrdiff_t rowBytes, WorkerPool& pool,
                      const RegionProgress& progress) {
  if (view.projection == Projection::kPlane) return RenderRegionSamples(s, tables, rect, composite, out, rowBytes, pool);
  const SkyRender render(s, tables, view);
  return RenderRegionSamplesWith(render.Light(view, rect), rect, composite, out, rowBytes, pool, progress);
}

}  // namespace vx
