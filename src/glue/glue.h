#pragma once

#include <cstdint>

#include "glue/catalogue.h"
#include "core/rgba.h"

namespace vx {

// Blend mode identifier stored in Settings: 1..69; any other value composites like "normal".
// The modes, one row each with their names, what they read and their formulas, are the table
// in glue/modes.h.
using GlueMode = int32_t;

constexpr GlueMode kGlueNormal = 1;
constexpr GlueMode kGlueStarbright = 63;

// Composites the rendered pixel t (top layer) onto the source pixel s (bottom layer) with the
// given glue mode. The colour is worked in 15-bit fixed point (1.0 = 32768); the result's
// alpha is t's alpha, except in "starbright", where brightness becomes coverage. Results are
// not limited to 0..1 here. Pure and thread-safe.
Rgba Glue(const Rgba& t, const Rgba& s, GlueMode mode);

// Whether the mode's result depends on the source pixel ("normal", "starbright" and ids
// outside the catalogue use the rendered pixel alone).
bool GlueReadsSource(GlueMode mode);

// Glue over count pixels: out[i] = Glue(t[i], s[i], mode), with the mode looked up once.
void GlueRow(const Rgba* t, const Rgba* s, Rgba* out, int32_t count, GlueMode mode);

}  // namespace vx
