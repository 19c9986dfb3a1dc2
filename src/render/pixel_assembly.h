#pragma once

#include <cstdint>

#include "core/rgba.h"

namespace vx {

// Where the assembled pixels come from and go to. The render driver implements it for each
// render target; positions are relative to the render area's top-left.
class AssemblyTarget {
 public:
  virtual Rgba ReadSource(int32_t x, int32_t y) = 0;
  virtual float ReadMask(int32_t x, int32_t y) = 0;  // 1 = fully selected
  virtual void Write(int32_t x, int32_t y, const Rgba& pixel) = 0;

  int32_t renderTarget = 0;        // 0 host image, 1 preview, 2 offscreen image
  int32_t glueMode = 1;
  bool highDynamicRange = false;   // float output: no glue, no clamp at 1
  bool greyscale = false;          // fewer than three colour planes
  bool editableTransparency = false;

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

}  // namespace vx
