#pragma once

// The OpenEXR writer of the program: a scanline file of float channels, in blocks of lines
// that are compressed on several threads (zip: 16 lines deflated as a zlib stream after the
// format's byte split and predictor; rle: one line run-length coded after the same; none: one
// line as it is), written in order as the rows come. The table of the blocks' offsets follows
// the header; it is reserved and filled in when the last block is written, so the file is
// written through a name that can be seeked (the unnamed temporary). piz is left to the image
// library; metadata beyond the orientation becomes the attributes the image library makes of
// it (ExrMetadataAttributes in the image module).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image.h"
#include "image_io.h"
#include "image_kinds.h"
#include "pixel_store.h"

namespace vx::app {

// Whether this writer writes the picture's compression: zip, rle or none.
bool ExrWriterTakes(const WriteOptions& options);
// Whether the header needs the attributes that the image library makes of the picture's
// metadata: it holds more than an orientation, and is not left out.
bool ExrNeedsLibraryAttributes(const Image& header, const WriteOptions& options);

// One OpenEXR file: Open, then (for a picture that comes row by row) Take every row top to
// bottom, then Close. Each returns "" or the reason; after a failure every later call returns
// it again. A writer that is not closed leaves an unfinished file (the caller discards it).
class ExrWriter : public RowSink {
 public:
  // `header`: the picture's size, channels, depth and metadata; when it is opened `whole`, also
  // its samples, and it must live until Close. Checked with CheckWritable and ExrWriterTakes.
  // `libraryAttributes`: those of ExrMetadataAttributes, when ExrNeedsLibraryAttributes.
  ExrWriter(const Image& header, const WriteOptions& options, std::vector<uint8_t> libraryAttributes = {});
  ~ExrWriter() override;
  ExrWriter(const ExrWriter&) = delete;
  ExrWriter& operator=(const ExrWriter&) = delete;

  // `fileName`: a regular file that may be replaced, or a /proc/self/fd/N name of one.
  std::string Open(const std::string& fileName, bool whole);
  // The next row in the picture's own layout (not for a picture opened whole).
  std::string Take(const uint8_t* row) override;
  std::string Close();

 private:
  struct Parts;
  std::string WritePiece();
  std::string Write(const uint8_t* bytes, size_t size);

  const Image& header_;
  const WriteOptions options_;
  const std::vector<uint8_t> libraryAttributes_;
  Layout layout_;
  int fd_ = -1;
  std::unique_ptr<Parts> parts_;
  std::vector<uint64_t> offsets_;  // of the blocks written so far
  uint64_t tableAt_ = 0, written_ = 0;
  uint32_t piecesWritten_ = 0;
  bool whole_ = false;
  int32_t rowsTaken_ = 0;
  std::string error_;
};

// The most a writer of a picture taken row by row holds at once, whatever its height: the
// pieces in flight on its threads, each as taken and compressed, and each thread's blocks.
uint64_t ExrWriterMemory(const Image& header, const WriteOptions& options);

// Writes the image as an OpenEXR file at `fileName` (as ExrWriter::Open takes it); the reason
// on failure. The caller has checked it with CheckWritable and ExrWriterTakes.
std::string WriteExr(const std::string& fileName, const Image& image, const WriteOptions& options,
                     std::vector<uint8_t> libraryAttributes = {});

}  // namespace vx::app
