#include "metadata_bytes.h"

#include <algorithm>

#include <zlib.h>

namespace vx::app {

namespace {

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

// Chunks the encoder may have made of the kinds the metadata's blocks stand for.
bool ReplacedPngChunk(Bytes type) {
  static const std::string_view kReplaced[] = {"iCCP", "sRGB", "pHYs", "eXIf", "tEXt", "zTXt", "iTXt"};
  return std::any_of(std::begin(kReplaced), std::end(kReplaced), [&](std::string_view t) { return StartsWith(type, t); });
}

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

}  // namespace vx::app
