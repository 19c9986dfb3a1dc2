#pragma once

#include <cstdint>

#include "render/noise_tables.h"

namespace vx {

// Noise functions over one set of NoiseTables. All are pure: they read the tables only,
// allocate nothing and may run on any number of threads at once. Every table index wraps with
// a mask, and a coordinate too large for an integer lattice position (or not a number) is
// given lattice position 0, so no input reads outside the tables; such inputs give
// meaningless but harmless values.

// Rotation of the octave step; K1 * K1 + K2 * K2 = 1.
constexpr float kOctaveK1 = 0.472175841886148f;
constexpr float kOctaveK2 = 0.881504381349921f;

// Bilinear interpolation of lattice values without a smoothing curve, in [0, 1]. Meant for
// x and y above -4096.
float ValueNoise(const NoiseTables& t, float x, float y);

// Improved gradient noise in the plane z = 0, roughly in [-1, 1].
float GradientNoise(const NoiseTables& t, float x, float y);

// One octave of Fbm and CascadeFbm: samples ValueNoise at the reflected point and moves
// (x, y) on to the next octave's point.
float OctaveSample(const NoiseTables& t, float& x, float& y);

// Fractal sum of value noise centred on 0: whole octaves 1 <= i <= octaves, each reflected,
// then a fractional octave of weight octaves - floor(octaves), not reflected.
float Fbm(const NoiseTables& t, float x, float y, float octaves, float gain);

// Multiplicative cascade: 1 + result is the product of the factors 1 + t of the octaves.
// Centred subtracts 0.5 from every sample.
float CascadeFbm(const NoiseTables& t, float x, float y, float octaves, bool centred, float gain);

// Layered centred cascades, at most 1; 0 layers give 0.5.
float TextureNoise(const NoiseTables& t, float x, float y, float octaves, int32_t layers, float gain);

}  // namespace vx
