#include "image_limits.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <vector>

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

// More than any file or memory holds; a few of them still add up without overflow.
constexpr uint64_t kBeyondAll = uint64_t{1} << 62;

// a * b, at most kBeyondAll.
uint64_t Times(uint64_t a, uint64_t b) {
  uint64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? kBeyondAll : std::min(product, kBeyondAll);
}

// Whether a JPEG stream's blocks can be coded in the file's bytes: Huffman coding spends at
// least a bit on each, arithmetic coding (in the best case) a 64th of one.
bool BlocksFitTheFile(uint64_t blocks, bool arithmetic, size_t fileBytes) {
  const uint64_t blocksPerBit = arithmetic ? 64 : 1;
  return blocks <= blocksPerBit * 8 * (uint64_t{fileBytes} + kSlackBytes);
}

// A JPEG frame header (SOFn) after its length: precision, height, width, components.
std::string CheckFrame(uint8_t marker, Bytes frame, size_t fileBytes, JpegFrame& shape) {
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
  const bool progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
  if (!BlocksFitTheFile(fewest, marker >= 0xC9, fileBytes)) return MoreThanTheFileHolds(width, height, fileBytes);
  shape.width = static_cast<int32_t>(width);
  shape.height = static_cast<int32_t>(height);
  shape.components = static_cast<int32_t>(components);
  shape.depth = frame[0] > 8 ? 16 : 8;
  if (progressive) shape.decoderBytes = all * 64 * sizeof(int16_t);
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

namespace {

// OpenEXR's compressions by their number in the header, with the lines of one chunk.
struct ExrCompression {
  const char* name;
  int lines;
};
constexpr ExrCompression kExrCompressions[] = {{"none", 1},  {"rle", 1},    {"zips", 1},  {"zip", 16},  {"piz", 32},
                                               {"pxr24", 16}, {"b44", 32},  {"b44a", 32}, {"dwaa", 32}, {"dwab", 256}};
constexpr size_t kExrZip = 3;  // what the library takes when a header names no compression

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

// One part of an OpenEXR file as its header describes it; the library's defaults stand for
// what the header leaves out.
struct ExrPart {
  int64_t width = 64, height = 64;  // of the data window
  size_t compression = kExrZip;
  bool tiled = false;
  uint64_t tileWidth = 0, tileHeight = 0;
  uint64_t sampleBytes = 0;  // of the data window, over every channel
  uint64_t chunkBytes = 0;   // the library's buffer for one chunk: its lines, or one tile
};

// A chunk reaches past the data window where the image has fewer lines than a chunk holds, or
// is smaller than its tiles; the library reserves the whole chunk all the same. Beyond the
// image's own samples, up to this much is taken as it comes.
constexpr uint64_t kChunkBeyondImage = uint64_t{64} << 20;

// Walks the headers of an OpenEXR file as the library reads them: a magic number and version,
// then one header (several when the multi-part bit is set, ended by an empty one), each a list
// of attributes "name\0type\0" size value ended by an empty name. The library reads
// fixed-size values by their type and a channel list by its entries, whatever the attribute's
// size says; so does this walk, and it refuses a channel list, preview or list of texts that
// does not fill its size exactly, so that both always agree on where the next attribute is.
class ExrHeaderWalk {
 public:
  explicit ExrHeaderWalk(Bytes file) : file_(file) {}

  std::string Check() {
    if (file_.size() < 8) return kTruncated;
    const uint32_t version = Little32(4);
    const bool multiPart = (version & 0x1000) != 0;
    at_ = 8;
    uint64_t chunks = 0;
    for (;;) {
      if (at_ >= file_.size()) return kTruncated;
      if (multiPart && file_[at_] == 0) {  // the empty header that ends a multi-part file's list
        ++at_;
        break;
      }
      // A single-part image is tiled by the version's flag; parts of a multi-part file and
      // deep images say it by their type.
      const bool typed = multiPart || (version & 0x800) != 0;
      ExrPart part;
      part.tiled = !typed && (version & 0x200) != 0;
      if (std::string why = ReadHeader(part, typed); !why.empty()) return why;
      if (part.width > 0 && part.height > 0) {
        if (std::string why = CheckCompressedSize(kExrCompressions[part.compression].name, part.sampleBytes, file_.size());
            !why.empty()) {
          return why;
        }
        if (part.chunkBytes > std::max(part.sampleBytes, kChunkBeyondImage)) {
          return "the library would reserve " + MemorySize(part.chunkBytes) + " for each chunk of pixels, more than its whole " +
                 std::to_string(part.width) + "x" + std::to_string(part.height) + " image";
        }
        const auto width = static_cast<uint64_t>(part.width), height = static_cast<uint64_t>(part.height);
        const uint64_t partChunks =
            part.tiled && part.tileWidth > 0 && part.tileHeight > 0
                ? Times(CeilDiv(width, part.tileWidth), CeilDiv(height, part.tileHeight))
                : CeilDiv(height, static_cast<uint64_t>(kExrCompressions[part.compression].lines));
        chunks = std::min(chunks + partChunks, kBeyondAll);
      }
      if (!multiPart) break;
    }
    // After the headers each part has a table of 8-byte offsets, one for each chunk of lines
    // or tile; the library reserves that table from the header, so it must fit in the file.
    if (chunks > (file_.size() - std::min(at_, file_.size())) / 8) {
      return "the file is truncated (its header gives " + std::to_string(chunks) +
             " chunks of pixels, more than the file holds)";
    }
    return {};
  }

 private:
  static constexpr const char* kTruncated = "the file is truncated";
  static constexpr size_t kLongestName = 255;  // the library refuses longer names

  struct Channel {
    uint32_t pixelType;  // 0 uint, 1 half, 2 float
    int64_t xSampling, ySampling;
  };

  static uint32_t Little32(Bytes b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
  }
  uint32_t Little32(size_t at) const { return Little32(file_, at); }

  // The length of the NUL-ended name at `at` in `b`, or nothing when `b` ends first or the
  // name is longer than the library takes.
  static std::optional<size_t> NameLength(Bytes b, size_t at) {
    for (size_t n = 0; at + n < b.size() && n <= kLongestName; ++n) {
      if (b[at + n] == 0) return n;
    }
    return std::nullopt;
  }

  bool Name(std::string& out) {
    const std::optional<size_t> length = NameLength(file_, at_);
    if (!length) return false;
    out.assign(reinterpret_cast<const char*>(file_.data() + at_), *length);
    at_ += *length + 1;
    return true;
  }

  // A channel list: entries of a name and 16 bytes (pixel type, linear flag and 3 spare
  // bytes, x and y sampling), ended by an empty name; nothing when it does not fill `value`.
  using ChannelList = std::map<std::string, Channel>;
  static std::optional<ChannelList> Channels(Bytes value) {
    ChannelList channels;
    size_t at = 0;
    for (;;) {
      const std::optional<size_t> length = NameLength(value, at);
      if (!length) return std::nullopt;
      at += *length + 1;
      if (*length == 0) break;
      if (value.size() - at < 16) return std::nullopt;
      const std::string name(reinterpret_cast<const char*>(value.data() + at - *length - 1), *length);
      channels[name] = {Little32(value, at), static_cast<int32_t>(Little32(value, at + 8)),
                        static_cast<int32_t>(Little32(value, at + 12))};
      at += 16;
    }
    if (at != value.size()) return std::nullopt;
    return channels;
  }

  // Whether a value the library reads by its content fills its size exactly: a preview image
  // (width, height, 4 bytes a pixel) or a list of texts (each a length and its bytes).
  static bool FillsItsSize(const std::string& type, Bytes value) {
    if (type == "preview") {
      return value.size() >= 8 && uint64_t{Little32(value, 0)} * Little32(value, 4) * 4 == value.size() - 8;
    }
    size_t at = 0;
    while (value.size() - at >= 4) {
      const uint32_t length = Little32(value, at);
      at += 4;
      if (length > value.size() - at) return false;
      at += length;
    }
    return at == value.size();
  }

  std::string ReadHeader(ExrPart& part, bool typed) {
    ChannelList channels;
    while (at_ < file_.size() && file_[at_] != 0) {
      std::string name, type;
      if (!Name(name) || !Name(type) || file_.size() - at_ < 4) return kTruncated;
      const uint32_t size = FixedExrSize(type, Little32(at_));
      at_ += 4;
      if (size > file_.size() - at_) {
        return "the file is truncated (an attribute of " + std::to_string(size) + " bytes runs past its end)";
      }
      const Bytes value = file_.subspan(at_, size);
      at_ += size;
      auto damaged = [&] {
        return "the attribute '" + name + "' does not fill its " + std::to_string(size) + " bytes: the file is damaged";
      };
      if (type == "chlist") {
        std::optional<ChannelList> list = Channels(value);
        if (!list) return damaged();
        if (name != "channels") continue;
        for (const auto& [channelName, c] : *list) {
          if (c.pixelType > 2 || c.xSampling < 1 || c.ySampling < 1) {
            return "a channel has pixel type " + std::to_string(c.pixelType) + " and sampling " +
                   std::to_string(c.xSampling) + "x" + std::to_string(c.ySampling) + ": the file is damaged";
          }
        }
        // A header may hold the list more than once: the library adds each to the last.
        list->merge(channels);
        channels = std::move(*list);
      } else if ((type == "preview" || type == "stringvector") && !FillsItsSize(type, value)) {
        return damaged();
      } else if (name == "dataWindow" && type == "box2i") {
        part.width = int64_t{static_cast<int32_t>(Little32(value, 8))} - static_cast<int32_t>(Little32(value, 0)) + 1;
        part.height = int64_t{static_cast<int32_t>(Little32(value, 12))} - static_cast<int32_t>(Little32(value, 4)) + 1;
      } else if (name == "tiles" && type == "tiledesc") {
        part.tileWidth = Little32(value, 0);
        part.tileHeight = Little32(value, 4);
      } else if (name == "compression" && type == "compression" && value[0] < std::size(kExrCompressions)) {
        part.compression = value[0];
      } else if (typed && name == "type" && type == "string") {
        const std::string_view kind(reinterpret_cast<const char*>(value.data()), value.size());
        part.tiled = kind == "tiledimage" || kind == "deeptile";
      }
    }
    if (at_ >= file_.size()) return kTruncated;
    ++at_;  // the empty name that ends the header
    if (part.width > 0 && part.height > 0) {
      const auto width = static_cast<uint64_t>(part.width), height = static_cast<uint64_t>(part.height);
      uint64_t pixelBytes = 0, lineBytes = 0;
      for (const auto& [channelName, c] : channels) {
        const uint64_t bytes = c.pixelType == 1 ? 2 : 4;
        const uint64_t columns = CeilDiv(width, static_cast<uint64_t>(c.xSampling));
        const uint64_t rows = CeilDiv(height, static_cast<uint64_t>(c.ySampling));
        part.sampleBytes = std::min(part.sampleBytes + Times(Times(columns, rows), bytes), kBeyondAll);
        pixelBytes += bytes;
        lineBytes += columns * bytes;  // the first line holds every channel
      }
      part.chunkBytes = part.tiled ? Times(Times(part.tileWidth, part.tileHeight), pixelBytes)
                                   : Times(lineBytes, static_cast<uint64_t>(kExrCompressions[part.compression].lines));
    }
    return {};
  }

  Bytes file_;
  size_t at_ = 0;
};

}  // namespace

std::string CheckExrHeaders(Bytes file) { return ExrHeaderWalk(file).Check(); }

std::string CheckJpegFrame(Bytes file, JpegFrame& shape) {
  shape = JpegFrame{};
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
    if (marker == 0x00) {  // a stuffed zero, not a marker: the decoder passes over it
      at += 2;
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
      return CheckFrame(marker, file.subspan(at + 4, end > at + 4 ? end - at - 4 : 0), file.size(), shape);
    }
    at += 2 + length;
  }
  return {};
}

