#include "exr_writer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>

#include "image_kinds.h"
#include "piece_pipeline.h"

namespace vx::app {

namespace {

// The format's numbers for what this writer writes.
constexpr uint8_t kMagic[4] = {0x76, 0x2f, 0x31, 0x01};
constexpr uint8_t kVersion = 2;  // one part of scanlines
constexpr uint8_t kLongNames = 0x04;  // in the version's second byte: names of more than 31 bytes
constexpr int32_t kFloatPixels = 2;
constexpr uint8_t kIncreasingY = 0;

// What each compression is in the file, how many lines a block holds, and how it is made.
enum class Packing { kNone, kRunLength, kDeflate };
struct ExrCompression {
  std::string_view name;
  uint8_t code;
  int32_t linesPerBlock;
  Packing packing;
};
constexpr ExrCompression kCompressions[] = {
    {"none", 0, 1, Packing::kNone},
    {"rle", 1, 1, Packing::kRunLength},
    {"zip", 3, 16, Packing::kDeflate},
};

// libdeflate's level for zip blocks: a file about 2 % smaller than the image library's at its
// zlib level 4 (the 4K factory picture), in about 70 % of the time.
constexpr int kDeflateLevel = 3;
// Blocks of about this many bytes go to a thread together: one block of zip for a 4K picture,
// enough one-line blocks that a piece is worth its handing over.
constexpr size_t kPieceBytes = size_t{1} << 20;
// The pieces made ahead of the writer take at most about this much (but at least two).
constexpr uint64_t kInFlightBytes = uint64_t{128} << 20;

const ExrCompression* FindCompression(const std::string& name) {
  for (const ExrCompression& c : kCompressions) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

// The channels' names by the picture's number of channels, as the image library is given them;
// the file lists them in the order of their names.
constexpr std::array<std::array<const char*, 4>, 5> kChannelNames = {{
    {},
    {"Y"},
    {"Y", "A"},
    {"R", "G", "B"},
    {"R", "G", "B", "A"},
}};

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutFloat(std::vector<uint8_t>& out, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  Put32(out, v);
}
void PutText(std::vector<uint8_t>& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

std::vector<uint8_t> Box(int32_t width, int32_t height) {
  std::vector<uint8_t> box;
  for (const int32_t v : {0, 0, width - 1, height - 1}) Put32(box, static_cast<uint32_t>(v));
  return box;
}

// The file's header: the magic number, the version, the attributes in the order of their
// names (as the image library writes them) and the end of the header. The library's
// attributes take the place of this writer's of the same name.
std::vector<uint8_t> Header(const Image& header, const Layout& layout, const ExrCompression& compression,
                            const WriteOptions& options, const std::vector<uint8_t>& libraryAttributes) {
  std::vector<ExrHeaderAttribute> attributes;
  std::vector<uint8_t> channels;
  std::vector<std::string_view> names(kChannelNames[static_cast<size_t>(layout.channels)].begin(),
                                      kChannelNames[static_cast<size_t>(layout.channels)].begin() + layout.channels);
  std::sort(names.begin(), names.end());
  for (const std::string_view name : names) {
    PutText(channels, name);
    Put32(channels, kFloatPixels);
    Put32(channels, 0);  // not perceptually linear, and three reserved bytes
    Put32(channels, 1);  // sampled at every pixel across
    Put32(channels, 1);  // and down
  }
  channels.push_back(0);
  attributes.push_back({"channels", "chlist", channels});
  attributes.push_back({"compression", "compression", {compression.code}});
  attributes.push_back({"dataWindow", "box2i", Box(header.width, header.height)});
  attributes.push_back({"displayWindow", "box2i", Box(header.width, header.height)});
  attributes.push_back({"lineOrder", "lineOrder", {kIncreasingY}});
  std::vector<uint8_t> one, centre;
  PutFloat(one, 1.0f);
  PutFloat(centre, 0.0f);
  PutFloat(centre, 0.0f);
  attributes.push_back({"pixelAspectRatio", "float", one});
  attributes.push_back({"screenWindowCenter", "v2f", centre});
  attributes.push_back({"screenWindowWidth", "float", one});
  const std::string time = TimeOfWriting();
  attributes.push_back({"capDate", "string", std::vector<uint8_t>(time.begin(), time.end())});
  if (!options.strip) {
    std::vector<uint8_t> orientation;
    Put32(orientation, static_cast<uint32_t>(header.metadata.orientation));
    attributes.push_back({"Orientation", "int", orientation});
  }
  using Attribute = ExrHeaderAttribute;
  for (Attribute& given : ParseExrAttributes(libraryAttributes)) {
    const auto same =
        std::find_if(attributes.begin(), attributes.end(), [&](const Attribute& a) { return a.name == given.name; });
    if (same != attributes.end()) *same = std::move(given);
    else attributes.push_back(std::move(given));
  }
  std::sort(attributes.begin(), attributes.end(),
            [](const Attribute& a, const Attribute& b) { return a.name < b.name; });
  const bool longNames = std::any_of(attributes.begin(), attributes.end(),
                                     [](const Attribute& a) { return a.name.size() > 31 || a.type.size() > 31; });
  std::vector<uint8_t> out(kMagic, kMagic + 4);
  out.insert(out.end(), {kVersion, static_cast<uint8_t>(longNames ? kLongNames : 0), 0, 0});
  for (const ExrHeaderAttribute& a : attributes) PutExrAttribute(a, out);
  out.push_back(0);
  return out;
}

// The blocks of the picture and the pieces of blocks that are made on one thread.
struct Geometry {
  int32_t width, height, channels, linesPerBlock;
  uint32_t blocks, blocksPerPiece, pieces;
  size_t LineBytes() const { return static_cast<size_t>(width) * static_cast<size_t>(channels) * 4; }
  int32_t PieceTop(uint32_t piece) const { return static_cast<int32_t>(piece * blocksPerPiece) * linesPerBlock; }
  int32_t PieceEnd(uint32_t piece) const {
    return std::min<int32_t>(height, static_cast<int32_t>((piece + 1) * blocksPerPiece) * linesPerBlock);
  }
  int32_t RowsPerPiece() const { return static_cast<int32_t>(blocksPerPiece) * linesPerBlock; }
};

Geometry PieceGeometry(const Image& header, const Layout& layout, const ExrCompression& compression) {
  Geometry g{header.width, header.height, layout.channels, compression.linesPerBlock, 0, 0, 0};
  g.blocks = static_cast<uint32_t>((header.height + g.linesPerBlock - 1) / g.linesPerBlock);
  const size_t blockBytes = g.LineBytes() * static_cast<size_t>(g.linesPerBlock);
  g.blocksPerPiece = static_cast<uint32_t>(std::clamp<size_t>(kPieceBytes / blockBytes, 1, std::max(g.blocks, 1u)));
  g.pieces = (g.blocks + g.blocksPerPiece - 1) / g.blocksPerPiece;
  return g;
}

// The most a block's data can take: deflate's bound, or the run-length coder's.
size_t PackedBound(size_t bytes) { return bytes + bytes / 127 + 64 + bytes / 1000; }

// The pieces made ahead of the writer, and the threads that make them, for this geometry.
struct Flight {
  uint32_t window;
  int threads;
};
Flight InFlight(const Image& header, const Geometry& g, int asked) {
  const uint64_t perPiece = uint64_t(g.RowsPerPiece()) * header.RowBytes() +
                            PackedBound(g.LineBytes() * static_cast<size_t>(g.RowsPerPiece()));
  const int threads = WriterThreads(asked, g.pieces);
  const uint64_t window = std::clamp<uint64_t>(kInFlightBytes / std::max<uint64_t>(perPiece, 1), 2,
                                               4 * static_cast<uint64_t>(threads));
  return {static_cast<uint32_t>(window), static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(threads), window))};
}

// The format's byte split and predictor, which zip and rle blocks go through first: the
// bytes at even places, then those at odd places, each then told as its difference from the
// one before it (plus 128).
void SplitAndPredict(const uint8_t* in, size_t n, uint8_t* out) {
  const size_t half = (n + 1) / 2;
  for (size_t i = 0; i < half; ++i) out[i] = in[2 * i];
  for (size_t i = 0; i < n / 2; ++i) out[half + i] = in[2 * i + 1];
  for (size_t i = n; i-- > 1;) out[i] = static_cast<uint8_t>(out[i] - out[i - 1] + 128);  // from the end, in place
}

// The format's run-length code: a run of 3 to 128 equal bytes as its length less one and the
// byte, anything else as minus its length (1 to 127) and the bytes. Returns the bytes made.
size_t RunLengthCode(const uint8_t* in, size_t n, uint8_t* out) {
  constexpr size_t kMinRun = 3, kMaxRun = 128, kMaxLiterals = 127;
  size_t made = 0, at = 0;
  auto runAt = [&](size_t i) {
    size_t run = 1;
    while (i + run < n && in[i + run] == in[i] && run < kMaxRun) ++run;
    return run;
  };
  while (at < n) {
    const size_t run = runAt(at);
    if (run >= kMinRun) {
      out[made++] = static_cast<uint8_t>(run - 1);
      out[made++] = in[at];
      at += run;
      continue;
    }
    size_t end = at + 1;
    while (end < n && end - at < kMaxLiterals && runAt(end) < kMinRun) ++end;
    out[made++] = static_cast<uint8_t>(-static_cast<int>(end - at));
    std::memcpy(out + made, in + at, end - at);
    made += end - at;
    at = end;
  }
  return made;
}

// Where the pieces' rows come from: the picture held whole, or the rows given piece by piece
// in the picture's own layout.
struct PieceSource {
  const Image& header;
  const Layout& layout;
  const Geometry geometry;
  const bool whole;
  std::vector<std::vector<uint8_t>> given;

