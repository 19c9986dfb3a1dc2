#include "platform/ui/png_codec.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <png.h>

namespace vx::ui {

Bitmap DecodePng(const unsigned char* data, size_t size) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, data, size) == 0) return {};
  image.format = PNG_FORMAT_BGRA;  // in memory B, G, R, A: 0xAARRGGBB on a little-endian word
  Bitmap bitmap;
  bitmap.width = static_cast<int>(image.width);
  bitmap.height = static_cast<int>(image.height);
  bitmap.pixels.resize(static_cast<size_t>(image.width) * image.height);
  if (png_image_finish_read(&image, nullptr, bitmap.pixels.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return {};
  }
  // The words were filled byte by byte; make them 0xAARRGGBB on any byte order.
  const auto* bytes = reinterpret_cast<const unsigned char*>(bitmap.pixels.data());
  for (size_t i = 0; i < bitmap.pixels.size(); ++i) {
    const unsigned char* p = bytes + i * 4;
    bitmap.pixels[i] = (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
  }
  return bitmap;
}

std::string WritePng(const std::string& path, const Bitmap& bitmap) {
  std::vector<unsigned char> rgb(bitmap.pixels.size() * 3);
  for (size_t i = 0; i < bitmap.pixels.size(); ++i) {
    const uint32_t p = bitmap.pixels[i];
    rgb[i * 3] = static_cast<unsigned char>(p >> 16);
    rgb[i * 3 + 1] = static_cast<unsigned char>(p >> 8);
    rgb[i * 3 + 2] = static_cast<unsigned char>(p);
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(bitmap.width);
  image.height = static_cast<png_uint_32>(bitmap.height);
  image.format = PNG_FORMAT_RGB;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return std::strerror(errno);
  const int written = png_image_write_to_stdio(&image, file, 0, rgb.data(), 0, nullptr);
  const bool closed = std::fclose(file) == 0;
  if (written == 0 || !closed) {
    std::remove(path.c_str());
    return image.message[0] != '\0' ? image.message : "write failed";
  }
  return {};
}

}  // namespace vx::ui
