// The vector instances of the synthesis bodies, compiled once per instruction set and chosen
// at run time.

#include "render/synthesis_rows.h"

#include <algorithm>

#undef HWY_TARGET_INCLUDE
// Highway's foreach_target.h includes this very file again for the instruction sets it compiles,
// so the macro must hold the file's own include path and be set before that include.
#define HWY_TARGET_INCLUDE "render/synthesis_rows.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"
#include "render/synthesis-inl.h"

HWY_BEFORE_NAMESPACE();
namespace vx {
namespace HWY_NAMESPACE {

using L = VectorLanes;

// count points of a row as whole vectors; the last, partial vector repeats the row's first
// point in its unused lanes and stores only the lanes it has.
HWY_INLINE int32_t VectorLength() { return static_cast<int32_t>(hn::Lanes(L::DF())); }

// Needs 1 <= valid <= VectorLength() and reads nothing past p[valid - 1]. With 8 lanes and 13
// points the second vector has valid = 5, and lanes 5 to 7 repeat its own first point. Repeating a
// real point means the spare lanes cannot make the star body visit cells or stars that the valid
// lanes do not need.
HWY_INLINE L::F LoadPart(const float* p, int32_t valid) {
  if (valid == VectorLength()) return hn::LoadU(L::DF(), p);
  HWY_ALIGN_MAX float lanes[L::kMaxLanes];
  for (int32_t k = 0; k < VectorLength(); ++k) lanes[k] = p[k < valid ? k : 0];
  return hn::Load(L::DF(), lanes);
}

// A partial vector goes through a local array so that nothing past p[valid - 1] is overwritten.
HWY_INLINE void StorePart(L::F v, float* p, int32_t valid) {
  if (valid == VectorLength()) return hn::StoreU(v, L::DF(), p);
  HWY_ALIGN_MAX float lanes[L::kMaxLanes];
  hn::Store(v, L::DF(), lanes);
  std::copy(lanes, lanes + valid, p);
}

void NoisePointsVector(const NoiseTables& t, NoiseBody body, const NoiseShape& s, const float* x,
                       const float* y, float* out, int32_t count) {
  for (int32_t i = 0; i < count; i += VectorLength()) {
    const int32_t valid = std::min(VectorLength(), count - i);
    const L::F vx = LoadPart(x + i, valid);
    const L::F vy = LoadPart(y + i, valid);
    L::F r;
    // The value and gradient bodies ignore the shape; the fractal ones take their octaves and gain
    // from it.
    switch (body) {
      case NoiseBody::kValue: r = ValueNoiseBody<L>(t, vx, vy); break;
      case NoiseBody::kGradient: r = GradientNoiseBody<L>(t, vx, vy); break;
      case NoiseBody::kFbm: r = FbmBody<L>(t, vx, vy, s.octaves, s.gain); break;
      case NoiseBody::kCascadeFbm: r = CascadeFbmBody<L>(t, vx, vy, s.octaves, s.centred, s.gain); break;
      case NoiseBody::kTexture: r = TextureNoiseBody<L>(t, vx, vy, s.octaves, s.layers, s.gain); break;
    }
    StorePart(r, out + i, valid);
  }
}

void StarLightPointsVector(const NoiseTables& t, const StarParams& p, const float* x, const float* y,
                           StarLight* out, int32_t count) {
  // Aligned for the largest vector, as hn::Store requires. The body returns one vector per
  // channel, and the inner loop regroups them into one StarLight per point.
  HWY_ALIGN_MAX float red[L::kMaxLanes], green[L::kMaxLanes], blue[L::kMaxLanes];
  for (int32_t i = 0; i < count; i += VectorLength()) {
    const int32_t valid = std::min(VectorLength(), count - i);
    const Rgb<L> light = StarLightBody<L>(t, p, LoadPart(x + i, valid), LoadPart(y + i, valid));
    hn::Store(light.red, L::DF(), red);
    hn::Store(light.green, L::DF(), green);
    hn::Store(light.blue, L::DF(), blue);
    for (int32_t k = 0; k < valid; ++k) out[i + k] = {red[k], green[k], blue[k]};
  }
}

// Works in place: pixels holds the star light on entry and the finished colour on return, so a
// second call would lay the clouds over the first result. With the nebula off the cloud is zero,
// and the stars come back with negatives clipped and alpha 1.
void NebulaRowVector(const NoiseTables& t, const NebulaParams& p, const float* x, float y,
                     Rgba* pixels, int32_t count) {
  HWY_ALIGN_MAX float red[L::kMaxLanes], green[L::kMaxLanes], blue[L::kMaxLanes];
  const L::F vy = L::Set(y);
  for (int32_t i = 0; i < count; i += VectorLength()) {
    const int32_t valid = std::min(VectorLength(), count - i);
    for (int32_t k = 0; k < VectorLength(); ++k) {
      // Spare lanes take the same pixel whose position LoadPart repeats, and a vector's pixels are
      // all read before any is written.
      const Rgba& star = pixels[i + (k < valid ? k : 0)];
      red[k] = star.red;
      green[k] = star.green;
      blue[k] = star.blue;
    }
    const Rgb<L> stars{hn::Load(L::DF(), red), hn::Load(L::DF(), green), hn::Load(L::DF(), blue)};
    const Rgb<L> result = NebulaBody<L>(t, p, LoadPart(x + i, valid), vy, stars);
    hn::Store(result.red, L::DF(), red);
    hn::Store(result.green, L::DF(), green);
    hn::Store(result.blue, L::DF(), blue);
    for (int32_t k = 0; k < valid; ++k) pixels[i + k] = {red[k], green[k], blue[k], 1.0f};
  }
}

// Compiled per target because HWY_TARGET has a different value in each pass.
const char* TargetNameVector() { return hwy::TargetName(HWY_TARGET); }

}  // namespace HWY_NAMESPACE
}  // namespace vx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vx {

// Each export builds a table of one function's per-target versions, so it must come once, after
// all targets are compiled.
HWY_EXPORT(NoisePointsVector);
HWY_EXPORT(StarLightPointsVector);
HWY_EXPORT(NebulaRowVector);
HWY_EXPORT(TargetNameVector);

// Takes the same dispatch route as the point and row functions below, so it names the instruction
// set they run on.
const char* SynthesisTarget() { return HWY_DYNAMIC_DISPATCH(TargetNameVector)(); }

void NoisePoints(const NoiseTables& t, NoiseBody body, const NoiseShape& shape, const float* x,
                 const float* y, float* out, int32_t count) {
  HWY_DYNAMIC_DISPATCH(NoisePointsVector)(t, body, shape, x, y, out, count);
}

void StarLightPoints(const NoiseTables& t, const StarParams& p, const float* x, const float* y,
                     StarLight* out, int32_t count) {
  HWY_DYNAMIC_DISPATCH(StarLightPointsVector)(t, p, x, y, out, count);
}

void NebulaRow(const NoiseTables& t, const NebulaParams& p, const float* x, float y, Rgba* pixels,
               int32_t count) {
  HWY_DYNAMIC_DISPATCH(NebulaRowVector)(t, p, x, y, pixels, count);
}

}  // namespace vx
#endif  // HWY_ONCE
