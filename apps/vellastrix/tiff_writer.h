#pragma once

// The TIFF writer of the program: strips of up to 32 rows (fewer for rows wider than 32 KiB, so
// that a strip stays within 1 MiB), deflate strips compressed on several threads (with the
// horizontal predictor, or for float samples the floating-point one), LZW and PackBits by
// libtiff, BigTIFF for more than 4 GiB of samples, and the metadata as the file's own tags: ICC
// profile, XMP, IPTC, resolution, orientation, description, and an EXIF block's entries as
// TIFF's Exif and GPS directories (with its camera's texts, such as the make and model, in the
// first directory).

#include <memory>
#include <string>
#include <vector>

#include <tiffio.h>

#include "image.h"
#include "image_io.h"
#include "image_kinds.h"
#include "pixel_store.h"

namespace vx::app {

class ExifDirectories;

// One TIFF file: Open, then (for a picture that comes row by row) Take every row top to
// bottom, then Close. Each returns "" or the reason; after a failure every later call returns
// it again. A writer that is not closed leaves an unfinished file (the caller discards it).
class TiffWriter : public RowSink {
 public:
  // `header`: the picture's size, channels, depth and metadata; when it is opened `whole`, also
  // its samples, and it must live until Close. Checked with CheckWritable by the caller.
  TiffWriter(const Image& header, const WriteOptions& options);
  ~TiffWriter() override;
  TiffWriter(const TiffWriter&) = delete;
  TiffWriter& operator=(const TiffWriter&) = delete;

  // `fileName`: a file that may be replaced, or a /proc/self/fd/N name.
  std::string Open(const std::string& fileName, bool whole);
  // The next row in the picture's own layout (not for a picture opened whole).
  std::string Take(const uint8_t* row) override;
  std::string Close();

 private:
  struct Parts;
  std::string WriteStrip();

  const Image& header_;
  const WriteOptions options_;
  Layout layout_;
  uint16_t compression_ = 0;
  uint32_t rowsPerStrip_ = 1;
  TIFF* tif_ = nullptr;
  std::unique_ptr<ExifDirectories> exif_;
  std::unique_ptr<Parts> parts_;
  std::vector<uint8_t> pending_;  // the rows of the strip being taken
  bool whole_ = false;
  int32_t rowsTaken_ = 0;
  uint32_t written_ = 0;  // strips in the file
  std::string error_;
};

// The most a writer of a picture taken row by row holds at once, whatever its height: the
// strips in flight on its threads, each as taken, in the file's layout and compressed.
uint64_t TiffWriterMemory(const Image& header, const WriteOptions& options);

// Writes the image as a TIFF file at `fileName` (a file that may be replaced, or a
// /proc/self/fd/N name); the reason on failure. The caller has checked it with CheckWritable.
std::string WriteTiff(const std::string& fileName, const Image& image, const WriteOptions& options);

}  // namespace vx::app
