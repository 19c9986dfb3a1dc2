#pragma once

// The formulas of the glue modes, one named function per mode (modes.h lists them in a table),
// and the fixed-point arithmetic they share. Internal to the glue library: glue.h is its face.
//
// The colour is worked in 15-bit fixed point (1.0 = 32768). Rendered colour may exceed 1.0, so
// the arithmetic is done in 64 bits; for inputs in 0..1 it gives the 32-bit results exactly.
// In every formula t is the rendering (the top layer) and s the source (the bottom layer).

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "core/rgba.h"
#include "glue/colour_models.h"

namespace vx::glue {

using I = int64_t;

constexpr I kOne = 32768;
constexpr I kHalf = 16384;

// Float channel to the 15-bit scale, truncated toward zero. Channels are never negative and
// are limited to 128.0, far above any rendered brightness yet low enough that the fourth
// powers in superlay stay inside 64 bits; NaN counts as 0.
[[gnu::always_inline]] inline I ToFixed(float v) {
  constexpr float kLimit = 128.0f;
  if (!(v == v)) return 0;
  return static_cast<I>(std::clamp(v, 0.0f, kLimit) * 32768.0f);
}

// A float result already on the 15-bit scale, truncated; NaN gives 0, the range saturates.
[[gnu::always_inline]] inline I TruncateScaled(float v) {
  constexpr float kLimit = 1.0e15f;
  if (!(v == v)) return 0;
  return static_cast<I>(std::clamp(v, -kLimit, kLimit));
}

[[gnu::always_inline]] inline I FromUnit(float v) { return TruncateScaled(v * 32768.0f); }

[[gnu::always_inline]] inline float ToUnit(I v) { return static_cast<float>(v) / 32768.0f; }

[[gnu::always_inline]] inline I Inv(I x) { return kOne - x; }
[[gnu::always_inline]] inline I Clamp(I x) { return std::clamp<I>(x, 0, kOne); }

// The hard-light / overlay curve, driven by a.
[[gnu::always_inline]] inline I D(I a, I b) { return a < kHalf ? (a * b) >> 14 : kOne - ((Inv(a) * Inv(b)) >> 14); }

// The pin-light curve, driven by a.
[[gnu::always_inline]] inline I P(I a, I b) { return a < kHalf ? std::min(b, 2 * a) : std::max(b, 2 * a - kOne); }

// From x toward y by the weight w.
[[gnu::always_inline]] inline I Mix(I x, I y, I w) { return (Inv(w) * x + w * y) >> 15; }

// Dx(a, b) on floats: the dextrous curve, at most 1.
inline float Dx(float a, float b) {
  float v;
  if (b > a) {
    v = b > 0.0f ? a / (2.0f * b) : 1.0f;
  } else {
    v = a > 0.0f ? 1.0f - b / (2.0f * a) : 1.0f;
  }
  return v > 1.0f ? 1.0f : v;
}

struct Pixel {
  I c[3];
};

struct FloatPixel {
  float c[3];
};

[[gnu::always_inline]] inline Pixel FixedOf(const Rgba& p) { return Pixel{{ToFixed(p.red), ToFixed(p.green), ToFixed(p.blue)}}; }

inline I Luma(const Pixel& p) { return 77 * p.c[0] + 150 * p.c[1] + 28 * p.c[2]; }

// The luma of an integer pixel with its low 8 bits dropped, as a float in 0..1.
inline float LumaUnit(const Pixel& p) { return static_cast<float>(Luma(p) >> 8) / 32768.0f; }

inline FloatPixel Unit(const Pixel& p) {
  return FloatPixel{{ToUnit(p.c[0]), ToUnit(p.c[1]), ToUnit(p.c[2])}};
}

inline Pixel FromRgb(const Rgb3& c) { return Pixel{{FromUnit(c.r), FromUnit(c.g), FromUnit(c.b)}}; }

// The colour models read the truncated integer pixel again as floats.
inline Hsl HslOf(const Pixel& p) {
  const FloatPixel f = Unit(p);
  return RgbToHsl(f.c[0], f.c[1], f.c[2]);
}

inline Hsy HsyOf(const Pixel& p) {
  const FloatPixel f = Unit(p);
  return RgbToHsy(f.c[0], f.c[1], f.c[2]);
}

// ---- Formulas of one channel of both pixels on the 15-bit scale (tc of t, sc of s) ----------

inline I ProceduralPlus(I tc, I sc) {
  const I k = sc < kHalf ? sc / 2 : kHalf - sc / 2;
  return (k * tc + (kHalf - k) * sc) >> 14;
}
inline I ProceduralMinus(I tc, I sc) { return std::min(kOne, tc + ((sc * tc) >> 15)); }
// Difference and exclusion share this formula.
inline I Difference(I tc, I sc) { return (Inv(sc) * tc + Inv(tc) * sc) >> 15; }
inline I Lighten(I tc, I sc) { return std::max(tc, sc); }
inline I Darken(I tc, I sc) { return std::min(tc, sc); }
inline I Add(I tc, I sc) { return std::min(kOne, tc + sc); }
inline I Subtract(I tc, I sc) { return std::max<I>(0, tc - sc); }
inline I Multiply(I tc, I sc) { return (sc * tc) >> 15; }
inline I Screen(I tc, I sc) { return tc + ((Inv(tc) * sc) >> 15); }
inline I HardLight(I tc, I sc) { return D(tc, sc); }
inline I Overlay(I tc, I sc) { return D(sc, tc); }

inline I Superlay(I t, I s) {
  I a = Inv((s * t) >> 15);
  a = (a * a) >> 15;
  const I w = Inv(a);
  const I q = Inv((Inv(t) * s) >> 15) - t;
  const I qq = (q * q) >> 15;
  return w < kHalf ? (Inv(qq) * w) >> 14 : kOne - ((qq * a) >> 14);
}

inline I LinearLight(I tc, I sc) {
  const I v = sc + 2 * tc - kOne;
  return tc < kHalf ? std::max<I>(0, v) : std::min(kOne, v);
}
inline I PinLight(I tc, I sc) { return P(tc, sc); }
inline I SpinLight(I tc, I sc) { return P(sc, tc); }

// Works at 8-bit precision.
inline I VividA(I t, I s) {
  const I a8 = std::min<I>(255, ((t + 1) >> 7) & 511);
  const I b8 = std::min<I>(255, ((s + 1) >> 7) & 511);
  const I v = a8 < 128 ? ((b8 - 255) * 256) / (2 * a8 + 1) + 255 : (b8 * 256) / (511 - 2 * a8);
  if (v < 0) return 0;
  if (v < 255) return (v << 7) | (v >> 1);
  return kOne;
}

inline I VividB(I tc, I sc) { return Clamp(2 * tc - sc); }
inline I Similarity(I tc, I sc) { return kOne - std::abs(tc + sc - kOne); }
inline I Cross(I tc, I sc) {
  const I d = (tc - kHalf) * (tc - kHalf) / 8192 - (sc - kHalf) * (sc - kHalf) / 8192;
  return Clamp(kOne - std::abs(d));
}
inline I HardDiff(I tc, I sc) { return std::abs(tc - sc); }

inline I SoftLight(I t, I s) {
  if (t < kHalf) return (s * t + ((s * s) / kOne) * (kHalf - t)) >> 14;
  const I i = 255 - s / 128;  // the upper half works at 8-bit precision
  const I j = t / 128;
  return (255 - (((i * i / 256) * (j - 130) + (258 - j) * i) >> 7)) * 128;
}

inline I Dodge(I tc, I sc) { return tc == kOne ? kOne : Clamp((sc * kOne) / (kOne - tc)); }
inline I Burn(I tc, I sc) { return Clamp(((sc - kOne) * kOne) / (tc + 1) + kOne); }
inline I Ace(I tc, I sc) { return (tc * tc + Inv(tc) * sc) >> 15; }
inline I King(I tc, I sc) { return ((tc - sc + kOne) * sc) >> 15; }
inline I Queen(I tc, I sc) { return ((sc - tc + kOne) * tc) >> 15; }
inline I Jack(I tc, I sc) { return (sc * sc + Inv(sc) * tc) >> 15; }
inline I And(I tc, I sc) { return tc & sc; }
inline I Or(I tc, I sc) { return tc | sc; }
inline I Xor(I tc, I sc) { return tc ^ sc; }
inline I Multibright(I tc, I sc) {
  const float p = static_cast<float>(sc * tc) * 0x1p-30f;
  return TruncateScaled((2.0f - p) * 32768.0f * p);
}
inline I Hot(I tc, I sc) { return P(P(sc, tc), P(sc, Inv(tc))); }
inline I Cold(I tc, I sc) { return P(P(tc, sc), P(tc, Inv(sc))); }
inline I Wet(I tc, I sc) { return P(D(sc, tc), Inv(D(tc, Inv(sc)))); }
inline I Dry(I tc, I sc) { return P(D(sc, Inv(tc)), Inv(D(Inv(tc), Inv(sc)))); }
inline I Up(I tc, I sc) { return P(D(tc, sc), D(sc, tc)); }
inline I Down(I tc, I sc) { return P(D(sc, tc), D(tc, sc)); }
inline I HardMix(I tc, I sc) { return tc + sc > kOne ? kOne : 0; }
inline I Dextrous(I tc, I sc) { return FromUnit(Dx(ToUnit(sc), ToUnit(tc))); }
inline I Screendim(I tc, I sc) {
  const float f = 1.0f - static_cast<float>(Inv(sc) * Inv(tc)) * 0x1p-30f;
  return TruncateScaled(f * f * 32768.0f);
}
inline I Negation(I tc, I sc) {
  const I v = tc + sc;
  return v > kOne ? 2 * kOne - v : v;
}
inline I ContrastNegate(I tc, I sc) {
  const I v = tc > kHalf ? Inv(tc) : tc;
  return sc <= kHalf ? Inv(v) : v;
}

// ---- Formulas of one channel of both pixels as floats, before truncation (tc of t, sc of s) --

// min(1, a^2 / (1 - b)), or 1 when 1 - b is not above 0.
inline float GlowCurve(float a, float b) {
  if (1.0f - b <= 0.0f) return 1.0f;
  return std::min(1.0f, a * a / (1.0f - b));
}

// 0.5 a^2 / (1 - b), turning into 1 - 0.25 / v above one half.
inline float ShimmerCurve(float a, float b) {
  if (1.0f - b <= 0.0f) return 1.0f;
  float v = 0.5f * (a * a) / (1.0f - b);
  if (v > 0.5f) v = 1.0f - 0.25f / v;
  return v;
}

inline float Glow(float tc, float sc) { return GlowCurve(tc, sc); }
inline float Reflect(float tc, float sc) { return GlowCurve(sc, tc); }
inline float Shimmer(float tc, float sc) { return ShimmerCurve(tc, sc); }
inline float Lustre(float tc, float sc) { return ShimmerCurve(sc, tc); }

// ---- Formulas of both whole pixels on the 15-bit scale --------------------------------------

// Hue, saturation and luma, each taken from the rendering or the source.
inline Pixel Color(const Pixel& t, const Pixel& s) {
  const Hsy ht = HsyOf(t);
  return FromRgb(HsyToRgb(ht.h, ht.s, LumaUnit(s)));
}
inline Pixel Luminance(const Pixel& t, const Pixel& s) {
  const Hsy hs = HsyOf(s);
  return FromRgb(HsyToRgb(hs.h, hs.s, LumaUnit(t)));
}
inline Pixel Saturation(const Pixel& t, const Pixel& s) {
  const Hsy ht = HsyOf(t);
  const Hsy hs = HsyOf(s);
  return FromRgb(HsyToRgb(hs.h, ht.s, hs.y));
}
inline Pixel Hue(const Pixel& t, const Pixel& s) {
  const Hsy ht = HsyOf(t);
  const Hsy hs = HsyOf(s);
  return FromRgb(HsyToRgb(ht.h, hs.s, hs.y));
}

// The brighter by masked luma; ties keep the rendering.
inline Pixel Bright(const Pixel& t, const Pixel& s) { return (Luma(t) & ~I{0xFF}) < (Luma(s) & ~I{0xFF}) ? s : t; }
inline Pixel Dim(const Pixel& t, const Pixel& s) { return (Luma(s) & ~I{0xFF}) < (Luma(t) & ~I{0xFF}) ? s : t; }

inline float Pow4(float e) { return e * e * e * e; }

// Distance of a lightness from the middle grey, 0 at l = 0.5 and 1 at black and white.
inline float LightnessExtremity(float l) {
  float f = 2.0f * l;
  if (f > 1.0f) f = 2.0f - f;
  return 1.0f - f;
}

// Wax and wane: blend toward the rendering by its saturation (or lack of it), the more the
// nearer its lightness is to the middle.
inline Pixel WaxWane(bool wax, const Pixel& t, const Pixel& s) {
  const Hsl c = HslOf(t);
  const float amount = 1.0f - Pow4(LightnessExtremity(c.l));
  const float w = wax ? c.s * amount : (1.0f - c.s) * amount;
  Pixel r;
  for (int n = 0; n < 3; ++n) {
    r.c[n] = TruncateScaled(static_cast<float>(s.c[n]) * (1.0f - w) + static_cast<float>(t.c[n]) * w);
  }
  return r;
}
inline Pixel Wax(const Pixel& t, const Pixel& s) { return WaxWane(true, t, s); }
inline Pixel Wane(const Pixel& t, const Pixel& s) { return WaxWane(false, t, s); }

// Each channel from the rendering toward the source, weighted by another channel.
inline Pixel North(const Pixel& t, const Pixel& s) {
  return Pixel{{Mix(t.c[0], s.c[0], t.c[1]), Mix(t.c[1], s.c[1], t.c[2]), Mix(t.c[2], s.c[2], t.c[0])}};
}
inline Pixel South(const Pixel& t, const Pixel& s) {
  return Pixel{{Mix(t.c[0], s.c[0], t.c[2]), Mix(t.c[1], s.c[1], t.c[0]), Mix(t.c[2], s.c[2], t.c[1])}};
}
inline Pixel East(const Pixel& t, const Pixel& s) {
  return Pixel{{Mix(t.c[0], s.c[0], s.c[1]), Mix(t.c[1], s.c[1], s.c[2]), Mix(t.c[2], s.c[2], s.c[0])}};
}
inline Pixel West(const Pixel& t, const Pixel& s) {
  return Pixel{{Mix(t.c[0], s.c[0], s.c[2]), Mix(t.c[1], s.c[1], s.c[0]), Mix(t.c[2], s.c[2], s.c[1])}};
}

inline Pixel Frontal(const Pixel& t, const Pixel& s) {
  const Hsl ct = HslOf(t);
  const Hsl cs = HslOf(s);
  const Point2 pt = HueSatToXY(ct.h, ct.s);
  const Point2 ps = HueSatToXY(cs.h, cs.s);
  const float et = 1.0f - std::min(2.0f * ct.l, 2.0f - 2.0f * ct.l);
  const float es = 1.0f - std::min(2.0f * cs.l, 2.0f - 2.0f * cs.l);
  const float w = (1.0f - Pow4(es)) * (1.0f - Pow4(et));
  const HueSat hs = XYToHueSat(pt.x + (ps.x - pt.x) * w, pt.y + (ps.y - pt.y) * w);
  return FromRgb(HslToRgb(hs.h, hs.s, std::min(ct.l, cs.l)));
}

// Parietal, temporal, occipital and limbic combine the lightness-opponent forms of both
// pixels: combine(L1, a1, b1, L2, a2, b2) gives the result's form, 1 the rendering's and 2 the
// source's.
template <class Combine>
Pixel OnLab(const Pixel& t, const Pixel& s, Combine combine) {
  auto lab = [](const Pixel& p) {
    return ToLab(Fixed3{static_cast<int32_t>(std::clamp<I>(p.c[0], 0, kOne)),
                        static_cast<int32_t>(std::clamp<I>(p.c[1], 0, kOne)),
                        static_cast<int32_t>(std::clamp<I>(p.c[2], 0, kOne))});
  };
  const Fixed3 lt = lab(t);
  const Fixed3 ls = lab(s);
  I m[3];
  combine(I{lt[0]}, I{lt[1]}, I{lt[2]}, I{ls[0]}, I{ls[1]}, I{ls[2]}, m);
  const Fixed3 c = FromLab(Fixed3{static_cast<int32_t>(m[0]), static_cast<int32_t>(m[1]),
                                  static_cast<int32_t>(m[2])});
  return Pixel{{c[0], c[1], c[2]}};
}
inline Pixel Parietal(const Pixel& t, const Pixel& s) {
  return OnLab(t, s, [](I L1, I a1, I b1, I L2, I a2, I b2, I* m) {
    m[0] = (L2 * L1) >> 15; m[1] = D(a2, a1); m[2] = D(b2, b1);
  });
}
inline Pixel Temporal(const Pixel& t, const Pixel& s) {
  return OnLab(t, s, [](I L1, I a1, I b1, I L2, I a2, I b2, I* m) {
    m[0] = kOne - ((Inv(L2) * Inv(L1)) >> 15); m[1] = D(a2, a1); m[2] = D(b2, b1);
  });
}
inline Pixel Occipital(const Pixel& t, const Pixel& s) {
  return OnLab(t, s, [](I L1, I a1, I b1, I L2, I a2, I, I* m) {
    m[0] = P(L1, L2); m[1] = P(a1, a2); m[2] = b1;
  });
}
inline Pixel Limbic(const Pixel& t, const Pixel& s) {
  return OnLab(t, s, [](I L1, I a1, I b1, I L2, I a2, I, I* m) {
    m[0] = P(L2, L1); m[1] = P(a2, b1); m[2] = a1;
  });
}

inline Pixel Sinister(const Pixel& t, const Pixel& s) {
  const Hsl c = HslOf(t);
  const float d = HueLuma(c.h, c.s);
  const float k = Dx(LumaUnit(s), LumaForLightness(d, c.l));
  return FromRgb(HslToRgb(c.h, c.s, LightnessForLuma(d, k)));
}

// Anterior and posterior: a multibright of the two lumas, steered toward the driving pixel's
// own luma near black and white, applied to that pixel's hue and saturation (the rendering's
// for anterior, the source's for posterior).
inline Pixel AnteriorPosterior(bool anterior, const Pixel& t, const Pixel& s) {
  const Hsl ct = HslOf(t);
  const Hsl cs = HslOf(s);
  const float dt = HueLuma(ct.h, ct.s);
  const float ds = HueLuma(cs.h, cs.s);
  const float ut = LumaForLightness(dt, ct.l);
  const float us = LumaForLightness(ds, cs.l);
  const float p = us * ut;
  float m = (2.0f - p) * p;
  const float q = anterior ? ut : us;
  if (q > 0.8f) m = (q - 0.8f) * 5.0f * (q - m) + m;
  if (q < 0.2f) m = (0.2f - q) * 5.0f * (q - m) + m;
  m = std::clamp(m, 0.0f, 1.0f);
  if (anterior) return FromRgb(HslToRgb(ct.h, ct.s, LightnessForLuma(dt, m)));
  return FromRgb(HslToRgb(cs.h, cs.s, LightnessForLuma(ds, m)));
}
inline Pixel Anterior(const Pixel& t, const Pixel& s) { return AnteriorPosterior(true, t, s); }
inline Pixel Posterior(const Pixel& t, const Pixel& s) { return AnteriorPosterior(false, t, s); }

// ---- Formulas of the rendering alone ----------------------------------------------------------

// The rendering truncated to the 15-bit scale.
inline Pixel Normal(const Pixel& t) { return t; }

// The brightest channel becomes the alpha, the colour is scaled up to full strength so that
// the laid-over colour carries the brightness through coverage.
inline Rgba Starbright(const Rgba& t, const Rgba&) {
  float m = std::max({t.red, t.green, t.blue});
  if (!(m > 0.0f)) return Rgba{0.0f, 0.0f, 0.0f, 0.0f};
  if (m > 1.0f) m = 1.0f;
  return Rgba{t.red / m, t.green / m, t.blue / m, m};
}

}  // namespace vx::glue
