#include "metadata_bytes.h"

#include <algorithm>
#include <map>

namespace vx::app {

namespace {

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

}  // namespace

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

}  // namespace vx::app
