#include "tiff_exif.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

namespace vx::app {

namespace {

// A camera's maker note holds offsets into the file it came from; it is left out.
constexpr uint16_t kMakerNote = 37500;

// A number as T: out-of-range values (a damaged block's) at T's limits, NaN as 0.
template <typename T>
T Converted(double v) {
  if (std::isnan(v)) return T{0};
  const double low = static_cast<double>(std::numeric_limits<T>::lowest());
  const double high = static_cast<double>(std::numeric_limits<T>::max());
  if (v <= low) return std::numeric_limits<T>::lowest();
  if (v >= high) return std::numeric_limits<T>::max();
  return static_cast<T>(v);
}

// The entry's values in the form libtiff takes for the field (its type and size as set).
template <typename T>
std::vector<T> ValuesAs(const ExifEntry& e) {
  std::vector<T> out;
  if (!e.bytes.empty()) {
    for (uint8_t v : e.bytes) out.push_back(static_cast<T>(v));
  } else {
    for (double v : e.numbers) out.push_back(Converted<T>(v));
  }
  return out;
}

constexpr uint16_t kFirstDirectoryTexts[] = {270, 271, 272, 305, 306, 315, 316, 33432};

}  // namespace

ExifDirectories::ExifDirectories(const std::vector<uint8_t>& block) : tiff_{block}, valuesLeft_{block.size()} {
  first_ = Read(tiff_.FirstDirectory());
  for (const ExifEntry& e : first_) {
    if (e.tag == kExifIfdTag) exif_ = Read(DirectoryOffset(e));
    if (e.tag == kGpsIfdTag) gps_ = Read(DirectoryOffset(e));
  }
}

size_t ExifDirectories::TypeSize(uint16_t type) {
  static constexpr uint8_t kSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
  return type < std::size(kSizes) ? kSizes[type] : 0;
}

size_t ExifDirectories::DirectoryOffset(const ExifEntry& e) {
  const double v = e.numbers.empty() ? 0.0 : e.numbers[0];
  return v >= 0.0 && v < 4294967296.0 ? static_cast<size_t>(v) : 0;
}

double ExifDirectories::Number(uint16_t type, size_t at) const {
  const Bytes& b = tiff_.bytes;
  switch (type) {
    case 1: case 7: return b[at];
    case 6: return static_cast<int8_t>(b[at]);
    case 3: return tiff_.U16(at);
    case 8: return static_cast<int16_t>(tiff_.U16(at));
    case 4: case 13: return tiff_.U32(at);
    case 9: return static_cast<int32_t>(tiff_.U32(at));
    case 5: return tiff_.U32(at + 4) == 0 ? 0.0 : double(tiff_.U32(at)) / double(tiff_.U32(at + 4));
    case 10: {
      const auto d = static_cast<int32_t>(tiff_.U32(at + 4));
      return d == 0 ? 0.0 : double(static_cast<int32_t>(tiff_.U32(at))) / d;
    }
    case 11: {
      const uint32_t v = tiff_.U32(at);
      float f;
      std::memcpy(&f, &v, 4);
      return f;
    }
    default: {
      const uint64_t v = uint64_t{tiff_.U32(at)} << 32 | tiff_.U32(at + 4);
      const uint64_t bits = tiff_.little ? (v >> 32 | v << 32) : v;
      double d;
      std::memcpy(&d, &bits, 8);
      return d;
    }
  }
}

std::vector<ExifEntry> ExifDirectories::Read(size_t dir) {
  std::vector<ExifEntry> entries;
  const Bytes& b = tiff_.bytes;
  tiff_.Entries(dir, [&](uint16_t tag, uint16_t type, uint32_t n, size_t at) {
    ExifEntry e;
    e.tag = tag;
    e.type = type;
    const uint64_t size = uint64_t{n} * TypeSize(e.type);
    if (size == 0) return;
    const uint64_t value = size <= 4 ? at + 8 : tiff_.U32(at + 8);
    if (value + size > b.size() || n > valuesLeft_) return;
    valuesLeft_ -= n;
    if (e.type == 2) {
      e.text.assign(reinterpret_cast<const char*>(b.data() + value), static_cast<size_t>(size));
      e.text.resize(std::strlen(e.text.c_str()));
    } else if (e.type == 1 || e.type == 6 || e.type == 7) {
      e.bytes.assign(b.begin() + static_cast<ptrdiff_t>(value), b.begin() + static_cast<ptrdiff_t>(value + size));
    } else {
      for (uint64_t k = 0; k < n; ++k) e.numbers.push_back(Number(e.type, static_cast<size_t>(value + k * TypeSize(e.type))));
    }
    entries.push_back(std::move(e));
  });
  return entries;
}

bool SetEntry(TIFF* tif, const ExifEntry& e) {
  const TIFFField* field = TIFFFindField(tif, e.tag, TIFF_ANY);
  if (field == nullptr) return false;
  const TIFFDataType type = TIFFFieldDataType(field);
  const int writeCount = TIFFFieldWriteCount(field);
  if (type == TIFF_ASCII) {
    if (e.text.empty()) return false;
    // A field of fixed size (GPSDateStamp: 11) holds its characters and the terminator.
    const size_t fits = writeCount > 0 ? static_cast<size_t>(writeCount) - 1 : e.text.size();
    return TIFFSetField(tif, e.tag, e.text.substr(0, fits).c_str()) != 0;
  }
  if (!e.text.empty()) return false;
  const bool floating = type == TIFF_RATIONAL || type == TIFF_SRATIONAL || type == TIFF_FLOAT || type == TIFF_DOUBLE;
  const int size = TIFFFieldSetGetSize(field);
  std::vector<uint8_t> values;  // the values as the field sets them
  size_t count = 0;
  auto put = [&](auto typed) {
    count = typed.size();
    values.resize(count * sizeof(typed[0]));
    if (count > 0) std::memcpy(values.data(), typed.data(), values.size());
  };
  const bool isSigned = type == TIFF_SBYTE || type == TIFF_SSHORT || type == TIFF_SLONG || type == TIFF_SLONG8;
  if (floating && size == 4) put(ValuesAs<float>(e));
  else if (floating && size == 8) put(ValuesAs<double>(e));
  else if (size == 1) isSigned ? put(ValuesAs<int8_t>(e)) : put(ValuesAs<uint8_t>(e));
  else if (size == 2) isSigned ? put(ValuesAs<int16_t>(e)) : put(ValuesAs<uint16_t>(e));
  else if (size == 4) isSigned ? put(ValuesAs<int32_t>(e)) : put(ValuesAs<uint32_t>(e));
  else if (size == 8) put(ValuesAs<uint64_t>(e));
  else return false;
  if (count == 0) return false;
  if (TIFFFieldPassCount(field)) {
    if (writeCount == TIFF_VARIABLE2) return TIFFSetField(tif, e.tag, static_cast<uint32_t>(count), values.data()) != 0;
    return count <= 0xFFFF && TIFFSetField(tif, e.tag, static_cast<int>(count), values.data()) != 0;
  }
  if (writeCount == 1) {
    // One value, passed as C passes it to a function of variable arguments.
    if (floating) {
      return TIFFSetField(tif, e.tag, size == 4 ? double{*reinterpret_cast<float*>(values.data())}
                                                : *reinterpret_cast<double*>(values.data())) != 0;
    }
    if (size <= 2) return TIFFSetField(tif, e.tag, static_cast<int>(ValuesAs<int64_t>(e)[0])) != 0;
    if (size == 4) return TIFFSetField(tif, e.tag, static_cast<uint32_t>(ValuesAs<int64_t>(e)[0])) != 0;
    return TIFFSetField(tif, e.tag, static_cast<uint64_t>(ValuesAs<int64_t>(e)[0])) != 0;
  }
  if (writeCount <= 0 || static_cast<size_t>(writeCount) == count) return TIFFSetField(tif, e.tag, values.data()) != 0;
  return false;
}

bool IsFirstDirectoryText(uint16_t tag) {
  return std::find(std::begin(kFirstDirectoryTexts), std::end(kFirstDirectoryTexts), tag) != std::end(kFirstDirectoryTexts);
}

namespace {

// Writes one custom directory of the entries that libtiff can write; `offset` stays 0 when
// there are none (libtiff cannot write an empty directory). False on a failed write.
bool PutCustomDirectory(TIFF* tif, int (*create)(TIFF*), const std::vector<ExifEntry>& entries, uint64_t& offset) {
  if (entries.empty()) return true;
  if (create(tif) != 0) return false;
  bool any = false;
  for (const ExifEntry& e : entries) {
    if (e.tag != kMakerNote) any = SetEntry(tif, e) || any;
  }
  // The directory's values are freed once it is written: libtiff 4.5 does not when it moves on
  // to the next directory.
  const bool written = !any || TIFFWriteCustomDirectory(tif, &offset);
  TIFFFreeDirectory(tif);
  return written;
}

}  // namespace

bool PutExifDirectories(TIFF* tif, const ExifDirectories& exif) {
  uint64_t exifOffset = 0, gpsOffset = 0;
  if (!PutCustomDirectory(tif, TIFFCreateEXIFDirectory, exif.Exif(), exifOffset) ||
      !PutCustomDirectory(tif, TIFFCreateGPSDirectory, exif.Gps(), gpsOffset)) {
    return false;
  }
  if (!TIFFSetDirectory(tif, 0)) return false;
  if (exifOffset == 0 && gpsOffset == 0) return true;
  if (exifOffset != 0) TIFFSetField(tif, TIFFTAG_EXIFIFD, exifOffset);
  if (gpsOffset != 0) TIFFSetField(tif, TIFFTAG_GPSIFD, gpsOffset);
  return TIFFRewriteDirectory(tif) != 0;
}

}  // namespace vx::app