  // Row y of piece `piece`, as float samples of the file's channels, pixel by pixel.
  const float* Row(uint32_t piece, int32_t y, std::vector<uint8_t>& buffer) const {
    const void* row =
        whole ? FileRow(header, layout, y, buffer)
              : FileRowOf(header,
                          given[piece].data() + static_cast<size_t>(y - geometry.PieceTop(piece)) * header.RowBytes(),
                          nullptr, layout, buffer);
    return static_cast<const float*>(row);
  }
};

// One thread's maker of pieces: each block's lines with their channels one after another (in
// the order of their names), packed as its compression packs them (kept as they are when
// packing would not make them smaller, as the format allows), after the block's first line
// and size.
class PieceMaker {
 public:
  PieceMaker(const PieceSource& source, const ExrCompression& compression)
      : source_(source), compression_(compression) {
    const int32_t channels = source.geometry.channels;
    std::vector<std::pair<std::string_view, int32_t>> named;
    const auto& names = kChannelNames[static_cast<size_t>(channels)];
    for (int32_t c = 0; c < channels; ++c) named.emplace_back(names[static_cast<size_t>(c)], c);
    std::sort(named.begin(), named.end());
    for (const auto& [name, c] : named) order_.push_back(c);
  }
  ~PieceMaker() {
    if (compressor_ != nullptr) libdeflate_free_compressor(compressor_);
  }
  PieceMaker(const PieceMaker&) = delete;
  PieceMaker& operator=(const PieceMaker&) = delete;

