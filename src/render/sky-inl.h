// The sky's bodies written once over lanes, as the plane's are (render/synthesis-inl.h): the
// plane's noise recipe in three dimensions, and star light from stars placed in
// three-dimensional cells, lit by their angular distance from the direction.
//
// Included once per instruction set (Highway's foreach_target), hence no include guard of the
// usual kind.

#if defined(VX_RENDER_SKY_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef VX_RENDER_SKY_INL_H_
#undef VX_RENDER_SKY_INL_H_
#else
#define VX_RENDER_SKY_INL_H_
#endif

#include <cstdint>
#include <utility>

#include "hwy/highway.h"
#include "render/noise_tables.h"
#include "render/sky_types.h"
#include "render/synthesis-inl.h"

HWY_BEFORE_NAMESPACE();
namespace vx {
namespace HWY_NAMESPACE {

template <class L>
struct Point3 {
  typename L::F x, y, z;
};

// ---- hashing

// A 32-bit mix of every bit of h into every other (a two-round multiply-xorshift).
template <class L>
HWY_INLINE typename L::I MixBits(typename L::I h) {
  h = L::Xor(h, L::template ShiftRightLogical<16>(h));
  h = L::MulWrap(h, L::SetI(0x7feb352d));
  h = L::Xor(h, L::template ShiftRightLogical<15>(h));
  h = L::MulWrap(h, L::SetI(static_cast<int32_t>(0x846ca68bu)));
  return L::Xor(h, L::template ShiftRightLogical<16>(h));
}

// The top 24 bits of h as a number in [0, 1).
template <class L>
HWY_INLINE typename L::F UnitOf(typename L::I h) {
  return L::ToFloat(L::template ShiftRightLogical<8>(h)) * L::Set(1.0f / 16777216.0f);
}

// The multipliers that spread a lattice cell's three coordinates over a 32-bit key.
constexpr uint32_t kCellKeyX = 0x8da6b343u, kCellKeyY = 0xd8163841u, kCellKeyZ = 0xcb1ab31fu;

// A point's lattice cell and its place in the cell. The corners' keys along each axis are
// the cell's coordinate and the next one's times the axis' multiplier; a corner's hash mixes
// the sum of its three keys and a salt, so that the noise has no period around the sky.
template <class L>
struct Cell3 {
  typename L::I key[3][2];  // [axis][corner 0 or 1]
  typename L::F fx, fy, fz;
};
template <class L>
HWY_INLINE Cell3<L> CellOf(const Point3<L>& p) {
  // The sky's points stay far inside the range of an int32_t (DeriveSkyParams bounds the
  // cloud coordinate), so their floors convert as they are.
  const typename L::F floor[3] = {L::Floor(p.x), L::Floor(p.y), L::Floor(p.z)};
  constexpr uint32_t kKey[3] = {kCellKeyX, kCellKeyY, kCellKeyZ};
  Cell3<L> c;
  for (int32_t a = 0; a < 3; ++a) {
    const typename L::I m = L::SetI(static_cast<int32_t>(kKey[a]));
    c.key[a][0] = L::MulWrap(L::TruncBounded(floor[a]), m);
    c.key[a][1] = L::AddWrap(c.key[a][0], m);
  }
  c.fx = p.x - floor[0];
  c.fy = p.y - floor[1];
  c.fz = p.z - floor[2];
  return c;
}
template <class L>
HWY_INLINE typename L::I CornerHash(const Cell3<L>& c, int32_t i, int32_t j, int32_t k, int32_t salt) {
  typename L::I h = L::AddWrap(L::AddWrap(c.key[0][i], c.key[1][j]), L::AddWrap(c.key[2][k], L::SetI(salt)));
  h = L::Xor(h, L::template ShiftRightLogical<16>(h));
  return L::MulWrap(h, L::SetI(0x7feb352d));
}

template <class L>
HWY_INLINE Point3<L> Offset(const Point3<L>& p, float x, float y, float z) {
  return {p.x + L::Set(x), p.y + L::Set(y), p.z + L::Set(z)};
}

// ---- noise in three dimensions

// Trilinear interpolation of lattice values without a smoothing curve, each corner's value
// uniform in [0, 1) from its hash, less its middle 0.5. Interpolating between eight corners
// instead of four narrows the spread of the values, so the deviation is widened by
// kValueSpread3 to give the plane's spread (0.19 about 0.51): the clouds keep their contrast.
constexpr float kValueSpread3 = 1.2266f;

// f(0), ..., f(N - 1), written out rather than looped.
template <int32_t N, class Fn>
HWY_INLINE void EachOf(const Fn& f) {
  [&f]<int32_t... kN>(std::integer_sequence<int32_t, kN...>) { (f(kN), ...); }(std::make_integer_sequence<int32_t, N>());
}

// The noise at N points at once, step by step across the points: each noise is a long chain
// of dependent steps, and the processor overlaps chains only as far as it looks ahead in the
// code, so the points' steps are laid side by side. Each noise takes the very steps it would
// take alone.
template <class L, int32_t N>
HWY_INLINE void CentredValueNoises3Body(const SkyTables& t, const Point3<L> (&p)[N], typename L::F (&v)[N]) {
  using F = typename L::F;
  Cell3<L> c[N];
  EachOf<N>([&](int32_t n) { c[n] = CellOf<L>(p[n]); });
  // The corners' top 24 bits, interpolated as whole numbers and scaled to [0, 1) once.
  auto value = [&](int32_t n, int32_t i, int32_t j, int32_t k) {
    return L::ToFloat(L::template ShiftRightLogical<8>(CornerHash<L>(c[n], i, j, k, t.valueSalt)));
  };
  F plane[2][N];
  EachOf<2>([&](int32_t i) {
    F near[N], far[N];
    EachOf<N>([&](int32_t n) {
      const F c00 = value(n, i, 0, 0), c01 = value(n, i, 0, 1);
      near[n] = c00 + (c01 - c00) * c[n].fz;
    });
    EachOf<N>([&](int32_t n) {
      const F c10 = value(n, i, 1, 0), c11 = value(n, i, 1, 1);
      far[n] = c10 + (c11 - c10) * c[n].fz;
    });
    EachOf<N>([&](int32_t n) { plane[i][n] = near[n] + (far[n] - near[n]) * c[n].fy; });
  });
  EachOf<N>([&](int32_t n) {
    const F w = plane[0][n] + (plane[1][n] - plane[0][n]) * c[n].fx;
    v[n] = (w - L::Set(8388608.0f)) * L::Set(kValueSpread3 / 16777216.0f);
  });
}

// Improved gradient noise in three dimensions, roughly in [-1, 1], scaled by kGradientSpread3
// to the plane's spread (0.25 about 0).
constexpr float kGradientSpread3 = 0.926f;
// The dot product of gradient h (kGrad3X/Y/Z, h in 0..15) with (x, y, z), chosen by the hash's
// bits instead of read from the tables: u + v, each one of x, y, z, its sign turned by bit 0
// (u) and bit 1 (v) of h.
template <class L>
HWY_INLINE typename L::F GradientDot(typename L::I h, typename L::F x, typename L::F y, typename L::F z) {
  using F = typename L::F;
  auto below = [&h](int32_t n) { return L::LessI(h, L::SetI(n)); };
  const auto twelveOrFourteen = L::EqualI(h & L::SetI(13), L::SetI(12));
  const F u = L::Select(below(8), x, y);
  const F v = L::Select(below(4), y, L::Select(twelveOrFourteen, x, z));
  return L::FlipSign(u, L::template ShiftLeft<31>(h)) + L::FlipSign(v, L::template ShiftLeft<30>(h));
}

template <class L>
HWY_INLINE typename L::F GradientNoise3Body(const SkyTables& t, const Point3<L>& p) {
  using F = typename L::F;
  const Cell3<L> c = CellOf<L>(p);
  const F f1 = L::Set(1.0f);
  auto fade = [](F f) { return f * f * f * (f * (L::Set(6.0f) * f - L::Set(15.0f)) + L::Set(10.0f)); };
  const F u = fade(c.fx), v = fade(c.fy), w = fade(c.fz);
  F corners[2][2][2];
  for (int32_t i = 0; i < 2; ++i) {
    const F gx = i == 0 ? c.fx : c.fx - f1;
    for (int32_t j = 0; j < 2; ++j) {
      const F gy = j == 0 ? c.fy : c.fy - f1;
      for (int32_t k = 0; k < 2; ++k) {
        const F gz = k == 0 ? c.fz : c.fz - f1;
        const typename L::I g = L::template ShiftRightLogical<28>(CornerHash<L>(c, i, j, k, t.gradientSalt));
        corners[i][j][k] = GradientDot<L>(g, gx, gy, gz);
      }
    }
  }
  F y0, y1;
  {
    const F a = corners[0][0][0] + u * (corners[1][0][0] - corners[0][0][0]);
    const F b2 = corners[0][1][0] + u * (corners[1][1][0] - corners[0][1][0]);
    y0 = a + v * (b2 - a);
  }
  {
    const F a = corners[0][0][1] + u * (corners[1][0][1] - corners[0][0][1]);
    const F b2 = corners[0][1][1] + u * (corners[1][1][1] - corners[0][1][1]);
    y1 = a + v * (b2 - a);
  }
  return (y0 + w * (y1 - y0)) * L::Set(kGradientSpread3);
}

// The point of octave k + 1 at p, before the sum's offset (SkyTables::octaveTurn), and with it
// for sum n (octaveOffset).
template <class L>
HWY_INLINE Point3<L> OctaveTurned(const SkyTables& t, int32_t k, const Point3<L>& p) {
  const auto& a = t.octaveTurn[k < SkyTables::kOctaves ? k : SkyTables::kOctaves - 1];
  return {p.x * L::Set(a[0][0]) + p.y * L::Set(a[0][1]) + p.z * L::Set(a[0][2]),
          p.x * L::Set(a[1][0]) + p.y * L::Set(a[1][1]) + p.z * L::Set(a[1][2]),
          p.x * L::Set(a[2][0]) + p.y * L::Set(a[2][1]) + p.z * L::Set(a[2][2])};
}
template <class L>
HWY_INLINE Point3<L> OctaveOffset(const SkyTables& t, int32_t k, int32_t n, const Point3<L>& turned) {
  const float* c = t.octaveOffset[k < SkyTables::kOctaves ? k : SkyTables::kOctaves - 1][n];
  return Offset<L>(turned, c[0], c[1], c[2]);
}

// Octave sums at N points at once (or, `kOnePoint`, N sums at the one point p[0]), octave by
// octave, so that their noises are independent work side by side (one sum after another leaves
// the processor waiting on each noise's chain of steps); sum n is octave sum `sums[n]`
// (SkyTables::octaveOffset). A `cascade` multiplies each octave's factor into the sum so far
// (the texture's sums); otherwise the octaves add (the fibres'). Each sum takes the very
// steps it would take alone.
template <class L, int32_t N, bool kOnePoint>
HWY_INLINE void OctaveSums3(const SkyTables& t, const Point3<L> (&p)[N], const int32_t (&sums)[N], float octaves,
                            float gain, bool cascade, typename L::F (&sum)[N]) {
  using F = typename L::F;
  const F one = L::Set(1.0f);
  for (int32_t n = 0; n < N; ++n) sum[n] = L::Set(0.0f);
  // Octave `octave`'s centred noise, scaled by `fraction` (1 for a whole octave) and the
  // amplitude, into each sum.
  auto add = [&](int32_t octave, const F* fraction, F amplitude) {
    Point3<L> at[N];
    Point3<L> turned = OctaveTurned<L>(t, octave, p[0]);
    for (int32_t n = 0; n < N; ++n) {
      if (!kOnePoint && n > 0) turned = OctaveTurned<L>(t, octave, p[n]);
      at[n] = OctaveOffset<L>(t, octave, sums[n], turned);
    }
    F noise[N];
    CentredValueNoises3Body<L, N>(t, at, noise);
    for (int32_t n = 0; n < N; ++n) {
      F v = noise[n];
      if (fraction != nullptr) v = v * *fraction;
      v = v * amplitude;
      sum[n] = cascade ? v * (sum[n] + one) + sum[n] : sum[n] + v;
    }
  };
  F amplitude = one;
  int32_t i = 1;
  for (; static_cast<float>(i) <= octaves; ++i) {
    add(i - 1, nullptr, amplitude);
    amplitude = amplitude * L::Set(gain);
  }
  const F fraction = L::Set(octaves - std::floor(octaves));
  if (octaves != std::floor(octaves)) add(i - 1, &fraction, amplitude);
}

// The texture: cascades at the layers' offsets of the point (SkyTables::octaveOffset), each
// pulling the sum down.
template <class L>
HWY_INLINE typename L::F Texture3Body(const SkyTables& t, const Point3<L>& p, float octaves, float gain) {
  using F = typename L::F;
  constexpr int32_t kLayers = SkyTables::kTextureSums;
  static_assert(kLayers == kTextureLayers, "the sky's texture has the plane's layers");
  const Point3<L> at[kLayers] = {p, p, p, p, p};
  constexpr int32_t kSums[kLayers] = {0, 1, 2, 3, 4};
  F r[kLayers];
  OctaveSums3<L, kLayers, true>(t, at, kSums, octaves, gain, true, r);
  F acc = L::Set(0.0f);
  for (int32_t layer = 0; layer < kLayers; ++layer) acc = acc - (r[layer] - L::Set(0.4f)) * L::Set(0.8f);
  const F centre = acc - L::Set(0.5f);
  return L::Set(1.0f) - L::Set(2.0f) * (centre * centre);
}

// ---- the sky's clouds: the plane's recipe at a point of space, laid over the star light

template <class L>
HWY_INLINE Rgb<L> SkyNebulaBody(const SkyTables& t, const NebulaParams& p, const Point3<L>& at,
                                const Rgb<L>& star) {
  using F = typename L::F;
  auto scaled = [&at](float k) { return Point3<L>{at.x * L::Set(k), at.y * L::Set(k), at.z * L::Set(k)}; };
  return CloudsOf<L>(p, star, [&] {
    const F k = Texture3Body<L>(t, scaled(0.01f), kCloudOctaves, p.textureGain);
    const Point3<L> c5 = scaled(0.005f);
    const F n = GradientNoise3Body<L>(t, c5);
    const F o = GradientNoise3Body<L>(t, Offset<L>(c5, 34.3f, 75.46f, 12.91f));
    const Point3<L> s = scaled(0.003f);
    const F three = L::Set(3.0f);
    auto warped = [&](const float (&w)[3][3], float x, float y, float z) {
      const F wx = GradientNoise3Body<L>(t, Offset<L>(s, w[0][0], w[0][1], w[0][2]));
      const F wy = GradientNoise3Body<L>(t, Offset<L>(s, w[1][0], w[1][1], w[1][2]));
      const F wz = GradientNoise3Body<L>(t, Offset<L>(s, w[2][0], w[2][1], w[2][2]));
      return Point3<L>{s.x + three * wx + L::Set(x), s.y + three * wy + L::Set(y), s.z + three * wz + L::Set(z)};
    };
    constexpr float kWarp1[3][3] = {{45.5f, 89.6f, 11.2f}, {22.3f, 3.7f, 61.9f}, {7.9f, 52.6f, 30.3f}};
    constexpr float kWarp2[3][3] = {{64.4f, 93.4f, 5.3f}, {68.2f, 45.3f, 77.7f}, {13.1f, 27.4f, 84.6f}};
    // The plane's offsets of the two sums, less whole periods of the lattice: small, so that
    // the points keep their precision.
    const Point3<L> fibres[2] = {warped(kWarp1, 2.44f, 30.34f, 121.21f), warped(kWarp2, 49.77f, 29.45f, 150.63f)};
    F f[2];
    constexpr int32_t kSums[2] = {SkyTables::kFibreSum, SkyTables::kFibreSum};
    OctaveSums3<L, 2, false>(t, fibres, kSums, kCloudOctaves, p.fibreGain, false, f);
    return CloudFields<L>{k, n, o, f[0], f[1]};
  });
}

// ---- the sky's stars

// The light of a star whose place took the hashes up to h3, at squared distance d2 (in
// reference pixels) from the point, added to acc where `lit`: its size, brightness and colour
// from the hashes after h3, with the plane's falloff, never smaller than sp.minSize with the
// same total light.
template <class L>
HWY_INLINE void ShineStar(const NoiseTables& t, const SkyParams& sp, typename L::I h3, typename L::F d2,
                          typename L::M lit, Rgb<L>& acc) {
  using F = typename L::F;
  using I = typename L::I;
  const StarParams& p = sp.stars;
  const F one = L::Set(1.0f);
  const I h4 = MixBits<L>(h3);
  F size = UnitOf<L>(h4) * L::Set(p.sizeFactor);
  const F depthBias = L::Set(p.depthBias);
  const F gauss = L::Gather(t.gauss, h4 & L::SetI(kNoiseMask));
  F weight = L::Set(0.8f) * depthBias / (depthBias + gauss) + L::Set(0.2f);
  const auto small = size < L::Set(0.5f);
  weight = L::Select(small, L::Set(2.0f) * size * weight, weight);
  size = L::Select(small, L::Set(0.5f), size);
  // Smaller than the output can draw: as wide as it can, with the same total light.
  const F minSize = L::Set(sp.minSize);
  const auto tiny = size < minSize;
  weight = L::Select(tiny, weight * (size / minSize), weight);
  size = L::Select(tiny, minSize, size);
  const F ratio = d2 / size;
  lit = L::And(lit, ratio < one);
  if (!L::Any(lit)) return;
  const I fall = L::SelectI(lit, TruncToInt<L>(L::Set(100.0f) * ratio), L::SetI(0));
  const I falloffIndex = L::SelectI(L::LessI(L::SetI(kStarFalloffSize - 1), fall),
                                    L::SetI(kStarFalloffSize - 1), fall);
  const F e = L::Set(p.intensity) * L::Gather(t.starFalloff, falloffIndex) * weight;
  const I colour = (L::template ShiftRightLogical<24>(MixBits<L>(h4))) * L::SetI(3);
  const int32_t* palette = &kStarPalette.entries[0].red;
  acc.red = L::Select(lit, acc.red + L::ToFloat(L::GatherI(palette, colour)) * e, acc.red);
  acc.green = L::Select(lit, acc.green + L::ToFloat(L::GatherI(palette + 1, colour)) * e, acc.green);
  acc.blue = L::Select(lit, acc.blue + L::ToFloat(L::GatherI(palette + 2, colour)) * e, acc.blue);
}

// Summed star light with the colour amount applied, as the plane gives its stars.
template <class L>
HWY_INLINE Rgb<L> Saturated(const StarParams& p, const Rgb<L>& acc) {
  using F = typename L::F;
  const F zero = L::Set(0.0f);
  const F l = L::Set(0.3f) * acc.red + L::Set(0.6f) * acc.green + L::Set(0.1f) * acc.blue;
  const F saturation = L::Set(p.saturation);
  return {MaxOf<L>(zero, (acc.red - l) * saturation + l), MaxOf<L>(zero, (acc.green - l) * saturation + l),
          MaxOf<L>(zero, (acc.blue - l) * saturation + l)};
}

// The light of the stars around unit direction d. Space is cut into cubic cells of the star
// cell size; a cell holds 1 to 9 stars at places its hash gives, and a star shines on the
// sky when it lies within half a cell of the sphere, seen in its direction. It lights a
// direction by the distance on the sphere (the chord, in reference pixels), with the
// plane's falloff, size and brightness, so a star is round on the sphere whatever a
// projection draws it as, and the stars per solid angle are the same everywhere.
template <class L>
HWY_INLINE Rgb<L> SkyStarLightBody(const NoiseTables& t, const SkyParams& sp, const Point3<L>& d) {
  using F = typename L::F;
  using I = typename L::I;
  const StarParams& p = sp.stars;
  const F radius = L::Set(sp.radius);
  const Point3<L> q{d.x * radius, d.y * radius, d.z * radius};
  const F cellSize = L::Set(p.cellSize);
  const LatticePoint<L> lx = FloorOf<L>(q.x / cellSize), ly = FloorOf<L>(q.y / cellSize),
                        lz = FloorOf<L>(q.z / cellSize);
  const F fx = q.x / cellSize - lx.floor, fy = q.y / cellSize - ly.floor, fz = q.z / cellSize - lz.floor;
  const F zero = L::Set(0.0f), one = L::Set(1.0f);
  const float cell2 = p.cellSize * p.cellSize;
  // Per axis, how far (in cells) the cell `o` away lies from the point at least.
  auto near = [&](F f, int32_t o) {
    return o == 0 ? zero : o > 0 ? L::Set(static_cast<float>(o)) - f : f - L::Set(static_cast<float>(o + 1));
  };
  // A star that lights d lies within sp.lineReach of the line from the viewer along d,
  // between sp.lineLow and sp.lineHigh along it. Per axis, the stretch of the line (as a
  // range of distance along it) that passes through the cell `o` away grown by that reach; a
  // cell that no stretch passes through on all three axes at once holds no star that
  // lights d, and is passed over.
  struct Stretch {
    F from, to;
  };
  const F lineReach = L::Set(sp.lineReach), lineReach2 = lineReach * lineReach;
  auto stretch = [&](F floor, F along, int32_t o) {
    const F toward = one / L::Select(along == zero, L::Set(1e-30f), along);
    const F low = (floor + L::Set(static_cast<float>(o))) * cellSize;
    const F a = (low - lineReach) * toward, b = (low + cellSize + lineReach) * toward;
    return Stretch{MinOf<L>(a, b), MaxOf<L>(a, b)};
  };
  const F lineLow = L::Set(sp.lineLow), lineHigh = L::Set(sp.lineHigh);
  Rgb<L> acc{zero, zero, zero};
  const int32_t range = sp.cellRange;
  for (int32_t ox = -range; ox <= range; ++ox) {
    const F bx = near(fx, ox);
    const Stretch sx = stretch(lx.floor, d.x, ox);
    const I cx = lx.index + L::SetI(ox);
    const I hx = L::MulWrap(cx, L::SetI(static_cast<int32_t>(0x8da6b343u)));
    for (int32_t oy = -range; oy <= range; ++oy) {
      const F by = near(fy, oy);
      const Stretch sy = stretch(ly.floor, d.y, oy);
      const F fromXY = MaxOf<L>(MaxOf<L>(sx.from, sy.from), lineLow), toXY = MinOf<L>(MinOf<L>(sx.to, sy.to), lineHigh);
      const I cy = ly.index + L::SetI(oy);
      const I hxy = L::AddWrap(hx, L::MulWrap(cy, L::SetI(static_cast<int32_t>(0xd8163841u))));
      for (int32_t oz = -range; oz <= range; ++oz) {
        const F bz = near(fz, oz);
        const Stretch sz = stretch(lz.floor, d.z, oz);
        const auto onLine = MaxOf<L>(fromXY, sz.from) <= MinOf<L>(toXY, sz.to);
        const auto reachable =
            L::And(onLine, (bx * bx + by * by + bz * bz) * L::Set(cell2) < L::Set(sp.cellReach2));
        if (!L::Any(reachable)) continue;
        const I cz = lz.index + L::SetI(oz);
        const I h = MixBits<L>(L::AddWrap(L::AddWrap(hxy, L::MulWrap(cz, L::SetI(static_cast<int32_t>(0xcb1ab31fu)))),
                                          L::SetI(sp.seedHash)));
        const I n = L::SelectI(reachable, L::GatherI(t.starCount, h & L::SetI(255)), L::SetI(0));
        const int32_t most = L::MaxLane(n);
        // The cell's corner in 1024ths of a cell, plus half of one: a star's place in the cell
        // is three 10-bit fields of its hash, each at the middle of its step.
        const F fine = L::Set(1024.0f), halfStep = L::Set(0.5f);
        const F cornerX = L::ToFloat(cx) * fine + halfStep, cornerY = L::ToFloat(cy) * fine + halfStep,
                cornerZ = L::ToFloat(cz) * fine + halfStep;
        const F stepSize = L::Set(p.cellSize / 1024.0f);
        auto field = [](I v) { return L::ToFloat(v & L::SetI(1023)); };
        I hm = h;
        for (int32_t m = 0; m < most; ++m) {
          hm = MixBits<L>(L::AddWrap(hm, L::SetI(static_cast<int32_t>(0x9e3779b9u))));
          const Point3<L> s{(cornerX + field(L::template ShiftRightLogical<22>(hm))) * stepSize,
                            (cornerY + field(L::template ShiftRightLogical<12>(hm))) * stepSize,
                            (cornerZ + field(L::template ShiftRightLogical<2>(hm))) * stepSize};
          const F r2 = s.x * s.x + s.y * s.y + s.z * s.z;
          auto lit = L::And(L::LessI(L::SetI(m), n),
                            L::And(L::Set(sp.shellLow2) <= r2, r2 < L::Set(sp.shellHigh2)));
          // A star that lights d lies within sp.lineReach of the line along it: a test of a
          // few products (the cross product of d and the star's place) that passes over most
          // stars in the shell before the root and the division below, and leaves a branch
          // that is seldom taken.
          const F ax = d.y * s.z - d.z * s.y, ay = d.z * s.x - d.x * s.z, az = d.x * s.y - d.y * s.x;
          lit = L::And(lit, ax * ax + ay * ay + az * az <= lineReach2);
          if (!L::Any(lit)) continue;
          // The star seen on the sphere, and its distance there from the direction's point.
          const F k = radius / L::Sqrt(MaxOf<L>(r2, one));
          const F ex = q.x - s.x * k, ey = q.y - s.y * k, ez = q.z - s.z * k;
          const F d2 = ex * ex + ey * ey + ez * ez;
          lit = L::And(lit, d2 < L::Set(sp.reach2));
          if (!L::Any(lit)) continue;
          ShineStar<L>(t, sp, MixBits<L>(hm), d2, lit, acc);
        }
      }
    }
  }
  return Saturated<L>(p, acc);
}

// The sky in unit direction d: its stars, and its clouds over them.
template <class L>
HWY_INLINE Rgb<L> SkyBody(const NoiseTables& t, const SkyTables& sky, const SkyParams& sp, const Point3<L>& d) {
  const Rgb<L> stars = SkyStarLightBody<L>(t, sp, d);
  const typename L::F r = L::Set(sp.nebulaRadius);
  return SkyNebulaBody<L>(sky, sp.nebulae, Point3<L>{d.x * r, d.y * r, d.z * r}, stars);
}

}  // namespace HWY_NAMESPACE
}  // namespace vx
HWY_AFTER_NAMESPACE();

#endif  // VX_RENDER_SKY_INL_H_
