#include "metadata_bytes.h"

namespace vx::app {

uint16_t TiffReader::U16(size_t at) const {
  return little ? static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8) : Big16(bytes.data() + at);
}

uint32_t TiffReader::U32(size_t at) const { return little ? Little32(bytes.data() + at) : Big32(bytes.data() + at); }

size_t TiffReader::FirstDirectory() {
  if (bytes.size() < 8) return 0;
  if (StartsWith(bytes, "II")) little = true;
  else if (StartsWith(bytes, "MM")) little = false;
  else return 0;
  if (U16(2) != 42) return 0;
  const size_t at = U32(4);  // counted in size_t: an offset near 4 GiB must not wrap round
  return at >= 8 && at + 2 <= bytes.size() ? at : 0;
}

Bytes TiffReader::Value(uint16_t type, uint32_t count, size_t entry) const {
  const size_t unit = type == 4 ? 4 : 1;  // LONG; else BYTE or UNDEFINED
  const uint64_t size = uint64_t{count} * unit;
  if (size <= 4) return bytes.subspan(entry + 8, static_cast<size_t>(size));
  const uint32_t at = U32(entry + 8);
  if (at > bytes.size() || size > bytes.size() - at) return {};
  return bytes.subspan(at, static_cast<size_t>(size));
}

void ReadTiffBlocks(Bytes file, ImageMetadata& metadata) {
  TiffReader tiff{file};
  bool unitGiven = false;
  tiff.Entries([&](uint16_t tag, uint16_t type, uint32_t count, size_t entry) {
    unitGiven = unitGiven || tag == 296;
    if (tag == 700) metadata.xmp = Text(tiff.Value(type, count, entry));
    if (tag == 33723) {
      const Bytes iptc = tiff.Value(type, count, entry);
      metadata.iptc.assign(iptc.begin(), iptc.end());
    }
  });
  // A TIFF resolution is in inches unless the file names another unit.
  if (!unitGiven && metadata.xResolution > 0) metadata.resolutionUnit = 1;
}

int ExifOrientation(Bytes exif) {
  TiffReader tiff{exif};
  int orientation = 1;
  tiff.Entries([&](uint16_t tag, uint16_t type, uint32_t count, size_t entry) {
    if (tag == 0x0112 && type == 3 && count == 1) {
      const int v = tiff.U16(entry + 8);
      if (v >= 1 && v <= 8) orientation = v;
    }
  });
  return orientation;
}

bool SetExifOrientation(std::vector<uint8_t>& exif, int orientation) {
  TiffReader tiff{exif};
  bool set = false;
  tiff.Entries([&](uint16_t tag, uint16_t type, uint32_t count, size_t entry) {
    if (tag != 0x0112 || type != 3 || count != 1) return;
    exif[entry + 8] = static_cast<uint8_t>(tiff.little ? orientation : 0);
    exif[entry + 9] = static_cast<uint8_t>(tiff.little ? 0 : orientation);
    set = true;
  });
  return set;
}

}  // namespace vx::app
