#pragma once

// The glue modes, one row each: the id stored in the settings (its scripting code is "GL" and
// the id in two digits), the menu's name, the scripting dictionary's name, what the mode reads
// and its formula (formulas.h). Internal to the glue library: the catalogue and the compositing
// read it through glue.h and catalogue.h.

#include <cstdint>

#include "core/rgba.h"
#include "glue/catalogue.h"
#include "glue/formulas.h"

namespace vx::glue {

// What a mode reads of the rendering (t) and the source (s).
enum class Reads : uint8_t {
  kRendering,      // t alone, on the 15-bit scale
  kCoverage,       // t alone, as floats; its brightness becomes the result's alpha
  kChannels,       // each channel of t and s on the 15-bit scale
  kFloatChannels,  // each channel of t and s as floats, before truncation
  kPixels,         // t and s whole, on the 15-bit scale
};

// The composite of one pixel: the result's colour is the formula's, its alpha t's (but for
// coverage). Results are not limited to 0..1.
using Composite = Rgba (*)(const Rgba& t, const Rgba& s);

struct Formula {
  Reads reads;
  Composite composite;
};

// The formula kinds' composites. Always inlined, so that a caller with a constant mode keeps
// only that mode's formula.
[[gnu::always_inline]] inline Rgba WithAlpha(const Pixel& r, const Rgba& t) {
  return Rgba{ToUnit(r.c[0]), ToUnit(r.c[1]), ToUnit(r.c[2]), t.alpha};
}

template <Pixel (*kFormula)(const Pixel&)>
[[gnu::always_inline]] inline Rgba RenderingComposite(const Rgba& t, const Rgba&) {
  return WithAlpha(kFormula(FixedOf(t)), t);
}

template <I (*kFormula)(I, I)>
[[gnu::always_inline]] inline Rgba ChannelsComposite(const Rgba& t, const Rgba& s) {
  const Pixel ti = FixedOf(t), si = FixedOf(s);
  return WithAlpha(Pixel{{kFormula(ti.c[0], si.c[0]), kFormula(ti.c[1], si.c[1]), kFormula(ti.c[2], si.c[2])}}, t);
}

// Out of line: inlined into a row's loop, the branches of shimmer ran at half the speed.
template <float (*kFormula)(float, float)>
[[gnu::noinline]] Pixel FloatChannelsPixel(const Rgba& t, const Rgba& s) {
  return Pixel{{FromUnit(kFormula(t.red, s.red)), FromUnit(kFormula(t.green, s.green)), FromUnit(kFormula(t.blue, s.blue))}};
}

template <float (*kFormula)(float, float)>
[[gnu::always_inline]] inline Rgba FloatChannelsComposite(const Rgba& t, const Rgba& s) {
  return WithAlpha(FloatChannelsPixel<kFormula>(t, s), t);
}

template <Pixel (*kFormula)(const Pixel&, const Pixel&)>
[[gnu::always_inline]] inline Rgba PixelsComposite(const Rgba& t, const Rgba& s) {
  return WithAlpha(kFormula(FixedOf(t), FixedOf(s)), t);
}

// A table row's formula: the formula function of formulas.h in the kind of what it reads.
template <Pixel (*kFormula)(const Pixel&)>
constexpr Formula Rendering = {Reads::kRendering, &RenderingComposite<kFormula>};
template <Rgba (*kFormula)(const Rgba&, const Rgba&)>
constexpr Formula Coverage = {Reads::kCoverage, kFormula};
template <I (*kFormula)(I, I)>
constexpr Formula Channels = {Reads::kChannels, &ChannelsComposite<kFormula>};
template <float (*kFormula)(float, float)>
constexpr Formula FloatChannels = {Reads::kFloatChannels, &FloatChannelsComposite<kFormula>};
template <Pixel (*kFormula)(const Pixel&, const Pixel&)>
constexpr Formula Pixels = {Reads::kPixels, &PixelsComposite<kFormula>};

struct Mode {
  int32_t id;
  const char* name;            // the glue menu's
  const char* dictionaryName;  // kSameName, another name, or null: no dictionary entry (the
                               // mode's code is still read and written like any other)
  Formula formula;
};

constexpr const char* kSameName = "";  // the dictionary uses the menu name

constexpr Mode kModes[kGlueModeCount] = {
    {1, "normal", kSameName, Rendering<Normal>},
    {2, "procedural +", kSameName, Channels<ProceduralPlus>},
    {3, "procedural -", kSameName, Channels<ProceduralMinus>},
    {4, "difference", kSameName, Channels<Difference>},
    {5, "lighten", kSameName, Channels<Lighten>},
    {6, "darken", kSameName, Channels<Darken>},
    {7, "add", kSameName, Channels<Add>},
    {8, "subtract", kSameName, Channels<Subtract>},
    {9, "multiply", kSameName, Channels<Multiply>},
    {10, "screen", kSameName, Channels<Screen>},
    {11, "hard light", kSameName, Channels<HardLight>},
    {12, "overlay", kSameName, Channels<Overlay>},
    {13, "superlay", kSameName, Channels<Superlay>},
    {14, "exclusion", kSameName, Channels<Difference>},
    {15, "color", kSameName, Pixels<Color>},
    {16, "luminance", kSameName, Pixels<Luminance>},
    {17, "linear light", kSameName, Channels<LinearLight>},
    {18, "pin light", kSameName, Channels<PinLight>},
    {19, "spin light", kSameName, Channels<SpinLight>},
    {20, "vivid a", kSameName, Channels<VividA>},
    {21, "vivid b", kSameName, Channels<VividB>},
    {22, "saturation", kSameName, Pixels<Saturation>},
    {23, "hue", kSameName, Pixels<Hue>},
    {24, "similarity", kSameName, Channels<Similarity>},
    {25, "cross", kSameName, Channels<Cross>},
    {26, "hard diff", "harsh diff", Channels<HardDiff>},
    {27, "soft light", kSameName, Channels<SoftLight>},
    {28, "bright", kSameName, Pixels<Bright>},
    {29, "dim", kSameName, Pixels<Dim>},
    {30, "dodge", kSameName, Channels<Dodge>},
    {31, "burn", kSameName, Channels<Burn>},
    {32, "ace", kSameName, Channels<Ace>},
    {33, "king", kSameName, Channels<King>},
    {34, "queen", kSameName, Channels<Queen>},
    {35, "jack", kSameName, Channels<Jack>},
    {36, "and", kSameName, Channels<And>},
    {37, "or", kSameName, Channels<Or>},
    {38, "xor", kSameName, Channels<Xor>},
    {39, "multibright", kSameName, Channels<Multibright>},
    {40, "hot", kSameName, Channels<Hot>},
    {41, "cold", kSameName, Channels<Cold>},
    {42, "wet", kSameName, Channels<Wet>},
    {43, "dry", kSameName, Channels<Dry>},
    {44, "up", kSameName, Channels<Up>},
    {45, "down", kSameName, Channels<Down>},
    {46, "wax", kSameName, Pixels<Wax>},
    {47, "wane", kSameName, Pixels<Wane>},
    {48, "north", kSameName, Pixels<North>},
    {49, "south", kSameName, Pixels<South>},
    {50, "east", kSameName, Pixels<East>},
    {51, "west", kSameName, Pixels<West>},
    {52, "hard mix", kSameName, Channels<HardMix>},
    {53, "frontal", kSameName, Pixels<Frontal>},
    {54, "parietal", kSameName, Pixels<Parietal>},
    {55, "temporal", kSameName, Pixels<Temporal>},
    {56, "occipital", kSameName, Pixels<Occipital>},
    {57, "limbic", kSameName, Pixels<Limbic>},
    {58, "dextrous", kSameName, Channels<Dextrous>},
    {59, "sinister", kSameName, Pixels<Sinister>},
    {60, "anterior", nullptr, Pixels<Anterior>},
    {61, "posterior", nullptr, Pixels<Posterior>},
    {62, "screendim", kSameName, Channels<Screendim>},
    {63, "starbright", kSameName, Coverage<Starbright>},
    {64, "glow", nullptr, FloatChannels<Glow>},
    {65, "reflect", nullptr, FloatChannels<Reflect>},
    {66, "shimmer", nullptr, FloatChannels<Shimmer>},
    {67, "lustre", nullptr, FloatChannels<Lustre>},
    {68, "negation", nullptr, Channels<Negation>},
    {69, "contrast negate", nullptr, Channels<ContrastNegate>},
};

constexpr bool ModesAreInIdOrder() {
  for (int32_t k = 0; k < kGlueModeCount; ++k) {
    if (kModes[k].id != k + 1) return false;
  }
  return true;
}
static_assert(ModesAreInIdOrder(), "the mode table is indexed by id - 1");

constexpr bool ValidId(int32_t id) { return id >= 1 && id <= kGlueModeCount; }

// The row of a mode; ids outside the catalogue composite like "normal".
constexpr const Mode& ModeOf(int32_t id) { return kModes[ValidId(id) ? id - 1 : 0]; }

}  // namespace vx::glue
