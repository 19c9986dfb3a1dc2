#include "png_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <zlib.h>

#include "image_kinds.h"
#include "piece_pipeline.h"

namespace vx::app {

namespace {

// Rows of about this many bytes are deflated together: enough that starting afresh costs a
// piece next to nothing, few enough that every thread has pieces to make.
constexpr size_t kPieceBytes = size_t{128} << 10;
// The deflate window and memory level: zlib's, and libpng's, defaults.
constexpr int kWindowBits = 15;
constexpr int kMemoryLevel = 8;

enum Filter : uint8_t { kNone, kSub, kUp, kAverage, kPaeth, kFilters };

uint8_t PaethPredictor(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

// How large a filtered byte looks to the deflate coder: its size taken as a signed number.
inline unsigned Magnitude(uint8_t v) { return v < 128 ? v : 256u - v; }

// Byte x filtered, from the byte a pixel before it (a), the one above it (b) and the one above
// that (c).
inline uint8_t Filtered(Filter filter, int x, int a, int b, int c) {
  switch (filter) {
    case kSub: return static_cast<uint8_t>(x - a);
    case kUp: return static_cast<uint8_t>(x - b);
    case kAverage: return static_cast<uint8_t>(x - ((a + b) >> 1));
    case kPaeth: return static_cast<uint8_t>(x - PaethPredictor(a, b, c));
    default: return static_cast<uint8_t>(x);
  }
}

// Filters `row` (n bytes, `step` bytes a pixel) against the row above it (zeros above the
// first) and writes the number and the bytes of the filter whose bytes weigh least, the first
// of equals, to `out`: libpng's choice.
void FilterRow(const uint8_t* row, const uint8_t* above, size_t n, size_t step, uint8_t* out) {
  size_t weights[kFilters] = {};
  for (size_t i = 0; i < n; ++i) {
    const int x = row[i], b = above[i];
    const int a = i >= step ? row[i - step] : 0, c = i >= step ? above[i - step] : 0;
    for (int f = kNone; f < kFilters; ++f) weights[f] += Magnitude(Filtered(static_cast<Filter>(f), x, a, b, c));
  }
  const Filter best = static_cast<Filter>(std::min_element(weights, weights + kFilters) - weights);
  out[0] = best;
  for (size_t i = 0; i < n; ++i) {
    out[1 + i] = Filtered(best, row[i], i >= step ? row[i - step] : 0, above[i], i >= step ? above[i - step] : 0);
  }
}

// A row in the file's layout as PNG holds it: 16-bit samples big-endian.
const uint8_t* BigEndian(const void* fileRow, size_t rowBytes, int depth, std::vector<uint8_t>& buffer) {
  const auto* row = static_cast<const uint8_t*>(fileRow);
  if (depth != 16) return row;
  if (row != buffer.data()) buffer.assign(row, row + rowBytes);
  for (size_t i = 0; i + 1 < rowBytes; i += 2) std::swap(buffer[i], buffer[i + 1]);
  return buffer.data();
}

struct Geometry {
  size_t rowBytes;  // in the file
  uint32_t rowsPerPiece, pieces;
  int32_t Top(uint32_t piece) const { return static_cast<int32_t>(piece * rowsPerPiece); }
  // The bytes of the filtered rows of a piece (a filter byte and the row's bytes each).
  size_t FilteredBytes(uint32_t piece, int32_t height) const {
    const uint32_t rows = std::min(rowsPerPiece, static_cast<uint32_t>(height - Top(piece)));
    return rows * (rowBytes + 1);
  }
};

// Where the pieces' rows come from: the picture held whole, or the rows given piece by piece,
// each piece after the first led by the row above it, in the picture's own layout.
struct PieceSource {
  const Image& header;
  const Layout& layout;
  const Geometry geometry;
  const bool whole;
  std::vector<std::vector<uint8_t>> given;

  // Row y (of piece `piece`, or the row above it) as the file holds it.
  const uint8_t* Row(uint32_t piece, int32_t y, std::vector<uint8_t>& buffer) const {
    const void* row =
        whole ? FileRow(header, layout, y, buffer)
              : FileRowOf(header, given[piece].data() + static_cast<size_t>(y - geometry.Top(piece) + (piece > 0)) * header.RowBytes(),
                          nullptr, layout, buffer);
    return BigEndian(row, geometry.rowBytes, layout.depth, buffer);
  }
};

// One thread's maker of pieces: the rows filtered, deflated as a stream of their own that the
// next piece continues (the last one ends the stream), and their Adler-32 sum.
class PieceMaker {
 public:
  PieceMaker(const PieceSource& source, int level, std::vector<uLong>& sums) : source_(source), sums_(sums) {
    ready_ = deflateInit2(&stream_, level, Z_DEFLATED, -kWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~PieceMaker() {
    if (ready_) deflateEnd(&stream_);
  }
  PieceMaker(const PieceMaker&) = delete;
  PieceMaker& operator=(const PieceMaker&) = delete;

  std::string Make(uint32_t piece, std::vector<uint8_t>& out) {
    if (!ready_) return "not enough memory";
    const Geometry& g = source_.geometry;
    const int32_t height = source_.header.height;
    const size_t step = static_cast<size_t>(source_.layout.channels * source_.layout.depth / 8);
    const int32_t top = g.Top(piece);
    const int32_t end = std::min(height, top + static_cast<int32_t>(g.rowsPerPiece));
    filtered_.resize(g.FilteredBytes(piece, height));
    // Rows converted for the file take turns in two buffers, so that the one above stays.
    zeros_.assign(top == 0 ? g.rowBytes : 0, 0);
    const uint8_t* above = top == 0 ? zeros_.data() : source_.Row(piece, top - 1, rows_[1]);
    for (int32_t y = top; y < end; ++y) {
      const uint8_t* row = source_.Row(piece, y, rows_[(y - top) % 2]);
      FilterRow(row, above, g.rowBytes, step, filtered_.data() + static_cast<size_t>(y - top) * (g.rowBytes + 1));
      above = row;
    }
    sums_[piece] = adler32(adler32(0, nullptr, 0), filtered_.data(), static_cast<uInt>(filtered_.size()));
    if (deflateReset(&stream_) != Z_OK) return "the deflate encoder failed";
    const bool last = piece + 1 == g.pieces;
    out.resize(deflateBound(&stream_, filtered_.size()) + 16);
    stream_.next_in = filtered_.data();
    stream_.avail_in = static_cast<uInt>(filtered_.size());
    size_t made = 0;
    while (true) {
      stream_.next_out = out.data() + made;
      stream_.avail_out = static_cast<uInt>(out.size() - made);
      const int status = deflate(&stream_, last ? Z_FINISH : Z_FULL_FLUSH);
      made = out.size() - stream_.avail_out;
      if (status != Z_OK && status != Z_BUF_ERROR && status != Z_STREAM_END) return "the deflate encoder failed";
      if (last ? status == Z_STREAM_END : stream_.avail_out > 0) break;  // all of it is out
      out.resize(out.size() * 2);
    }
    out.resize(made);
    return {};
  }

 private:
  const PieceSource& source_;
  std::vector<uLong>& sums_;
  z_stream stream_{};
  bool ready_ = false;
  std::vector<uint8_t> filtered_, zeros_, rows_[2];
};

void PutBig32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Sends one chunk: its length, type, data and check sum.
bool SendChunk(const BlockSplicer::Send& send, const char* type, Bytes data) {
  uint8_t head[8], tail[4];
  PutBig32(head, static_cast<uint32_t>(data.size()));
  std::memcpy(head + 4, type, 4);
  uLong crc = crc32(crc32(0, nullptr, 0), head + 4, 4);
  if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));  // a null one restarts it
  PutBig32(tail, static_cast<uint32_t>(crc));
  return send(Bytes(head, 8)) && send(data) && send(Bytes(tail, 4));
}

// The two bytes that begin a zlib stream of this level and window.
std::vector<uint8_t> ZlibHeader(int level) {
  const unsigned levelFlags = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  unsigned header = (Z_DEFLATED + ((kWindowBits - 8) << 4)) << 8 | levelFlags << 6;
  header += 31 - header % 31;
  return {static_cast<uint8_t>(header >> 8), static_cast<uint8_t>(header)};
}

Geometry PieceGeometry(const Image& header, const Layout& layout) {
  Geometry g{};
  g.rowBytes = static_cast<size_t>(header.width) * static_cast<size_t>(layout.channels * layout.depth / 8);
  g.rowsPerPiece = static_cast<uint32_t>(
      std::clamp<size_t>(kPieceBytes / (g.rowBytes + 1), 1, static_cast<size_t>(std::max(header.height, 1))));
  g.pieces = (static_cast<uint32_t>(header.height) + g.rowsPerPiece - 1) / g.rowsPerPiece;
  return g;
}

// Why a send failed: the system's reason when it gave one.
std::string SendFailure() {
  return errno != 0 ? std::string("cannot write: ") + std::strerror(errno) : "the file could not be written";
}

}  // namespace

struct PngWriter::Parts {
  Parts(const Image& header, const Layout& layout, int level, bool whole, int threads)
      : source{header, layout, PieceGeometry(header, layout), whole,
               std::vector<std::vector<uint8_t>>(whole ? 0 : PieceGeometry(header, layout).pieces)},
        sums(source.geometry.pieces),
        pipeline(
            [this, level]() -> PiecePipeline::Maker {
              auto maker = std::make_shared<PieceMaker>(source, level, sums);
              return [maker](uint32_t piece, std::vector<uint8_t>& bytes) { return maker->Make(piece, bytes); };
            },
            source.geometry.pieces, WriterThreads(threads, source.geometry.pieces), whole) {}
  PieceSource source;
  std::vector<uLong> sums;
  uLong sum = adler32(0, nullptr, 0);
  PiecePipeline pipeline;
};

PngWriter::PngWriter(const Image& header, const WriteOptions& options, BlockSplicer::Send send)
    : header_(header), options_(options), output_(std::move(send)) {}

PngWriter::~PngWriter() = default;

std::string PngWriter::Open(bool whole) {
  whole_ = whole;
  const FileKind& kind = *FindKind("png");
  if (std::string why = PlanLayout(kind, header_, options_, layout_); !why.empty()) return error_ = why;
  const Compression compression = ChosenCompression(kind, options_);
  level_ = compression.name == "none" ? 0 : compression.level;
  if (!options_.strip && !header_.metadata.Empty()) {
    splicer_ = std::make_unique<BlockSplicer>(BlockSplicer::Kind::kPng, header_.metadata, output_, dropped_);
  }
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  static constexpr uint8_t kColourTypes[] = {0, 0, 4, 2, 6};  // by channels: grey, grey + alpha, RGB, RGBA
  uint8_t ihdr[13];
  PutBig32(ihdr, static_cast<uint32_t>(header_.width));
  PutBig32(ihdr + 4, static_cast<uint32_t>(header_.height));
  ihdr[8] = static_cast<uint8_t>(layout_.depth);
  ihdr[9] = kColourTypes[layout_.channels];
  ihdr[10] = ihdr[11] = ihdr[12] = 0;  // deflate, adaptive filters, not interlaced
  const BlockSplicer::Send send = [this](Bytes bytes) { return Send(bytes); };
  if (!send(Bytes(kSignature, 8)) || !SendChunk(send, "IHDR", Bytes(ihdr, 13))) return error_ = SendFailure();
  parts_ = std::make_unique<Parts>(header_, layout_, level_, whole, options_.threads);
  return {};
}

bool PngWriter::Send(Bytes bytes) {
  errno = 0;  // a failed write leaves its reason
  return splicer_ ? splicer_->Write(bytes) : output_(bytes);
}

std::string PngWriter::SendPiece() {
  Parts& p = *parts_;
  const Geometry& g = p.source.geometry;
  std::vector<uint8_t> piece;
  if (std::string why = p.pipeline.Take(sent_, piece); !why.empty()) return why;
  if (!whole_) std::vector<uint8_t>().swap(p.source.given[sent_]);
  p.sum = adler32_combine(p.sum, p.sums[sent_], static_cast<z_off_t>(g.FilteredBytes(sent_, header_.height)));
  std::vector<uint8_t> data = sent_ == 0 ? ZlibHeader(level_) : std::vector<uint8_t>();
  data.insert(data.end(), piece.begin(), piece.end());
  if (sent_ + 1 == g.pieces) {
    data.resize(data.size() + 4);
    PutBig32(data.data() + data.size() - 4, static_cast<uint32_t>(p.sum));
  }
  const BlockSplicer::Send send = [this](Bytes bytes) { return Send(bytes); };
  if (!SendChunk(send, "IDAT", data)) return SendFailure();
  ++sent_;
  return {};
}

std::string PngWriter::Take(const uint8_t* row) {
  if (!error_.empty()) return error_;
  if (whole_ || rowsTaken_ >= header_.height) return error_ = "more rows than the picture has";
  Parts& p = *parts_;
  const uint32_t rowsPerPiece = p.source.geometry.rowsPerPiece;
  const uint32_t piece = static_cast<uint32_t>(rowsTaken_) / rowsPerPiece;
  // A piece's rows go to the threads when the oldest piece in flight leaves room for them.
  if (piece >= sent_ + p.pipeline.Window()) {
    if (std::string why = SendPiece(); !why.empty()) return error_ = why;
  }
  std::vector<uint8_t>& rows = p.source.given[piece];
  if (rows.empty() && piece > 0) rows = lastRow_;  // the row above, for the filters
  rows.insert(rows.end(), row, row + header_.RowBytes());
  lastRow_.assign(row, row + header_.RowBytes());
  ++rowsTaken_;
  if (rowsTaken_ % static_cast<int32_t>(rowsPerPiece) == 0 || rowsTaken_ == header_.height) p.pipeline.Offer(piece + 1);
  return {};
}

std::string PngWriter::Close() {
  if (!error_.empty()) return error_;
  if (!whole_ && rowsTaken_ < header_.height) {
    return error_ = "the picture ended after " + std::to_string(rowsTaken_) + " rows";
  }
  while (sent_ < parts_->source.geometry.pieces) {
    if (std::string why = SendPiece(); !why.empty()) return error_ = why;
  }
  parts_.reset();
  const BlockSplicer::Send send = [this](Bytes bytes) { return Send(bytes); };
  if (!SendChunk(send, "IEND", {}) || (splicer_ && !splicer_->Finish())) return error_ = SendFailure();
  NoteLeftOut(*FindKind("png"), dropped_, options_);
  return {};
}

uint64_t PngWriterMemory(const Image& header, const WriteOptions& options) {
  Layout layout;
  if (!PlanLayout(*FindKind("png"), header, options, layout).empty()) return 0;
  const Geometry g = PieceGeometry(header, layout);
  const uint64_t taken = uint64_t{g.rowsPerPiece + 1} * header.RowBytes();
  const uint64_t made = uint64_t{g.rowsPerPiece} * (g.rowBytes + 1);
  const uint64_t threads = static_cast<uint64_t>(WriterThreads(options.threads, UINT32_MAX));
  // Each piece in the window: its rows as taken, then deflated (at most a little more than
  // filtered); each thread's maker holds a piece filtered and two rows besides.
  return 4 * threads * (taken + 2 * made) + threads * (made + 2 * g.rowBytes);
}

std::string WritePng(const Image& image, const WriteOptions& options, const BlockSplicer::Send& send) {
  PngWriter writer(image, options, send);
  if (std::string why = writer.Open(true); !why.empty()) return why;
  return writer.Close();
}

}  // namespace vx::app
