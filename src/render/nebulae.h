#pragma once

#include "core/rgba.h"
#include "core/settings.h"
#include "render/noise_tables.h"
#include "render/star_field.h"

namespace vx {

// A cloud colour with channels in 0..1.
struct CloudColour {
  float red;
  float green;
  float blue;
};

// Values a job derives once from the parameters before laying the nebulae.
struct NebulaParams {
  bool nebulaOn;      // A or B not 0; otherwise the pass only rewrites the stars
  float termA;        // offset of cloud A's density: -2.4 at A = 0, 1.2 at A = 100
  float termB;        // offset of cloud B's density
  float bias;         // added to both fractal sums
  float slope;        // texture value to density multiplier: m = K * slope + floor
  float floor;
  float textureGain;  // gain of the texture cascade
  float fibreGain;    // gain of the two fractal sums
  float nebulaFreq;   // frequency factor: larger nebula scales give larger clouds
  float occlusion;    // how strongly cloud light hides stars
  CloudColour a1, a2, b1, b2;
};

NebulaParams DeriveNebulaParams(const Settings& s);

// The nebula coordinate of target column x (or row y): the origin is divided by the scale in
// integers (toward zero) before the column is added, so the clouds follow the image at every
// preview scale up to that rounding.
float NebulaCoordinate(int32_t viewOrigin, int32_t previewScale, int32_t x, float nebulaFreq);

// One pixel of the nebula pass: the clouds at nebula coordinates (x, y) laid over `star`, the
// star field's pixel. The result is never negative; alpha is 1.
Rgba NebulaPixel(const NoiseTables& t, const NebulaParams& p, float x, float y, const Rgba& star);

// Third pass of a job: every pixel of the job rectangle (not the border), rows outer, columns
// inner. Expects the tile to hold the star field.
void DrawNebulae(const NoiseTables& t, const NebulaParams& p, const Tile& tile);

}  // namespace vx
