// PNG reading and writing for the toolkit: the embedded pictures and the screenshots.
#pragma once

#include <cstddef>
#include <string>

#include "platform/ui/ui.h"

namespace vx::ui {

// Decodes any PNG into 0xAARRGGBB pixels; an empty bitmap when the data is not a PNG.
Bitmap DecodePng(const unsigned char* data, size_t size);
// Writes an RGB PNG (alpha dropped); "" or the reason it failed.
std::string WritePng(const std::string& path, const Bitmap& bitmap);

}  // namespace vx::ui
