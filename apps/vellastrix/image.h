#pragma once

// The host program's image: a rectangle of interleaved samples, 1 to 4 channels (grey, grey +
// alpha, RGB, RGBA) at 8 bits, 16 bits or 32-bit float per channel.
//
// 16-bit samples are kept on the filter's scale, 0..32768, and converted from and to the
// file's 0..65535 when an image is read or written. The samples as they stood in the file are
// kept beside them, so that a sample the filter did not change is written back exactly.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vx::app {

// What a file says about its picture besides the pixels, kept as the file's own blocks so that
// it travels from INPUT to OUTPUT unchanged.
struct ImageMetadata {
  std::vector<uint8_t> icc;   // ICC colour profile
  std::vector<uint8_t> exif;  // EXIF as a TIFF structure ("II*\0..." or "MM\0*...")
  std::string xmp;            // XMP packet
  std::vector<uint8_t> iptc;  // IPTC records (IIM)
  std::vector<std::pair<std::string, std::string>> texts;  // keyword and text, e.g. "Comment"
  // Resolution in pixels per unit; unit 0 gives only the aspect, 1 inches, 2 centimetres.
  double xResolution = 0, yResolution = 0;
  int resolutionUnit = 0;
  // EXIF orientation 1..8 (1: as stored); its true home is the EXIF block, this is a copy.
  int orientation = 1;

  bool Empty() const {
    return icc.empty() && exif.empty() && xmp.empty() && iptc.empty() && texts.empty() &&
           xResolution <= 0 && orientation == 1;
  }
};

struct Image {
  int32_t width = 0;
  int32_t height = 0;
  int32_t channels = 0;  // 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA
  int32_t depth = 8;     // bits per channel: 8, 16 or 32 (float)
  std::vector<uint8_t> bytes;  // rows top to bottom, no padding between rows

  // 16-bit images read from a file: the file's own samples (0..65535), one per sample.
  std::vector<uint16_t> fileSamples;

  ImageMetadata metadata;
  std::string kind;  // the kind of file it was read from ("png", "jpeg" ...), empty if made

  bool HasAlpha() const { return channels == 2 || channels == 4; }
  int32_t ColourChannels() const { return HasAlpha() ? channels - 1 : channels; }
  bool IsGrey() const { return ColourChannels() == 1; }
  size_t SampleBytes() const { return static_cast<size_t>(depth / 8); }
  size_t PixelBytes() const { return SampleBytes() * static_cast<size_t>(channels); }
  size_t RowBytes() const { return PixelBytes() * static_cast<size_t>(width); }
  size_t SampleCount() const {
    return static_cast<size_t>(width) * static_cast<size_t>(height) *
           static_cast<size_t>(channels);
  }
  uint8_t* Pixel(int32_t x, int32_t y) {
    return bytes.data() + static_cast<size_t>(y) * RowBytes() + static_cast<size_t>(x) * PixelBytes();
  }
  const uint8_t* Pixel(int32_t x, int32_t y) const {
    return bytes.data() + static_cast<size_t>(y) * RowBytes() + static_cast<size_t>(x) * PixelBytes();
  }
};

// Largest side accepted, and largest sample count, so that sizes never overflow.
constexpr int32_t kMaxImageSide = 1 << 20;
constexpr size_t kMaxImageBytes = size_t{1} << 33;

// Allocates a zeroed image; an empty text on success, else the reason it cannot be made.
std::string AllocateImage(Image& image, int32_t width, int32_t height, int32_t channels,
                          int32_t depth);

// For readers: gives the image the size and kind that a file's header states and reserves
// room for its samples without touching that memory. Rows come into being one at a time
// through DecodedRow as the file delivers them, so a header that promises far more pixels
// than the file holds fails at its first missing row instead of costing gigabytes.
std::string BeginImage(Image& image, int32_t width, int32_t height, int32_t channels,
                       int32_t depth);
// Row y of an image begun with BeginImage, making rows up to y exist (zeroed) first.
uint8_t* DecodedRow(Image& image, int32_t y);

// 16-bit scale conversions: the file's 0..65535 and the filter's 0..32768. Internal values
// above 32768 are written as 65535. FromFileScale(ToFileScale(v)) == v for v in 0..32768.
uint16_t FromFileScale(uint16_t fileValue);
uint16_t ToFileScale(uint16_t value);

// For a 16-bit image whose bytes were just read from a file (0..65535): keeps those samples
// as fileSamples and converts the bytes to the filter's scale. Other depths are left alone.
void AdoptFileSamples(Image& image);

// The image's bytes as a file holds them: 16-bit samples on the file's scale, where a sample
// that still has the value it was read with gets its original file value back exactly.
std::vector<uint8_t> FileBytes(const Image& image);

// Turns the picture upright as its EXIF orientation (2..8) says, and sets the orientation,
// also in the EXIF block, to 1. Needs room for a second copy of the samples.
std::string Reorient(Image& image);

// An 8-bit RGB image of one colour.
Image MakeCanvas(int32_t width, int32_t height, uint8_t red, uint8_t green, uint8_t blue);

}  // namespace vx::app
