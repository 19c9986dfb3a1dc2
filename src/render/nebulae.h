#pragma once

#include "core/rgba.h"
#include "core/settings.h"
#include "render/noise_tables.h"
#include "render/render_types.h"

namespace vx {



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
