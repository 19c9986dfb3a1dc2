#pragma once

// The layered PSD document: one transparent layer "layer 1" over a checkerboard composite, in
// RGB at 8, 16 or 32 bits per channel, with fixed resolution, print and transfer resources,
// the maker's address, an optional ICC profile and the IPTC and EXIF blocks. Every number is
// big-endian.
//
// The writers run in one of two modes: counting (no output, only the number of bytes they
// would write) or writing through the 400-byte buffered writer. Every length field is the
// count of the same writers run in counting mode, so the file is written front to back in one
// pass and never revisited.

#include <cstdint>
#include <functional>

#include "util/file_io.h"

namespace vx {

class ImagePyramid;

// The shape of one exported document.
struct PsdDescriptor {
  int32_t channelCount = 4;  // red, green, blue, alpha
  int32_t layerCount = 1;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bytesPerChannel = 1;  // 1, 2 or 4
  int32_t firstLayer = 1;
};

PsdDescriptor DescribePsd(int32_t width, int32_t height, int32_t bytesPerChannel);

// The pyramid pixel type that holds a document of this many bytes per channel (3, 4 or 9).
int32_t PsdPixelType(int32_t bytesPerChannel);

// Sides up to 30000 pixels (the limit of the format's first version) and every length field
// within 32 bits. A document that does not fit cannot be written correctly.
bool PsdFits(const PsdDescriptor& d);

// What the image resources carry besides their fixed blocks; each may be absent (null).
struct PsdResources {
  const uint8_t* iptc = nullptr;  // a complete IPTC resource block, as the metadata builds it
  int32_t iptcSize = 0;
  const uint8_t* exif = nullptr;  // the EXIF data without its identifier prefix
  int32_t exifSize = 0;
  const uint8_t* icc = nullptr;  // the host's ICC profile, unchanged
  uint32_t iccSize = 0;
};

// Where the writers' bytes go: nowhere (counting) or into a buffered writer. Both count.
class PsdOutput {
 public:
  PsdOutput() = default;  // counting mode
  explicit PsdOutput(BufferedWriter* writer) : writer_(writer) {}

  bool Counting() const { return writer_ == nullptr; }
  uint64_t Count() const { return count_; }

  void Byte(uint32_t value) {
    ++count_;
    if (writer_ != nullptr) PutByte(writer_, value);
  }
  void Word16(uint32_t value) {
    Byte(value >> 8);
    Byte(value);
  }
  void Word32(uint32_t value) {
    Word16(value >> 16);
    Word16(value);
  }
  void Bytes(const void* data, uint64_t count);
  void Zeros(uint64_t count);
  // Counting mode: adds bytes that the writing mode produces sample by sample.
  void Counted(uint64_t count) { count_ += count; }
  // Writing mode: `hook` hears the number of bytes written so far after each row of pixels.
  void OnRows(std::function<void(uint64_t written)> hook) { rows_ = std::move(hook); }
  void RowWritten() const {
    if (rows_) rows_(count_);
  }

 private:
  BufferedWriter* writer_ = nullptr;
  uint64_t count_ = 0;
  std::function<void(uint64_t)> rows_;
};

// Writes the whole document from level 0 of `image`, a pyramid of the descriptor's size and
// pixel type. `fill` runs once in writing mode, just before the layer's pixels are written,
// so that the image can be rendered after the header is already on its way.
void WritePsd(PsdOutput& out, const PsdDescriptor& d, const PsdResources& resources,
              const ImagePyramid& image, const std::function<void()>& fill = {});

// The length of the whole document, by the writers in counting mode.
uint64_t PsdLength(const PsdDescriptor& d, const PsdResources& resources);

// Sample encodings, exposed for the tests of the format.
// A 16-bit component (0 to 32768) in the file's 0 to 65535: 2v, and 65535 for full scale.
// Values above full scale are written as full scale.
inline uint32_t Psd16(uint32_t v) { return v >= 32768 ? 65535 : 2 * v; }
// The checkerboard under the composite: 8 x 8 squares, light where bit 3 of x XOR y is 0.
inline bool PsdLightSquare(int32_t x, int32_t y) { return ((x ^ y) & 8) == 0; }

}  // namespace vx
