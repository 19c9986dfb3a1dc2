#include "glue/glue.h"

#include <algorithm>

namespace vx {

namespace {

// The starbright step: the brightest channel becomes the alpha, the colour is scaled up to
// full strength so that the laid-over colour carries the brightness through coverage.
Rgba Starbright(const Rgba& t) {
  float m = std::max({t.red, t.green, t.blue});
  if (!(m > 0.0f)) return Rgba{0.0f, 0.0f, 0.0f, 0.0f};
  if (m > 1.0f) m = 1.0f;
  return Rgba{t.red / m, t.green / m, t.blue / m, m};
}

float Fixed(float v) { return static_cast<float>(static_cast<int32_t>(v * 32768.0f)) / 32768.0f; }

}  // namespace

Rgba Glue(const Rgba& t, const Rgba& s, GlueMode mode) {
  (void)s;
  if (mode == kGlueStarbright) return Starbright(t);
  return Rgba{Fixed(t.red), Fixed(t.green), Fixed(t.blue), t.alpha};
}

}  // namespace vx
