// PNG: grey, grey + alpha, RGB and RGBA at 8 and 16 bits (libpng). Palette and low-bit
// images are expanded to 8 bits when read.

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <png.h>
#include <sys/stat.h>

#include "image_io.h"

namespace vx::app {

namespace {

struct PngIo {
  FILE* file = nullptr;
  uint64_t fileBytes = 0;  // the size of the file being read
  char message[256] = {};
};

void OnError(png_structp png, png_const_charp text) {
  auto* io = static_cast<PngIo*>(png_get_error_ptr(png));
  if (text != io->message) std::snprintf(io->message, sizeof io->message, "%s", text);
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void ReadBytes(png_structp png, png_bytep data, size_t length) {
  auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
  if (std::fread(data, 1, length, io->file) != length) png_error(png, "the file is truncated");
}

void WriteBytes(png_structp png, png_bytep data, size_t length) {
  auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, length, io->file) != length) png_error(png, "write failed");
}

void FlushBytes(png_structp png) {
  auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
  std::fflush(io->file);
}

// Deflate turns at most 1032 bytes into one, so compressed image data of the file's size
// cannot hold more than this many bytes of rows.
constexpr uint64_t kDeflateMaxRatio = 1032;

// Checks the header's size against the file and begins the image; false with io.message set
// when it cannot. Kept out of ReadPngFile so that no object with a destructor lives in the
// frame that libpng's error handler jumps back to.
bool BeginPngImage(PngIo& io, png_structp png, png_infop info, Image& image) {
  const uint32_t width = png_get_image_width(png, info);
  const uint32_t height = png_get_image_height(png, info);
  // Row bytes as stored, each row with its filter byte: what the compressed data must make.
  const uint64_t stored = uint64_t{height} * (uint64_t{png_get_rowbytes(png, info)} + 1);
  if (stored > kDeflateMaxRatio * io.fileBytes + 4096) {
    std::snprintf(io.message, sizeof io.message,
                  "the header gives %ux%u pixels, more than the file's %llu bytes can hold: it "
                  "is damaged or truncated",
                  width, height, static_cast<unsigned long long>(io.fileBytes));
    return false;
  }
  png_read_update_info(png, info);
  const int channels = png_get_channels(png, info);
  const int depth = png_get_bit_depth(png, info) == 16 ? 16 : 8;
  // PNG sizes are below 2^31, so they fit.
  const std::string why = BeginImage(image, static_cast<int32_t>(width),
                                     static_cast<int32_t>(height), channels, depth);
  std::snprintf(io.message, sizeof io.message, "%s", why.c_str());
  return why.empty();
}

// Fills `image` from an open PNG file. Only plain data lives in this frame across setjmp.
std::string ReadPngFile(PngIo& io, Image& image, std::vector<png_bytep>& rows) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, OnError, OnWarning);
  if (png == nullptr) return "out of memory";
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return io.message[0] ? io.message : "out of memory";
  }
  png_set_read_fn(png, &io, ReadBytes);
  png_read_info(png, info);
  const int colourType = png_get_color_type(png, info);
  const int bitDepth = png_get_bit_depth(png, info);
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (bitDepth == 16) png_set_swap(png);
  const int passes = png_set_interlace_handling(png);
  if (!BeginPngImage(io, png, info, image)) png_error(png, io.message);
  if (passes == 1) {
    // Row by row, so that memory follows the rows the file really holds.
    for (int32_t y = 0; y < image.height; ++y) png_read_row(png, DecodedRow(image, y), nullptr);
  } else {
    // Interlaced rows arrive in passes over the whole image.
    DecodedRow(image, image.height - 1);
    rows.resize(static_cast<size_t>(image.height));
    for (int32_t y = 0; y < image.height; ++y) rows[static_cast<size_t>(y)] = image.Pixel(0, y);
    png_read_image(png, rows.data());
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return {};
}

std::string WritePngFile(PngIo& io, const Image& image, std::vector<uint8_t>& data,
                         std::vector<png_bytep>& rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, OnError, OnWarning);
  if (png == nullptr) return "out of memory";
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return io.message[0] ? io.message : "out of memory";
  }
  static const int kColourTypes[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA,
                                     PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA};
  png_set_write_fn(png, &io, WriteBytes, FlushBytes);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), image.depth,
               kColourTypes[image.channels - 1], PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  if (image.depth == 16) png_set_swap(png);
  rows.resize(static_cast<size_t>(image.height));
  for (int32_t y = 0; y < image.height; ++y) {
    rows[static_cast<size_t>(y)] = data.data() + static_cast<size_t>(y) * image.RowBytes();
  }
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return {};
}

class Png final : public ImageFormat {
 public:
  std::string_view Name() const override { return "PNG"; }
  bool MatchesSignature(std::span<const uint8_t> head) const override {
    return head.size() >= 8 && png_sig_cmp(head.data(), 0, 8) == 0;
  }
  bool MatchesExtension(std::string_view ext) const override { return ext == "png"; }
  std::string CheckWritable(const Image& image) const override {
    if (image.depth == 32) return "PNG holds 8 or 16 bits per channel; write a .tif for float";
    return {};
  }
  std::string Read(const std::string& path, Image& image) const override {
    PngIo io;
    io.file = std::fopen(path.c_str(), "rb");
    if (io.file == nullptr) return std::string("cannot open: ") + std::strerror(errno);
    struct stat info {};
    if (fstat(fileno(io.file), &info) == 0) io.fileBytes = static_cast<uint64_t>(info.st_size);
    std::vector<png_bytep> rows;
    std::string why = ReadPngFile(io, image, rows);
    std::fclose(io.file);
    if (!why.empty()) return "not a readable PNG: " + why;
    AdoptFileSamples(image);
    return {};
  }
  std::string Write(const std::string& path, const Image& image) const override {
    std::vector<uint8_t> data = FileBytes(image);
    PngIo io;
    io.file = std::fopen(path.c_str(), "wb");
    if (io.file == nullptr) return std::string("cannot write: ") + std::strerror(errno);
    std::vector<png_bytep> rows;
    std::string why = WritePngFile(io, image, data, rows);
    if (std::fclose(io.file) != 0 && why.empty()) why = std::string("cannot write: ") + std::strerror(errno);
    return why;
  }
};

}  // namespace

const ImageFormat& PngFormat() {
  static const Png format;
  return format;
}

}  // namespace vx::app
