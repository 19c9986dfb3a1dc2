#pragma once

// Reading and writing images. One reader and one writer serve every kind of file; the kinds
// differ only in their row of the table in image_io.cpp (signature, extensions, depths, where
// metadata goes). The image library (OpenImageIO) decodes and encodes the pixels; the file's
// metadata travels as its own blocks (metadata_blocks.h).
//
// A file is opened once: a regular file is mapped, anything else (standard input, a pipe, a
// FIFO) is read whole. "-" names standard input or output.
//
// Every function returns an empty text on success and otherwise the reason, phrased to follow
// the file's name ("cannot open: No such file or directory").

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "image.h"

namespace vx::app {

class RowSink;

struct WriteOptions {
  std::string kind;         // "png", "jpeg", "tiff", "exr", "webp"; empty: from the name
  int quality = 0;          // JPEG and WebP, 1..100; 0 gives 95 for JPEG, 90 for WebP
  // TIFF: deflate, none, lzw, packbits; PNG: deflate, none; deflate also with a level 1..9
  // ("deflate:9"); EXR: zip, none, piz, rle
  std::string compression;
  int depth = 0;            // 8, 16 or 32 (float); 0 keeps the image's depth
  bool strip = false;       // leave the metadata out
  int threads = 0;          // threads that compress the file; 0: one per processor
  // Receives lines about what changed on the way (alpha flattened, blocks left out).
  std::function<void(const std::string&)> note;
};

// The kind names and their extensions, for --help and messages.
std::vector<std::string> KindNames();
// The kind of a --format value or an extension ("jpg" -> "jpeg"); empty when unknown.
std::string KindOf(std::string_view nameOrExtension);

// Reads any supported image, with its metadata. "-" reads standard input.
std::string ReadImage(const std::string& path, Image& image);

// Checks that the output can hold the image (kind, depth, channels), before any work is done.
std::string CheckWritable(const std::string& path, const Image& image, const WriteOptions& options = {});

// Writes the image: to standard output for "-", else as WriteFileBytes does.
std::string WriteImage(const std::string& path, const Image& image, const WriteOptions& options = {});

// Whether OUTPUT's kind is written row by row as the rows are made (TIFF, PNG), so that a
// picture made row by row need not be held whole.
bool WritesRows(const std::string& path, const Image& header, const WriteOptions& options = {});
// The most that writer holds at once for a picture of this header, whatever its height.
uint64_t RowWriterMemory(const std::string& path, const Image& header, const WriteOptions& options);

// Writes a picture as it is made: `produce` gets the open writer and hands it every row, top
// to bottom, in the picture's own layout; the file is placed as WriteImage places it, so that
// OUTPUT appears only when complete and a failure of `produce` ("" or its reason) or of the
// writing leaves nothing. `header` gives the size, channels, depth and metadata (no samples).
std::string WriteImageRows(const std::string& path, const Image& header, const WriteOptions& options,
                           const std::function<std::string(RowSink&)>& produce);

// Writes bytes to `path`: "-" is standard output. A link is followed to the file it names and
// stays a link. A regular file is written under an anonymous temporary file in its folder and
// put in place in one step when complete, so it is never left half-written, keeps its mode,
// and a killed run leaves nothing behind. A character device or FIFO is written in place; a
// block device, socket or folder is refused.
std::string WriteFileBytes(const std::string& path, std::span<const uint8_t> bytes);

// Calls `write` with a name for the new contents of `path` and puts them in place as
// WriteFileBytes does; on failure `path` is untouched. A signal that ends the program
// meanwhile (SIGINT, SIGTERM, SIGHUP) leaves no temporary file. One file is written at a time.
std::string WriteThroughTemporary(const std::string& path,
                                  const std::function<std::string(const std::string&)>& write);

// Checks before any work that `path` can be written as WriteFileBytes writes it: the folder of
// the file its links lead to exists and is writable and the name is not too long, or it is a
// device or FIFO open for writing.
std::string CheckOutputPath(const std::string& path);

// Whether two names reach the same regular file (after links), or the same name of a file to
// come; "-" is the same as "-" only.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace vx::app