  std::string Make(uint32_t piece, std::vector<uint8_t>& out) {
    const Geometry& g = source_.geometry;
    out.clear();
    for (int32_t top = g.PieceTop(piece); top < g.PieceEnd(piece); top += g.linesPerBlock) {
      const int32_t end = std::min(g.height, top + g.linesPerBlock);
      Gather(piece, top, end);
      if (std::string why = Pack(top, out); !why.empty()) return why;
    }
    return {};
  }

 private:
  // The block's lines as the file holds them, into `block_`.
  void Gather(uint32_t piece, int32_t top, int32_t end) {
    const Geometry& g = source_.geometry;
    const size_t width = static_cast<size_t>(g.width), channels = static_cast<size_t>(g.channels);
    block_.resize(static_cast<size_t>(end - top) * g.LineBytes());
    auto* into = reinterpret_cast<float*>(block_.data());
    for (int32_t y = top; y < end; ++y) {
      const float* row = source_.Row(piece, y, row_);
      for (size_t k = 0; k < channels; ++k) {
        const size_t c = static_cast<size_t>(order_[k]);
        for (size_t x = 0; x < width; ++x) into[x] = row[x * channels + c];
        into += width;
      }
    }
  }

  // The block at line `top`, packed, after `out`'s bytes.
  std::string Pack(int32_t top, std::vector<uint8_t>& out) {
    const size_t n = block_.size(), at = out.size();
    out.resize(at + 8 + PackedBound(n));
    uint8_t* data = out.data() + at + 8;
    size_t packed = n;  // as it is, unless packing makes it smaller
    if (compression_.packing != Packing::kNone) {
      predicted_.resize(n);
      SplitAndPredict(block_.data(), n, predicted_.data());
      if (compression_.packing == Packing::kRunLength) {
        packed = RunLengthCode(predicted_.data(), n, data);
      } else {
        if (compressor_ == nullptr) compressor_ = libdeflate_alloc_compressor(kDeflateLevel);
        if (compressor_ == nullptr) return "not enough memory";
        packed = libdeflate_zlib_compress(compressor_, predicted_.data(), n, data, PackedBound(n));
        if (packed == 0) packed = n;  // larger than the bound: kept as it is
      }
    }
    if (packed >= n) {
      packed = n;
      std::memcpy(data, block_.data(), n);
    }
    const uint32_t head[2] = {static_cast<uint32_t>(top), static_cast<uint32_t>(packed)};
    std::memcpy(out.data() + at, head, 8);  // the host is little-endian, as the file
    out.resize(at + 8 + packed);
    return {};
  }

