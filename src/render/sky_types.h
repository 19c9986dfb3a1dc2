#pragma once

// The records and constant tables that the sky's bodies (render/sky-inl.h) read: the sky is
// the plane's picture as a function of direction, its clouds three-dimensional noise and its
// stars placed in three-dimensional cells.

#include <cstdint>

#include "render/noise_tables.h"
#include "render/render_types.h"

namespace vx {

// The 16 gradient directions of three-dimensional improved gradient noise: the 12 edge
// midpoints of a cube and four of them again, so that a 4-bit hash picks one evenly.
inline constexpr float kGrad3X[16] = {1, -1, 1, -1, 1, -1, 1, -1, 0, 0, 0, 0, 1, 0, -1, 0};
inline constexpr float kGrad3Y[16] = {1, 1, -1, -1, 0, 0, 0, 0, 1, -1, 1, -1, 1, -1, 1, -1};
inline constexpr float kGrad3Z[16] = {0, 0, 0, 0, 1, 1, -1, -1, 1, 1, -1, -1, 0, 1, 0, -1};

// The octave step's turn in three dimensions: a rotation by 1.1 radians about the axis
// (1, 2, 3), so that no lattice axis lines up from one octave to the next.
inline constexpr float kOctaveTurn[3][3] = {{0.492624970f, -0.636497861f, 0.593456917f},
                                            {0.792613254f, 0.609711515f, -0.004012095f},
                                            {-0.359283826f, 0.472358277f, 0.804855758f}};

// What the sky's noise reads besides the point: the salts that make each seed's lattice
// values its own, and the points of the octave sums' octaves (BuildSkyTables).
struct SkyTables {
  int32_t valueSalt = 0;
  int32_t gradientSalt = 0;
  // The points of the octave sums' octaves (BuildSkyTables says how they are made): octave
  // k + 1 of sum n looks at octaveTurn[k] p + octaveOffset[k][n]. Sums 0 to 4 are the
  // texture's layers at one point, sum 5 both of the fibres' sums.
  static constexpr int32_t kOctaves = 8;
  static constexpr int32_t kTextureSums = 5;
  static constexpr int32_t kFibreSum = 5;
  float octaveTurn[kOctaves][3][3];
  float octaveOffset[kOctaves][kTextureSums + 1][3];
};
void BuildSkyTables(SkyTables& sky, int32_t seed);

// What a sky render derives once from the parameters and its resolution. Lengths are in
// reference pixels: the sky is the sphere of radius `radius` around the viewer, on which one
// pixel of the reference resolution spans one unit.
struct SkyParams {
  StarParams stars;         // as the plane derives them; intensity already scaled for the sky
  NebulaParams nebulae;
  float radius = 1.0f;      // of the sphere
  float nebulaRadius = 1.0f;  // radius times the nebula frequency: a direction's cloud coordinate
  float minSize = 0.5f;     // a star is never smaller than this (about one output pixel)
  float reach2 = 16.0f;     // squared distance beyond which no star adds light
  float cellReach2 = 0.0f;  // squared distance from a point within which a cell's stars can reach it
  float shellLow2 = 0.0f;   // stars whose squared distance from the centre lies in
  float shellHigh2 = 0.0f;  // [shellLow2, shellHigh2) shine on the sphere
  int32_t cellRange = 1;    // cells up to this many away on each axis are looked at
  // A star that lights a direction lies within lineReach of the line along it, between
  // lineLow and lineHigh from the viewer (a reach of infinity where no such bound holds).
  float lineReach = 0.0f;
  float lineLow = 0.0f;
  float lineHigh = 0.0f;
  int32_t seedHash = 0;     // mixes the seed into the cells' hash
};

// The tile: a flat picture of the plane's look that repeats left-right and top-bottom, a
// torus. A noise lattice is laid over it by an integer matrix: the tile's point (s, t), each in
// periods (0 to 1 across the tile), lies at q = m (s, t) + offset on the lattice, so that a
// whole period moves q by a whole lattice vector. The lattice's corners are taken modulo the
// lattice of those vectors, given in its reduced basis (a, b), (0, c), so that the noise
// repeats with the tile and nowhere inside it.
struct TorusLattice {
  float m[2][2];
  float offset[2];
  float a, b, c;
  int32_t salt;  // mixed into the corners' hash: the seed's and the lattice's own
};

// Each octave of the clouds' sums with its own lattice: the plane's octave step (a turn and a
// step of 1.9134 in frequency) rounded to whole lattice vectors per period.
inline constexpr int32_t kTileOctaves = 7;
inline constexpr int32_t kTileLayers = 5;

struct TileParams {
  SkyParams sky;  // its stars, nebulae, minSize, reach2 and seedHash
  float width = 1.0f, height = 1.0f;  // the tile's period, in pixels
  // The star cells: cellsX x cellsY across a period, each cellWidth x cellHeight pixels, and
  // cells up to cellRange away looked at.
  int32_t cellsX = 1, cellsY = 1, cellRange = 1;
  float cellWidth = 1.0f, cellHeight = 1.0f;
  TorusLattice texture[kTileLayers][kTileOctaves];
  TorusLattice fibre[2][kTileOctaves];
  TorusLattice mix[2];   // the noises of the two colour mixes
  TorusLattice warp[4];  // the two sums' warps, across and down
  float warpScale[2];    // a warp of 1 in periods across and down
};

}  // namespace vx
