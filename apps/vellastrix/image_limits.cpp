#include "image_limits.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>

#include <sys/resource.h>

namespace vx::app {

namespace {

using Bytes = std::span<const uint8_t>;

// Room for headers and other chunks beside the compressed samples.
constexpr uint64_t kSlackBytes = 4096;

std::string MoreThanTheFileHolds(uint64_t width, uint64_t height, size_t fileBytes) {
  return "the header gives " + std::to_string(width) + "x" + std::to_string(height) +
         " pixels, more than the file's " + std::to_string(fileBytes) +
         " bytes can hold: it is damaged or truncated";
}

uint32_t Big16(Bytes b, size_t at) { return uint32_t{b[at]} << 8 | b[at + 1]; }
uint32_t Big32(Bytes b, size_t at) { return Big16(b, at) << 16 | Big16(b, at + 2); }

uint64_t CeilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

// A JPEG frame header (SOFn) after its length: precision, height, width, components.
std::string CheckFrame(uint8_t marker, Bytes frame, size_t fileBytes, uint64_t& decoderBytes) {
  if (frame.size() < 6) return {};  // the decoder reports it
  const uint64_t height = Big16(frame, 1), width = Big16(frame, 3);
  const size_t components = frame[5];
  if (height == 0 || width == 0 || components == 0 || frame.size() < 6 + 3 * components) return {};
  uint64_t hMax = 1, vMax = 1;
  for (size_t c = 0; c < components; ++c) {
    const uint8_t factors = frame[6 + 3 * c + 1];
    if ((factors >> 4) < 1 || (factors >> 4) > 4 || (factors & 15) < 1 || (factors & 15) > 4) return {};
    hMax = std::max<uint64_t>(hMax, factors >> 4);
    vMax = std::max<uint64_t>(vMax, factors & 15);
  }
  uint64_t fewest = std::numeric_limits<uint64_t>::max(), all = 0;
  for (size_t c = 0; c < components; ++c) {
    const uint8_t factors = frame[6 + 3 * c + 1];
    const uint64_t blocks = CeilDiv(width * (factors >> 4), hMax * 8) * CeilDiv(height * (factors & 15), vMax * 8);
    fewest = std::min(fewest, blocks);
    all += blocks;
  }
  const bool arithmetic = marker >= 0xC9;
  const bool progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
  const uint64_t blocksPerBit = arithmetic ? 64 : 1;
  if (fewest > blocksPerBit * 8 * (uint64_t{fileBytes} + kSlackBytes)) {
    return MoreThanTheFileHolds(width, height, fileBytes);
  }
  if (progressive) decoderBytes = all * 64 * sizeof(int16_t);
  return {};
}

// A number from a file of lines "Name: value ..." (as /proc/meminfo), or 0.
uint64_t FieldOf(const char* fileName, const std::string& name) {
  std::ifstream in(fileName);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(name + ":", 0) == 0) return std::strtoull(line.c_str() + name.size() + 1, nullptr, 10);
  }
  return 0;
}

uint64_t NumberIn(const std::string& fileName) {
  std::ifstream in(fileName);
  std::string word;
  if (!(in >> word) || word == "max") return std::numeric_limits<uint64_t>::max();
  return std::strtoull(word.c_str(), nullptr, 10);
}

// What the limit of a resource leaves beside what the process already uses.
uint64_t LeftUnder(int resource, uint64_t used) {
  struct rlimit limit {};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::numeric_limits<uint64_t>::max();
  return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
}

// The memory limit of the process's control group (version 2) less what the group uses.
uint64_t LeftInGroup() {
  std::ifstream in("/proc/self/cgroup");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("0::", 0) != 0) continue;
    const std::string folder = "/sys/fs/cgroup" + line.substr(3);
    const uint64_t max = NumberIn(folder + "/memory.max");
    if (max == std::numeric_limits<uint64_t>::max()) return max;
    const uint64_t current = NumberIn(folder + "/memory.current");
    return max > current ? max - current : 0;
  }
  return std::numeric_limits<uint64_t>::max();
}

}  // namespace

std::string CheckPngChunks(Bytes file) {
  size_t at = 8;
  while (at < file.size()) {
    if (file.size() - at < 12) return "the file is truncated";
    const uint64_t length = Big32(file, at);
    if (length > file.size() - at - 12) {
      return "the file is truncated (a chunk of " + std::to_string(length) + " bytes runs past its end)";
    }
    if (Big32(file, at + 4) == 0x49454E44) return {};  // IEND
    at += 12 + length;
  }
  return {};
}

