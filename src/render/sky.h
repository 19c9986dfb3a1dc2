#pragma once

// The sky: the picture as a function of direction, so that one seed gives one sky that a
// cube map, a panorama and a dome master all show alike, with no seam. Its clouds are the
// plane's recipe in three-dimensional noise and its stars lie in three-dimensional cells,
// lit by their distance on the sphere. The plane stays what it is: `kPlane` renders it.
//
// Frames. Directions are in the panorama's frame, +Z up, +X where the panorama's centre looks,
// +Y to its left. The cube's faces are in OpenGL's order and orientation, +X -X +Y -Y +Z -Z,
// in its Y-up frame turned so that its +Y face is the zenith and its +X face looks along +X:
// cube (x, y, z) is the direction (x, -z, y). A left-handed cube (`CubeFrame::kUnity`) reads
// the same face table in a left-handed Y-up frame, +X right and +Z forward, turned so that its
// +Y face is the zenith and its +Z face looks along +X: cube (x, y, z) is the direction
// (z, -x, y). Seen from inside, its faces are unmirrored; the right-handed cube's are mirrored
// left-right, as OpenGL's are in its own frame. The equirectangular panorama is 2:1 with its
// centre along +X, its top +Z and its seam at -X. The dome master is a 180-degree
// azimuthal-equidistant fisheye: its centre the zenith, the middle of its bottom edge the
// front (+X), its right the viewer's right; outside its circle it is black. The tile is no
// view of the sphere but a flat picture of the plane's look that repeats left-right and
// top-bottom (sky_types.h, TorusLattice).
//
// Scale. The sky is the sphere around the viewer on which one pixel of a reference picture
// spans one pixel of the plane, so density, star scale and nebula scale mean what they mean on
// the plane at that size: a cube face of side `reference`, a panorama `reference` wide, a
// dome `reference` across. Rendered at another size it is the same sky, finer or coarser: a
// star keeps its place and its total light, and is never drawn smaller than about a pixel.

#include <cstddef>
#include <cstdint>

#include "core/geometry.h"
#include "core/rgba.h"
#include "core/settings.h"
#include "render/noise_tables.h"
#include "render/region_render.h"
#include "render/region_work.h"
#include "render/sky_types.h"
#include "render/worker_pool.h"

namespace vx {

enum class Projection : int32_t { kPlane, kCube, kEquirect, kDome, kTile };

// The cube's faces in their order: +X -X +Y -Y +Z -Z.
constexpr int32_t kCubeFaces = 6;

// The frame a cube's faces are read in (the face table is the same): OpenGL's right-handed
// one, or the left-handed one of engines with +Z forward.
enum class CubeFrame : int32_t { kOpenGl, kUnity };

struct SkyView {
  Projection projection = Projection::kEquirect;
  int32_t width = 0;   // the picture's size: a cube face is width x width, a panorama
  int32_t height = 0;  // width x width / 2, a dome width x width, a tile width x height
  int32_t face = 0;    // the cube's face, 0..5
  int32_t reference = 0;  // the size the scale refers to (the face's side, the panorama's width,
                          // the dome's side); 0: the picture's own
  CubeFrame frame = CubeFrame::kOpenGl;  // of a cube's faces
};

// The unit direction through the centre of pixel (x, y) of the view, and the share of the
// pixel that shows the sky: 1, but 0 where the picture shows none (outside the dome's circle,
// the plane and the tile) and between at the dome's rim, where a pixel's light is its
// coverage of the circle times the light at the rim (so the edge is smooth, not cut).
float SkyDirection(const SkyView& view, int32_t x, int32_t y, float direction[3]);
// The same for the count pixels of row y from x0 on, with the work the row shares done once:
// pixel x0 + i's direction in (dx[i], dy[i], dz[i]) and its share in shown[i] (a pixel that
// shows no sky gets direction 0).
void SkyRowDirections(const SkyView& view, int32_t x0, int32_t y, int32_t count, float* dx, float* dy, float* dz,
                      float* shown);

SkyParams DeriveSkyParams(const Settings& s, const SkyView& view);

// The sky's light in unit direction d (alpha 1): the reference, one direction at a time. `sky`
// holds the tables built from `t` (BuildSkyTables).
Rgba SkyLight(const NoiseTables& t, const SkyTables& sky, const SkyParams& p, const float d[3]);
// The same for count directions through the vector bodies, bit for bit.
void SkyPoints(const NoiseTables& t, const SkyTables& sky, const SkyParams& p, const float* x, const float* y,
               const float* z, Rgba* out, int32_t count);

// The tile's parameters for a period of width x height pixels.
TileParams DeriveTileParams(const Settings& s, int32_t width, int32_t height);
// The tile's light at pixel centre (x, y) (alpha 1): the reference. TorusPoints: the same for
// count points through the vector bodies, bit for bit.
Rgba TorusLight(const NoiseTables& t, const TileParams& p, float x, float y);
void TorusPoints(const NoiseTables& t, const TileParams& p, const float* x, const float* y, Rgba* out, int32_t count);

// A rectangle of the view rendered as the region render renders the plane: its light, or
// its samples over a canvas with a glue mode (render/region_render.h). `progress`, when set,
// is told as tiles finish and stops the render by returning false.
bool RenderSkyLight(const Settings& s, const NoiseTables& tables, const SkyView& view, const Rect& rect, Rgba* out,
                    ptrdiff_t rowPixels, WorkerPool& pool, const RegionProgress& progress = {});
bool RenderSkySamples(const Settings& s, const NoiseTables& tables, const SkyView& view, const Rect& rect,
                      const Composite& composite, uint8_t* out, ptrdiff_t rowBytes, WorkerPool& pool,
                      const RegionProgress& progress = {});

}  // namespace vx