  const PieceSource& source_;
  const ExrCompression& compression_;
  std::vector<int32_t> order_;  // the picture's channel of each of the file's
  std::vector<uint8_t> block_, predicted_, row_;
  libdeflate_compressor* compressor_ = nullptr;
};

std::string WriteFailure() {
  return errno != 0 ? std::string("cannot write: ") + std::strerror(errno) : "cannot write the OpenEXR file";
}

}  // namespace

bool ExrWriterTakes(const WriteOptions& options) {
  return FindCompression(ChosenCompression(*FindKind("exr"), options).name) != nullptr;
}

bool ExrNeedsLibraryAttributes(const Image& header, const WriteOptions& options) {
  const ImageMetadata& m = header.metadata;
  const bool describes = std::any_of(m.texts.begin(), m.texts.end(), [](const auto& text) {
    return text.first == "Description" || text.first == "Comment";
  });
  const bool plain =
      m.icc.empty() && m.exif.empty() && m.xmp.empty() && m.iptc.empty() && m.xResolution <= 0 && !describes;
  return !options.strip && !plain;
}

struct ExrWriter::Parts {
  Parts(const Image& header, const Layout& layout, const ExrCompression& compression, bool whole, int threads)
      : source{header, layout, PieceGeometry(header, layout, compression), whole,
               std::vector<std::vector<uint8_t>>(whole ? 0 : PieceGeometry(header, layout, compression).pieces)},
        flight(InFlight(header, source.geometry, threads)),
        pipeline(
            [this, &compression]() -> PiecePipeline::Maker {
              auto maker = std::make_shared<PieceMaker>(source, compression);
              return [maker](uint32_t piece, std::vector<uint8_t>& bytes) { return maker->Make(piece, bytes); };
            },
            source.geometry.pieces, flight.threads, whole, flight.window) {}
  PieceSource source;
  const Flight flight;
  PiecePipeline pipeline;
};

ExrWriter::ExrWriter(const Image& header, const WriteOptions& options, std::vector<uint8_t> libraryAttributes)
    : header_(header), options_(options), libraryAttributes_(std::move(libraryAttributes)) {}

ExrWriter::~ExrWriter() {
  parts_.reset();
  if (fd_ >= 0) close(fd_);
}

std::string ExrWriter::Write(const uint8_t* bytes, size_t size) {
  while (size > 0) {
    errno = 0;
    const ssize_t put = write(fd_, bytes, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return WriteFailure();
    bytes += put;
    size -= static_cast<size_t>(put);
    written_ += static_cast<uint64_t>(put);
  }
  return {};
}

std::string ExrWriter::Open(const std::string& fileName, bool whole) {
  whole_ = whole;
  const FileKind& kind = *FindKind("exr");
  if (std::string why = PlanLayout(kind, header_, options_, layout_); !why.empty()) return error_ = why;
  const ExrCompression* compression = FindCompression(ChosenCompression(kind, options_).name);
  if (compression == nullptr) return error_ = "this OpenEXR compression is the image library's";
  errno = 0;
  fd_ = open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) return error_ = WriteFailure();
  const std::vector<uint8_t> head = Header(header_, layout_, *compression, options_, libraryAttributes_);
  parts_ = std::make_unique<Parts>(header_, layout_, *compression, whole, options_.threads);
  // The table of the blocks' offsets is written when they are known.
  tableAt_ = head.size();
  const std::vector<uint8_t> table(8 * size_t{parts_->source.geometry.blocks}, 0);
  if (std::string why = Write(head.data(), head.size()); !why.empty()) return error_ = why;
  if (std::string why = Write(table.data(), table.size()); !why.empty()) return error_ = why;
  return {};
}

std::string ExrWriter::WritePiece() {
  std::vector<uint8_t> bytes;
  if (std::string why = parts_->pipeline.Take(piecesWritten_, bytes); !why.empty()) return why;
  if (!whole_) std::vector<uint8_t>().swap(parts_->source.given[piecesWritten_]);
  for (size_t at = 0; at + 8 <= bytes.size();) {  // each block: its first line, its size, its data
    uint32_t size;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    offsets_.push_back(written_ + at);
    at += 8 + size;
  }
  if (std::string why = Write(bytes.data(), bytes.size()); !why.empty()) return why;
  ++piecesWritten_;
  return {};
}

std::string ExrWriter::Take(const uint8_t* row) {
  if (!error_.empty()) return error_;
  if (whole_ || rowsTaken_ >= header_.height) return error_ = "more rows than the picture has";
  const Geometry& g = parts_->source.geometry;
  const uint32_t piece = static_cast<uint32_t>(rowsTaken_ / g.RowsPerPiece());
  // A piece's rows go to the threads when the oldest piece in flight leaves room for them.
  if (piece >= piecesWritten_ + parts_->pipeline.Window()) {
    if (std::string why = WritePiece(); !why.empty()) return error_ = why;
  }
  std::vector<uint8_t>& rows = parts_->source.given[piece];
  rows.insert(rows.end(), row, row + header_.RowBytes());
  ++rowsTaken_;
  if (rowsTaken_ == g.PieceEnd(piece)) parts_->pipeline.Offer(piece + 1);
  return {};
}

std::string ExrWriter::Close() {
  if (!error_.empty()) return error_;
  if (!whole_ && rowsTaken_ < header_.height) {
    return error_ = "the picture ended after " + std::to_string(rowsTaken_) + " rows";
  }
  while (piecesWritten_ < parts_->source.geometry.pieces) {
    if (std::string why = WritePiece(); !why.empty()) return error_ = why;
  }
  parts_.reset();
  std::vector<uint8_t> table;
  for (const uint64_t offset : offsets_) {
    Put32(table, static_cast<uint32_t>(offset));
    Put32(table, static_cast<uint32_t>(offset >> 32));
  }
  errno = 0;
  for (size_t done = 0; done < table.size();) {
    const ssize_t put = pwrite(fd_, table.data() + done, table.size() - done, static_cast<off_t>(tableAt_ + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return error_ = WriteFailure();
    done += static_cast<size_t>(put);
  }
  const int fd = fd_;
  fd_ = -1;
  errno = 0;
  if (close(fd) != 0) return error_ = WriteFailure();
  return {};
}

uint64_t ExrWriterMemory(const Image& header, const WriteOptions& options) {
  Layout layout;
  const ExrCompression* compression = FindCompression(ChosenCompression(*FindKind("exr"), options).name);
  if (compression == nullptr || !PlanLayout(*FindKind("exr"), header, options, layout).empty()) return 0;
  const Geometry g = PieceGeometry(header, layout, *compression);
  const Flight flight = InFlight(header, g, options.threads);
  const uint64_t rows = static_cast<uint64_t>(g.RowsPerPiece());
  const uint64_t block = g.LineBytes() * static_cast<uint64_t>(g.linesPerBlock);
  // Each piece in the window: its rows as taken, then packed; each thread's maker holds a
  // block gathered and predicted, and a row.
  return flight.window * (rows * header.RowBytes() + PackedBound(g.LineBytes() * rows)) +
         static_cast<uint64_t>(flight.threads) * (2 * block + g.LineBytes());
}

std::string WriteExr(const std::string& fileName, const Image& image, const WriteOptions& options,
                     std::vector<uint8_t> libraryAttributes) {
  ExrWriter writer(image, options, std::move(libraryAttributes));
  if (std::string why = writer.Open(fileName, true); !why.empty()) return why;
  return writer.Close();
}

}  // namespace vx::app