// OpenEXR's compressions by their number in the header, with the lines of one chunk.
struct ExrCompression {
  const char* name;
  int lines;
};
constexpr ExrCompression kExrCompressions[] = {{"none", 1},  {"rle", 1},    {"zips", 1},  {"zip", 16},  {"piz", 32},
                                               {"pxr24", 16}, {"b44", 32},  {"b44a", 32}, {"dwaa", 32}, {"dwab", 256}};

uint32_t FixedExrSize(const std::string& type, uint32_t stated) {
  struct Fixed {
    std::string_view type;
    uint32_t size;
  };
  static constexpr Fixed kFixed[] = {
      {"box2i", 16}, {"box2f", 16},    {"compression", 1}, {"lineOrder", 1}, {"envmap", 1}, {"deepImageState", 1},
      {"int", 4},    {"float", 4},     {"double", 8},      {"v2i", 8},       {"v2f", 8},    {"v2d", 16},
      {"v3i", 12},   {"v3f", 12},      {"v3d", 24},        {"m33f", 36},     {"m33d", 72},  {"m44f", 64},
      {"m44d", 128}, {"tiledesc", 9},  {"rational", 8},    {"timecode", 8},  {"keycode", 28}, {"chromaticities", 32}};
  for (const Fixed& f : kFixed) {
    if (type == f.type) return f.size;
  }
  return stated;
}

std::string CheckExrHeaders(Bytes file) {
  // Magic number and version, then one header (several when the multi-part bit is set, ended by
  // an empty one), each a list of attributes "name\0type\0" size value, ended by an empty name.
  // After the headers each part has a table of 8-byte offsets, one for each chunk of lines or
  // tile; the library reserves that table from the header, so it must fit in the file.
  if (file.size() < 8) return "the file is truncated";
  const bool multiPart = (file[5] & 0x10) != 0;
  const std::string truncated = "the file is truncated";
  size_t at = 8;
  uint64_t chunks = 0;
  auto text = [&](std::string& out) -> bool {  // a NUL-ended text; false when the file ends first
    const size_t begin = at;
    while (at < file.size() && file[at] != 0) ++at;
    if (at >= file.size()) return false;
    out.assign(reinterpret_cast<const char*>(file.data() + begin), at - begin);
    ++at;
    return true;
  };
  auto little32 = [&](size_t where) {
    return uint32_t{file[where]} | uint32_t{file[where + 1]} << 8 | uint32_t{file[where + 2]} << 16 |
           uint32_t{file[where + 3]} << 24;
  };
  for (int header = 0;; ++header) {
    if (at >= file.size()) return truncated;
    if (file[at] == 0) {  // the empty header that ends a multi-part file's list
      ++at;
      break;
    }
    int64_t width = 0, height = 0, tileWidth = 0, tileHeight = 0;
    size_t compression = 0;
    while (at < file.size() && file[at] != 0) {
      std::string name, type;
      if (!text(name) || !text(type) || file.size() - at < 4) return truncated;
      // The library reads a value of a known fixed-size type by its type, whatever the
      // attribute's size says; so does this walk, to stay in step with it.
      const uint32_t size = FixedExrSize(type, little32(at));
      at += 4;
      if (size > file.size() - at) {
        return "the file is truncated (an attribute of " + std::to_string(size) + " bytes runs past its end)";
      }
      if (name == "dataWindow" && type == "box2i" && size == 16) {
        width = int64_t{static_cast<int32_t>(little32(at + 8))} - static_cast<int32_t>(little32(at)) + 1;
        height = int64_t{static_cast<int32_t>(little32(at + 12))} - static_cast<int32_t>(little32(at + 4)) + 1;
      } else if (name == "tiles" && type == "tiledesc" && size >= 8) {
        tileWidth = little32(at);
        tileHeight = little32(at + 4);
      } else if (name == "compression" && size == 1 && file[at] < std::size(kExrCompressions)) {
        compression = file[at];
      }
      at += size;
    }
    ++at;  // the empty name that ends the header
    if (width > 0 && height > 0) {
      // At least one half-float channel: the samples the part promises must fit its compression.
      const uint64_t samples = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 2;
      if (std::string why = CheckCompressedSize(kExrCompressions[compression].name, samples, file.size()); !why.empty()) {
        return why;
      }
      const int linesPerChunk = kExrCompressions[compression].lines;
      chunks += tileWidth > 0 && tileHeight > 0
                    ? CeilDiv(static_cast<uint64_t>(width), static_cast<uint64_t>(tileWidth)) *
                          CeilDiv(static_cast<uint64_t>(height), static_cast<uint64_t>(tileHeight))
                    : CeilDiv(static_cast<uint64_t>(height), static_cast<uint64_t>(linesPerChunk));
    }
    if (!multiPart) break;
  }
  if (chunks > (file.size() - std::min(at, file.size())) / 8) {
    return "the file is truncated (its header gives " + std::to_string(chunks) +
           " chunks of pixels, more than the file holds)";
  }
  return {};
}

