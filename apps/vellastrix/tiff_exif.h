#pragma once

// An EXIF block's entries written as a TIFF file's own: its directories read into entries, each
// entry set as the field libtiff knows under its tag, and the Exif and GPS directories written
// after the file's first directory.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <tiffio.h>

#include "metadata_blocks.h"

namespace vx::app {

// One entry of an EXIF directory, its values as numbers.
struct ExifEntry {
  uint16_t tag = 0, type = 0;
  std::vector<double> numbers;  // a rational as its quotient
  std::string text;             // ASCII
  std::vector<uint8_t> bytes;   // BYTE, SBYTE, UNDEFINED
};

// The directories of an EXIF block (a TIFF structure: IFD0 with the offsets of the Exif and GPS
// directories). Damaged parts are skipped. An honest block holds each value in bytes of its
// own, so all entries together hold at most as many values as the block has bytes; entries
// beyond that (many pointing at one array) are left out, which bounds the work by the block.
class ExifDirectories {
 public:
  explicit ExifDirectories(const std::vector<uint8_t>& block);
  static constexpr uint16_t kExifIfdTag = 34665, kGpsIfdTag = 34853;
  const std::vector<ExifEntry>& First() const { return first_; }
  const std::vector<ExifEntry>& Exif() const { return exif_; }
  const std::vector<ExifEntry>& Gps() const { return gps_; }

 private:
  static size_t TypeSize(uint16_t type);
  // Where a pointer entry's directory lies; 0 (nowhere) for a value no offset can have, as a
  // damaged entry of a signed or fractional type may hold.
  static size_t DirectoryOffset(const ExifEntry& e);
  double Number(uint16_t type, size_t at) const;
  std::vector<ExifEntry> Read(size_t dir);

  TiffReader tiff_;
  uint64_t valuesLeft_ = 0;  // what the entries still read may hold
  std::vector<ExifEntry> first_, exif_, gps_;
};

// Sets one entry as the field libtiff knows under its tag in the current directory; an
// entry of a tag it does not know, or in a shape the field cannot take, is left out (false).
// A text longer than a field of fixed size holds is cut to it.
bool SetEntry(TIFF* tif, const ExifEntry& e);

// The first directory's descriptive texts that TIFF keeps in its own first directory; the
// rest of it (orientation, resolution, the picture's layout) is the file's own.
bool IsFirstDirectoryText(uint16_t tag);

// Writes the Exif and GPS directories of the block after the first directory (written
// already) and points the first directory at them; a directory with nothing libtiff can write
// (only a maker note, or tags it does not know) is left out. False on a failed write.
bool PutExifDirectories(TIFF* tif, const ExifDirectories& exif);

}  // namespace vx::app
