#include "render/pixel_assembly.h"

#include <algorithm>

#include "glue/glue.h"

namespace vx {

void HighlightSpill(Rgba& p) {
  const bool r = p.red > 1.0f, g = p.green > 1.0f, b = p.blue > 1.0f;
  float excess = 0.0f;
  if (r) excess += p.red - 1.0f;
  if (g) excess += p.green - 1.0f;
  if (b) excess += p.blue - 1.0f;
  const float e = excess * (60.0f / 256.0f);
  // One bright channel: the other two rise by half the excess each, and whatever the first of
  // them overflows goes on to the second and back.
  auto spillTwo = [e](float& first, float& second) {
    first += e / 2.0f;
    second += e / 2.0f;
    if (first > 1.0f) second += first - 1.0f;
    if (second > 1.0f) first += second - 1.0f;
  };
  const int over = r + g + b;
  if (over == 1) {
    if (r) spillTwo(p.green, p.blue);
    if (g) spillTwo(p.red, p.blue);
    if (b) spillTwo(p.red, p.green);
  } else if (over == 2) {
    if (!b) p.blue += e;
    if (!g) p.green += e;
    if (!r) p.red += e;
  }
}

Rgba Over(const Rgba& top, const Rgba& bottom) {
  const float b = top.alpha, a = bottom.alpha;
  if (b <= 0.0f) return bottom;
  const float outAlpha = a + b - a * b;
  auto channel = [&](float t, float u) { return u + (t - u) * b / outAlpha; };
  return {channel(top.red, bottom.red), channel(top.green, bottom.green),
          channel(top.blue, bottom.blue), outAlpha};
}

namespace {

Rgba Blend(const Rgba& base, const Rgba& result, float f) {
  return {base.red + (result.red - base.red) * f, base.green + (result.green - base.green) * f,
          base.blue + (result.blue - base.blue) * f, base.alpha + (result.alpha - base.alpha) * f};
}

// Limits v to lo..hi; NaN becomes lo.
float Limit(float v, float lo, float hi) { return v > lo ? (v < hi ? v : hi) : lo; }

// Rendered channels beyond this are cut before anything else: a float output keeps at most
// this much, and the glue's 15-bit fixed point stays far from overflow.
constexpr float kMaxChannel = 65535.0f;

}  // namespace

namespace {

void Prepare(const AssemblyMode& mode, Rgba& rendered) {
  rendered.alpha = Limit(rendered.alpha, 0.0f, 1.0f);
  rendered.red = Limit(rendered.red, 0.0f, kMaxChannel);
  rendered.green = Limit(rendered.green, 0.0f, kMaxChannel);
  rendered.blue = Limit(rendered.blue, 0.0f, kMaxChannel);

  if (!mode.highDynamicRange) HighlightSpill(rendered);
  if (mode.greyscale) {
    const float grey = 0.3f * rendered.red + 0.59f * rendered.green + 0.11f * rendered.blue;
    rendered.red = rendered.green = rendered.blue = grey;
  }
}

// The steps after the glue: glued is Glue(rendered, source) (unused for float output) and f
// the mask value.
Rgba Finish(const AssemblyMode& mode, int32_t x, int32_t y, const Rgba& rendered, const Rgba& glued,
            const Rgba& source, float f) {
  Rgba result;
  if (mode.highDynamicRange) {
    result = rendered;  // already capped at kMaxChannel
    // Without editable transparency the host takes the colour alone; so does its preview.
    if (mode.renderTarget == 1 && !mode.editableTransparency) result.alpha = 1.0f;
  } else {
    result = glued;
    if (result.alpha < 1.0f && mode.renderTarget == 0 && !mode.editableTransparency) {
      result = Over(result, source);
    }
    result.red = Limit(result.red, 0.0f, 1.0f);
    result.green = Limit(result.green, 0.0f, 1.0f);
    result.blue = Limit(result.blue, 0.0f, 1.0f);
  }

  Rgba base = source;
  if (mode.renderTarget == 1) {
    const float grey = ((x ^ y) & 8) == 0 ? 1.0f : 0.8f;
    base = {grey, grey, grey, 1.0f};
    result = Over(result, base);
  }

  if (f < 1.0f) result = Blend(base, result, f);
  return result;
}

}  // namespace

void AssemblePixel(AssemblyTarget& target, int32_t x, int32_t y, Rgba rendered) {
  Prepare(target, rendered);
  const Rgba source = target.ReadSource(x, y);
  const Rgba glued = target.highDynamicRange ? rendered : Glue(rendered, source, target.glueMode);
  target.Write(x, y, Finish(target, x, y, rendered, glued, source, target.ReadMask(x, y)));
}

namespace {
// Float output takes no glue; the modes that do not read the source are glued in advance.
bool GlueBeforeSource(const AssemblyMode& mode) {
  return !mode.highDynamicRange && !GlueReadsSource(mode.glueMode);
}
}  // namespace

void PrepareRendered(const AssemblyMode& mode, Rgba* pixels, int32_t count) {
  for (int32_t i = 0; i < count; ++i) Prepare(mode, pixels[i]);
  if (GlueBeforeSource(mode)) GlueRow(pixels, pixels, pixels, count, mode.glueMode);
}

void AssembleRow(const AssemblyMode& mode, int32_t x, int32_t y, int32_t count, const Rgba* prepared,
                 const Rgba* source, const float* mask, Rgba* out) {
  const bool glueNow = !mode.highDynamicRange && !GlueBeforeSource(mode);
  if (glueNow) GlueRow(prepared, source, out, count, mode.glueMode);
  for (int32_t i = 0; i < count; ++i) {
    // For float output and for modes glued in advance, the prepared pixel stands for both.
    out[i] = Finish(mode, x + i, y, prepared[i], glueNow ? out[i] : prepared[i], source[i],
                    mask != nullptr ? mask[i] : 1.0f);
  }
}

bool SettleRow(const AssemblyMode& mode, int32_t x, int32_t y, int32_t count, Rgba* pixels) {
  if (!mode.highDynamicRange) {
    if (!GlueBeforeSource(mode)) return false;
    // Finish lays a partly transparent result over the source on the host image.
    if (mode.renderTarget == 0 && !mode.editableTransparency) {
      for (int32_t i = 0; i < count; ++i) {
        if (pixels[i].alpha < 1.0f) return false;
      }
    }
  }
  // The source is read only for the layering and the mask blend, which neither row takes.
  const Rgba unused;
  for (int32_t i = 0; i < count; ++i) pixels[i] = Finish(mode, x + i, y, pixels[i], pixels[i], unused, 1.0f);
  return true;
}

}  // namespace vx