std::string CheckJpegFrame(Bytes file, uint64_t& decoderBytes) {
  decoderBytes = 0;
  size_t at = 2;
  while (at + 4 <= file.size()) {
    if (file[at] != 0xFF) {  // stray bytes: the decoder skips them to the next marker, as here
      ++at;
      continue;
    }
    const uint8_t marker = file[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // markers without a length
      at += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return {};  // no frame before the end or the data
    const size_t length = Big16(file, at + 2);
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      const size_t end = std::min(file.size(), at + 2 + length);
      return CheckFrame(marker, file.subspan(at + 4, end > at + 4 ? end - at - 4 : 0), file.size(), decoderBytes);
    }
    at += 2 + length;
  }
  return {};
}

std::string CheckCompressedSize(std::string_view compression, uint64_t sampleBytes, uint64_t fileBytes) {
  // The most bytes of samples one byte of the file can hold: deflate 1032, PackBits and
  // run-length coding 64 (2 bytes for a run of 128), LZW 2731 (a 12-bit code for up to 4096
  // bytes); OpenEXR's PIZ 512 (its Huffman coder spends at least 10 bits on a run of 255
  // values), PXR24 deflate over three bytes of four, B44 11 (3 bytes for a flat 4 x 4 block),
  // DWA 64 times deflate (one coefficient of an 8 x 8 block left).
  struct Bound {
    std::string_view name;
    uint64_t ratio;
  };
  static constexpr Bound kBounds[] = {{"none", 1},     {"zip", 1032},     {"zips", 1032}, {"deflate", 1032},
                                      {"lzw", 2731},   {"packbits", 64},  {"rle", 64},    {"piz", 512},
                                      {"pxr24", 1376}, {"b44", 11},       {"b44a", 11},   {"dwaa", 66048},
                                      {"dwab", 66048}};
  for (const Bound& bound : kBounds) {
    if (compression != bound.name) continue;
    if (sampleBytes > bound.ratio * (fileBytes + kSlackBytes)) {
      return "the header promises " + MemorySize(sampleBytes) + " of samples (compression " +
             std::string(compression) + "), more than the file's " + std::to_string(fileBytes) +
             " bytes can hold: it is damaged or truncated";
    }
  }
  return {};
}

uint64_t AvailableMemory() {
  uint64_t available = FieldOf("/proc/meminfo", "MemAvailable") * 1024;
  if (available == 0) available = std::numeric_limits<uint64_t>::max();
  available = std::min(available, LeftUnder(RLIMIT_AS, FieldOf("/proc/self/status", "VmSize") * 1024));
  available = std::min(available, LeftUnder(RLIMIT_DATA, FieldOf("/proc/self/status", "VmData") * 1024));
  return std::min(available, LeftInGroup());
}

std::string CheckMemory(const std::string& what, uint64_t needed, uint64_t available) {
  if (needed <= available) return {};
  return what + " needs " + MemorySize(needed) + " of memory; " + MemorySize(available) + " are available";
}

uint64_t RunMemory(int32_t width, int32_t height, int32_t channels, int32_t depth) {
  const uint64_t pixels = uint64_t(std::max(width, 0)) * uint64_t(std::max(height, 0));
  const uint64_t filterPixel = depth == 8 ? 4 : depth == 16 ? 8 : 16;
  return pixels * filterPixel * 4 / 3 + pixels * uint64_t(std::max(channels, 0)) * uint64_t(depth / 8);
}

std::string MemorySize(uint64_t bytes) {
  char text[32];
  if (bytes >= (uint64_t{1} << 30)) {
    std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / (1 << 30));
  } else {
    std::snprintf(text, sizeof text, "%llu MiB", static_cast<unsigned long long>(CeilDiv(bytes, 1 << 20)));
  }
  return text;
}

}  // namespace vx::app
