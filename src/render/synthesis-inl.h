// The noise functions, the nebula pixel and the star light written once over lanes.
//
// Every body is a template over a lanes type L: ScalarLanes (one point in plain float and
// int32_t, the reference) or VectorLanes (one vector of points per call, for each instruction
// set that Highway compiles). The bodies do the same operations in the same order for every
// lanes type: no fused multiply-adds, every Min, Max and Clamp written as the comparison the
// standard library makes, table reads as plain loads. So a vector body gives, lane for lane,
// the bits of the scalar one.
//
// Included once per instruction set (Highway's foreach_target), hence no include guard of the
// usual kind.

#if defined(VX_RENDER_SYNTHESIS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef VX_RENDER_SYNTHESIS_INL_H_
#undef VX_RENDER_SYNTHESIS_INL_H_
#else
#define VX_RENDER_SYNTHESIS_INL_H_
#endif

#include <cmath>
#include <cstdint>
#include <cstring>

#include "hwy/highway.h"
#include "maths/maths.h"
#include "render/noise.h"
#include "render/noise_tables.h"
#include "render/render_types.h"

HWY_BEFORE_NAMESPACE();
namespace vx {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// One vector of points of the current instruction set.
struct VectorLanes {
  using DF = hn::ScalableTag<float>;
  using DI = hn::RebindToSigned<DF>;
  using F = hn::Vec<DF>;
  using I = hn::Vec<DI>;
  using M = hn::Mask<DF>;
  static constexpr size_t kMaxLanes = hn::MaxLanes(DF());

  static HWY_INLINE F Set(float v) { return hn::Set(DF(), v); }
  static HWY_INLINE I SetI(int32_t v) { return hn::Set(DI(), v); }
  static HWY_INLINE F Select(M m, F yes, F no) { return hn::IfThenElse(m, yes, no); }
  static HWY_INLINE I SelectI(M m, I yes, I no) {
    return hn::IfThenElse(hn::RebindMask(DI(), m), yes, no);
  }
  static HWY_INLINE M And(M a, M b) { return hn::And(a, b); }
  static HWY_INLINE M LessI(I a, I b) { return hn::RebindMask(DF(), a < b); }
  static HWY_INLINE M EqualI(I a, I b) { return hn::RebindMask(DF(), a == b); }
  static HWY_INLINE bool Any(M m) { return !hn::AllFalse(DF(), m); }
  // v toward zero where inRange holds (|v| < 2^31), else 0.
  static HWY_INLINE I TruncInRange(F v, M inRange) {
    // Lanes outside the range are zeroed before the conversion: converting them is undefined
    // on the scalar target, and their result is 0 either way.
    return hn::ConvertTo(DI(), hn::IfThenElseZero(inRange, v));
  }
  // v toward zero, for v that the caller keeps within |v| < 2^31.
  static HWY_INLINE I TruncBounded(F v) { return hn::ConvertTo(DI(), v); }
  static HWY_INLINE F ToFloat(I i) { return hn::ConvertTo(DF(), i); }
  static HWY_INLINE F Floor(F v) { return hn::Floor(v); }
  template <int kBits>
  static HWY_INLINE I ShiftRight(I v) {
    return hn::ShiftRight<kBits>(v);
  }
  static HWY_INLINE int32_t MaxLane(I v) { return hn::GetLane(hn::MaxOfLanes(DI(), v)); }
  // Integer hashing: wrapping arithmetic and a logical shift on the 32 bits of a lane.
  static HWY_INLINE I AddWrap(I a, I b) { return hn::Add(a, b); }
  static HWY_INLINE I MulWrap(I a, I b) { return hn::Mul(a, b); }
  static HWY_INLINE I Xor(I a, I b) { return hn::Xor(a, b); }
  // v with its sign turned where the top bit of `sign` is set.
  static HWY_INLINE F FlipSign(F v, I sign) {
    return hn::Xor(v, hn::BitCast(DF(), hn::And(sign, hn::Set(DI(), static_cast<int32_t>(0x80000000u)))));
  }
  template <int kBits>
  static HWY_INLINE I ShiftLeft(I v) {
    return hn::ShiftLeft<kBits>(v);
  }
  template <int kBits>
  static HWY_INLINE I ShiftRightLogical(I v) {
    const hn::RebindToUnsigned<DI> du;
    return hn::BitCast(DI(), hn::ShiftRight<kBits>(hn::BitCast(du, v)));
  }
  static HWY_INLINE F Sqrt(F v) { return hn::Sqrt(v); }

