// The vector instances of the sky's bodies, compiled once per instruction set and chosen at
// run time, and the one-point reference instance.

#include <algorithm>

#include "render/sky.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "render/sky_rows.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"
#include "render/sky-inl.h"
#include "render/tile-inl.h"

HWY_BEFORE_NAMESPACE();
namespace vx {
namespace HWY_NAMESPACE {

using L = VectorLanes;

// count directions as whole vectors; the last, partial vector repeats the first direction in
// its unused lanes and stores only the lanes it has.
void SkyPointsVector(const NoiseTables& t, const SkyTables& sky, const SkyParams& p, const float* x, const float* y,
                     const float* z, Rgba* out, int32_t count) {
  const int32_t lanes = static_cast<int32_t>(hn::Lanes(L::DF()));
  HWY_ALIGN_MAX float a[3][L::kMaxLanes];
  for (int32_t i = 0; i < count; i += lanes) {
    const int32_t valid = std::min(lanes, count - i);
    for (int32_t k = 0; k < lanes; ++k) {
      const int32_t j = i + (k < valid ? k : 0);
      a[0][k] = x[j];
      a[1][k] = y[j];
      a[2][k] = z[j];
    }
    const Point3<L> d{hn::Load(L::DF(), a[0]), hn::Load(L::DF(), a[1]), hn::Load(L::DF(), a[2])};
    const Rgb<L> light = SkyBody<L>(t, sky, p, d);
    hn::Store(light.red, L::DF(), a[0]);
    hn::Store(light.green, L::DF(), a[1]);
    hn::Store(light.blue, L::DF(), a[2]);
    for (int32_t k = 0; k < valid; ++k) out[i + k] = {a[0][k], a[1][k], a[2][k], 1.0f};
  }
}

// The same for the tile's count pixel centres.
void TorusPointsVector(const NoiseTables& t, const TileParams& p, const float* x, const float* y, Rgba* out,
                       int32_t count) {
  const int32_t lanes = static_cast<int32_t>(hn::Lanes(L::DF()));
  HWY_ALIGN_MAX float a[3][L::kMaxLanes];
  for (int32_t i = 0; i < count; i += lanes) {
    const int32_t valid = std::min(lanes, count - i);
    for (int32_t k = 0; k < lanes; ++k) {
      const int32_t j = i + (k < valid ? k : 0);
      a[0][k] = x[j];
      a[1][k] = y[j];
    }
    const Rgb<L> light = TileBody<L>(t, p, hn::Load(L::DF(), a[0]), hn::Load(L::DF(), a[1]));
    hn::Store(light.red, L::DF(), a[0]);
    hn::Store(light.green, L::DF(), a[1]);
    hn::Store(light.blue, L::DF(), a[2]);
    for (int32_t k = 0; k < valid; ++k) out[i + k] = {a[0][k], a[1][k], a[2][k], 1.0f};
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace vx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "render/scalar_lanes.h"

namespace vx {

HWY_EXPORT(SkyPointsVector);
HWY_EXPORT(TorusPointsVector);

void SkyPoints(const NoiseTables& t, const SkyTables& sky, const SkyParams& p, const float* x, const float* y,
               const float* z, Rgba* out, int32_t count) {
  HWY_DYNAMIC_DISPATCH(SkyPointsVector)(t, sky, p, x, y, z, out, count);
}

Rgba SkyLight(const NoiseTables& t, const SkyTables& sky, const SkyParams& p, const float d[3]) {
  using S = HWY_NAMESPACE::Point3<ScalarLanes>;
  const HWY_NAMESPACE::Rgb<ScalarLanes> light = HWY_NAMESPACE::SkyBody<ScalarLanes>(t, sky, p, S{d[0], d[1], d[2]});
  return {light.red, light.green, light.blue, 1.0f};
}

void TorusPoints(const NoiseTables& t, const TileParams& p, const float* x, const float* y, Rgba* out,
                 int32_t count) {
  HWY_DYNAMIC_DISPATCH(TorusPointsVector)(t, p, x, y, out, count);
}

Rgba TorusLight(const NoiseTables& t, const TileParams& p, float x, float y) {
  const HWY_NAMESPACE::Rgb<ScalarLanes> light = HWY_NAMESPACE::TileBody<ScalarLanes>(t, p, x, y);
  return {light.red, light.green, light.blue, 1.0f};
}

}  // namespace vx
#endif  // HWY_ONCE
