#include "image_io.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <new>
#include <random>

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>
#include <OpenImageIO/tiffutils.h>
#include <webp/decode.h>
#include <webp/encode.h>
#include <climits>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "image_kinds.h"
#include "image_limits.h"
#include "image_module.h"
#include "metadata_blocks.h"
#include "piece_pipeline.h"

namespace vx::app {

namespace {

namespace fs = std::filesystem;

std::string SystemReason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The image library reports no more than this program can hold, on one thread of its own.
void SetUpLibrary() {
  static const bool done = [] {
    OIIO::attribute("threads", 1);
    OIIO::attribute("limits:imagesize_MB", static_cast<int>(kMaxImageBytes >> 20));
    OIIO::attribute("limits:channels", 64);
    return true;
  }();
  (void)done;
}

std::string LibraryError(const std::string& text) {
  std::string line = text.empty() ? OIIO::geterror() : text;
  if (const size_t newline = line.find('\n'); newline != std::string::npos) line.resize(newline);
  return line.empty() ? "the file is damaged" : line;
}

// The codecs under the image library print some of their errors on standard error; the
// library reports them too, so while it works standard error goes nowhere and the program
// prints its own one line.
class QuietStandardError {
 public:
  QuietStandardError() {
#if defined(VX_FUZZING)
    return;  // a fuzzer reports its findings on standard error
#endif
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStandardError() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};

// ---- Reading -------------------------------------------------------------------------------------

// Standard input or a pipe is read whole, up to this size (or half the memory left).
constexpr size_t kMaxStreamBytes = size_t{4} << 30;

// A file's bytes, opened once: mapped when it is a regular file, else read whole.
class InputBytes {
 public:
  ~InputBytes() {
    if (map_ != nullptr) munmap(map_, size_);
  }
  Bytes Data() const { return map_ != nullptr ? Bytes(static_cast<const uint8_t*>(map_), size_) : Bytes(buffer_); }

  std::string Load(const std::string& path) {
    const bool standardInput = path == "-";
    const int fd = standardInput ? dup(STDIN_FILENO) : open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return SystemReason("cannot open");
    std::string why;
    try {
      why = LoadFrom(fd);
    } catch (const std::bad_alloc&) {
      why = "not enough memory for the stream (" + MemorySize(buffer_.size()) + " read)";
    }
    close(fd);
    return why;
  }

 private:
  std::string LoadFrom(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return SystemReason("cannot open");
    if (S_ISDIR(info.st_mode)) return "cannot open: it is a folder";
    if (S_ISREG(info.st_mode)) {
      if (info.st_size == 0) return "the file is empty";
      size_ = static_cast<size_t>(info.st_size);
      void* map = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
      if (map == MAP_FAILED) return SystemReason("cannot read");
      map_ = map;
      return {};
    }
    // A stream: read until it ends, stopping early when it starts like no image at all. It may
    // take half the memory left (the buffer grows by doubling), the image the rest.
    const uint64_t cap = std::min<uint64_t>(kMaxStreamBytes, AvailableMemory() / 2);
    uint8_t chunk[65536];
    bool checked = false;
    while (true) {
      const ssize_t got = read(fd, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return SystemReason("cannot read");
      if (got == 0) break;
      if (buffer_.size() + static_cast<size_t>(got) > cap) {
        return "the stream is larger than " + MemorySize(cap) +
               (cap < kMaxStreamBytes ? ", half the memory available" : "");
      }
      if (buffer_.capacity() - buffer_.size() < static_cast<size_t>(got)) {
        buffer_.reserve(std::min<uint64_t>(cap, std::max<uint64_t>(2 * buffer_.size(), sizeof chunk)));
      }
      buffer_.insert(buffer_.end(), chunk, chunk + got);
      if (!checked && buffer_.size() >= 16) {
        checked = true;
        if (std::none_of(std::begin(kKinds), std::end(kKinds), [&](const FileKind& k) { return k.signature(buffer_); })) {
          break;
        }
      }
    }
    if (buffer_.empty()) return "the file is empty";
    return {};
  }

  void* map_ = nullptr;
  size_t size_ = 0;
  std::vector<uint8_t> buffer_;
};

// The file's bytes as the image library reads them. Its PNG reader leaks the text of the error
// it makes when a read comes up short (it leaves through libpng's error jump, past the text's
// destructor), so for PNG a read past the end gets zeros instead: libpng refuses them as a
// damaged chunk or stream, and the file fails as it would have.
class FileReader : public OIIO::Filesystem::IOMemReader {
 public:
  FileReader(Bytes file, bool zerosPastEnd) : IOMemReader(file.data(), file.size()), zerosPastEnd_(zerosPastEnd) {}
  // The library's memory reader copies from before the bytes at a negative offset (a damaged
  // OpenEXR chunk table gives such offsets): there is nothing there.
  bool seek(int64_t offset) override { return offset >= 0 && IOMemReader::seek(offset); }
  size_t pread(void* buffer, size_t size, int64_t offset) override {
    return offset >= 0 ? IOMemReader::pread(buffer, size, offset) : 0;
  }
  size_t read(void* buffer, size_t size) override {
    const size_t got = IOMemReader::read(buffer, size);
    if (!zerosPastEnd_ || got >= size) return got;
    std::memset(static_cast<uint8_t*>(buffer) + got, 0, size - got);
    m_pos += static_cast<int64_t>(size - got);
    return size;
  }