std::string CheckJpegCodedPixels(uint64_t width, uint64_t height, Bytes file) {
  bool arithmetic = false;  // a frame marker of arithmetic coding (SOF9-11, SOF13-15) anywhere
  for (size_t at = 0; !arithmetic && at + 1 < file.size(); ++at) {
    const void* mark = std::memchr(file.data() + at, 0xFF, file.size() - at - 1);
    if (mark == nullptr) break;
    at = static_cast<size_t>(static_cast<const uint8_t*>(mark) - file.data());
    arithmetic = file[at + 1] >= 0xC9 && file[at + 1] <= 0xCF && file[at + 1] != 0xCC;
  }
  // The component at full resolution has a block for every 8 x 8 pixels of each strip or tile.
  if (!BlocksFitTheFile(Times(CeilDiv(width, 8), CeilDiv(height, 8)), arithmetic, file.size())) {
    return MoreThanTheFileHolds(width, height, file.size());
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

uint64_t RunMemory(int32_t width, int32_t height, int32_t channels, int32_t depth, bool outputHeldWhole) {
  const uint64_t pixels = uint64_t(std::max(width, 0)) * uint64_t(std::max(height, 0));
  const uint64_t filterPixel = depth == 8 ? 4 : depth == 16 ? 8 : 16;
  const uint64_t output = outputHeldWhole ? pixels * uint64_t(std::max(channels, 0)) * uint64_t(depth / 8) : 0;
  return pixels * filterPixel * 4 / 3 + output;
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
