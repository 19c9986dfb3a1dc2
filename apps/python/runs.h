#pragma once

// The package's two runs of the filter, with the samples the host program gives for the same
// pixels, area and settings: over a caller's image through the filter module (apply), and over
// a canvas of one colour through the region render, which needs no module and runs beside
// other renders (render). 16-bit samples come and go on the files' 0..65535 scale, as the
// program reads and writes them.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>

#include "descriptor_store.h"
#include "image.h"

namespace vx::python {

// The module cannot work on the image, or the arguments do not fit it.
class ImageError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};
// The filter stopped with an error code, or was cancelled.
class RunError : public std::runtime_error {
 public:
  RunError(const std::string& what, int16_t result) : std::runtime_error(what), code(result) {}
  int16_t code;
};

struct ApplyRequest {
  app::Image image;                 // grey or RGB, with or without alpha, 8, 16 or 32 bits
  std::optional<app::Image> mask;   // 8-bit, one channel, the image's size
  app::Descriptor settings;
  bool protectTransparency = false;
  int threads = 0;                  // 0: every processor
  std::function<bool()> abort;      // asked now and then; true cancels the run
};
// Filters request.image in place.
void Apply(ApplyRequest& request);

struct RenderRequest {
  int32_t width = 0, height = 0;     // the whole picture
  VRect rect{};                      // the part of it rendered (top, left, bottom, right)
  int32_t depth = 8;
  int32_t projection = 0;            // 0 the plane; else a sky's (render/sky.h Projection)
  int32_t face = 0;                  // the cube's face, 0..5 (+X -X +Y -Y +Z -Z)
  int32_t reference = 0;             // the size a sky's scale refers to; 0: the picture's own
  std::array<uint8_t, 3> canvas{};   // the colour the sky is laid on
  app::Descriptor settings;
  int threads = 0;
  std::function<bool()> abort;
};
// The rectangle of the picture: RGB, rect's size, at the depth asked for; on the plane the
// samples the filter gives over an RGB image of the canvas colour at that depth (the canvas
// read as the program reads an image file of it), inside the rectangle; in a sky's projection
// the samples `vellastrix sky` gives, whose settings are those its run of the filter records. Threads 0: one a
// processor (Session::DefaultThreads).
app::Image Render(const RenderRequest& request);

}  // namespace vx::python
