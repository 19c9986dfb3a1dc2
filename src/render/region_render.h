#pragma once

// A rectangle of the plane rendered into the caller's buffer, with no host and no
// process-wide state: everything it reads is in its arguments, so several renders can run at
// once in one process, and each gives the bytes it gives alone, on any number of threads. It
// gives the bytes of the filter's final render of the same rectangle.
//
// The picture is a window of one unbounded plane: pixel (x, y) of an image is the plane's
// pixel (x, y), so a rectangle anywhere renders what that part of any larger render holds, and
// a picture cut into bands or tiles renders as it does whole. Pixel (x, y) of `rect` goes to
// row y - rect.top, column x - rect.left of the buffer.
//
// The settings record holds the parameters (core/settings.h; SetFactoryDefaults in
// core/parameters.h gives the factory values); its renderTarget, previewScale, view origin and
// progress fields are not read. The noise tables are built from the seed once
// (BuildNoiseTables(tables, s.randomSeed)) and only read, so one set serves any number of
// renders of that seed.
//
// A render runs on the workers of the pool it is given, or of one of its own for the overloads
// that take a thread count (0 or less: WorkerPool::DefaultThreads()). It returns false when
// the buffer or its row length cannot hold the rectangle (nothing is written) and when its tile
// buffers cannot be allocated (the buffer is then partly written). An empty rectangle writes
// nothing and succeeds.

#include <cstddef>
#include <cstdint>

#include "core/geometry.h"
#include "core/rgba.h"
#include "core/settings.h"
#include "render/noise_tables.h"
#include "render/worker_pool.h"

namespace vx {

// The light of every pixel as the star field and the nebulae leave it, before it is laid over
// anything: colour channels from 0 up (bright stars exceed 1) and alpha, the clouds' cover, in
// 0..1. Rows are rowPixels elements apart (at least rect's width).
bool RenderRegionLight(const Settings& s, const NoiseTables& tables, const Rect& rect, Rgba* out,
                       ptrdiff_t rowPixels, WorkerPool& pool);
bool RenderRegionLight(const Settings& s, const NoiseTables& tables, const Rect& rect, Rgba* out,
                       ptrdiff_t rowPixels, int32_t threads);

// The light laid over a canvas of one colour with a glue mode, as the filter lays it over an
// RGB image without alpha or selection, written as that image's samples.
struct Composite {
  Rgba canvas{0.0f, 0.0f, 0.0f, 1.0f};  // red, green, blue in 0..1 (an 8-bit value v is v / 255.0f)
  int32_t glueMode = 1;                  // 1..69; the filter's render uses Settings::glueMode
  // Bits per sample: 8 (0..255), 16 (0..32768, the filter's scale for 16-bit images, which the
  // host program scales to 0..65535 in its files) or 32 (float, 1 is full; the light is neither
  // glued nor limited at 1, as the filter leaves float images).
  int32_t depth = 8;
  // Instead of the canvas, no background: the light becomes the alpha (its brightest channel,
  // at most 1) and the colour the light divided by it, so that the picture laid over black is
  // the light again and over anything else adds its stars and clouds. Samples then hold red,
  // green, blue and alpha; the glue mode is not used.
  bool lightAsAlpha = false;
};

// The bytes of one composited pixel: red, green and blue (and alpha with lightAsAlpha),
// depth / 8 bytes each, in the machine's byte order; 0 for a depth that is not 8, 16 or 32.
int32_t CompositePixelBytes(const Composite& composite);

// Rows are rowBytes apart (at least rect's width times CompositePixelBytes). False also for a
// depth that is not 8, 16 or 32.
bool RenderRegionSamples(const Settings& s, const NoiseTables& tables, const Rect& rect,
                         const Composite& composite, uint8_t* out, ptrdiff_t rowBytes, WorkerPool& pool);
bool RenderRegionSamples(const Settings& s, const NoiseTables& tables, const Rect& rect,
                         const Composite& composite, uint8_t* out, ptrdiff_t rowBytes, int32_t threads);

}  // namespace vx
