#pragma once

#include <cstdint>

#include "core/rgba.h"
#include "core/settings.h"
#include "render/noise_tables.h"
#include "render/render_types.h"

namespace vx {




// The render point of a target pixel, computed in integers and then converted to float.
float RenderPointX(const Tile& tile, int32_t x);
float RenderPointY(const Tile& tile, int32_t y);

// Copies the pixel at target coordinates (x, y) into `out`, or leaves `out` unchanged when
// (x, y) lies outside the buffer.
void ReadTile(const Tile& tile, int32_t x, int32_t y, Rgba& out);
// Stores one pixel at target coordinates (x, y); does nothing outside the buffer.
void WriteTile(const Tile& tile, int32_t x, int32_t y, const Rgba& pixel);


// The star density only reaches the cell size through the slider range 0..100: scripting can
// store larger values, which would give cells of no size or negative size.
StarParams DeriveStarParams(const Settings& s, int32_t previewScale);

// The summed light of the stars in the 3 x 3 cells around render point (x, y). Reads the
// tables only.
StarLight StarColour(const NoiseTables& t, float x, float y, float cellSize, float sizeFactor,
                     float intensity, float depthBias);

// First pass of a job: every pixel of the buffer, border included, becomes (0, 0, 0, 1).
void ClearTile(const Tile& tile);

// Second pass: the star field over the tile and its border, each point's light spread over it
// and its eight neighbours. Expects a cleared tile. Light falling outside the buffer is
// dropped, so the border only collects light and neighbouring tiles agree on every pixel.
void DrawStars(const NoiseTables& t, const StarParams& p, const Tile& tile);

}  // namespace vx
