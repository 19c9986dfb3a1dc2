// The tile's bodies written once over lanes (render/synthesis-inl.h): the plane's noise recipe
// on a torus, each noise's lattice taken modulo the tile's periods, and stars in cells that
// repeat with the tile.
//
// Included once per instruction set (Highway's foreach_target), hence no include guard of the
// usual kind.

#if defined(VX_RENDER_TILE_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef VX_RENDER_TILE_INL_H_
#undef VX_RENDER_TILE_INL_H_
#else
#define VX_RENDER_TILE_INL_H_
#endif

#include <cstdint>

#include "hwy/highway.h"
#include "render/noise_tables.h"
#include "render/sky-inl.h"
#include "render/sky_types.h"
#include "render/synthesis-inl.h"

HWY_BEFORE_NAMESPACE();
namespace vx {
namespace HWY_NAMESPACE {

// v modulo period, for whole numbers held exactly as floats: in [0, period).
template <class L>
HWY_INLINE typename L::F WrapWhole(typename L::F v, typename L::F period, typename L::F& times) {
  using F = typename L::F;
  const F zero = L::Set(0.0f), one = L::Set(1.0f);
  times = L::Floor(v / period);
  F r = v - times * period;
  // The quotient rounds to the next whole number when it lies just below it.
  const auto under = r < zero;
  r = L::Select(under, r + period, r);
  times = L::Select(under, times - one, times);
  return r;
}

// The lattice cell of q = m (s, t) + offset: the hash of its four corners, each taken modulo
// the tile's lattice (a corner's every bit mixed, so that no two places of the lattice within
// a period share a value but by chance), and q's place in the cell.
template <class L>
struct TorusCell {
  typename L::I corner[2][2];  // [X, X + 1][Y, Y + 1]
  typename L::F fx, fy;
};
template <class L>
HWY_INLINE TorusCell<L> TorusCellOf(const TorusLattice& l, typename L::F s, typename L::F t) {
  using F = typename L::F;
  const F qx = s * L::Set(l.m[0][0]) + t * L::Set(l.m[0][1]) + L::Set(l.offset[0]);
  const F qy = s * L::Set(l.m[1][0]) + t * L::Set(l.m[1][1]) + L::Set(l.offset[1]);
  const F x0 = L::Floor(qx), y0 = L::Floor(qy);
  TorusCell<L> c;
  c.fx = qx - x0;
  c.fy = qy - y0;
  const F a = L::Set(l.a), b = L::Set(l.b), cc = L::Set(l.c);
  for (int32_t i = 0; i < 2; ++i) {
    for (int32_t j = 0; j < 2; ++j) {
      F m, n;
      const F x = WrapWhole<L>(x0 + L::Set(static_cast<float>(i)), a, m);
      const F y = WrapWhole<L>(y0 + L::Set(static_cast<float>(j)) - m * b, cc, n);
      const typename L::I key = L::AddWrap(L::MulWrap(TruncToInt<L>(x), L::SetI(static_cast<int32_t>(l.c))),
                                           TruncToInt<L>(y));
      c.corner[i][j] = MixBits<L>(L::AddWrap(key, L::SetI(l.salt)));
    }
  }
  return c;
}

// The plane's value noise (bilinear, no smoothing curve, the values of its table) on a torus
// lattice.
template <class L>
HWY_INLINE typename L::F ValueTorusBody(const NoiseTables& t, const TorusLattice& l, typename L::F s,
                                        typename L::F tt) {
  using F = typename L::F;
  const TorusCell<L> c = TorusCellOf<L>(l, s, tt);
  auto value = [&](int32_t i, int32_t j) { return L::Gather(t.uniform, c.corner[i][j] & L::SetI(kNoiseMask)); };
  const F c00 = value(0, 0), c10 = value(1, 0), c01 = value(0, 1), c11 = value(1, 1);
  const F a = c00 + (c10 - c00) * c.fx;
  const F b = c01 + (c11 - c01) * c.fx;
  return a + (b - a) * c.fy;
}

// The plane's gradient noise on a torus lattice.
template <class L>
HWY_INLINE typename L::F GradientTorusBody(const NoiseTables& t, const TorusLattice& l, typename L::F s,
                                           typename L::F tt) {
  using F = typename L::F;
  using I = typename L::I;
  const TorusCell<L> c = TorusCellOf<L>(l, s, tt);
  const F fx = c.fx, fy = c.fy, one = L::Set(1.0f);
  auto dot = [&](int32_t i, int32_t j) {
    const I g = L::template ShiftRightLogical<28>(c.corner[i][j]);
    return (i == 0 ? fx : fx - one) * L::Gather(t.gradX, g) + (j == 0 ? fy : fy - one) * L::Gather(t.gradY, g);
  };
  const F d00 = dot(0, 0), d10 = dot(1, 0), d01 = dot(0, 1), d11 = dot(1, 1);
  const F u = fx * fx * fx * (fx * (L::Set(6.0f) * fx - L::Set(15.0f)) + L::Set(10.0f));
  const F v = fy * fy * fy * (fy * (L::Set(6.0f) * fy - L::Set(15.0f)) + L::Set(10.0f));
  const F a = d00 + u * (d10 - d00);
  const F b = d01 + u * (d11 - d01);
  return a + v * (b - a);
}

// The plane's fractal sum and cascade over the octaves' lattices.
template <class L>
HWY_INLINE typename L::F FbmTorusBody(const NoiseTables& t, const TorusLattice (&octaves)[kTileOctaves],
                                      typename L::F s, typename L::F tt, float gain) {
  using F = typename L::F;
  F sum = L::Set(0.0f);
  F amplitude = L::Set(1.0f);
  for (const TorusLattice& l : octaves) {
    sum = sum + (ValueTorusBody<L>(t, l, s, tt) - L::Set(0.5f)) * amplitude;
    amplitude = amplitude * L::Set(gain);
  }
  return sum;
}

template <class L>
HWY_INLINE typename L::F TextureTorusBody(const NoiseTables& t, const TorusLattice (&layers)[kTileLayers][kTileOctaves],
                                          typename L::F s, typename L::F tt, float gain) {
  using F = typename L::F;
  const F one = L::Set(1.0f);
  F acc = L::Set(0.0f);
  for (const auto& octaves : layers) {
    F sum = L::Set(0.0f);
    F amplitude = one;
    for (const TorusLattice& l : octaves) {
      const F factor = (ValueTorusBody<L>(t, l, s, tt) + L::Set(-0.5f)) * amplitude;
      amplitude = amplitude * L::Set(gain);
      sum = factor * (sum + one) + sum;
    }
    acc = acc - (sum - L::Set(0.4f)) * L::Set(0.8f);
  }
  const F centre = acc - L::Set(0.5f);
  return one - L::Set(2.0f) * (centre * centre);
}

// The stars around pixel (x, y) of the tile: cells that repeat with the tile, 1 to 9 stars
// each at places their hash gives, lit by their distance in pixels.
template <class L>
HWY_INLINE Rgb<L> TileStarLightBody(const NoiseTables& t, const TileParams& tp, typename L::F x, typename L::F y) {
  using F = typename L::F;
  using I = typename L::I;
  const SkyParams& sp = tp.sky;
  const F zero = L::Set(0.0f);
  const F cw = L::Set(tp.cellWidth), ch = L::Set(tp.cellHeight);
  const F gx = x / cw, gy = y / ch;
  const F lx = L::Floor(gx), ly = L::Floor(gy);
  const F fx = gx - lx, fy = gy - ly;
  const F cellsX = L::Set(static_cast<float>(tp.cellsX)), cellsY = L::Set(static_cast<float>(tp.cellsY));
  // Per axis, how far (in pixels) the cell `o` away lies from the point at least.
  auto near = [&](F f, int32_t o, F size) {
    return (o == 0 ? zero : o > 0 ? L::Set(static_cast<float>(o)) - f : f - L::Set(static_cast<float>(o + 1))) * size;
  };
  const F reach2 = L::Set(sp.reach2 * 1.001f + 0.01f);
  Rgb<L> acc{zero, zero, zero};
  for (int32_t ox = -tp.cellRange; ox <= tp.cellRange; ++ox) {
    const F bx = near(fx, ox, cw);
    const F cx = lx + L::Set(static_cast<float>(ox));
    F unused;
    const I hx = L::MulWrap(TruncToInt<L>(WrapWhole<L>(cx, cellsX, unused)), L::SetI(static_cast<int32_t>(0x8da6b343u)));
    for (int32_t oy = -tp.cellRange; oy <= tp.cellRange; ++oy) {
      const F by = near(fy, oy, ch);
      const auto reachable = bx * bx + by * by < reach2;
      if (!L::Any(reachable)) continue;
      const F cy = ly + L::Set(static_cast<float>(oy));
      const I wy = TruncToInt<L>(WrapWhole<L>(cy, cellsY, unused));
      const I h = MixBits<L>(L::AddWrap(L::AddWrap(hx, L::MulWrap(wy, L::SetI(static_cast<int32_t>(0xd8163841u)))),
                                        L::SetI(sp.seedHash)));
      const I n = L::SelectI(reachable, L::GatherI(t.starCount, h & L::SetI(255)), L::SetI(0));
      const int32_t most = L::MaxLane(n);
      I hm = h;
      for (int32_t m = 0; m < most; ++m) {
        hm = MixBits<L>(L::AddWrap(hm, L::SetI(static_cast<int32_t>(0x9e3779b9u))));
        const I h2 = MixBits<L>(hm);
        const F ex = x - (cx + UnitOf<L>(hm)) * cw;
        const F ey = y - (cy + UnitOf<L>(h2)) * ch;
        const F d2 = ex * ex + ey * ey;
        const auto lit = L::And(L::LessI(L::SetI(m), n), d2 < L::Set(sp.reach2));
        if (!L::Any(lit)) continue;
        ShineStar<L>(t, sp, h2, d2, lit, acc);
      }
    }
  }
  return Saturated<L>(sp.stars, acc);
}

// The tile at pixel (x, y) (its centre, in pixels of one period): its stars, and the plane's
// clouds over them.
template <class L>
HWY_INLINE Rgb<L> TileBody(const NoiseTables& t, const TileParams& tp, typename L::F x, typename L::F y) {
  using F = typename L::F;
  const Rgb<L> stars = TileStarLightBody<L>(t, tp, x, y);
  const F s = x / L::Set(tp.width), tt = y / L::Set(tp.height);
  const NebulaParams& p = tp.sky.nebulae;
  return CloudsOf<L>(p, stars, [&] {
    const F k = TextureTorusBody<L>(t, tp.texture, s, tt, p.textureGain);
    const F n = GradientTorusBody<L>(t, tp.mix[0], s, tt);
    const F o = GradientTorusBody<L>(t, tp.mix[1], s, tt);
    const F three = L::Set(3.0f);
    const F across = L::Set(tp.warpScale[0]), down = L::Set(tp.warpScale[1]);
    auto warped = [&](int32_t w, int32_t sum) {
      const F wx = GradientTorusBody<L>(t, tp.warp[w], s, tt);
      const F wy = GradientTorusBody<L>(t, tp.warp[w + 1], s, tt);
      return FbmTorusBody<L>(t, tp.fibre[sum], s + three * wx * across, tt + three * wy * down, p.fibreGain);
    };
    const F f1 = warped(0, 0);
    const F f2 = warped(2, 1);
    return CloudFields<L>{k, n, o, f1, f2};
  });
}

}  // namespace HWY_NAMESPACE
}  // namespace vx
HWY_AFTER_NAMESPACE();

#endif  // VX_RENDER_TILE_INL_H_
