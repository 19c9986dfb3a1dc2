#include "metadata_bytes.h"

#include <algorithm>

namespace vx::app {

namespace {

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

}  // namespace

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

}  // namespace vx::app
