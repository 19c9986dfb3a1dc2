#pragma once

// What the metadata files of the formats share: big- and little-endian numbers, appending
// bytes, the EXIF block's header, and the blocks the splicer puts into PNG and JPEG files.

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "metadata_blocks.h"

namespace vx::app {

inline uint32_t Big32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
inline uint16_t Big16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t Little32(const uint8_t* p) {
  return uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}

inline void PutBig32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}
inline void PutBig16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
inline void PutLittle32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}
// Grown and copied by hand: the compiler's range-insert checks misfire on short constant texts.
inline void Append(std::vector<uint8_t>& out, const void* data, size_t size) {
  if (size == 0) return;
  const size_t at = out.size();
  out.resize(at + size);
  std::memcpy(out.data() + at, data, size);
}
inline void Append(std::vector<uint8_t>& out, Bytes bytes) { Append(out, bytes.data(), bytes.size()); }
inline void Append(std::vector<uint8_t>& out, std::string_view text) { Append(out, text.data(), text.size()); }

inline bool StartsWith(Bytes bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

inline std::string Text(Bytes bytes) { return std::string(bytes.begin(), bytes.end()); }

constexpr std::string_view kExifHeader("Exif\0\0", 6);

inline void SetOrientationFromExif(ImageMetadata& metadata) { metadata.orientation = ExifOrientation(metadata.exif); }

// The blocks BlockSplicer puts into a PNG file (metadata_png.cpp) or a JPEG file (metadata_jpeg.cpp).
std::vector<uint8_t> PngBlocks(const ImageMetadata& m, std::vector<std::string>& dropped);
std::vector<uint8_t> JpegBlocks(const ImageMetadata& m, std::vector<std::string>& dropped);

}  // namespace vx::app
