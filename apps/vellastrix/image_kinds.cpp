#include "image_kinds.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

namespace vx::app {

namespace {

namespace fs = std::filesystem;

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string Extension(const std::string& path) {
  const std::string name = fs::path(path).filename().string();
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

}  // namespace

bool IsPng(Bytes h) { return h.size() >= 8 && std::memcmp(h.data(), "\x89PNG\r\n\x1a\n", 8) == 0; }
bool IsJpeg(Bytes h) { return h.size() >= 3 && h[0] == 0xFF && h[1] == 0xD8 && h[2] == 0xFF; }
bool IsTiff(Bytes h) {
  return h.size() >= 4 && (std::memcmp(h.data(), "II*\0", 4) == 0 || std::memcmp(h.data(), "MM\0*", 4) == 0 ||
                           std::memcmp(h.data(), "II+\0", 4) == 0 || std::memcmp(h.data(), "MM\0+", 4) == 0);
}
bool IsExr(Bytes h) { return h.size() >= 4 && std::memcmp(h.data(), "\x76\x2f\x31\x01", 4) == 0; }
bool IsWebp(Bytes h) {
  return h.size() >= 12 && std::memcmp(h.data(), "RIFF", 4) == 0 && std::memcmp(h.data() + 8, "WEBP", 4) == 0;
}

const FileKind* FindKind(std::string_view nameOrExtension) {
  const std::string key = Lower(nameOrExtension);
  for (const FileKind& kind : kKinds) {
    if (key == kind.name) return &kind;
    for (const char* ext : kind.extensions) {
      if (ext != nullptr && key == ext) return &kind;
    }
  }
  return nullptr;
}

const FileKind* KindForOutput(const std::string& path, const Image& image, const WriteOptions& options) {
  if (!options.kind.empty()) return FindKind(options.kind);
  if (path == "-") return FindKind(image.kind);
  return FindKind(Extension(path));
}

bool ParseCompression(const FileKind& kind, const WriteOptions& options, Compression& compression) {
  const std::string& value = options.compression;
  const size_t colon = value.find(':');
  compression = Compression{};
  compression.name = value.empty() ? (kind.compressions[0] != nullptr ? kind.compressions[0] : "") : value.substr(0, colon);
  if (colon != std::string::npos) {
    const std::string level = value.substr(colon + 1);
    if (compression.name != "deflate" || level.size() != 1 || level[0] < '1' || level[0] > '9') return false;
    compression.level = level[0] - '0';
  }
  if (value.empty()) return true;
  const auto& list = kind.compressions;
  return std::any_of(list.begin(), list.end(), [&](const char* c) { return c != nullptr && compression.name == c; });
}

Compression ChosenCompression(const FileKind& kind, const WriteOptions& options) {
  Compression compression;
  ParseCompression(kind, options, compression);
  return compression;
}

void NoteLeftOut(const FileKind& kind, const std::vector<std::string>& dropped, const WriteOptions& options) {
  if (dropped.empty() || !options.note) return;
  std::string list;
  for (const std::string& d : dropped) list += (list.empty() ? "" : ", ") + d;
  options.note(std::string(kind.title) + " cannot hold the input's " + list + "; left out");
}

std::string KnownKinds() {
  std::string text;
  for (const FileKind& kind : kKinds) text += std::string(text.empty() ? "" : ", ") + kind.title;
  return text;
}

std::string PlanLayout(const FileKind& kind, const Image& image, const WriteOptions& o, Layout& layout) {
  const std::string title = kind.title;
  if (image.width > kind.maxSide || image.height > kind.maxSide) {
    return title + " takes at most " + std::to_string(kind.maxSide) + " pixels a side; the image is " +
           std::to_string(image.width) + "x" + std::to_string(image.height);
  }
  int depth = o.depth != 0 ? o.depth : image.depth;
  const bool asked = o.depth != 0;
  if (depth == 32 && !kind.holdsFloat) {
    return title + " holds no float samples; write a .tif or .exr, or give --depth 8 or 16";
  }
  if (depth == 16 && !kind.holds16) {
    if (asked) return title + " holds no 16-bit samples";
    depth = kind.holds8 ? 8 : 32;  // 16-bit pictures become 8-bit JPEG and WebP, as other tools make them
  }
  if (depth == 8 && !kind.holds8) {
    if (asked) return title + " holds no 8-bit samples; give --depth 32";
    depth = 32;
  }
  layout.depth = depth;
  layout.channels = image.channels;
  layout.dropAlpha = image.HasAlpha() && !kind.holdsAlpha;
  if (layout.dropAlpha) layout.channels = image.channels - 1;
  return {};
}


std::string TimeOfWriting() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  char* end = nullptr;
  const long long given = epoch != nullptr ? std::strtoll(epoch, &end, 10) : -1;
  if (epoch != nullptr && *epoch != '\0' && *end == '\0' && given >= 0 && given < 253402300800LL) {
    now = static_cast<std::time_t>(given);
    gmtime_r(&now, &local);
  } else {
    localtime_r(&now, &local);
  }
  char text[20];
  std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &local);
  return text;
}

std::vector<ExrHeaderAttribute> ParseExrAttributes(Bytes bytes) {
  std::vector<ExrHeaderAttribute> attributes;
  for (size_t at = 0; at < bytes.size() && bytes[at] != 0;) {
    const auto name = std::find(bytes.begin() + static_cast<ptrdiff_t>(at), bytes.end(), 0);
    const auto type = std::find(name + (name != bytes.end()), bytes.end(), 0);
    if (type == bytes.end() || bytes.end() - type < 5) break;
    uint32_t size;
    std::memcpy(&size, &*(type + 1), 4);  // little-endian, as the host
    const auto value = type + 5;
    if (static_cast<size_t>(bytes.end() - value) < size) break;
    attributes.push_back({std::string(bytes.begin() + static_cast<ptrdiff_t>(at), name), std::string(name + 1, type),
                          std::vector<uint8_t>(value, value + size)});
    at = static_cast<size_t>(value - bytes.begin()) + size;
  }
  return attributes;
}

