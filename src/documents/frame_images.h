#pragma once

// The four GIF strips that frame every catalogue picture with a soft drop shadow. They are
// made by tools/make_frame_images.py, which writes frame_images.cpp, and are written out
// unchanged beside every page.

#include <cstddef>
#include <cstdint>
#include <span>

namespace vx {

struct FrameImage {
  const char* fileName;  // "top.gif", "left.gif", "right.gif", "bottom.gif"
  const uint8_t* data;   // the whole GIF89a file
  size_t size;
  int width, height;     // pixels
};

std::span<const FrameImage> FrameImages();

}  // namespace vx