  // The project's exponential, lane by lane, so that it is the very function the scalar body
  // calls.
  static HWY_INLINE F Exp(F v) {
    HWY_ALIGN_MAX float lanes[kMaxLanes];
    hn::Store(v, DF(), lanes);
    for (size_t k = 0; k < hn::Lanes(DF()); ++k) lanes[k] = Expf(lanes[k]);
    return hn::Load(DF(), lanes);
  }

  // table[index], lane by lane: plain loads are faster here than gathers.
  static HWY_INLINE F Gather(const float* table, I index) {
    HWY_ALIGN_MAX int32_t i[kMaxLanes];
    HWY_ALIGN_MAX float v[kMaxLanes];
    hn::Store(index, DI(), i);
    for (size_t k = 0; k < hn::Lanes(DF()); ++k) v[k] = table[i[k]];
    return hn::Load(DF(), v);
  }
  template <typename T>
  static HWY_INLINE I GatherI(const T* table, I index) {
    HWY_ALIGN_MAX int32_t i[kMaxLanes];
    hn::Store(index, DI(), i);
    for (size_t k = 0; k < hn::Lanes(DF()); ++k) i[k] = static_cast<int32_t>(table[i[k]]);
    return hn::Load(DI(), i);
  }
  // table[index] and table[index + 1], the two neighbours of a grid row.
  // Each lane's two neighbours are read in one load and the pairs separated afterwards.
  static HWY_INLINE void GatherPair(const float* table, I index, F& first, F& second) {
    HWY_ALIGN_MAX int32_t i[kMaxLanes];
    HWY_ALIGN_MAX float pairs[2 * kMaxLanes];
    hn::Store(index, DI(), i);
    for (size_t k = 0; k < hn::Lanes(DF()); ++k) std::memcpy(pairs + 2 * k, table + i[k], 2 * sizeof(float));
    hn::LoadInterleaved2(DF(), pairs, first, second);
  }
  static HWY_INLINE void GatherPairI(const uint8_t* table, I index, I& first, I& second) {
    HWY_ALIGN_MAX int32_t i[kMaxLanes];
    HWY_ALIGN_MAX int32_t a[kMaxLanes];
    hn::Store(index, DI(), i);
    for (size_t k = 0; k < hn::Lanes(DF()); ++k) a[k] = table[i[k]] | table[i[k] + 1] << 8;
    const I both = hn::Load(DI(), a);
    first = hn::And(both, hn::Set(DI(), 255));
    second = hn::ShiftRight<8>(both);
  }
};

// ---- helpers that read the same for every lanes type

// std::max(a, b): b only where a < b, so a NaN or an equal zero of either sign keeps a.
template <class L>
HWY_INLINE typename L::F MaxOf(typename L::F a, typename L::F b) {
  return L::Select(a < b, b, a);
}
template <class L>
HWY_INLINE typename L::F MinOf(typename L::F a, typename L::F b) {
  return L::Select(b < a, b, a);
}
// std::clamp(v, lo, hi).
template <class L>
HWY_INLINE typename L::F ClampOf(typename L::F v, typename L::F lo, typename L::F hi) {
  return L::Select(v < lo, lo, L::Select(hi < v, hi, v));
}

template <class L>
struct LatticePoint {
  typename L::F floor;
  typename L::I index;
};

// The floor of v and the low bits of its integer value: for |v| < 2^31 by truncation and a
// step down, further out (and for NaN) the library's floor and the integer 0, so far-out
// coordinates never convert out of range.
template <class L>
HWY_INLINE LatticePoint<L> FloorOf(typename L::F v) {
  const auto inRange = L::And(L::Set(-2147483648.0f) < v, v < L::Set(2147483648.0f));
  const typename L::I i = L::TruncInRange(v, inRange);
  const typename L::F f = L::ToFloat(i);
  const auto above = v < f;
  const typename L::F stepped = L::Select(above, f - L::Set(1.0f), f);
  const typename L::I steppedIndex = L::SelectI(above, i - L::SetI(1), i);
  return {L::Select(inRange, stepped, L::Floor(v)), L::SelectI(inRange, steppedIndex, L::SetI(0))};
}

template <class L>
HWY_INLINE typename L::I TruncToInt(typename L::F v) {
  return L::TruncInRange(v, L::And(L::Set(-2147483648.0f) < v, v < L::Set(2147483648.0f)));
}

// ---- noise

template <class L>
HWY_INLINE typename L::F ValueNoiseBody(const NoiseTables& t, typename L::F x, typename L::F y) {
  using F = typename L::F;
  using I = typename L::I;
  const F xs = x + L::Set(4096.0f);
  const F ys = y + L::Set(4096.0f);
  const I ix = TruncToInt<L>(xs) & L::SetI(255);
  const I iy = TruncToInt<L>(ys) & L::SetI(255);
  const I ix1 = (ix + L::SetI(1)) & L::SetI(255);
  const F fx = xs - FloorOf<L>(xs).floor;
  const F fy = ys - FloorOf<L>(ys).floor;
  F c00, c01, c10, c11;
  L::GatherPair(t.valueGrid, ix * L::SetI(kGridRow) + iy, c00, c01);
  L::GatherPair(t.valueGrid, ix1 * L::SetI(kGridRow) + iy, c10, c11);
  const F a = c00 + (c10 - c00) * fx;
  const F b = c01 + (c11 - c01) * fx;
  return a + (b - a) * fy;
}

template <class L>
HWY_INLINE typename L::F GradientNoiseBody(const NoiseTables& t, typename L::F x, typename L::F y) {
  using F = typename L::F;
  using I = typename L::I;
  const LatticePoint<L> lx = FloorOf<L>(x);
  const LatticePoint<L> ly = FloorOf<L>(y);
  const I ix = lx.index & L::SetI(255);
  const I iy = ly.index & L::SetI(255);
  const I ix1 = (ix + L::SetI(1)) & L::SetI(255);
  const F fx = x - lx.floor;
  const F fy = y - ly.floor;
  I g00, g01, g10, g11;
  L::GatherPairI(t.gradientGrid, ix * L::SetI(kGridRow) + iy, g00, g01);
  L::GatherPairI(t.gradientGrid, ix1 * L::SetI(kGridRow) + iy, g10, g11);
  const F one = L::Set(1.0f);
  const F d00 = fx * L::Gather(t.gradX, g00) + fy * L::Gather(t.gradY, g00);
  const F d10 = (fx - one) * L::Gather(t.gradX, g10) + fy * L::Gather(t.gradY, g10);
  const F d01 = fx * L::Gather(t.gradX, g01) + (fy - one) * L::Gather(t.gradY, g01);
  const F d11 = (fx - one) * L::Gather(t.gradX, g11) + (fy - one) * L::Gather(t.gradY, g11);
  const F u = fx * fx * fx * (fx * (L::Set(6.0f) * fx - L::Set(15.0f)) + L::Set(10.0f));
  const F v = fy * fy * fy * (fy * (L::Set(6.0f) * fy - L::Set(15.0f)) + L::Set(10.0f));
  const F a = d00 + u * (d10 - d00);
  const F b = d01 + u * (d11 - d01);
  return a + v * (b - a);
}

template <class L>
HWY_INLINE typename L::F OctaveSampleBody(const NoiseTables& t, typename L::F& x, typename L::F& y) {
  using F = typename L::F;
  const F u = x * L::Set(kOctaveK1) + y * L::Set(kOctaveK2);
  const F w = x * L::Set(kOctaveK2) - y * L::Set(kOctaveK1);
  const F sample = ValueNoiseBody<L>(t, w, u);
  x = (w + L::Set(0.0764f)) * L::Set(1.9134f);
  y = (u + L::Set(723.453f)) * L::Set(1.9134f);
  return sample;
}

template <class L>
HWY_INLINE typename L::F FbmBody(const NoiseTables& t, typename L::F x, typename L::F y,
                                 float octaves, float gain) {
  using F = typename L::F;
  F sum = L::Set(0.0f);
  F amplitude = L::Set(1.0f);
  for (int32_t i = 1; static_cast<float>(i) <= octaves; ++i) {
    sum = sum + (OctaveSampleBody<L>(t, x, y) - L::Set(0.5f)) * amplitude;
    amplitude = amplitude * L::Set(gain);
  }
  const float f = octaves - std::floor(octaves);
  if (f != 0.0f) sum = sum + (ValueNoiseBody<L>(t, x, y) - L::Set(0.5f)) * L::Set(f) * amplitude;
  return sum;
}

template <class L>
HWY_INLINE typename L::F CascadeFbmBody(const NoiseTables& t, typename L::F x, typename L::F y,
                                        float octaves, bool centred, float gain) {
  using F = typename L::F;
  const F bias = L::Set(centred ? -0.5f : 0.0f);
  const F one = L::Set(1.0f);
  F sum = L::Set(0.0f);
  F amplitude = L::Set(1.0f);
  for (int32_t i = 1; static_cast<float>(i) <= octaves; ++i) {
    const F factor = (OctaveSampleBody<L>(t, x, y) + bias) * amplitude;
    amplitude = amplitude * L::Set(gain);
    sum = factor * (sum + one) + sum;
  }
  const float f = octaves - std::floor(octaves);
  if (f != 0.0f) {
    const F factor = (ValueNoiseBody<L>(t, x, y) + bias) * L::Set(f) * amplitude;
    sum = factor * (sum + one) + sum;
  }
  return sum;
}

template <class L>
HWY_INLINE typename L::F TextureNoiseBody(const NoiseTables& t, typename L::F x, typename L::F y,
                                          float octaves, int32_t layers, float gain) {
  using F = typename L::F;
  // The layer offsets are the same for every point.
  float ox = 0.0f;
  float oy = 0.0f;
  F acc = L::Set(0.0f);
  for (int32_t layer = 0; layer < layers; ++layer) {
    const F r = CascadeFbmBody<L>(t, x + L::Set(ox), y + L::Set(oy), octaves, true, gain);
    acc = acc - (r - L::Set(0.4f)) * L::Set(0.8f);
    const float a = ox + 57.45611f;
    const float b = oy + 43.53656f;
    ox = a * kOctaveK2 - b * kOctaveK1;
    oy = a * kOctaveK1 + b * kOctaveK2;
  }
  const F centre = acc - L::Set(0.5f);
  return L::Set(1.0f) - L::Set(2.0f) * (centre * centre);
}

// ---- nebula

template <class L>
struct Rgb {
  typename L::F red, green, blue;
};

template <class L>
HWY_INLINE Rgb<L> MixBody(const CloudColour& from, const CloudColour& to, typename L::F f) {
  return {L::Set(from.red) + (L::Set(to.red) - L::Set(from.red)) * f,
          L::Set(from.green) + (L::Set(to.green) - L::Set(from.green)) * f,
          L::Set(from.blue) + (L::Set(to.blue) - L::Set(from.blue)) * f};
}

// The two clouds' densities from the texture k and the two fractal sums.
template <class L>
HWY_INLINE void CloudDensities(const NebulaParams& p, typename L::F k, typename L::F f1, typename L::F f2,
                               typename L::F& densityA, typename L::F& densityB) {
  using F = typename L::F;
  const F zero = L::Set(0.0f);
  const F m = k * L::Set(p.slope) + L::Set(p.floor);
  const F bias = L::Set(p.bias);
  const F termB = L::Set(p.termB);
  densityA = (f1 + bias) * m + L::Set(p.termA) - L::Set(0.6f) * (f2 + bias + termB);
  densityA = L::Select(densityA < zero, zero, densityA);
  densityB = (f2 + bias) * m + termB;  // not clipped: cloud B may darken cloud A
}

// The clouds of those densities and colours laid over the star light; they hide the stars
// where they are bright.
template <class L>
HWY_INLINE Rgb<L> CloudsOverStars(const NebulaParams& p, typename L::F densityA, typename L::F densityB,
                                  const Rgb<L>& colourA, const Rgb<L>& colourB, const Rgb<L>& star) {
  using F = typename L::F;
  const F zero = L::Set(0.0f);
  const F one = L::Set(1.0f);
  const Rgb<L> cloud{MaxOf<L>(zero, densityB * colourB.red + densityA * colourA.red),
                     MaxOf<L>(zero, densityB * colourB.green + densityA * colourA.green),
                     MaxOf<L>(zero, densityB * colourB.blue + densityA * colourA.blue)};
  const F l = L::Set(0.6f) * cloud.green + L::Set(0.3f) * cloud.red + L::Set(0.1f) * cloud.blue;
  const F hide = MaxOf<L>(zero, L::Set(p.occlusion) * l - L::Set(0.3f));
  const F keep = one - ClampOf<L>(hide * hide, zero, one);
  const F e = one - L::Exp(L::Set(-0.4f) * l);
  return {MaxOf<L>(zero, e * cloud.red + keep * star.red),
          MaxOf<L>(zero, e * cloud.green + keep * star.green),
          MaxOf<L>(zero, e * cloud.blue + keep * star.blue)};
}

// The noise fields of the clouds at one point: the texture, the noises of the two colour
// mixes and the two fractal sums.
template <class L>
struct CloudFields {
  typename L::F texture, mixA, mixB, fibre1, fibre2;
};

// The octaves of the clouds' sums and the texture's layers, wherever they are laid.
constexpr float kCloudOctaves = 7.0f;
constexpr int32_t kTextureLayers = 5;

// The clouds of the fields that fields() works out (asked only where the nebulae are on),
// laid over the star light: the one recipe of the plane, the sky and the tile.
template <class L, class Fields>
HWY_INLINE Rgb<L> CloudsOf(const NebulaParams& p, const Rgb<L>& star, const Fields& fields) {
  using F = typename L::F;
  const F zero = L::Set(0.0f);
  const F one = L::Set(1.0f);
  F densityA = zero;
  F densityB = zero;
  Rgb<L> colourA{zero, zero, zero};
  Rgb<L> colourB{zero, zero, zero};
  if (p.nebulaOn) {
    const CloudFields<L> f = fields();
    colourA = MixBody<L>(p.a1, p.a2, ClampOf<L>(f.mixA + L::Set(0.5f), zero, one));
    colourB = MixBody<L>(p.b2, p.b1, ClampOf<L>(f.mixB + L::Set(0.5f), zero, one));
    CloudDensities<L>(p, f.texture, f.fibre1, f.fibre2, densityA, densityB);
  }
  return CloudsOverStars<L>(p, densityA, densityB, colourA, colourB, star);
}

// The clouds at nebula coordinates (x, y) laid over the star light; alpha is 1.
template <class L>
HWY_INLINE Rgb<L> NebulaBody(const NoiseTables& t, const NebulaParams& p, typename L::F x,
                             typename L::F y, const Rgb<L>& star) {
  using F = typename L::F;
  return CloudsOf<L>(p, star, [&] {
    const F k = TextureNoiseBody<L>(t, x * L::Set(0.01f), y * L::Set(0.01f), kCloudOctaves, kTextureLayers,
                                    p.textureGain);
    const F x5 = x * L::Set(0.005f);
    const F y5 = y * L::Set(0.005f);
    const F n = GradientNoiseBody<L>(t, x5, y5);
    const F o = GradientNoiseBody<L>(t, x5 + L::Set(34.3f), y5 + L::Set(75.46f));
    const F xs = x * L::Set(0.003f);
    const F ys = y * L::Set(0.003f);
    const F three = L::Set(3.0f);
    const F w1 = GradientNoiseBody<L>(t, xs + L::Set(45.5f), ys + L::Set(89.6f));
    const F w2 = GradientNoiseBody<L>(t, xs + L::Set(22.3f), ys + L::Set(3.7f));
    const F f1 = FbmBody<L>(t, xs + L::Set(18.0f) + three * w1 + L::Set(2032.44f),
                            ys + three * w2 + L::Set(1054.34f), kCloudOctaves, p.fibreGain);
    const F w3 = GradientNoiseBody<L>(t, xs + L::Set(64.4f), ys + L::Set(93.4f));
    const F w4 = GradientNoiseBody<L>(t, xs + L::Set(68.2f), ys + L::Set(45.3f));
    const F f2 = FbmBody<L>(t, xs + three * w3 + L::Set(49.77f), ys + three * w4 + L::Set(29.45f),
                            kCloudOctaves, p.fibreGain);
    return CloudFields<L>{k, n, o, f1, f2};
  });
}

// ---- star light

// The summed light of the stars in the 3 x 3 cells around render point (x, y). A cell is
// visited only where some star of it can reach the point: a star adds light only when its
// squared distance d2 is below 16 and below its size, which is at most max(sizeFactor, 0.5).
// The star lies inside its cell, so d2 is at least the squared distance to the cell, and the
// bound below is computed with the same roundings in the same direction: a cell it skips
// holds no star that the full test would have let through.
template <class L>
HWY_INLINE Rgb<L> StarLightBody(const NoiseTables& t, const StarParams& p, typename L::F x,
                                typename L::F y) {
  using F = typename L::F;
  using I = typename L::I;
  const F cellSize = L::Set(p.cellSize);
  const F gx = x / cellSize;
  const F gy = y / cellSize;
  const LatticePoint<L> lx = FloorOf<L>(gx);
  const LatticePoint<L> ly = FloorOf<L>(gy);
  const I cx = lx.index;
  const I cy = ly.index;
  const F fx = gx - L::ToFloat(cx);
  const F fy = gy - L::ToFloat(cy);
  const float cell2 = p.cellSize * p.cellSize;
  const F reach2 = L::Set(std::min(16.0f, std::max(p.sizeFactor, 0.5f)));
  const F zero = L::Set(0.0f);
  const F one = L::Set(1.0f);
  // Per side, the distance (in cells) that a star of the neighbouring cell is at least away.
  const F nearX[3] = {fx, zero, fx - one};
  const F nearY[3] = {fy, zero, fy - one};
  Rgb<L> acc{zero, zero, zero};
  for (int32_t dx = -1; dx <= 1; ++dx) {
    for (int32_t dy = -1; dy <= 1; ++dy) {
      const F bx = nearX[dx + 1];
      const F by = nearY[dy + 1];
      const auto reachable = (bx * bx + by * by) * L::Set(cell2) < reach2;
      if (!L::Any(reachable)) continue;
      // Cell numbers wrap on their low 11 bits.
      const I a = L::GatherI(t.cellHash, (cx + L::SetI(dx)) & L::SetI(kNoiseMask));
      const I b = L::GatherI(t.cellHash, (a + cy + L::SetI(dy)) & L::SetI(kNoiseMask));
      const I n = L::GatherI(t.starCount, L::template ShiftRight<4>(L::SetI(977) * a + L::SetI(1151) * b) &
                                              L::SetI(255));
      const I n0 = L::SelectI(reachable, n, L::SetI(0));
      const int32_t most = L::MaxLane(n0);
      for (int32_t m = 0; m < most; ++m) {
        const I mm = L::SetI(m);
        const F px = L::Gather(t.uniform, L::template ShiftRight<5>(L::SetI(883) * b + L::SetI(37) * a + L::SetI(557) * mm) &
                                              L::SetI(kNoiseMask));
        const F py = L::Gather(t.uniform, L::template ShiftRight<5>(L::SetI(3931) * b + L::SetI(2389) * a + L::SetI(401) * mm) &
                                              L::SetI(kNoiseMask));
        const F ex = fx - (L::Set(static_cast<float>(dx)) + px);
        const F ey = fy - (L::Set(static_cast<float>(dy)) + py);
        const F d2 = (ex * ex + ey * ey) * L::Set(cell2);
        auto lit = L::And(L::LessI(mm, n0), d2 < L::Set(16.0f));  // not a number: not lit
        if (!L::Any(lit)) continue;
        F size = L::Gather(t.uniform, L::template ShiftRight<3>(L::SetI(787) * b + L::SetI(631) * a + L::SetI(557) * mm) &
                                          L::SetI(kNoiseMask)) *
                 L::Set(p.sizeFactor);
        const F depthBias = L::Set(p.depthBias);
        const F gauss = L::Gather(t.gauss, L::template ShiftRight<3>(L::SetI(1097) * b + L::SetI(499) * a + L::SetI(607) * mm) &
                                               L::SetI(kNoiseMask));
        F weight = L::Set(0.8f) * depthBias / (depthBias + gauss) + L::Set(0.2f);
        const auto small = size < L::Set(0.5f);
        weight = L::Select(small, L::Set(2.0f) * size * weight, weight);
        size = L::Select(small, L::Set(0.5f), size);
        const F q = d2 / size;
        lit = L::And(lit, q < one);
        if (!L::Any(lit)) continue;
        // q lies in [0, 1) where lit: the falloff index is 0..100; elsewhere it reads entry 0.
        const I fall = L::SelectI(lit, TruncToInt<L>(L::Set(100.0f) * q), L::SetI(0));
        const I falloffIndex = L::SelectI(L::LessI(L::SetI(kStarFalloffSize - 1), fall),
                                          L::SetI(kStarFalloffSize - 1), fall);
        const F e = L::Set(p.intensity) * L::Gather(t.starFalloff, falloffIndex) * weight;
        const I colour = (L::template ShiftRight<3>(L::SetI(919) * b + L::SetI(359) * a - L::SetI(675) * mm) &
                          L::SetI(255)) * L::SetI(3);
        const int32_t* palette = &kStarPalette.entries[0].red;
        const F red = L::ToFloat(L::GatherI(palette, colour));
        const F green = L::ToFloat(L::GatherI(palette + 1, colour));
        const F blue = L::ToFloat(L::GatherI(palette + 2, colour));
        acc.red = L::Select(lit, acc.red + red * e, acc.red);
        acc.green = L::Select(lit, acc.green + green * e, acc.green);
        acc.blue = L::Select(lit, acc.blue + blue * e, acc.blue);
      }
    }
  }
  return acc;
}

}  // namespace HWY_NAMESPACE
}  // namespace vx
HWY_AFTER_NAMESPACE();

#endif  // VX_RENDER_SYNTHESIS_INL_H_
