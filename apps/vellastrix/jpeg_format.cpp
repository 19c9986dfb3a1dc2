// JPEG: 8-bit grey and RGB (libjpeg). Any warning while reading, such as a file that ends
// early, is treated as an error: the host never works on a half-decoded picture.

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include <jpeglib.h>

#include "image_io.h"

namespace vx::app {

namespace {

struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {};
};

void OnError(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, error->message);
  std::longjmp(error->jump, 1);
}

void OnMessage(j_common_ptr info, int level) {
  if (level < 0) OnError(info);  // warnings mean damaged data
}

// Begins the image that the decompressor will deliver; false with the message set when it
// cannot. Kept out of ReadJpegFile so that no object with a destructor lives in the frame
// that the error handler jumps back to.
bool BeginJpegImage(const jpeg_decompress_struct& info, JpegError& error, Image& image) {
  const std::string why = BeginImage(image, static_cast<int32_t>(info.output_width),
                                     static_cast<int32_t>(info.output_height),
                                     info.output_components, 8);
  std::snprintf(error.message, sizeof error.message, "%s", why.c_str());
  return why.empty();
}

std::string ReadJpegFile(FILE* file, Image& image) {
  jpeg_decompress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = OnError;
  error.manager.emit_message = OnMessage;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return error.message;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
    std::snprintf(error.message, sizeof error.message, "CMYK JPEG images are not supported");
    std::longjmp(error.jump, 1);
  }
  info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&info);
  if (!BeginJpegImage(info, error, image)) std::longjmp(error.jump, 1);
  while (info.output_scanline < info.output_height) {
    // Row by row, so that memory follows the rows the file really holds.
    JSAMPROW row = DecodedRow(image, static_cast<int32_t>(info.output_scanline));
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return {};
}

std::string WriteJpegFile(FILE* file, const Image& image) {
  jpeg_compress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = OnError;
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    return error.message;
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = static_cast<JDIMENSION>(image.width);
  info.image_height = static_cast<JDIMENSION>(image.height);
  info.input_components = image.channels;
  info.in_color_space = image.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  for (int c = 0; c < info.num_components; ++c) {  // full-resolution colour
    info.comp_info[c].h_samp_factor = 1;
    info.comp_info[c].v_samp_factor = 1;
  }
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(image.Pixel(0, static_cast<int32_t>(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return {};
}

class Jpeg final : public ImageFormat {
 public:
  std::string_view Name() const override { return "JPEG"; }
  bool MatchesSignature(std::span<const uint8_t> head) const override {
    return head.size() >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
  }
  bool MatchesExtension(std::string_view ext) const override {
    return ext == "jpg" || ext == "jpeg";
  }
  std::string CheckWritable(const Image& image) const override {
    if (image.depth != 8) return "JPEG holds 8 bits per channel; write a .png or .tif";
    if (image.HasAlpha()) return "JPEG holds no transparency; write a .png or .tif";
    return {};
  }
  std::string Read(const std::string& path, Image& image) const override {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return std::string("cannot open: ") + std::strerror(errno);
    const std::string why = ReadJpegFile(file, image);
    std::fclose(file);
    return why.empty() ? why : "not a readable JPEG: " + why;
  }
  std::string Write(const std::string& path, const Image& image) const override {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return std::string("cannot write: ") + std::strerror(errno);
    std::string why = WriteJpegFile(file, image);
    if (std::fclose(file) != 0 && why.empty()) why = std::string("cannot write: ") + std::strerror(errno);
    return why;
  }
};

}  // namespace

const ImageFormat& JpegFormat() {
  static const Jpeg format;
  return format;
}

}  // namespace vx::app
