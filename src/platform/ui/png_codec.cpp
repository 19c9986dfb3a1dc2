#include "platform/ui/png_codec.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <png.h>

#include "platform/file.h"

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
  png_alloc_size_t size = 0;
  if (png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr) == 0) {
    return image.message[0] != '\0' ? image.message : "the picture cannot be encoded";
  }
  std::vector<unsigned char> encoded(size);
  if (png_image_write_to_memory(&image, encoded.data(), &size, 0, rgb.data(), 0, nullptr) == 0) {
    return image.message[0] != '\0' ? image.message : "the picture cannot be encoded";
  }
  // Written as every other output: through links, devices in place, a file replaced whole.
  os::WriteTarget target;
  if (std::string why = os::ResolveWriteTarget(path, &target); !why.empty()) return why;
  os::FileReplacement file;
  errno = 0;
  if (!os::BeginReplace(path, &file)) return errno != 0 ? std::strerror(errno) : "cannot create the file";
  file.failed = !os::WriteFile(file.file, encoded.data(), size);
  const int error = errno;
  if (!os::CommitReplace(&file)) return std::strerror(file.failed ? error : errno);
  return {};
}

}  // namespace vx::ui