 private:
  bool zerosPastEnd_;
};

// Deflate turns at most 1032 bytes into one, so compressed image data of the file's size
// cannot hold more than this many bytes of rows.
constexpr uint64_t kDeflateMaxRatio = 1032;

// A PNG whose header promises more rows than its size can hold is refused before decoding.
std::string CheckPngHeader(Bytes file) {
  if (file.size() < 33) return "the file is truncated";
  auto big32 = [&](size_t at) {
    return uint32_t{file[at]} << 24 | uint32_t{file[at + 1]} << 16 | uint32_t{file[at + 2]} << 8 | file[at + 3];
  };
  const uint32_t width = big32(16), height = big32(20);
  const uint32_t bits = file[24], colour = file[25];
  const uint32_t samples = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
  const uint64_t rowBytes = (uint64_t{width} * samples * bits + 7) / 8;
  const uint64_t stored = uint64_t{height} * (rowBytes + 1);
  if (stored > kDeflateMaxRatio * file.size() + 4096) {
    return "the header gives " + std::to_string(width) + "x" + std::to_string(height) +
           " pixels, more than the file's " + std::to_string(file.size()) +
           " bytes can hold: it is damaged or truncated";
  }
  return {};
}

// The sample depth this program keeps for a sample type of the file.
int DepthFor(OIIO::TypeDesc type) {
  if (type.basetype == OIIO::TypeDesc::UINT8 || type.basetype == OIIO::TypeDesc::INT8) return 8;
  if (type.is_floating_point()) return 32;
  return 16;
}

// Whether the memory left to the program holds an image of this shape read from a file (16-bit
// images keep the file's samples beside their own) and what the decoder holds meanwhile.
std::string CheckReadMemory(int32_t width, int32_t height, int32_t channels, int32_t depth, uint64_t decoderBytes) {
  const uint64_t samples = uint64_t(std::max(width, 0)) * uint64_t(std::max(height, 0)) * uint64_t(std::max(channels, 0));
  const uint64_t needed = samples * uint64_t(depth / 8) + (depth == 16 ? samples * 2 : 0) + decoderBytes;
  const std::string what = "the " + std::to_string(width) + "x" + std::to_string(height) + " image";
  return CheckMemory(what, needed, AvailableMemory());
}

OIIO::TypeDesc TypeFor(int depth) {
  return depth == 8 ? OIIO::TypeDesc::UINT8 : depth == 16 ? OIIO::TypeDesc::UINT16 : OIIO::TypeDesc::FLOAT;
}

bool HasExifAttributes(const OIIO::ImageSpec& spec) {
  for (const OIIO::ParamValue& p : spec.extra_attribs) {
    const std::string name = p.name().string();
    if (name.rfind("Exif:", 0) == 0 || name.rfind("GPS:", 0) == 0 || name == "Make" || name == "Model" ||
        name == "Orientation" || name == "DateTime") {
      return true;
    }
  }
  return false;
}

// Metadata the image library decoded into attributes (TIFF, OpenEXR), as blocks.
void MetadataFromAttributes(const OIIO::ImageSpec& spec, Bytes file, ImageMetadata& m) {
  if (const OIIO::ParamValue* icc = spec.find_attribute("ICCProfile"); icc != nullptr) {
    const auto* p = static_cast<const uint8_t*>(icc->data());
    m.icc.assign(p, p + icc->type().size());
  }
  if (HasExifAttributes(spec)) {
    std::vector<char> exif;
    OIIO::encode_exif(spec, exif);
    m.exif.assign(exif.begin(), exif.end());
  }
  m.orientation = std::clamp(spec.get_int_attribute("Orientation", 1), 1, 8);
  const float x = spec.get_float_attribute("XResolution", 0), y = spec.get_float_attribute("YResolution", 0);
  if (x > 0 && y > 0) {
    const std::string unit = spec.get_string_attribute("ResolutionUnit");
    m.xResolution = x;
    m.yResolution = y;
    m.resolutionUnit = unit == "in" || unit == "inch" ? 1 : unit == "cm" ? 2 : 0;
  }
  if (const std::string text = spec.get_string_attribute("ImageDescription"); !text.empty()) {
    m.texts.emplace_back("Description", text);
  }
  if (IsTiff(file)) ReadTiffBlocks(file, m);
}

// More pixels a unit than any device has; a resolution beyond it (4294967295 a unit, as a
// damaged pHYs chunk gives) is left out, as writers would turn it into infinity or zero.
constexpr double kMaxResolution = 1e6;

void ReadMetadata(const FileKind& kind, const OIIO::ImageSpec& spec, Bytes file, ImageMetadata& m) {
  const std::string name = kind.name;
  if (name == "png") ReadPngMetadata(file, m);
  else if (name == "jpeg") ReadJpegMetadata(file, m);
  else if (name == "webp") ReadWebpMetadata(file, m);
  else MetadataFromAttributes(spec, file, m);
  if (!(m.xResolution <= kMaxResolution && m.yResolution <= kMaxResolution)) {  // NaN too
    m.xResolution = m.yResolution = 0;
    m.resolutionUnit = 0;
  }
}

// Decodes the pixels, row band by row band, so that memory follows the rows the file holds.
std::string Decode(OIIO::ImageInput& in, Image& image) {
  const OIIO::ImageSpec& spec = in.spec();
  if (spec.nchannels < 1 || spec.nchannels > 4) {
    return std::to_string(spec.nchannels) + " channels: at most 4 (grey or RGB, with or without alpha)";
  }
  if (spec.depth > 1) return "volume images are not supported";
  const int depth = DepthFor(spec.format);
  if (std::string why = BeginImage(image, spec.width, spec.height, spec.nchannels, depth); !why.empty()) return why;
  // A band is a row of tiles, or whole strips of at least 16 rows: libtiff decodes a compressed
  // strip of a planar file only from its start, so a band that began inside one was refused.
  int strip = spec.get_int_attribute("tiff:RowsPerStrip", 16);
  if (strip <= 0 || strip > spec.height) strip = std::max(1, spec.height);  // one strip
  const int band = spec.tile_height > 0 ? spec.tile_height : strip * ((16 + strip - 1) / strip);
  // Asked for another type than the file's, the library decodes every band into a buffer of
  // 16 MB of its own first; so bands are read in the file's type and converted here, through
  // a buffer of one band. Channels of different types are left to the library.
  const OIIO::TypeDesc wanted = TypeFor(depth);
  const bool mixed = !spec.channelformats.empty();
  const bool convert = spec.format != wanted && !mixed;
  const OIIO::TypeDesc type = mixed ? wanted : OIIO::TypeDesc(OIIO::TypeDesc::UNKNOWN);
  std::vector<uint8_t> fileBand;
  for (int32_t y = 0; y < image.height; y += band) {
    const int32_t end = std::min(image.height, y + band);
    DecodedRow(image, end - 1);
    void* into = image.Pixel(0, y);
    if (convert) {
      fileBand.resize(static_cast<size_t>(end - y) * spec.scanline_bytes(true));
      into = fileBand.data();
    }
    // The library reports damaged data as an error beside a success; either stops the reading,
    // so that a truncated file never costs the rows it lacks.
    // A tiled file is read a row of tiles at a time.
    const bool read =
        spec.tile_width > 0
            ? in.read_tiles(0, 0, spec.x, spec.x + spec.width, spec.y + y, spec.y + end, spec.z, spec.z + 1, 0,
                            spec.nchannels, type, into)
            : in.read_scanlines(0, 0, spec.y + y, spec.y + end, spec.z, 0, spec.nchannels, type, into);
    if (!read || in.has_error()) {
      return LibraryError(in.geterror());
    }
    if (convert && !OIIO::convert_image(spec.nchannels, spec.width, end - y, 1, fileBand.data(), spec.format,
                                        OIIO::AutoStride, OIIO::AutoStride, OIIO::AutoStride, image.Pixel(0, y),
                                        wanted, OIIO::AutoStride, OIIO::AutoStride, OIIO::AutoStride)) {
      return "the samples cannot be converted";
    }
  }
  return {};
}

// ---- Writing: encoding -----------------------------------------------------------------------------

bool HasTransparency(const Image& image) {
  if (!image.HasAlpha()) return false;
  const size_t n = static_cast<size_t>(image.channels);
  for (size_t i = n - 1; i < image.SampleCount(); i += n) {
    if (SampleValue(image, i) < 1.0) return true;
  }
  return false;
}

// The metadata as the image library's attributes, for the kinds that keep it there.
void PutAttributes(const ImageMetadata& m, OIIO::ImageSpec& spec) {
  if (!m.exif.empty()) OIIO::decode_exif(OIIO::cspan<uint8_t>(m.exif.data(), m.exif.size()), spec);
  if (!m.xmp.empty()) OIIO::decode_xmp(m.xmp, spec);
  if (!m.iptc.empty()) OIIO::decode_iptc_iim(m.iptc.data(), static_cast<int>(m.iptc.size()), spec);
  if (!m.icc.empty()) {
    spec.attribute("ICCProfile", OIIO::TypeDesc(OIIO::TypeDesc::UINT8, static_cast<int>(m.icc.size())), m.icc.data());
  }
  spec.attribute("Orientation", m.orientation);
  if (m.xResolution > 0 && m.yResolution > 0) {
    spec.attribute("XResolution", static_cast<float>(m.xResolution));
    spec.attribute("YResolution", static_cast<float>(m.yResolution));
    spec.attribute("ResolutionUnit", m.resolutionUnit == 1 ? "in" : m.resolutionUnit == 2 ? "cm" : "none");
  }
  for (const auto& [keyword, text] : m.texts) {
    if (keyword == "Description" || keyword == "Comment") spec.attribute("ImageDescription", text);
  }
}

std::string EncodeWebp(const Image& image, const Layout& layout, int quality, int threads,
                       std::vector<unsigned char>& encoded) {
  WebPConfig config;
  if (!WebPConfigInit(&config)) return "the WebP library does not match";
  config.thread_level = threads > 1 ? 1 : 0;  // the encoder's own threads
  config.lossless = quality >= 100;
  config.quality = config.lossless ? 75.0f : static_cast<float>(quality);
  config.exact = 1;  // keep the colours under clear pixels
  config.method = 4;
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) return "the WebP library does not match";
  picture.use_argb = config.lossless;
  picture.width = image.width;
  picture.height = image.height;
  std::vector<uint8_t> samples;
  std::vector<uint8_t> row;
  const size_t rowBytes = static_cast<size_t>(image.width) * static_cast<size_t>(layout.channels);
  samples.reserve(rowBytes * static_cast<size_t>(image.height));
  for (int32_t y = 0; y < image.height; ++y) {
    const auto* p = static_cast<const uint8_t*>(FileRow(image, layout, y, row));
    samples.insert(samples.end(), p, p + rowBytes);
  }
  const int stride = static_cast<int>(rowBytes);
  const int imported = layout.channels == 4 ? WebPPictureImportRGBA(&picture, samples.data(), stride)
                                            : WebPPictureImportRGB(&picture, samples.data(), stride);
  std::vector<uint8_t>().swap(samples);
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  const bool ok = imported && WebPEncode(&config, &picture);
  WebPPictureFree(&picture);
  if (ok) encoded.assign(writer.mem, writer.mem + writer.size);
  WebPMemoryWriterClear(&writer);
  return ok ? "" : "the WebP encoder failed (at most 16383 pixels a side)";
}

// Writes to a descriptor, keeping the reason of the first failure.
struct DescriptorSink {
  int fd;
  std::string why;
  bool Send(Bytes bytes) {
    while (!bytes.empty() && why.empty()) {
      const ssize_t put = write(fd, bytes.data(), bytes.size());
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) why = std::strerror(errno);
      else bytes = bytes.subspan(static_cast<size_t>(put));
    }
    return why.empty();
  }
};

// Hands what the encoder writes on as it comes; the JPEG writer only appends.
class StreamOutput final : public OIIO::Filesystem::IOProxy {
 public:
  explicit StreamOutput(BlockSplicer::Send send) : IOProxy("", Write), send_(std::move(send)) {}
  const char* proxytype() const override { return "stream"; }
  size_t write(const void* data, size_t size) override {
    if (!send_(Bytes(static_cast<const uint8_t*>(data), size))) return 0;
    m_pos += static_cast<int64_t>(size);
    return size;
  }
  size_t pwrite(const void* data, size_t size, int64_t offset) override {
    return offset == m_pos ? write(data, size) : 0;
  }
  bool seek(int64_t offset) override { return offset == m_pos; }
  size_t size() const override { return static_cast<size_t>(m_pos); }

