#pragma once

#include <cstdint>

#include "core/rgba.h"

namespace vx {

// How the rendered pixels of one pass become the pixels the user sees.
struct AssemblyMode {
  int32_t renderTarget = 0;        // 0 host image, 1 preview, 2 offscreen image
  int32_t glueMode = 1;
  bool highDynamicRange = false;   // float output: no glue, no clamp at 1
  bool greyscale = false;          // fewer than three colour planes
  bool editableTransparency = false;
};

// Where the assembled pixels come from and go to, one at a time; positions are relative to
// the render area's top-left.
class AssemblyTarget : public AssemblyMode {
 public:
  virtual Rgba ReadSource(int32_t x, int32_t y) = 0;
  virtual float ReadMask(int32_t x, int32_t y) = 0;  // 1 = fully selected
  virtual void Write(int32_t x, int32_t y, const Rgba& pixel) = 0;

 protected:
  ~AssemblyTarget() = default;
};

// Spreads the excess of over-bright channels into the others so that bright coloured star
// cores turn white.
void HighlightSpill(Rgba& p);

// Top over bottom, colours not premultiplied.
Rgba Over(const Rgba& top, const Rgba& bottom);

// Turns one rendered pixel into the pixel the user sees and writes it to the target.
void AssemblePixel(AssemblyTarget& target, int32_t x, int32_t y, Rgba rendered);

// AssemblePixel in two halves. The first needs nothing of the source: it tidies the
// rendered pixels (limits, highlight spill, grey) and, for glue modes that do not read the
// source, already applies the glue. The second takes count prepared pixels of one row,
// starting at (x, y), with their source pixels and mask values (null: fully selected) and
// gives the results.
void PrepareRendered(const AssemblyMode& mode, Rgba* pixels, int32_t count);
void AssembleRow(const AssemblyMode& mode, int32_t x, int32_t y, int32_t count, const Rgba* prepared,
                 const Rgba* source, const float* mask, Rgba* out);

// For a row of prepared pixels whose results depend neither on the source nor on a mask:
// replaces them with the results that AssembleRow gives for a row without a mask, and
// returns true. Returns false, leaving the row as it was, when any pixel of it needs the
// source (a glue mode that reads it, or a partly transparent result laid over the source).
bool SettleRow(const AssemblyMode& mode, int32_t x, int32_t y, int32_t count, Rgba* pixels);

}  // namespace vx
