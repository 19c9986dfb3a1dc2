#pragma once

// Pictures written and read with libpng and libtiff directly, samples as the file stores them
// and no conversion, so that tests compare pixels independently of the host program's codecs.
// TIFF where libtiff is at hand (the Windows build has PNG only).

#include <png.h>
#if __has_include(<tiffio.h>)
#include <tiffio.h>
#define VX_RAW_TIFF 1
#endif

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vx::test {

struct Raster {
  int32_t width = 0, height = 0, channels = 0, depth = 0;
  std::vector<uint8_t> samples;  // rows as the file stores them
};

inline uint64_t Fnv1a(const Raster& r) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint8_t b) {
    h ^= b;
    h *= 1099511628211ull;
  };
  for (int32_t v : {r.width, r.height, r.channels, r.depth}) {
    for (int i = 0; i < 4; ++i) mix(static_cast<uint8_t>(v >> (8 * i)));
  }
  for (uint8_t b : r.samples) mix(b);
  return h;
}

inline bool WritePng(const std::string& path, const Raster& r) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  const int type = r.channels == 1 ? PNG_COLOR_TYPE_GRAY
                   : r.channels == 2 ? PNG_COLOR_TYPE_GRAY_ALPHA
                   : r.channels == 3 ? PNG_COLOR_TYPE_RGB
                                     : PNG_COLOR_TYPE_RGB_ALPHA;
  png_set_IHDR(png, info, r.width, r.height, r.depth, type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const size_t row = static_cast<size_t>(r.width) * r.channels * (r.depth / 8);
  for (int32_t y = 0; y < r.height; ++y) {
    png_write_row(png, const_cast<uint8_t*>(r.samples.data() + row * y));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

inline bool ReadPng(const std::string& path, Raster& r) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  r.width = static_cast<int32_t>(png_get_image_width(png, info));
  r.height = static_cast<int32_t>(png_get_image_height(png, info));
  r.channels = png_get_channels(png, info);
  r.depth = png_get_bit_depth(png, info);
  const size_t row = png_get_rowbytes(png, info);
  r.samples.assign(row * r.height, 0);
  for (int32_t y = 0; y < r.height; ++y) png_read_row(png, r.samples.data() + row * y, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

#ifdef VX_RAW_TIFF
inline bool WriteFloatTiff(const std::string& path, const Raster& r) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (!t) return false;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, r.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, r.height);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, r.channels);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 32);
  TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, r.channels >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
  const size_t row = static_cast<size_t>(r.width) * r.channels * 4;
  bool ok = true;
  for (int32_t y = 0; y < r.height && ok; ++y) {
    ok = TIFFWriteScanline(t, const_cast<uint8_t*>(r.samples.data() + row * y), y, 0) == 1;
  }
  TIFFClose(t);
  return ok;
}

inline bool ReadTiff(const std::string& path, Raster& r) {
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (!t) return false;
  uint32_t w = 0, h = 0;
  uint16_t spp = 0, bps = 0;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bps);
  r.width = static_cast<int32_t>(w);
  r.height = static_cast<int32_t>(h);
  r.channels = spp;
  r.depth = bps;
  const size_t row = static_cast<size_t>(TIFFScanlineSize(t));
  r.samples.assign(row * h, 0);
  bool ok = true;
  for (uint32_t y = 0; y < h && ok; ++y) ok = TIFFReadScanline(t, r.samples.data() + row * y, y, 0) == 1;
  TIFFClose(t);
  return ok;
}

#endif  // VX_RAW_TIFF

}  // namespace vx::test