 private:
  BlockSplicer::Send send_;
};

// The rows handed to the encoder at once: at most the image library's own portion, which it
// hands OpenEXR whole.
constexpr size_t kBandBytes = size_t{16} << 20;

// Rows of `rowBytes` handed to the encoder at once. OpenEXR compresses a band's blocks of
// `blockRows` on `threads` threads and waits for the last of them before the next band, so a
// band is a whole number of rounds of blocks, one for each thread.
int32_t BandRows(size_t rowBytes, int32_t height, int32_t blockRows, int threads) {
  const size_t round = static_cast<size_t>(blockRows) * static_cast<size_t>(threads);
  const size_t rounds = kBandBytes / (round * rowBytes);
  const size_t rows = rounds > 0 ? rounds * round : kBandBytes / rowBytes;
  return static_cast<int32_t>(std::clamp<size_t>(rows, 1, static_cast<size_t>(height)));
}

// Encodes through `proxy`, or into the file `fileName` when there is none, handing the encoder
// `band` rows at once.
std::string EncodePixels(const FileKind& kind, const Image& image, const Layout& layout, const OIIO::ImageSpec& spec,
                         OIIO::Filesystem::IOProxy* proxy, const std::string& fileName, int32_t band) {
  QuietStandardError quiet;
  std::unique_ptr<OIIO::ImageOutput> out = OIIO::ImageOutput::create(kind.library);
  if (!out) return LibraryError({});
  if (proxy != nullptr && !out->set_ioproxy(proxy)) return LibraryError(out->geterror());
  if (!out->open(proxy != nullptr ? std::string("output.") + kind.extensions[0] : fileName, spec)) {
    return LibraryError(out->geterror());
  }
  const size_t rowBytes = static_cast<size_t>(image.width) * static_cast<size_t>(layout.channels * layout.depth / 8);
  std::vector<uint8_t> rows, buffer;
  for (int32_t y = 0; y < image.height; y += band) {
    const int32_t end = std::min(image.height, y + band);
    const void* data = FileRow(image, layout, y, buffer);
    if (data != image.Pixel(0, y)) {  // rows converted for the file: gathered into one band
      rows.resize(static_cast<size_t>(end - y) * rowBytes);
      for (int32_t r = y; r < end; ++r) {
        std::memcpy(rows.data() + static_cast<size_t>(r - y) * rowBytes, FileRow(image, layout, r, buffer), rowBytes);
      }
      data = rows.data();
    }
    if (!out->write_scanlines(y, end, 0, spec.format, data)) return LibraryError(out->geterror());
  }
  if (!out->close()) return LibraryError(out->geterror());
  return {};
}

// The library's description of a picture of this size in the file's layout.
OIIO::ImageSpec SpecFor(int32_t width, int32_t height, const Layout& layout) {
  OIIO::ImageSpec spec(width, height, layout.channels, TypeFor(layout.depth));
  if (layout.channels == 2 || layout.channels == 4) {
    spec.alpha_channel = layout.channels - 1;
    spec.attribute("oiio:UnassociatedAlpha", 1);
  }
  // Grey with alpha is Y and A, not the library's default R and G, which readers that go by the
  // names (OpenEXR's) take for red and green without alpha.
  if (layout.channels == 2) spec.channelnames = {"Y", "A"};
  return spec;
}

std::string Encode(const FileKind& kind, const Image& image, const WriteOptions& o, const Destination& to) {
  Layout layout;
  if (std::string why = PlanLayout(kind, image, o, layout); !why.empty()) return why;
  if (layout.dropAlpha && o.note && HasTransparency(image)) {
    o.note(std::string(kind.title) + " holds no transparency: the picture is flattened onto white");
  }
  OIIO::ImageSpec spec = SpecFor(image.width, image.height, layout);
  const std::string name = kind.name;
  if (name == "jpeg") {
    spec.attribute("Compression", "jpeg:" + std::to_string(o.quality != 0 ? o.quality : 95));
    spec.attribute("jpeg:subsampling", "4:4:4");
  }
  const size_t rowBytes = static_cast<size_t>(image.width) * static_cast<size_t>(layout.channels * layout.depth / 8);
  int32_t band = BandRows(rowBytes, image.height, 1, 1);
  if (name == "exr") {
    const std::string compression = ChosenCompression(kind, o).name;
    spec.attribute("compression", compression);
    // OpenEXR's own thread pool compresses the blocks, one thread for each of the run's (with
    // one, the writing thread alone).
    const int32_t blockRows = compression == "zip" ? 16 : compression == "piz" ? 32 : 1;
    const int threads = WriterThreads(o.threads, static_cast<uint32_t>((image.height + blockRows - 1) / blockRows));
    OIIO::attribute("exr_threads", threads > 1 ? threads : -1);
    band = BandRows(rowBytes, image.height, blockRows, threads);
  }
  if (!o.strip && kind.metadata == MetadataHome::kAttributes) PutAttributes(image.metadata, spec);

  if (to.fd < 0) return EncodePixels(kind, image, layout, spec, nullptr, to.fileName, band);

  // JPEG goes to the descriptor as the encoder makes it, the metadata's blocks put in on the
  // way; WebP once libwebp has encoded the whole picture.
  DescriptorSink sink{to.fd, {}};
  const BlockSplicer::Send send = [&sink](Bytes bytes) { return sink.Send(bytes); };
  std::vector<std::string> dropped;
  const ImageMetadata& m = image.metadata;
  const bool blocks = !o.strip && !m.Empty();
  std::string why;
  if (name == "webp") {
    std::vector<unsigned char> encoded;
    why = EncodeWebp(image, layout, o.quality != 0 ? o.quality : 90, WriterThreads(o.threads, 2), encoded);
    if (why.empty() && blocks) {
      encoded = PutWebpMetadata(encoded, m, layout.channels == 2 || layout.channels == 4, dropped);
      if (m.xResolution > 0) dropped.push_back("resolution");
    }
    if (why.empty()) send(encoded);
  } else if (blocks) {
    BlockSplicer splicer(BlockSplicer::Kind::kJpeg, m, send, dropped);
    StreamOutput proxy([&splicer](Bytes bytes) { return splicer.Write(bytes); });
    why = EncodePixels(kind, image, layout, spec, &proxy, {}, band);
    if (why.empty()) splicer.Finish();
  } else {
    StreamOutput proxy(send);
    why = EncodePixels(kind, image, layout, spec, &proxy, {}, band);
  }
  if (!sink.why.empty()) return sink.why;  // the encoder's own report of it says less
  if (!why.empty()) return why;
  NoteLeftOut(kind, dropped, o);
  return {};
}

}  // namespace

// WebP is decoded by libwebp itself: the image library's WebP reader and writer multiply and
// divide the colours by alpha on the way, which changes every partly transparent pixel.
std::string DecodeWebp(Bytes file, Image& image) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(file.data(), file.size(), &features) != VP8_STATUS_OK) return "the file is damaged";
  if (features.has_animation) return "animated WebP images are not supported";
  const int channels = features.has_alpha ? 4 : 3;
  if (std::string why = CheckReadMemory(features.width, features.height, channels, 8, 0); !why.empty()) return why;
  if (std::string why = AllocateImage(image, features.width, features.height, channels, 8); !why.empty()) return why;
  const int stride = static_cast<int>(image.RowBytes());
  const uint8_t* done =
      features.has_alpha
          ? WebPDecodeRGBAInto(file.data(), file.size(), image.bytes.data(), image.bytes.size(), stride)
          : WebPDecodeRGBInto(file.data(), file.size(), image.bytes.data(), image.bytes.size(), stride);
  return done != nullptr ? "" : "the file is damaged or truncated";
}