void PutExrAttribute(const ExrHeaderAttribute& attribute, std::vector<uint8_t>& out) {
  for (const std::string* text : {&attribute.name, &attribute.type}) {
    out.insert(out.end(), text->begin(), text->end());
    out.push_back(0);
  }
  const auto size = static_cast<uint32_t>(attribute.value.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(size >> (8 * i)));
  out.insert(out.end(), attribute.value.begin(), attribute.value.end());
}

std::vector<std::string> KindNames() {
  std::vector<std::string> names;
  for (const FileKind& kind : kKinds) names.emplace_back(kind.name);
  return names;
}

std::string KindOf(std::string_view nameOrExtension) {
  const FileKind* kind = FindKind(nameOrExtension);
  return kind != nullptr ? kind->name : "";
}

// WebP is decoded by libwebp itself: the image library's WebP reader and writer multiply and

std::string CheckWritable(const std::string& path, const Image& image, const WriteOptions& options) {
  const FileKind* kind = KindForOutput(path, image, options);
  if (kind == nullptr) {
    if (!options.kind.empty()) return "unknown format '" + options.kind + "'";
    if (path == "-") return "standard output needs --format";
    return "unknown output format: the name must end in .png, .jpg, .jpeg, .tif, .tiff, .exr or .webp";
  }
  if (Compression c; !ParseCompression(*kind, options, c)) {
    return std::string(kind->title) + " has no compression '" + options.compression + "'";
  }
  Layout layout;
  return PlanLayout(*kind, image, options, layout);
}

namespace {

// Sample `index` of a row of samples at `depth` bits, as a number from 0 to 1 (float samples as
// they are).
double RowSampleValue(int32_t depth, const uint8_t* samples, size_t index) {
  if (depth == 8) return samples[index] / 255.0;
  if (depth == 16) {
    uint16_t v;
    std::memcpy(&v, samples + 2 * index, 2);
    return std::min<double>(v, 32768) / 32768.0;
  }
  float f;
  std::memcpy(&f, samples + 4 * index, 4);
  return f;
}

}  // namespace

double SampleValue(const Image& image, size_t index) { return RowSampleValue(image.depth, image.bytes.data(), index); }

const void* FileRow(const Image& image, const Layout& layout, int32_t y, std::vector<uint8_t>& buffer) {
  const size_t first = static_cast<size_t>(y) * static_cast<size_t>(image.width) * static_cast<size_t>(image.channels);
  const bool originals = image.depth == 16 && image.fileSamples.size() == image.SampleCount();
  return FileRowOf(image, image.Pixel(0, y), originals ? image.fileSamples.data() + first : nullptr, layout, buffer);
}

const void* FileRowOf(const Image& header, const uint8_t* samples, const uint16_t* originals, const Layout& layout,
                      std::vector<uint8_t>& buffer) {
  const bool sameDepth = layout.depth == header.depth;
  if (sameDepth && !layout.dropAlpha && header.depth != 16) return samples;
  const size_t width = static_cast<size_t>(header.width);
  const size_t inChannels = static_cast<size_t>(header.channels);
  const size_t outChannels = static_cast<size_t>(layout.channels);
  buffer.resize(width * outChannels * static_cast<size_t>(layout.depth / 8));
  if (header.depth == 8 && layout.depth == 32 && !layout.dropAlpha) {  // the 256 values as the loop below makes them
    static const std::array<float, 256> kValues = [] {
      std::array<float, 256> values{};
      for (size_t v = 0; v < values.size(); ++v) values[v] = static_cast<float>(static_cast<double>(v) / 255.0);
      return values;
    }();
    for (size_t i = 0; i < width * outChannels; ++i) std::memcpy(buffer.data() + 4 * i, &kValues[samples[i]], 4);
    return buffer.data();
  }
  for (size_t x = 0; x < width; ++x) {
    const size_t pixel = x * inChannels;
    const double alpha =
        layout.dropAlpha ? std::clamp(RowSampleValue(header.depth, samples, pixel + inChannels - 1), 0.0, 1.0) : 1.0;
    for (size_t c = 0; c < outChannels; ++c) {
      const size_t at = pixel + c;
      const size_t out = x * outChannels + c;
      if (sameDepth && header.depth == 16 && !layout.dropAlpha) {  // the file's scale, originals kept
        uint16_t v;
        std::memcpy(&v, samples + 2 * at, 2);
        v = originals != nullptr && FromFileScale(originals[at]) == v ? originals[at] : ToFileScale(v);
        std::memcpy(buffer.data() + 2 * out, &v, 2);
        continue;
      }
      if (sameDepth && header.depth == 8 && layout.dropAlpha && alpha >= 1.0) {
        buffer[out] = samples[at];
        continue;
      }
      double v = RowSampleValue(header.depth, samples, at);
      if (layout.dropAlpha) v = v * alpha + (1.0 - alpha);  // onto white
      if (layout.depth == 8) {
        buffer[out] = static_cast<uint8_t>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5);
      } else if (layout.depth == 16) {
        const uint16_t s = static_cast<uint16_t>(std::clamp(v, 0.0, 1.0) * 65535.0 + 0.5);
        std::memcpy(buffer.data() + 2 * out, &s, 2);
      } else {
        const float f = static_cast<float>(v);
        std::memcpy(buffer.data() + 4 * out, &f, 4);
      }
    }
  }
  return buffer.data();
}

}  // namespace vx::app
