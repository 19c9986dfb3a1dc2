#pragma once

// Reading and writing images: every file format behind one interface. A format is picked by
// the file's first bytes when reading and by the name's extension when writing, so adding a
// format means adding one ImageFormat and listing it in image_io.cpp.
//
// Every function returns an empty text on success and otherwise the reason, phrased to follow
// the file's name ("cannot open: No such file or directory").

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "image.h"

namespace vx::app {

class ImageFormat {
 public:
  virtual ~ImageFormat() = default;
  virtual std::string_view Name() const = 0;
  // The file starts with this format's signature.
  virtual bool MatchesSignature(std::span<const uint8_t> head) const = 0;
  // Lower-case extension without the dot, e.g. "png".
  virtual bool MatchesExtension(std::string_view extension) const = 0;
  // Whether this format can hold the image (channels, depth); the reason when it cannot.
  virtual std::string CheckWritable(const Image& image) const = 0;
  virtual std::string Read(const std::string& path, Image& image) const = 0;
  virtual std::string Write(const std::string& path, const Image& image) const = 0;
};

const ImageFormat& PngFormat();
const ImageFormat& JpegFormat();
const ImageFormat& TiffFormat();

// The format that writes files with this name's extension, or null.
const ImageFormat* FormatForName(const std::string& path);

// Reads any supported image.
std::string ReadImage(const std::string& path, Image& image);

// Checks that `path` names a format that can hold `image`.
std::string CheckWritable(const std::string& path, const Image& image);

// Writes the image in the format of the name's extension. The file is written under a
// temporary name in the same folder and renamed when complete, so `path` is never left
// half-written; on failure nothing is left behind.
std::string WriteImage(const std::string& path, const Image& image);

// Calls `write` with a temporary name in the folder of `path`, then renames the temporary
// file to `path`; on failure the temporary file is removed and `path` is untouched. A signal
// that ends the program meanwhile (SIGINT, SIGTERM, SIGHUP) removes it too. One file is
// written at a time.
std::string WriteThroughTemporary(const std::string& path,
                                  const std::function<std::string(const std::string&)>& write);

}  // namespace vx::app
