#include "metadata_blocks.h"

#include <algorithm>
#include <cstring>
#include <map>

#include <zlib.h>

namespace vx::app {

namespace {

uint32_t Big32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
uint16_t Big16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t Little32(const uint8_t* p) {
  return uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}

void PutBig32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}
void PutBig16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
void PutLittle32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}
// Grown and copied by hand: the compiler's range-insert checks misfire on short constant texts.
void Append(std::vector<uint8_t>& out, const void* data, size_t size) {
  if (size == 0) return;
  const size_t at = out.size();
  out.resize(at + size);
  std::memcpy(out.data() + at, data, size);
}
void Append(std::vector<uint8_t>& out, Bytes bytes) { Append(out, bytes.data(), bytes.size()); }
void Append(std::vector<uint8_t>& out, std::string_view text) { Append(out, text.data(), text.size()); }

bool StartsWith(Bytes bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

std::string Text(Bytes bytes) { return std::string(bytes.begin(), bytes.end()); }

// Inflates zlib data to at most kMaxBlockBytes; false when it is damaged or larger.
bool Inflate(Bytes in, std::vector<uint8_t>& out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(std::min<size_t>(in.size(), UINT32_MAX));
  out.clear();
  int status = Z_OK;
  uint8_t chunk[16384];
  while (status == Z_OK) {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    status = inflate(&z, Z_NO_FLUSH);
    const size_t got = sizeof chunk - z.avail_out;
    if (out.size() + got > kMaxBlockBytes) status = Z_MEM_ERROR;
    else out.insert(out.end(), chunk, chunk + got);
    if (status == Z_OK && got == 0 && z.avail_in == 0) status = Z_DATA_ERROR;  // cut short
  }
  inflateEnd(&z);
  return status == Z_STREAM_END;
}

std::vector<uint8_t> Deflate(Bytes in) {
  uLongf size = compressBound(static_cast<uLong>(in.size()));
  std::vector<uint8_t> out(size);
  if (compress2(out.data(), &size, in.data(), static_cast<uLong>(in.size()), 9) != Z_OK) return {};
  out.resize(size);
  return out;
}

// PNG tEXt and zTXt hold Latin-1; iTXt and this program hold UTF-8.
std::string Latin1ToUtf8(std::string_view text) {
  std::string out;
  for (const unsigned char c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// ---- PNG -------------------------------------------------------------------------------------

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::string_view kXmpKeyword = "XML:com.adobe.xmp";

struct PngChunk {
  std::string type;
  Bytes data;
  size_t begin = 0, end = 0;  // the whole chunk, length to CRC
};

// The file's chunks in order, up to the first damaged one.
std::vector<PngChunk> PngChunks(Bytes file) {
  std::vector<PngChunk> chunks;
  if (file.size() < 8 || std::memcmp(file.data(), kPngSignature, 8) != 0) return chunks;
  size_t at = 8;
  while (at + 12 <= file.size()) {
    const uint32_t length = Big32(file.data() + at);
    if (length > file.size() - at - 12) break;
    PngChunk chunk;
    chunk.type = Text(file.subspan(at + 4, 4));
    chunk.data = file.subspan(at + 8, length);
    chunk.begin = at;
    chunk.end = at + 12 + length;
    chunks.push_back(chunk);
    at = chunk.end;
    if (chunk.type == "IEND") break;
  }
  return chunks;
}

// The keyword of a text chunk and where the rest begins.
bool SplitKeyword(Bytes data, std::string& keyword, Bytes& rest) {
  const auto zero = std::find(data.begin(), data.end(), uint8_t{0});
  if (zero == data.end() || zero == data.begin()) return false;
  keyword = Text(Bytes(data.begin(), zero));
  rest = Bytes(zero + 1, data.end());
  return true;
}

void ReadPngText(const PngChunk& chunk, ImageMetadata& metadata) {
  std::string keyword;
  Bytes rest;
  if (!SplitKeyword(chunk.data, keyword, rest)) return;
  std::vector<uint8_t> inflated;
  std::string text;
  if (chunk.type == "tEXt") {
    text = Latin1ToUtf8(Text(rest));
  } else if (chunk.type == "zTXt") {
    if (rest.empty() || rest[0] != 0 || !Inflate(rest.subspan(1), inflated)) return;
    text = Latin1ToUtf8(Text(inflated));
  } else {  // iTXt: compression flag and method, language, translated keyword, text
    if (rest.size() < 2) return;
    const bool compressed = rest[0] != 0;
    Bytes tail = rest.subspan(2);
    for (int skip = 0; skip < 2; ++skip) {
      const auto zero = std::find(tail.begin(), tail.end(), uint8_t{0});
      if (zero == tail.end()) return;
      tail = Bytes(zero + 1, tail.end());
    }
    if (compressed) {
      if (!Inflate(tail, inflated)) return;
      text = Text(inflated);
    } else {
      text = Text(tail);
    }
  }
  if (keyword == kXmpKeyword) {
    metadata.xmp = text;
  } else {
    metadata.texts.emplace_back(keyword, text);
  }
}

std::vector<uint8_t> PngChunkBytes(std::string_view type, Bytes data) {
  std::vector<uint8_t> out;
  PutBig32(out, static_cast<uint32_t>(data.size()));
  Append(out, type);
  Append(out, data);
  const uLong crc = crc32(0, out.data() + 4, static_cast<uInt>(out.size() - 4));
  PutBig32(out, static_cast<uint32_t>(crc));
  return out;
}

// ---- JPEG ------------------------------------------------------------------------------------

constexpr std::string_view kExifHeader("Exif\0\0", 6);
constexpr std::string_view kXmpHeader("http://ns.adobe.com/xap/1.0/\0", 29);
constexpr std::string_view kIccHeader("ICC_PROFILE\0", 12);
constexpr std::string_view kPhotoshopHeader("Photoshop 3.0\0", 14);
constexpr size_t kMaxSegment = 65533;  // data bytes of one marker segment
constexpr size_t kIccChunk = kMaxSegment - kIccHeader.size() - 2;

struct JpegSegment {
  uint8_t marker = 0;
  Bytes data;
  size_t begin = 0, end = 0;
};

// The segments before the first scan; `scan` is where the scan's marker begins.
std::vector<JpegSegment> JpegSegments(Bytes file, size_t& scan) {
  std::vector<JpegSegment> segments;
  scan = file.size();
  if (file.size() < 4 || file[0] != 0xFF || file[1] != 0xD8) return segments;
  size_t at = 2;
  while (at + 4 <= file.size() && file[at] == 0xFF) {
    const uint8_t marker = file[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) {
      scan = at;
      break;
    }
    const uint16_t length = Big16(file.data() + at + 2);
    if (length < 2 || length > file.size() - at - 2) break;
    segments.push_back({marker, file.subspan(at + 4, length - 2u), at, at + 2 + length});
    at += 2u + length;
  }
  return segments;
}

// The IPTC records of a Photoshop resource block (resource 0x0404).
void ReadPhotoshopIptc(Bytes block, ImageMetadata& metadata) {
  size_t at = 0;
  while (at + 12 <= block.size() && StartsWith(block.subspan(at), "8BIM")) {
    const uint16_t id = Big16(block.data() + at + 4);
    size_t name = block[at + 6] + 1u;
    name += name % 2;
    at += 6 + name;
    if (at + 4 > block.size()) return;
    const uint32_t size = Big32(block.data() + at);
    at += 4;
    if (size > block.size() - at) return;
    if (id == 0x0404) {
      metadata.iptc.assign(block.begin() + static_cast<ptrdiff_t>(at),
                           block.begin() + static_cast<ptrdiff_t>(at + size));
      return;
    }
    at += size + size % 2;
  }
}

std::vector<uint8_t> JpegSegmentBytes(uint8_t marker, std::string_view header, Bytes data) {
  std::vector<uint8_t> out;
  out.reserve(4 + header.size() + data.size());
  out.push_back(0xFF);
  out.push_back(marker);
  PutBig16(out, static_cast<uint32_t>(2 + header.size() + data.size()));
  Append(out, header);
  Append(out, data);
  return out;
}

// ---- WebP ------------------------------------------------------------------------------------

struct RiffChunk {
  std::string type;
  Bytes data;
  Bytes whole;  // with header and padding
};

std::vector<RiffChunk> WebpChunks(Bytes file) {
  std::vector<RiffChunk> chunks;
  if (file.size() < 12 || !StartsWith(file, "RIFF") || !StartsWith(file.subspan(8), "WEBP")) return chunks;
  const size_t end = std::min<size_t>(file.size(), size_t{Little32(file.data() + 4)} + 8);
  size_t at = 12;
  while (at + 8 <= end) {
    const uint32_t size = Little32(file.data() + at + 4);
    if (size > end - at - 8) break;
    const size_t padded = std::min(end - at, 8 + size + size_t{size % 2});
    chunks.push_back({Text(file.subspan(at, 4)), file.subspan(at + 8, size), file.subspan(at, padded)});
    at += padded;
  }
  return chunks;
}

void PutRiffChunk(std::vector<uint8_t>& out, std::string_view type, Bytes data) {
  Append(out, type);
  PutLittle32(out, static_cast<uint32_t>(data.size()));
  Append(out, data);
  if (data.size() % 2) out.push_back(0);
}

void SetOrientationFromExif(ImageMetadata& metadata) { metadata.orientation = ExifOrientation(metadata.exif); }

}  // namespace

void ReadPngMetadata(Bytes file, ImageMetadata& metadata) {
  for (const PngChunk& chunk : PngChunks(file)) {
    if (chunk.type == "iCCP") {
      std::string name;
      Bytes rest;
      std::vector<uint8_t> profile;
      if (SplitKeyword(chunk.data, name, rest) && !rest.empty() && rest[0] == 0 &&
          Inflate(rest.subspan(1), profile)) {
        metadata.icc = std::move(profile);
      }
    } else if (chunk.type == "eXIf") {
      metadata.exif.assign(chunk.data.begin(), chunk.data.end());
    } else if (chunk.type == "pHYs" && chunk.data.size() == 9) {
      const double x = Big32(chunk.data.data()), y = Big32(chunk.data.data() + 4);
      const bool metres = chunk.data[8] == 1;
      metadata.xResolution = metres ? x / 100 : x;
      metadata.yResolution = metres ? y / 100 : y;
      metadata.resolutionUnit = metres ? 2 : 0;
    } else if (chunk.type == "tEXt" || chunk.type == "zTXt" || chunk.type == "iTXt") {
      ReadPngText(chunk, metadata);
    }
  }
  SetOrientationFromExif(metadata);
}

void ReadJpegMetadata(Bytes file, ImageMetadata& metadata) {
  size_t scan = 0;
  std::map<int, Bytes> iccChunks;
  int iccCount = 0;
  for (const JpegSegment& s : JpegSegments(file, scan)) {
    if (s.marker == 0xE0 && StartsWith(s.data, std::string_view("JFIF\0", 5)) && s.data.size() >= 12) {
      metadata.resolutionUnit = s.data[7] <= 2 ? s.data[7] : 0;
      metadata.xResolution = Big16(s.data.data() + 8);
      metadata.yResolution = Big16(s.data.data() + 10);
    } else if (s.marker == 0xE1 && StartsWith(s.data, kExifHeader)) {
      metadata.exif.assign(s.data.begin() + kExifHeader.size(), s.data.end());
    } else if (s.marker == 0xE1 && StartsWith(s.data, kXmpHeader)) {
      metadata.xmp = Text(s.data.subspan(kXmpHeader.size()));
    } else if (s.marker == 0xE2 && StartsWith(s.data, kIccHeader) && s.data.size() > 14) {
      iccCount = s.data[13];
      iccChunks[s.data[12]] = s.data.subspan(14);
    } else if (s.marker == 0xED && StartsWith(s.data, kPhotoshopHeader)) {
      ReadPhotoshopIptc(s.data.subspan(kPhotoshopHeader.size()), metadata);
    } else if (s.marker == 0xFE) {
      std::string text = Text(s.data);
      while (!text.empty() && text.back() == '\0') text.pop_back();
      metadata.texts.emplace_back("Comment", text);
    }
  }
  // A profile in chunks numbered 1..count, all of them present.
  if (iccCount > 0 && static_cast<int>(iccChunks.size()) == iccCount &&
      iccChunks.begin()->first == 1 && iccChunks.rbegin()->first == iccCount) {
    for (const auto& [number, chunk] : iccChunks) Append(metadata.icc, chunk);
  }
  SetOrientationFromExif(metadata);
}

void ReadWebpMetadata(Bytes file, ImageMetadata& metadata) {
  for (const RiffChunk& chunk : WebpChunks(file)) {
    if (chunk.type == "ICCP") {
      metadata.icc.assign(chunk.data.begin(), chunk.data.end());
    } else if (chunk.type == "EXIF") {
      const Bytes exif = StartsWith(chunk.data, kExifHeader) ? chunk.data.subspan(6) : chunk.data;
      metadata.exif.assign(exif.begin(), exif.end());
    } else if (chunk.type == "XMP ") {
      metadata.xmp = Text(chunk.data);
    }
  }
  SetOrientationFromExif(metadata);
}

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
  tiff.Entries([&](uint16_t tag, uint16_t type, uint32_t count, size_t entry) {
    if (tag == 700) metadata.xmp = Text(tiff.Value(type, count, entry));
    if (tag == 33723) {
      const Bytes iptc = tiff.Value(type, count, entry);
      metadata.iptc.assign(iptc.begin(), iptc.end());
    }
  });
}

namespace {

// The PNG chunks of the metadata, in the order they go after the header chunk.
std::vector<uint8_t> PngBlocks(const ImageMetadata& m, std::vector<std::string>& dropped) {
  std::vector<uint8_t> blocks;
  auto add = [&](std::string_view type, Bytes data) { Append(blocks, PngChunkBytes(type, data)); };
  if (!m.icc.empty()) {
    std::vector<uint8_t> data;
    Append(data, std::string_view("ICC profile\0\0", 13));  // name, then method 0: zlib
    Append(data, Deflate(m.icc));
    add("iCCP", data);
  }
  if (m.xResolution > 0 && m.yResolution > 0) {
    const double perUnit = m.resolutionUnit == 1 ? 1 / 0.0254 : (m.resolutionUnit == 2 ? 100 : 1);
    std::vector<uint8_t> data;
    PutBig32(data, static_cast<uint32_t>(m.xResolution * perUnit + 0.5));
    PutBig32(data, static_cast<uint32_t>(m.yResolution * perUnit + 0.5));
    data.push_back(m.resolutionUnit == 0 ? 0 : 1);
    add("pHYs", data);
  }
  if (!m.exif.empty()) add("eXIf", m.exif);
  auto addText = [&](const std::string& keyword, const std::string& text) {
    if (keyword.empty() || keyword.size() > 79) return;
    std::vector<uint8_t> data;
    Append(data, keyword);
    data.push_back(0);
    if (IsAscii(text) && keyword != kXmpKeyword) {
      Append(data, text);
      add("tEXt", data);
    } else {  // uncompressed, no language, no translated keyword
      Append(data, std::string_view("\0\0\0\0", 4));
      Append(data, text);
      add("iTXt", data);
    }
  };
  if (!m.xmp.empty()) addText(std::string(kXmpKeyword), m.xmp);
  for (const auto& [keyword, text] : m.texts) addText(keyword, text);
  if (!m.iptc.empty()) dropped.push_back("IPTC");
  return blocks;
}

// The JPEG segments of the metadata, in the order they go after the JFIF segment.
std::vector<uint8_t> JpegBlocks(const ImageMetadata& m, std::vector<std::string>& dropped) {
  std::vector<uint8_t> blocks;
  if (!m.exif.empty()) {
    if (m.exif.size() + kExifHeader.size() <= kMaxSegment) Append(blocks, JpegSegmentBytes(0xE1, kExifHeader, m.exif));
    else dropped.push_back("EXIF larger than 64 KiB");
  }
  if (!m.xmp.empty()) {
    const Bytes xmp(reinterpret_cast<const uint8_t*>(m.xmp.data()), m.xmp.size());
    if (xmp.size() + kXmpHeader.size() <= kMaxSegment) Append(blocks, JpegSegmentBytes(0xE1, kXmpHeader, xmp));
    else dropped.push_back("XMP larger than 64 KiB");
  }
  if (!m.icc.empty()) {
    const size_t count = (m.icc.size() + kIccChunk - 1) / kIccChunk;
    if (count <= 255) {
      for (size_t i = 0; i < count; ++i) {
        std::string header(kIccHeader);
        header += static_cast<char>(i + 1);
        header += static_cast<char>(count);
        const size_t from = i * kIccChunk;
        Append(blocks, JpegSegmentBytes(0xE2, header, Bytes(m.icc).subspan(from, std::min(kIccChunk, m.icc.size() - from))));
      }
    } else {
      dropped.push_back("ICC profile larger than 16 MiB");
    }
  }
  if (!m.iptc.empty()) {
    std::vector<uint8_t> resource;
    Append(resource, std::string_view("8BIM\x04\x04\0\0", 8));  // id 0x0404, empty name
    PutBig32(resource, static_cast<uint32_t>(m.iptc.size()));
    Append(resource, m.iptc);
    if (m.iptc.size() % 2) resource.push_back(0);
    if (resource.size() + kPhotoshopHeader.size() <= kMaxSegment) Append(blocks, JpegSegmentBytes(0xED, kPhotoshopHeader, resource));
    else dropped.push_back("IPTC larger than 64 KiB");
  }
  for (const auto& [keyword, text] : m.texts) {
    if (keyword != "Comment" && keyword != "Description") continue;
    const Bytes data(reinterpret_cast<const uint8_t*>(text.data()), std::min(text.size(), kMaxSegment));
    Append(blocks, JpegSegmentBytes(0xFE, {}, data));
  }
  return blocks;
}

// The JPEG file's segments before its first scan, whose marker begins at `scan`, rewritten:
// SOI, the encoder's JFIF segment with the resolution, the blocks, then the encoder's other
// segments without any metadata of its own; the rest of `file` follows as it is.
std::vector<uint8_t> JpegHeadWithBlocks(Bytes file, const std::vector<JpegSegment>& segments, size_t scan,
                                        const ImageMetadata& m, Bytes blocks) {
  std::vector<uint8_t> out = {0xFF, 0xD8};
  std::vector<uint8_t> rest;
  for (const JpegSegment& s : segments) {
    const Bytes whole = file.subspan(s.begin, s.end - s.begin);
    if (s.marker == 0xE0 && StartsWith(s.data, std::string_view("JFIF\0", 5)) && s.data.size() >= 12) {
      std::vector<uint8_t> jfif(whole.begin(), whole.end());
      if (m.xResolution > 0 && m.yResolution > 0 && m.xResolution < 65536 && m.yResolution < 65536) {
        jfif[4 + 7] = static_cast<uint8_t>(m.resolutionUnit);
        jfif[4 + 8] = static_cast<uint8_t>(static_cast<uint32_t>(m.xResolution + 0.5) >> 8);
        jfif[4 + 9] = static_cast<uint8_t>(static_cast<uint32_t>(m.xResolution + 0.5));
        jfif[4 + 10] = static_cast<uint8_t>(static_cast<uint32_t>(m.yResolution + 0.5) >> 8);
        jfif[4 + 11] = static_cast<uint8_t>(static_cast<uint32_t>(m.yResolution + 0.5));
      }
      Append(out, jfif);
    } else if (s.marker != 0xE1 && s.marker != 0xE2 && s.marker != 0xED && s.marker != 0xFE) {
      Append(rest, whole);
    }
  }
  Append(out, blocks);
  Append(out, rest);
  Append(out, file.subspan(scan));
  return out;
}

// Chunks the encoder may have made of the kinds the metadata's blocks stand for.
bool ReplacedPngChunk(Bytes type) {
  static const std::string_view kReplaced[] = {"iCCP", "sRGB", "pHYs", "eXIf", "tEXt", "zTXt", "iTXt"};
  return std::any_of(std::begin(kReplaced), std::end(kReplaced), [&](std::string_view t) { return StartsWith(type, t); });
}

}  // namespace

BlockSplicer::BlockSplicer(Kind kind, const ImageMetadata& metadata, Send send, std::vector<std::string>& dropped)
    : kind_(kind), metadata_(metadata), send_(std::move(send)) {
  blocks_ = kind == Kind::kPng ? PngBlocks(metadata, dropped) : JpegBlocks(metadata, dropped);
}

bool BlockSplicer::Pass(Bytes bytes) {
  if (!bytes.empty() && ok_) ok_ = send_(bytes);
  return ok_;
}

bool BlockSplicer::Write(Bytes piece) {
  if (kind_ == Kind::kJpeg) return WriteJpeg(piece);
  while (!piece.empty() && ok_) {
    if (stage_ == Stage::kPassing) return Pass(piece);
    if (stage_ == Stage::kDone) return ok_;  // nothing follows the end chunk
    if (stage_ == Stage::kChunk) {  // the rest of a chunk: its data and check sum
      const size_t n = static_cast<size_t>(std::min<uint64_t>(left_, piece.size()));
      if (keep_) Pass(piece.first(n));
      piece = piece.subspan(n);
      left_ -= n;
      if (left_ > 0) continue;
      if (chunks_ == 1) Pass(blocks_);  // the blocks follow the header chunk
      stage_ = ended_ ? Stage::kDone : Stage::kHead;
      continue;
    }
    // The signature, then each chunk's length and type, are held until whole.
    const size_t n = std::min(size_t{8} - head_.size(), piece.size());
    Append(head_, piece.first(n));
    piece = piece.subspan(n);
    if (head_.size() < 8) break;
    const bool signature = !signed_;
    const bool first = signed_ && chunks_ == 0;
    const Bytes type = Bytes(head_).subspan(4, 4);
    if ((signature && std::memcmp(head_.data(), kPngSignature, 8) != 0) || (first && !StartsWith(type, "IHDR"))) {
      stage_ = Stage::kPassing;  // not an encoder's PNG file: left as it is
    } else if (!signature) {
      ++chunks_;
      keep_ = first || !ReplacedPngChunk(type);
      ended_ = StartsWith(type, "IEND");
      left_ = uint64_t{Big32(head_.data())} + 4;
      stage_ = Stage::kChunk;
    }
    signed_ = true;
    if (signature || stage_ == Stage::kPassing || keep_) Pass(head_);
    head_.clear();
  }
  return ok_;
}

bool BlockSplicer::WriteJpeg(Bytes piece) {
  if (stage_ == Stage::kPassing) return Pass(piece);
  // The segments before the first scan are held until that scan's marker has come.
  Append(head_, piece);
  size_t scan = 0;
  const std::vector<JpegSegment> segments = JpegSegments(head_, scan);
  if (scan >= head_.size()) return ok_;
  stage_ = Stage::kPassing;
  Pass(JpegHeadWithBlocks(head_, segments, scan, metadata_, blocks_));
  std::vector<uint8_t>().swap(head_);
  return ok_;
}

bool BlockSplicer::Finish() {
  if (kind_ == Kind::kJpeg && stage_ != Stage::kPassing) Pass(head_);  // no scan: left as it was
  std::vector<uint8_t>().swap(head_);
  return ok_;
}

namespace {

std::vector<uint8_t> Spliced(BlockSplicer::Kind kind, Bytes file, const ImageMetadata& m,
                             std::vector<std::string>& dropped) {
  std::vector<uint8_t> out;
  BlockSplicer splicer(kind, m, [&](Bytes bytes) { Append(out, bytes); return true; }, dropped);
  splicer.Write(file);
  splicer.Finish();
  return out;
}

}  // namespace

std::vector<uint8_t> PutPngMetadata(Bytes file, const ImageMetadata& m, std::vector<std::string>& dropped) {
  return Spliced(BlockSplicer::Kind::kPng, file, m, dropped);
}

std::vector<uint8_t> PutJpegMetadata(Bytes file, const ImageMetadata& m, std::vector<std::string>& dropped) {
  return Spliced(BlockSplicer::Kind::kJpeg, file, m, dropped);
}

std::vector<uint8_t> PutWebpMetadata(Bytes file, const ImageMetadata& m, bool hasAlpha,
                                     std::vector<std::string>& dropped) {
  if (!m.iptc.empty()) dropped.push_back("IPTC");
  if (m.icc.empty() && m.exif.empty() && m.xmp.empty()) return std::vector<uint8_t>(file.begin(), file.end());
  const std::vector<RiffChunk> chunks = WebpChunks(file);
  // The canvas size: from the encoder's extended header, else from the VP8 or VP8L frame.
  uint32_t width = 0, height = 0;
  for (const RiffChunk& c : chunks) {
    if (c.type == "VP8X" && c.data.size() >= 10) {
      width = 1 + (c.data[4] | c.data[5] << 8 | uint32_t{c.data[6]} << 16);
      height = 1 + (c.data[7] | c.data[8] << 8 | uint32_t{c.data[9]} << 16);
      break;
    }
    if (c.type == "VP8 " && c.data.size() >= 10) {
      width = (c.data[6] | c.data[7] << 8) & 0x3FFF;
      height = (c.data[8] | c.data[9] << 8) & 0x3FFF;
    }
    if (c.type == "VP8L" && c.data.size() >= 5) {
      const uint32_t bits = Little32(c.data.data() + 1);
      width = (bits & 0x3FFF) + 1;
      height = ((bits >> 14) & 0x3FFF) + 1;
    }
  }
  if (width == 0 || height == 0) return std::vector<uint8_t>(file.begin(), file.end());
  std::vector<uint8_t> header;
  header.push_back(static_cast<uint8_t>((m.icc.empty() ? 0 : 0x20) | (hasAlpha ? 0x10 : 0) |
                                        (m.exif.empty() ? 0 : 0x08) | (m.xmp.empty() ? 0 : 0x04)));
  header.insert(header.end(), {0, 0, 0});
  for (const uint32_t side : {width - 1, height - 1}) {
    for (int shift = 0; shift < 24; shift += 8) header.push_back(static_cast<uint8_t>(side >> shift));
  }
  std::vector<uint8_t> body;
  Append(body, std::string_view("WEBP"));
  PutRiffChunk(body, "VP8X", header);
  if (!m.icc.empty()) PutRiffChunk(body, "ICCP", m.icc);
  for (const RiffChunk& c : chunks) {
    if (c.type != "VP8X" && c.type != "ICCP" && c.type != "EXIF" && c.type != "XMP ") Append(body, c.whole);
  }
  if (!m.exif.empty()) PutRiffChunk(body, "EXIF", m.exif);
  if (!m.xmp.empty()) {
    PutRiffChunk(body, "XMP ", Bytes(reinterpret_cast<const uint8_t*>(m.xmp.data()), m.xmp.size()));
  }
  std::vector<uint8_t> out;
  Append(out, std::string_view("RIFF"));
  PutLittle32(out, static_cast<uint32_t>(body.size()));
  Append(out, body);
  return out;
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
