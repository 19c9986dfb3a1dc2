#pragma once

// The PNG writer of the program: the rows filtered (each row by the filter whose bytes look
// smallest, as libpng chooses) and deflated in pieces of rows on several threads. Each piece is
// deflated on its own and ends on a byte boundary (a full flush), so that the pieces joined
// make the one zlib stream a PNG file holds; their Adler-32 sums are combined into the
// stream's. The file is sent on as the pieces come, in order, with the metadata's blocks put
// in after the header (BlockSplicer).

#include <string>

#include "image.h"
#include "image_io.h"
#include "metadata_blocks.h"

namespace vx::app {

// Writes the image as a PNG file through `send`, from its first byte to its last; the reason
// on failure (false from `send` gives "the file could not be written"). The caller has checked
// it with CheckWritable.
std::string WritePng(const Image& image, const WriteOptions& options, const BlockSplicer::Send& send);

}  // namespace vx::app
