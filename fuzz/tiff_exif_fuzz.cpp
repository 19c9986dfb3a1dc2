// libFuzzer target: the TIFF writer's EXIF path. The input is an EXIF block (a TIFF structure
// with the Exif and GPS directories), carried by a small picture into a TIFF file, which libtiff
// then reads back: the first directory with its pixels, and the Exif and GPS directories.
//
// Besides the sanitizers' checks (and the fuzzer's memory limits, which catch a block that makes
// the writer reserve far more than its size) it asserts what the writer promises: whatever the
// block holds, the picture is written, and it reads back whole.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <sys/mman.h>
#include <tiffio.h>
#include <unistd.h>

#include "image.h"
#include "tiff_writer.h"

namespace {

constexpr int32_t kSide = 8;

// Reads the file back as a reader would; false when the picture is not there whole.
bool ReadsBack(const std::string& name) {
  TIFF* tif = TIFFOpen(name.c_str(), "r");
  if (tif == nullptr) return false;
  uint32_t width = 0, height = 0;
  bool whole = TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) == 1 && TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) == 1 &&
               width == kSide && height == kSide;
  std::string row(static_cast<size_t>(TIFFScanlineSize(tif)), '\0');
  for (uint32_t y = 0; whole && y < height; ++y) whole = TIFFReadScanline(tif, row.data(), y) == 1;
  // The Exif and GPS directories, where the first points at them; their fields as libtiff
  // reads them (a damaged directory is the writer's fault, as the block's entries were checked).
  toff_t offset = 0;
  if (whole && TIFFGetField(tif, TIFFTAG_EXIFIFD, &offset) == 1) whole = TIFFReadEXIFDirectory(tif, offset) == 1;
  if (whole && TIFFSetDirectory(tif, 0) == 1 && TIFFGetField(tif, TIFFTAG_GPSIFD, &offset) == 1) {
    whole = TIFFReadGPSDirectory(tif, offset) == 1;
  }
  TIFFClose(tif);
  return whole;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    return true;
  }();
  (void)quiet;
  vx::app::Image image = vx::app::MakeCanvas(kSide, kSide, 30, 60, 90);
  image.metadata.exif.assign(data, data + size);
  const int fd = memfd_create("tiff", MFD_CLOEXEC);
  if (fd < 0) return 0;
  const std::string name = "/proc/self/fd/" + std::to_string(fd);
  vx::app::WriteOptions options;
  options.threads = 1;
  const std::string why = vx::app::WriteTiff(name, image, options);
  if (!why.empty() || !ReadsBack(name)) std::abort();
  close(fd);
  return 0;
}
