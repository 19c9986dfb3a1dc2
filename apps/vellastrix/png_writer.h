#pragma once

// The PNG writer of the program: the rows filtered (each row by the filter whose bytes look
// smallest, as libpng chooses) and deflated in pieces of rows on several threads. Each piece is
// deflated on its own and ends on a byte boundary (a full flush), so that the pieces joined
// make the one zlib stream a PNG file holds; their Adler-32 sums are combined into the
// stream's. The file is sent on as the pieces come, in order, with the metadata's blocks put
// in after the header (BlockSplicer).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image.h"
#include "image_io.h"
#include "image_kinds.h"
#include "metadata_blocks.h"
#include "pixel_store.h"

namespace vx::app {

// One PNG file, sent through `send` from its first byte to its last: Open, then (for a picture
// that comes row by row) Take every row top to bottom, then Close. Each returns "" or the
// reason (false from `send` gives "cannot write: " and the system's reason errno holds, if
// any); after a failure every later call returns it again.
class PngWriter : public RowSink {
 public:
  // `header`: the picture's size, channels, depth and metadata; when it is opened `whole`, also
  // its samples, and it must live until Close. Checked with CheckWritable by the caller.
  PngWriter(const Image& header, const WriteOptions& options, BlockSplicer::Send send);
  ~PngWriter() override;
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  std::string Open(bool whole);
  // The next row in the picture's own layout (not for a picture opened whole).
  std::string Take(const uint8_t* row) override;
  std::string Close();

 private:
  struct Parts;
  bool Send(Bytes bytes);
  std::string SendPiece();

  const Image& header_;
  const WriteOptions options_;
  const BlockSplicer::Send output_;
  Layout layout_;
  int level_ = 6;
  std::vector<std::string> dropped_;
  std::unique_ptr<BlockSplicer> splicer_;
  std::unique_ptr<Parts> parts_;
  std::vector<uint8_t> lastRow_;  // the row taken last, in the picture's layout
  bool whole_ = false;
  int32_t rowsTaken_ = 0;
  uint32_t sent_ = 0;  // pieces in the file
  std::string error_;
};

// The most a writer of a picture taken row by row holds at once, whatever its height: the
// pieces in flight on its threads, each as taken, filtered and deflated.
uint64_t PngWriterMemory(const Image& header, const WriteOptions& options);

// Writes the image as a PNG file through `send`; the reason on failure.
std::string WritePng(const Image& image, const WriteOptions& options, const BlockSplicer::Send& send);

}  // namespace vx::app
