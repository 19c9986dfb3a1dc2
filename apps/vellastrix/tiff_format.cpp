// TIFF: grey, grey + alpha, RGB and RGBA at 8 and 16 bits and 32-bit float, stored in
// interleaved strips (libtiff). Float samples are kept as they are.

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <tiffio.h>

#include "image_io.h"

namespace vx::app {

namespace {

// libtiff reports errors through a process-wide handler; the last message is kept here.
thread_local std::string gTiffMessage;

void OnError(const char*, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  gTiffMessage = text;
}

void InstallHandlers() {
  static const bool installed = [] {
    TIFFSetErrorHandler(OnError);
    TIFFSetWarningHandler(nullptr);
    return true;
  }();
  (void)installed;
  gTiffMessage.clear();
}

std::string Failure(const char* what) {
  return gTiffMessage.empty() ? std::string(what) : std::string(what) + ": " + gTiffMessage;
}

std::string ReadTiffFile(TIFF* tif, Image& image) {
  uint32_t width = 0, height = 0;
  uint16_t samples = 1, bits = 1, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG;
  uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  const bool integer = format == SAMPLEFORMAT_UINT && (bits == 8 || bits == 16);
  const bool floating = format == SAMPLEFORMAT_IEEEFP && bits == 32;
  if (!integer && !floating) return "unsupported sample format (8 or 16-bit integer or 32-bit float)";
  const bool grey = photometric == PHOTOMETRIC_MINISBLACK && (samples == 1 || samples == 2);
  const bool rgb = photometric == PHOTOMETRIC_RGB && (samples == 3 || samples == 4);
  if (!grey && !rgb) return "unsupported colour model (grey or RGB, with or without alpha)";
  if (planar != PLANARCONFIG_CONTIG) return "separate colour planes are not supported";
  if (TIFFIsTiled(tif)) return "tiled TIFF images are not supported";
  if (width > static_cast<uint32_t>(kMaxImageSide) || height > static_cast<uint32_t>(kMaxImageSide)) {
    return "the " + std::to_string(width) + "x" + std::to_string(height) +
           " image is too large (at most " + std::to_string(kMaxImageSide) + " pixels a side)";
  }
  std::string why = BeginImage(image, static_cast<int32_t>(width), static_cast<int32_t>(height),
                               samples, bits);
  if (!why.empty()) return why;
  if (static_cast<size_t>(TIFFScanlineSize(tif)) != image.RowBytes()) return "unexpected row size";
  for (uint32_t y = 0; y < height; ++y) {
    if (TIFFReadScanline(tif, DecodedRow(image, static_cast<int32_t>(y)), y, 0) < 0) {
      return Failure("the file is damaged or truncated");
    }
  }
  AdoptFileSamples(image);
  return {};
}

std::string WriteTiffFile(TIFF* tif, const Image& image) {
  const std::vector<uint8_t> data = FileBytes(image);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(image.width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(image.height));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(image.channels));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(image.depth));
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT,
               static_cast<uint16_t>(image.depth == 32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT));
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
               static_cast<uint16_t>(image.IsGrey() ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB));
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, static_cast<uint16_t>(PLANARCONFIG_CONTIG));
  TIFFSetField(tif, TIFFTAG_COMPRESSION, static_cast<uint16_t>(COMPRESSION_ADOBE_DEFLATE));
  TIFFSetField(tif, TIFFTAG_ORIENTATION, static_cast<uint16_t>(ORIENTATION_TOPLEFT));
  if (image.HasAlpha()) {
    const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, static_cast<uint16_t>(1), extra);
  }
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
  for (int32_t y = 0; y < image.height; ++y) {
    void* row = const_cast<uint8_t*>(data.data() + static_cast<size_t>(y) * image.RowBytes());
    if (TIFFWriteScanline(tif, row, static_cast<uint32_t>(y), 0) < 0) return Failure("write failed");
  }
  return {};
}

class Tiff final : public ImageFormat {
 public:
  std::string_view Name() const override { return "TIFF"; }
  bool MatchesSignature(std::span<const uint8_t> head) const override {
    if (head.size() < 4) return false;
    const bool little = head[0] == 'I' && head[1] == 'I' && head[2] == 42 && head[3] == 0;
    const bool big = head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42;
    return little || big;
  }
  bool MatchesExtension(std::string_view ext) const override { return ext == "tif" || ext == "tiff"; }
  std::string CheckWritable(const Image&) const override { return {}; }
  std::string Read(const std::string& path, Image& image) const override {
    InstallHandlers();
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (tif == nullptr) return Failure("not a readable TIFF");
    std::string why = ReadTiffFile(tif, image);
    TIFFClose(tif);
    return why.empty() ? why : "not a readable TIFF: " + why;
  }
  std::string Write(const std::string& path, const Image& image) const override {
    InstallHandlers();
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (tif == nullptr) return Failure("cannot write");
    std::string why = WriteTiffFile(tif, image);
    TIFFClose(tif);
    if (why.empty() && !gTiffMessage.empty()) why = "cannot write: " + gTiffMessage;
    return why;
  }
};

}  // namespace

const ImageFormat& TiffFormat() {
  static const Tiff format;
  return format;
}

}  // namespace vx::app
