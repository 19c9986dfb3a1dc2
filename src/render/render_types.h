#pragma once

// The records the star and nebula passes share with their many-point bodies: the tile a job
// renders into, the parameters a job derives, the star palette and the light of one point.

#include <cstdint>

#include "core/rgba.h"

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

// Values a job derives once from the parameters before drawing its stars.
struct StarParams {
  float cellSize;    // edge of a star cell in render units, 4..54
  float sizeFactor;  // scales a star's area; shrinks with the preview scale
  float intensity;   // overall star brightness
  float depthBias;   // spread of star brightnesses
  float saturation;  // colour amount; 1 keeps the palette colours
};

// The summed light of the stars around one render point.
struct StarLight {
  float red;
  float green;
  float blue;
};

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

}  // namespace vx
