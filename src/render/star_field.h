#pragma once

#include <cstdint>

#include "core/rgba.h"
#include "core/settings.h"
#include "render/noise_tables.h"

namespace vx {

// One colour of the star palette, channels 0..255.
struct PaletteColour {
  int32_t red;
  int32_t green;
  int32_t blue;
};

// The star colours: a ramp from deep orange-red through yellow and white to pale cyan. The
// listed rows (every 16th index and 255) are exact; the entries between them are linear
// interpolations, rounded to the nearest integer.
struct StarPalette {
  PaletteColour entries[256];
};
extern const StarPalette kStarPalette;

// A job's tile: its float buffer and where it lies. The job rectangle is columns
// x0 <= x < x1 and rows y0 <= y < y1 in target coordinates; the buffer holds
// (x1 - x0 + 2) x (y1 - y0 + 2) pixels, row-major, covering columns x0 - 1 .. x1 and rows
// y0 - 1 .. y1. Target pixel (x, y) lies at the render point
// (viewOriginX + previewScale * x, viewOriginY + previewScale * y).
struct Tile {
  Rgba* pixels = nullptr;
  int32_t x0 = 0;
  int32_t y0 = 0;
  int32_t x1 = 0;
  int32_t y1 = 0;
  int32_t previewScale = 1;  // at least 1
  int32_t viewOriginX = 0;
  int32_t viewOriginY = 0;
};

// The render point of a target pixel, computed in integers and then converted to float.
float RenderPointX(const Tile& tile, int32_t x);
float RenderPointY(const Tile& tile, int32_t y);

// Copies the pixel at target coordinates (x, y) into `out`, or leaves `out` unchanged when
// (x, y) lies outside the buffer.
void ReadTile(const Tile& tile, int32_t x, int32_t y, Rgba& out);
// Stores one pixel at target coordinates (x, y); does nothing outside the buffer.
void WriteTile(const Tile& tile, int32_t x, int32_t y, const Rgba& pixel);

// Values a job derives once from the parameters before drawing its stars.
struct StarParams {
  float cellSize;    // edge of a star cell in render units, 4..54
  float sizeFactor;  // scales a star's area; shrinks with the preview scale
  float intensity;   // overall star brightness
  float depthBias;   // spread of star brightnesses
  float saturation;  // colour amount; 1 keeps the palette colours
};

// The star density only reaches the cell size through the slider range 0..100: scripting can
// store larger values, which would give cells of no size or negative size.
StarParams DeriveStarParams(const Settings& s, int32_t previewScale);

// The summed light of the stars in the 3 x 3 cells around render point (x, y). Reads the
// tables only.
struct StarLight {
  float red;
  float green;
  float blue;
};
StarLight StarColour(const NoiseTables& t, float x, float y, float cellSize, float sizeFactor,
                     float intensity, float depthBias);

// First pass of a job: every pixel of the buffer, border included, becomes (0, 0, 0, 1).
void ClearTile(const Tile& tile);

// Second pass: the star field over the tile and its border, each point's light spread over it
// and its eight neighbours. Expects a cleared tile. Light falling outside the buffer is
// dropped, so the border only collects light and neighbouring tiles agree on every pixel.
void DrawStars(const NoiseTables& t, const StarParams& p, const Tile& tile);

}  // namespace vx
