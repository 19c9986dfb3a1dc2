#pragma once

// Many points at once through the vector bodies of render/synthesis-inl.h, on the best
// instruction set of this machine (chosen at run time). Each result is, bit for bit, what the
// one-point functions (ValueNoise, StarColour, NebulaPixel, ...) give for the same point.

#include <cstdint>

#include "core/rgba.h"
#include "render/noise_tables.h"
#include "render/render_types.h"

namespace vx {

// The noise functions of render/noise.h, by name, with the shape arguments they take.
enum class NoiseBody { kValue, kGradient, kFbm, kCascadeFbm, kTexture };
struct NoiseShape {
  float octaves = 7.0f;  // Fbm, CascadeFbm, TextureNoise
  float gain = 0.5f;     // Fbm, CascadeFbm, TextureNoise
  int32_t layers = 5;    // TextureNoise
  bool centred = true;   // CascadeFbm
};

// out[i] = the noise function at (x[i], y[i]) for i < count.
void NoisePoints(const NoiseTables& t, NoiseBody body, const NoiseShape& shape, const float* x,
                 const float* y, float* out, int32_t count);

// out[i] = StarColour at render point (x[i], y[i]) with the job's star parameters.
void StarLightPoints(const NoiseTables& t, const StarParams& p, const float* x, const float* y,
                     StarLight* out, int32_t count);

// NebulaPixel over count pixels of one row: pixels[i] holds the star light at nebula
// coordinates (x[i], y) and receives the finished pixel.
void NebulaRow(const NoiseTables& t, const NebulaParams& p, const float* x, float y, Rgba* pixels,
               int32_t count);

// The name of the instruction set that the calls above use on this machine.
const char* SynthesisTarget();

}  // namespace vx
