#pragma once

// The TIFF writer of the program: strips of 32 rows, deflate strips compressed on several
// threads (with the horizontal predictor, or for float samples the floating-point one), LZW
// and PackBits by libtiff, and the metadata as the file's own tags: ICC profile, XMP, IPTC,
// resolution, orientation, description, and an EXIF block's entries as TIFF's Exif and GPS
// directories (with its camera's texts, such as the make and model, in the first directory).

#include <string>

#include "image.h"
#include "image_io.h"

namespace vx::app {

// Writes the image as a TIFF file at `fileName` (a file that may be replaced, or a
// /proc/self/fd/N name); the reason on failure. The caller has checked it with CheckWritable.
std::string WriteTiff(const std::string& fileName, const Image& image, const WriteOptions& options);

}  // namespace vx::app
