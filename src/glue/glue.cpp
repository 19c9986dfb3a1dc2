#include "glue/glue.h"

#include <algorithm>
#include <array>
#include <utility>
#include <cstdlib>

#include "glue/colour_models.h"

namespace vx {

namespace {

// Channel values on the 15-bit scale. Rendered colour may exceed 1.0, so the arithmetic of
// the formulas is done in 64 bits; for inputs in 0..1 it gives the 32-bit results exactly.
using I = int64_t;

constexpr I kOne = 32768;
constexpr I kHalf = 16384;

// Float channel to the 15-bit scale, truncated toward zero. Channels are never negative and
// are limited to 128.0, far above any rendered brightness yet low enough that the fourth
// powers in superlay stay inside 64 bits; NaN counts as 0.
I ToFixed(float v) {
  constexpr float kLimit = 128.0f;
  if (!(v == v)) return 0;
  return static_cast<I>(std::clamp(v, 0.0f, kLimit) * 32768.0f);
}

// A float result already on the 15-bit scale, truncated; NaN gives 0, the range saturates.
I TruncateScaled(float v) {
  constexpr float kLimit = 1.0e15f;
  if (!(v == v)) return 0;
  return static_cast<I>(std::clamp(v, -kLimit, kLimit));
}

I FromUnit(float v) { return TruncateScaled(v * 32768.0f); }

float ToUnit(I v) { return static_cast<float>(v) / 32768.0f; }

I Inv(I x) { return kOne - x; }
I Clamp(I x) { return std::clamp<I>(x, 0, kOne); }

// The hard-light / overlay curve, driven by a.
I D(I a, I b) { return a < kHalf ? (a * b) >> 14 : kOne - ((Inv(a) * Inv(b)) >> 14); }

// The pin-light curve, driven by a.
I P(I a, I b) { return a < kHalf ? std::min(b, 2 * a) : std::max(b, 2 * a - kOne); }

// From x toward y by the weight w.
I Mix(I x, I y, I w) { return (Inv(w) * x + w * y) >> 15; }

// Dx(a, b) on floats: the dextrous curve, at most 1.
float Dx(float a, float b) {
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

I Luma(const Pixel& p) { return 77 * p.c[0] + 150 * p.c[1] + 28 * p.c[2]; }

// The luma of an integer pixel with its low 8 bits dropped, as a float in 0..1.
float LumaUnit(const Pixel& p) { return static_cast<float>(Luma(p) >> 8) / 32768.0f; }

FloatPixel Unit(const Pixel& p) {
  return FloatPixel{{ToUnit(p.c[0]), ToUnit(p.c[1]), ToUnit(p.c[2])}};
}

Pixel FromRgb(const Rgb3& c) { return Pixel{{FromUnit(c.r), FromUnit(c.g), FromUnit(c.b)}}; }

// The colour models read the truncated integer pixel again as floats.
Hsl HslOf(const Pixel& p) {
  const FloatPixel f = Unit(p);
  return RgbToHsl(f.c[0], f.c[1], f.c[2]);
}

Hsy HsyOf(const Pixel& p) {
  const FloatPixel f = Unit(p);
  return RgbToHsy(f.c[0], f.c[1], f.c[2]);
}

template <class F>
Pixel EachChannel(const Pixel& t, const Pixel& s, F formula) {
  return Pixel{{formula(t.c[0], s.c[0]), formula(t.c[1], s.c[1]), formula(t.c[2], s.c[2])}};
}

// For the modes that read the untruncated float inputs of the channel.
template <class F>
Pixel EachFloatChannel(const Rgba& t, const Rgba& s, F formula) {
  return Pixel{{FromUnit(formula(t.red, s.red)), FromUnit(formula(t.green, s.green)),
                FromUnit(formula(t.blue, s.blue))}};
}

// min(1, a^2 / (1 - b)), or 1 when 1 - b is not above 0.
float GlowCurve(float a, float b) {
  if (1.0f - b <= 0.0f) return 1.0f;
  return std::min(1.0f, a * a / (1.0f - b));
}

// 0.5 a^2 / (1 - b), turning into 1 - 0.25 / v above one half.
float ShimmerCurve(float a, float b) {
  if (1.0f - b <= 0.0f) return 1.0f;
  float v = 0.5f * (a * a) / (1.0f - b);
  if (v > 0.5f) v = 1.0f - 0.25f / v;
  return v;
}

I Superlay(I t, I s) {
  I a = Inv((s * t) >> 15);
  a = (a * a) >> 15;
  const I w = Inv(a);
  const I q = Inv((Inv(t) * s) >> 15) - t;
  const I qq = (q * q) >> 15;
  return w < kHalf ? (Inv(qq) * w) >> 14 : kOne - ((qq * a) >> 14);
}

// Works at 8-bit precision.
I VividA(I t, I s) {
  const I a8 = std::min<I>(255, ((t + 1) >> 7) & 511);
  const I b8 = std::min<I>(255, ((s + 1) >> 7) & 511);
  const I v = a8 < 128 ? ((b8 - 255) * 256) / (2 * a8 + 1) + 255 : (b8 * 256) / (511 - 2 * a8);
  if (v < 0) return 0;
  if (v < 255) return (v << 7) | (v >> 1);
  return kOne;
}

I SoftLight(I t, I s) {
  if (t < kHalf) return (s * t + ((s * s) / kOne) * (kHalf - t)) >> 14;
  const I i = 255 - s / 128;  // the upper half works at 8-bit precision
  const I j = t / 128;
  return (255 - (((i * i / 256) * (j - 130) + (258 - j) * i) >> 7)) * 128;
}

// Modes that apply one formula to red, green and blue alike. Returns false for other modes.
[[gnu::always_inline]] inline bool ChannelMode(GlueMode mode, const Pixel& t, const Pixel& s,
                                               const Rgba& T, const Rgba& S,
                 Pixel& r) {
  switch (mode) {
    case 2:  // procedural +
      r = EachChannel(t, s, [](I tc, I sc) {
        const I k = sc < kHalf ? sc / 2 : kHalf - sc / 2;
        return (k * tc + (kHalf - k) * sc) >> 14;
      });
      return true;
    case 3:  // procedural -
      r = EachChannel(t, s, [](I tc, I sc) { return std::min(kOne, tc + ((sc * tc) >> 15)); });
      return true;
    case 4:   // difference
    case 14:  // exclusion
      r = EachChannel(t, s, [](I tc, I sc) { return (Inv(sc) * tc + Inv(tc) * sc) >> 15; });
      return true;
    case 5: r = EachChannel(t, s, [](I tc, I sc) { return std::max(tc, sc); }); return true;
    case 6: r = EachChannel(t, s, [](I tc, I sc) { return std::min(tc, sc); }); return true;
    case 7: r = EachChannel(t, s, [](I tc, I sc) { return std::min(kOne, tc + sc); }); return true;
    case 8: r = EachChannel(t, s, [](I tc, I sc) { return std::max<I>(0, tc - sc); }); return true;
    case 9: r = EachChannel(t, s, [](I tc, I sc) { return (sc * tc) >> 15; }); return true;
    case 10:  // screen
      r = EachChannel(t, s, [](I tc, I sc) { return tc + ((Inv(tc) * sc) >> 15); });
      return true;
    case 11: r = EachChannel(t, s, [](I tc, I sc) { return D(tc, sc); }); return true;
    case 12: r = EachChannel(t, s, [](I tc, I sc) { return D(sc, tc); }); return true;
    case 13: r = EachChannel(t, s, Superlay); return true;
    case 17:  // linear light
      r = EachChannel(t, s, [](I tc, I sc) {
        const I v = sc + 2 * tc - kOne;
        return tc < kHalf ? std::max<I>(0, v) : std::min(kOne, v);
      });
      return true;
    case 18: r = EachChannel(t, s, [](I tc, I sc) { return P(tc, sc); }); return true;
    case 19: r = EachChannel(t, s, [](I tc, I sc) { return P(sc, tc); }); return true;
    case 20: r = EachChannel(t, s, VividA); return true;
    case 21: r = EachChannel(t, s, [](I tc, I sc) { return Clamp(2 * tc - sc); }); return true;
    case 24:  // similarity
      r = EachChannel(t, s, [](I tc, I sc) { return kOne - std::abs(tc + sc - kOne); });
      return true;
    case 25:  // cross
      r = EachChannel(t, s, [](I tc, I sc) {
        const I d = (tc - kHalf) * (tc - kHalf) / 8192 - (sc - kHalf) * (sc - kHalf) / 8192;
        return Clamp(kOne - std::abs(d));
      });
      return true;
    case 26: r = EachChannel(t, s, [](I tc, I sc) { return std::abs(tc - sc); }); return true;
    case 27: r = EachChannel(t, s, SoftLight); return true;
    case 30:  // dodge
      r = EachChannel(t, s, [](I tc, I sc) {
        return tc == kOne ? kOne : Clamp((sc * kOne) / (kOne - tc));
      });
      return true;
    case 31:  // burn
      r = EachChannel(t, s, [](I tc, I sc) { return Clamp(((sc - kOne) * kOne) / (tc + 1) + kOne); });
      return true;
    case 32:  // ace
      r = EachChannel(t, s, [](I tc, I sc) { return (tc * tc + Inv(tc) * sc) >> 15; });
      return true;
    case 33:  // king
      r = EachChannel(t, s, [](I tc, I sc) { return ((tc - sc + kOne) * sc) >> 15; });
      return true;
    case 34:  // queen
      r = EachChannel(t, s, [](I tc, I sc) { return ((sc - tc + kOne) * tc) >> 15; });
      return true;
    case 35:  // jack
      r = EachChannel(t, s, [](I tc, I sc) { return (sc * sc + Inv(sc) * tc) >> 15; });
      return true;
    case 36: r = EachChannel(t, s, [](I tc, I sc) { return tc & sc; }); return true;
    case 37: r = EachChannel(t, s, [](I tc, I sc) { return tc | sc; }); return true;
    case 38: r = EachChannel(t, s, [](I tc, I sc) { return tc ^ sc; }); return true;
    case 39:  // multibright
      r = EachChannel(t, s, [](I tc, I sc) {
        const float p = static_cast<float>(sc * tc) * 0x1p-30f;
        return TruncateScaled((2.0f - p) * 32768.0f * p);
      });
      return true;
    case 40:  // hot
      r = EachChannel(t, s, [](I tc, I sc) { return P(P(sc, tc), P(sc, Inv(tc))); });
      return true;
    case 41:  // cold
      r = EachChannel(t, s, [](I tc, I sc) { return P(P(tc, sc), P(tc, Inv(sc))); });
      return true;
    case 42:  // wet
      r = EachChannel(t, s, [](I tc, I sc) { return P(D(sc, tc), Inv(D(tc, Inv(sc)))); });
      return true;
    case 43:  // dry
      r = EachChannel(t, s, [](I tc, I sc) {
        return P(D(sc, Inv(tc)), Inv(D(Inv(tc), Inv(sc))));
      });
      return true;
    case 44: r = EachChannel(t, s, [](I tc, I sc) { return P(D(tc, sc), D(sc, tc)); }); return true;
    case 45: r = EachChannel(t, s, [](I tc, I sc) { return P(D(sc, tc), D(tc, sc)); }); return true;
    case 52: r = EachChannel(t, s, [](I tc, I sc) { return tc + sc > kOne ? kOne : 0; }); return true;
    case 58:  // dextrous
      r = EachChannel(t, s, [](I tc, I sc) { return FromUnit(Dx(ToUnit(sc), ToUnit(tc))); });
      return true;
    case 62:  // screendim
      r = EachChannel(t, s, [](I tc, I sc) {
        const float f = 1.0f - static_cast<float>(Inv(sc) * Inv(tc)) * 0x1p-30f;
        return TruncateScaled(f * f * 32768.0f);
      });
      return true;
    case 64: r = EachFloatChannel(T, S, [](float tc, float sc) { return GlowCurve(tc, sc); }); return true;
    case 65: r = EachFloatChannel(T, S, [](float tc, float sc) { return GlowCurve(sc, tc); }); return true;
    case 66: r = EachFloatChannel(T, S, [](float tc, float sc) { return ShimmerCurve(tc, sc); }); return true;
    case 67: r = EachFloatChannel(T, S, [](float tc, float sc) { return ShimmerCurve(sc, tc); }); return true;
    case 68:  // negation
      r = EachChannel(t, s, [](I tc, I sc) {
        const I v = tc + sc;
        return v > kOne ? 2 * kOne - v : v;
      });
      return true;
    case 69:  // contrast negate
      r = EachChannel(t, s, [](I tc, I sc) {
        const I v = tc > kHalf ? Inv(tc) : tc;
        return sc <= kHalf ? Inv(v) : v;
      });
      return true;
    default:
      return false;
  }
}

// Hue, saturation, luma modes: (15 color, 16 luminance, 22 saturation, 23 hue).
Pixel HsyMode(GlueMode mode, const Pixel& t, const Pixel& s) {
  const Hsy ht = HsyOf(t);
  const Hsy hs = HsyOf(s);
  switch (mode) {
    case 15: return FromRgb(HsyToRgb(ht.h, ht.s, LumaUnit(s)));
    case 16: return FromRgb(HsyToRgb(hs.h, hs.s, LumaUnit(t)));
    case 22: return FromRgb(HsyToRgb(hs.h, ht.s, hs.y));
    default: return FromRgb(HsyToRgb(ht.h, hs.s, hs.y));  // 23 hue
  }
}

float Pow4(float e) { return e * e * e * e; }

// Distance of a lightness from the middle grey, 0 at l = 0.5 and 1 at black and white.
float LightnessExtremity(float l) {
  float f = 2.0f * l;
  if (f > 1.0f) f = 2.0f - f;
  return 1.0f - f;
}

// 46 wax and 47 wane: blend toward the rendering by its saturation (or lack of it), the more
// the nearer its lightness is to the middle.
Pixel WaxWane(GlueMode mode, const Pixel& t, const Pixel& s) {
  const Hsl c = HslOf(t);
  const float amount = 1.0f - Pow4(LightnessExtremity(c.l));
  const float w = mode == 46 ? c.s * amount : (1.0f - c.s) * amount;
  Pixel r;
  for (int n = 0; n < 3; ++n) {
    r.c[n] = TruncateScaled(static_cast<float>(s.c[n]) * (1.0f - w) + static_cast<float>(t.c[n]) * w);
  }
  return r;
}

Pixel Frontal(const Pixel& t, const Pixel& s) {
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

// 54 to 57: combine the lightness-opponent forms of both pixels.
Pixel LabMode(GlueMode mode, const Pixel& t, const Pixel& s) {
  auto lab = [](const Pixel& p) {
    return ToLab(Fixed3{static_cast<int32_t>(std::clamp<I>(p.c[0], 0, kOne)),
                        static_cast<int32_t>(std::clamp<I>(p.c[1], 0, kOne)),
                        static_cast<int32_t>(std::clamp<I>(p.c[2], 0, kOne))});
  };
  const Fixed3 lt = lab(t);
  const Fixed3 ls = lab(s);
  const I L1 = lt[0], a1 = lt[1], b1 = lt[2];
  const I L2 = ls[0], a2 = ls[1], b2 = ls[2];
  I m[3];
  switch (mode) {
    case 54: m[0] = (L2 * L1) >> 15; m[1] = D(a2, a1); m[2] = D(b2, b1); break;
    case 55: m[0] = kOne - ((Inv(L2) * Inv(L1)) >> 15); m[1] = D(a2, a1); m[2] = D(b2, b1); break;
    case 56: m[0] = P(L1, L2); m[1] = P(a1, a2); m[2] = b1; break;
    default: m[0] = P(L2, L1); m[1] = P(a2, b1); m[2] = a1; break;  // 57 limbic
  }
  const Fixed3 c = FromLab(Fixed3{static_cast<int32_t>(m[0]), static_cast<int32_t>(m[1]),
                                  static_cast<int32_t>(m[2])});
  return Pixel{{c[0], c[1], c[2]}};
}

Pixel Sinister(const Pixel& t, const Pixel& s) {
  const Hsl c = HslOf(t);
  const float d = HueLuma(c.h, c.s);
  const float k = Dx(LumaUnit(s), LumaForLightness(d, c.l));
  return FromRgb(HslToRgb(c.h, c.s, LightnessForLuma(d, k)));
}

// 60 anterior and 61 posterior: a multibright of the two lumas, steered toward the driving
// pixel's own luma near black and white, applied to that pixel's hue and saturation.
Pixel AnteriorPosterior(GlueMode mode, const Pixel& t, const Pixel& s) {
  const Hsl ct = HslOf(t);
  const Hsl cs = HslOf(s);
  const float dt = HueLuma(ct.h, ct.s);
  const float ds = HueLuma(cs.h, cs.s);
  const float ut = LumaForLightness(dt, ct.l);
  const float us = LumaForLightness(ds, cs.l);
  const float p = us * ut;
  float m = (2.0f - p) * p;
  const float q = mode == 60 ? ut : us;
  if (q > 0.8f) m = (q - 0.8f) * 5.0f * (q - m) + m;
  if (q < 0.2f) m = (0.2f - q) * 5.0f * (q - m) + m;
  m = std::clamp(m, 0.0f, 1.0f);
  if (mode == 60) return FromRgb(HslToRgb(ct.h, ct.s, LightnessForLuma(dt, m)));
  return FromRgb(HslToRgb(cs.h, cs.s, LightnessForLuma(ds, m)));
}

// Modes that work on whole pixels; unknown modes keep the rendering.
[[gnu::always_inline]] inline Pixel PixelMode(GlueMode mode, const Pixel& t, const Pixel& s) {
  switch (mode) {
    case 15:
    case 16:
    case 22:
    case 23:
      return HsyMode(mode, t, s);
    case 28:  // bright: the brighter by masked luma; ties keep the rendering
      return (Luma(t) & ~I{0xFF}) < (Luma(s) & ~I{0xFF}) ? s : t;
    case 29:  // dim
      return (Luma(s) & ~I{0xFF}) < (Luma(t) & ~I{0xFF}) ? s : t;
    case 46:
    case 47:
      return WaxWane(mode, t, s);
    case 48:  // north
      return Pixel{{Mix(t.c[0], s.c[0], t.c[1]), Mix(t.c[1], s.c[1], t.c[2]), Mix(t.c[2], s.c[2], t.c[0])}};
    case 49:  // south
      return Pixel{{Mix(t.c[0], s.c[0], t.c[2]), Mix(t.c[1], s.c[1], t.c[0]), Mix(t.c[2], s.c[2], t.c[1])}};
    case 50:  // east
      return Pixel{{Mix(t.c[0], s.c[0], s.c[1]), Mix(t.c[1], s.c[1], s.c[2]), Mix(t.c[2], s.c[2], s.c[0])}};
    case 51:  // west
      return Pixel{{Mix(t.c[0], s.c[0], s.c[2]), Mix(t.c[1], s.c[1], s.c[0]), Mix(t.c[2], s.c[2], s.c[1])}};
    case 53:
      return Frontal(t, s);
    case 54:
    case 55:
    case 56:
    case 57:
      return LabMode(mode, t, s);
    case 59:
      return Sinister(t, s);
    case 60:
    case 61:
      return AnteriorPosterior(mode, t, s);
    default:
      return t;
  }
}

// The starbright step: the brightest channel becomes the alpha, the colour is scaled up to
// full strength so that the laid-over colour carries the brightness through coverage.
Rgba Starbright(const Rgba& t) {
  float m = std::max({t.red, t.green, t.blue});
  if (!(m > 0.0f)) return Rgba{0.0f, 0.0f, 0.0f, 0.0f};
  if (m > 1.0f) m = 1.0f;
  return Rgba{t.red / m, t.green / m, t.blue / m, m};
}

// The whole composite of one pixel. Always inlined, so that a caller with a constant mode
// keeps only that mode's formula.
[[gnu::always_inline]] inline Rgba GlueBody(const Rgba& t, const Rgba& s, GlueMode mode) {
  if (mode == kGlueStarbright) return Starbright(t);
  const Pixel ti{{ToFixed(t.red), ToFixed(t.green), ToFixed(t.blue)}};
  Pixel r = ti;  // "normal", and every id outside the catalogue
  if (mode >= 2 && mode <= kGlueModeCount) {
    const Pixel si{{ToFixed(s.red), ToFixed(s.green), ToFixed(s.blue)}};
    if (!ChannelMode(mode, ti, si, t, s, r)) r = PixelMode(mode, ti, si);
  }
  return Rgba{ToUnit(r.c[0]), ToUnit(r.c[1]), ToUnit(r.c[2]), t.alpha};
}

template <GlueMode kMode>
void GlueRowAs(const Rgba* t, const Rgba* s, Rgba* out, int32_t count) {
  for (int32_t i = 0; i < count; ++i) out[i] = GlueBody(t[i], s[i], kMode);
}

using GlueRowFunction = void (*)(const Rgba*, const Rgba*, Rgba*, int32_t);

template <size_t... kModes>
constexpr std::array<GlueRowFunction, sizeof...(kModes)> GlueRowTable(std::index_sequence<kModes...>) {
  return {&GlueRowAs<static_cast<GlueMode>(kModes)>...};
}

// Entry m composites with mode m; entry 0 is "normal", like every id outside the catalogue.
constexpr auto kGlueRows = GlueRowTable(std::make_index_sequence<kGlueModeCount + 1>());

}  // namespace

Rgba Glue(const Rgba& t, const Rgba& s, GlueMode mode) { return GlueBody(t, s, mode); }

bool GlueReadsSource(GlueMode mode) {
  return mode >= 2 && mode <= kGlueModeCount && mode != kGlueStarbright;
}

void GlueRow(const Rgba* t, const Rgba* s, Rgba* out, int32_t count, GlueMode mode) {
  kGlueRows[mode >= 1 && mode <= kGlueModeCount ? mode : 0](t, s, out, count);
}

}  // namespace vx