std::string ReadImageFile(const std::string& path, Image& image) {
  SetUpLibrary();
  image = Image{};
  InputBytes input;
  if (std::string why = input.Load(path); !why.empty()) return why;
  const Bytes file = input.Data();
  const FileKind* kind = nullptr;
  for (const FileKind& k : kKinds) {
    if (k.signature(file.first(std::min<size_t>(file.size(), 16)))) kind = &k;
  }
  if (kind == nullptr) return "unsupported image format (" + KnownKinds() + " can be read)";
  const std::string failed = std::string("not a readable ") + kind->title + ": ";
  if (kind == &kKinds[0]) {
    if (std::string why = CheckPngHeader(file); !why.empty()) return failed + why;
    if (std::string why = CheckPngChunks(file); !why.empty()) return failed + why;
  }
  if (std::string(kind->name) == "exr") {
    if (std::string why = CheckExrHeaders(file); !why.empty()) return failed + why;
  }
  JpegFrame jpeg;
  if (std::string(kind->name) == "jpeg") {
    if (std::string why = CheckJpegFrame(file, jpeg); !why.empty()) return failed + why;
    // The library reserves a progressive file's coefficients as it opens it.
    if (jpeg.width > 0) {
      if (std::string why = CheckReadMemory(jpeg.width, jpeg.height, jpeg.components, jpeg.depth, jpeg.decoderBytes);
          !why.empty()) {
        return failed + why;
      }
    }
  }

  if (std::string(kind->name) == "webp") {
    if (std::string why = DecodeWebp(file, image); !why.empty()) {
      image = Image{};
      return failed + why;
    }
    image.kind = kind->name;
    ReadWebpMetadata(file, image.metadata);
    return {};
  }
  QuietStandardError quiet;
  FileReader proxy(file, kind == &kKinds[0]);
  OIIO::ImageSpec config;
  config.attribute("oiio:UnassociatedAlpha", 1);
  void* proxyPointer = &proxy;
  config.attribute("oiio:ioproxy", OIIO::TypeDesc::PTR, &proxyPointer);
  std::unique_ptr<OIIO::ImageInput> in = OIIO::ImageInput::create(kind->library, false, &config, &proxy);
  if (!in) return failed + LibraryError({});
  OIIO::ImageSpec spec;
  if (!in->open(path, spec, config)) return failed + LibraryError(in->geterror());
  if (kind->metadata == MetadataHome::kAttributes) {  // TIFF and OpenEXR
    const int bits = spec.get_int_attribute("oiio:BitsPerSample", static_cast<int>(spec.format.size() * 8));
    const uint64_t fileSamples = uint64_t(std::max(spec.width, 0)) * uint64_t(std::max(spec.height, 0)) *
                                 uint64_t(std::max(spec.nchannels, 0)) * uint64_t(std::max(bits, 1)) / 8;
    const std::string compression = spec.get_string_attribute("compression", "none");
    if (std::string why = CheckCompressedSize(compression, fileSamples, file.size()); !why.empty()) {
      return failed + why;
    }
    if (compression == "jpeg") {
      const auto width = uint64_t(std::max(spec.width, 0)), height = uint64_t(std::max(spec.height, 0));
      if (std::string why = CheckJpegCodedPixels(width, height, file); !why.empty()) return failed + why;
    }
  }
  if (std::string why =
          CheckReadMemory(spec.width, spec.height, spec.nchannels, DepthFor(spec.format), jpeg.decoderBytes);
      !why.empty()) {
    return failed + why;
  }
  std::string why;
  try {
    why = Decode(*in, image);
  } catch (const std::bad_alloc&) {
    why = "not enough memory";
  }
  in->close();
  if (!why.empty()) {
    image = Image{};
    return failed + why;
  }
  AdoptFileSamples(image);
  image.kind = kind->name;
  ReadMetadata(*kind, in->spec(), file, image.metadata);
  return {};
}

