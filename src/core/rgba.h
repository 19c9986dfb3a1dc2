#pragma once

namespace vx {

// One pixel as four 32-bit floats, nominally 0..1. Rendered colour may exceed 1.
struct Rgba {
  float red = 0.0f;
  float green = 0.0f;
  float blue = 0.0f;
  float alpha = 0.0f;

  friend bool operator==(const Rgba&, const Rgba&) = default;
};

}  // namespace vx
