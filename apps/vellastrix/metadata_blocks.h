#pragma once

// The metadata blocks of PNG, JPEG and WebP files and the raw XMP and IPTC of TIFF files,
// read from a file's bytes and put into freshly encoded bytes. The image library decodes the
// pixels; these blocks are carried as the file holds them, so that nothing in them is lost or
// rewritten on the way from INPUT to OUTPUT.
//
// Readers take whatever they recognise and skip the rest; damaged blocks are left out, never
// fatal (the pixels decide whether a file is readable). Compressed text is inflated to at most
// kMaxBlockBytes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "image.h"

namespace vx::app {

constexpr size_t kMaxBlockBytes = size_t{16} << 20;

using Bytes = std::span<const uint8_t>;

void ReadPngMetadata(Bytes file, ImageMetadata& metadata);
void ReadJpegMetadata(Bytes file, ImageMetadata& metadata);
void ReadWebpMetadata(Bytes file, ImageMetadata& metadata);
// The classic TIFF structure of a TIFF file or an EXIF block: its byte order and directories.
struct TiffReader {
  Bytes bytes;
  bool little = true;
  uint16_t U16(size_t at) const;
  uint32_t U32(size_t at) const;
  // The first directory's offset, or 0 when this is no classic TIFF structure; sets the byte order.
  size_t FirstDirectory();
  // Calls visit(tag, type, count, entryOffset) for each entry of the directory at `dir` that
  // lies inside the bytes; nothing for an offset outside them (0 among them).
  template <class Visit>
  void Entries(size_t dir, Visit visit) const {
    if (dir < 8 || dir + 2 > bytes.size()) return;
    const size_t count = U16(dir);
    for (size_t i = 0; i < count && dir + 2 + 12 * (i + 1) <= bytes.size(); ++i) {
      const size_t entry = dir + 2 + 12 * i;
      visit(U16(entry), U16(entry + 2), U32(entry + 4), entry);
    }
  }
  template <class Visit>
  void Entries(Visit visit) {
    const size_t dir = FirstDirectory();
    Entries(dir, visit);
  }
  // The bytes of an entry of one-byte or four-byte units.
  Bytes Value(uint16_t type, uint32_t count, size_t entry) const;
};

// XMP (tag 700) and IPTC (tag 33723) of a TIFF file's first directory, and the inch as the
// resolution's unit where the directory gives none (ResolutionUnit, 296, defaults to it).
void ReadTiffBlocks(Bytes file, ImageMetadata& metadata);

// Puts the metadata's blocks into a PNG or JPEG file while its encoder hands the file over in
// pieces, and sends the result on as soon as each byte of it is final, so that the file is
// never held whole: only a PNG chunk's length and type, or a JPEG file's segments before its
// first scan, wait for the rest. What is sent is PutPngMetadata's or PutJpegMetadata's result
// for the whole file. Blocks the format cannot hold are named in `dropped` at once.
class BlockSplicer {
 public:
  enum class Kind { kPng, kJpeg };
  using Send = std::function<bool(Bytes)>;  // false: the bytes could not be sent

  BlockSplicer(Kind kind, const ImageMetadata& metadata, Send send, std::vector<std::string>& dropped);
  // The next piece of the encoded file; false once a send has failed.
  bool Write(Bytes piece);
  // After the last piece: sends what is still held.
  bool Finish();

 private:
  enum class Stage { kHead, kChunk, kPassing, kDone };
  bool Pass(Bytes bytes);
  bool WriteJpeg(Bytes piece);

  Kind kind_;
  const ImageMetadata& metadata_;
  Send send_;
  std::vector<uint8_t> blocks_, head_;
  Stage stage_ = Stage::kHead;
  bool ok_ = true;
  bool signed_ = false;           // PNG: the signature has passed
  uint64_t chunks_ = 0;           // PNG: chunks begun
  uint64_t left_ = 0;             // PNG: bytes left of the current chunk
  bool keep_ = false, ended_ = false;  // PNG: the current chunk is sent; it is the end chunk
};

// The encoded file with the metadata's blocks put in. Blocks a format cannot hold are left
// out, each with a line added to `dropped` ("IPTC", "XMP larger than 64 KiB" ...).
std::vector<uint8_t> PutPngMetadata(Bytes file, const ImageMetadata& metadata,
                                    std::vector<std::string>& dropped);
std::vector<uint8_t> PutJpegMetadata(Bytes file, const ImageMetadata& metadata,
                                     std::vector<std::string>& dropped);
std::vector<uint8_t> PutWebpMetadata(Bytes file, const ImageMetadata& metadata, bool hasAlpha,
                                     std::vector<std::string>& dropped);

// The orientation tag (0x0112) of an EXIF block's first directory, 1 when there is none.
int ExifOrientation(Bytes exif);
// Sets that tag where the block has it; false when it has none.
bool SetExifOrientation(std::vector<uint8_t>& exif, int orientation);

}  // namespace vx::app