std::string EncodeImage(const std::string& kind, const Image& image, const WriteOptions& options,
                        const Destination& to) {
  SetUpLibrary();
  return Encode(*FindKind(kind), image, options, to);
}

std::string ExrMetadataAttributes(const Image& header, const WriteOptions& options, std::vector<uint8_t>& attributes) {
  SetUpLibrary();
  attributes.clear();
  Layout layout;
  if (std::string why = PlanLayout(*FindKind("exr"), header, options, layout); !why.empty()) return why;
  // The library's file of one pixel with this metadata, in a scratch file of its own.
  OIIO::ImageSpec spec = SpecFor(1, 1, layout);
  spec.attribute("compression", "none");
  if (!options.strip) PutAttributes(header.metadata, spec);
  const bool dated = spec.find_attribute("DateTime") != nullptr;
  const int fd = open(fs::temp_directory_path().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return SystemReason("cannot make a scratch file");
  std::string why;
  {
    QuietStandardError quiet;
    std::unique_ptr<OIIO::ImageOutput> out = OIIO::ImageOutput::create("openexr");
    const float pixel[4] = {};
    if (!out || !out->open("/proc/self/fd/" + std::to_string(fd), spec) ||
        !out->write_scanlines(0, 1, 0, OIIO::TypeDesc::FLOAT, pixel) || !out->close()) {
      why = LibraryError(out ? out->geterror() : std::string());
    }
  }
  std::vector<uint8_t> file;
  struct stat info {};
  if (why.empty() && fstat(fd, &info) == 0 && info.st_size > 8) {
    file.resize(static_cast<size_t>(info.st_size));
    if (pread(fd, file.data(), file.size(), 0) != static_cast<ssize_t>(file.size())) file.clear();
  }
  close(fd);
  if (!why.empty()) return why;
  for (const ExrHeaderAttribute& a : ParseExrAttributes(Bytes(file).subspan(std::min<size_t>(8, file.size())))) {
    const bool follows = a.name == "channels" || a.name == "compression" || a.name == "dataWindow" ||
                         a.name == "displayWindow" || (a.name == "capDate" && !dated);
    if (!follows) PutExrAttribute(a, attributes);
  }
  return {};
}

}  // namespace vx::app

// The module's one entry point.
extern "C" __attribute__((visibility("default"))) const vx::app::ImageModuleFunctions* VellastrixImageModule() {
  static constexpr vx::app::ImageModuleFunctions kFunctions = {
      vx::app::kImageModuleVersion, sizeof(vx::app::Image), sizeof(vx::app::WriteOptions),
      vx::app::ReadImageFile,       vx::app::EncodeImage,        vx::app::ExrMetadataAttributes};
  return &kFunctions;
}

