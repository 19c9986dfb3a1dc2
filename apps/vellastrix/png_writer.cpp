#include "png_writer.h"

#include <algorithm>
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

// The file's bytes of row y: big-endian samples.
const uint8_t* PngRow(const Image& image, const Layout& layout, int32_t y, std::vector<uint8_t>& buffer) {
  const auto* row = static_cast<const uint8_t*>(FileRow(image, layout, y, buffer));
  if (layout.depth != 16) return row;
  if (row != buffer.data()) buffer.assign(row, row + static_cast<size_t>(image.width) * layout.channels * 2);
  for (size_t i = 0; i + 1 < buffer.size(); i += 2) std::swap(buffer[i], buffer[i + 1]);
  return buffer.data();
}

struct Geometry {
  size_t rowBytes;
  uint32_t rowsPerPiece, pieces;
  // The bytes of the filtered rows of a piece (a filter byte and the row's bytes each).
  size_t FilteredBytes(uint32_t piece, int32_t height) const {
    const uint32_t top = piece * rowsPerPiece;
    const uint32_t rows = std::min(rowsPerPiece, static_cast<uint32_t>(height) - top);
    return rows * (rowBytes + 1);
  }
};

// One thread's maker of pieces: the rows filtered, deflated as a stream of their own that the
// next piece continues (the last one ends the stream), and their Adler-32 sum.
class PieceMaker {
 public:
  PieceMaker(const Image& image, const Layout& layout, const Geometry& geometry, int level,
             std::vector<uLong>& sums)
      : image_(image), layout_(layout), geometry_(geometry), sums_(sums) {
    ready_ = deflateInit2(&stream_, level, Z_DEFLATED, -kWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~PieceMaker() {
    if (ready_) deflateEnd(&stream_);
  }
  PieceMaker(const PieceMaker&) = delete;
  PieceMaker& operator=(const PieceMaker&) = delete;

  std::string Make(uint32_t piece, std::vector<uint8_t>& out) {
    if (!ready_) return "not enough memory";
    const size_t rowBytes = geometry_.rowBytes;
    const size_t step = static_cast<size_t>(layout_.channels * layout_.depth / 8);
    const int32_t top = static_cast<int32_t>(piece * geometry_.rowsPerPiece);
    const int32_t end = std::min(image_.height, top + static_cast<int32_t>(geometry_.rowsPerPiece));
    filtered_.resize(geometry_.FilteredBytes(piece, image_.height));
    // Rows converted for the file take turns in two buffers, so that the one above stays.
    zeros_.assign(top == 0 ? rowBytes : 0, 0);
    const uint8_t* above = top == 0 ? zeros_.data() : PngRow(image_, layout_, top - 1, rows_[1]);
    for (int32_t y = top; y < end; ++y) {
      const uint8_t* row = PngRow(image_, layout_, y, rows_[(y - top) % 2]);
      FilterRow(row, above, rowBytes, step, filtered_.data() + static_cast<size_t>(y - top) * (rowBytes + 1));
      above = row;
    }
    sums_[piece] = adler32(adler32(0, nullptr, 0), filtered_.data(), static_cast<uInt>(filtered_.size()));
    if (deflateReset(&stream_) != Z_OK) return "the deflate encoder failed";
    const bool last = piece + 1 == geometry_.pieces;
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
  const Image& image_;
  const Layout& layout_;
  const Geometry& geometry_;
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

}  // namespace

std::string WritePng(const Image& image, const WriteOptions& options, const BlockSplicer::Send& output) {
  const FileKind& kind = *FindKind("png");
  Layout layout;
  if (std::string why = PlanLayout(kind, image, options, layout); !why.empty()) return why;
  const Compression compression = ChosenCompression(kind, options);
  const int level = compression.name == "none" ? 0 : compression.level;

  const ImageMetadata& m = image.metadata;
  std::vector<std::string> dropped;
  std::unique_ptr<BlockSplicer> splicer;
  if (!options.strip && !m.Empty()) splicer = std::make_unique<BlockSplicer>(BlockSplicer::Kind::kPng, m, output, dropped);
  const BlockSplicer::Send send = [&](Bytes bytes) { return splicer ? splicer->Write(bytes) : output(bytes); };

  Geometry geometry{};
  geometry.rowBytes = static_cast<size_t>(image.width) * static_cast<size_t>(layout.channels * layout.depth / 8);
  geometry.rowsPerPiece = static_cast<uint32_t>(std::clamp<size_t>(kPieceBytes / (geometry.rowBytes + 1), 1,
                                                                   static_cast<size_t>(image.height)));
  geometry.pieces = (static_cast<uint32_t>(image.height) + geometry.rowsPerPiece - 1) / geometry.rowsPerPiece;

  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  static constexpr uint8_t kColourTypes[] = {0, 0, 4, 2, 6};  // by channels: grey, grey + alpha, RGB, RGBA
  uint8_t header[13];
  PutBig32(header, static_cast<uint32_t>(image.width));
  PutBig32(header + 4, static_cast<uint32_t>(image.height));
  header[8] = static_cast<uint8_t>(layout.depth);
  header[9] = kColourTypes[layout.channels];
  header[10] = header[11] = header[12] = 0;  // deflate, adaptive filters, not interlaced
  const std::string failed = "the file could not be written";
  if (!send(Bytes(kSignature, 8)) || !SendChunk(send, "IHDR", Bytes(header, 13))) return failed;

  std::vector<uLong> sums(geometry.pieces);
  const PiecePipeline::NewMaker newMaker = [&]() -> PiecePipeline::Maker {
    auto maker = std::make_shared<PieceMaker>(image, layout, geometry, level, sums);
    return [maker](uint32_t piece, std::vector<uint8_t>& bytes) { return maker->Make(piece, bytes); };
  };
  PiecePipeline pipeline(newMaker, geometry.pieces, WriterThreads(options.threads, geometry.pieces));
  std::vector<uint8_t> data = ZlibHeader(level), piece;
  uLong sum = adler32(0, nullptr, 0);
  for (uint32_t p = 0; p < geometry.pieces; ++p) {
    if (std::string why = pipeline.Take(p, piece); !why.empty()) return why;
    sum = adler32_combine(sum, sums[p], static_cast<z_off_t>(geometry.FilteredBytes(p, image.height)));
    data.insert(data.end(), piece.begin(), piece.end());
    if (p + 1 == geometry.pieces) {
      data.resize(data.size() + 4);
      PutBig32(data.data() + data.size() - 4, static_cast<uint32_t>(sum));
    }
    if (!SendChunk(send, "IDAT", data)) return failed;
    data.clear();
  }
  if (!SendChunk(send, "IEND", {}) || (splicer && !splicer->Finish())) return failed;
  NoteLeftOut(kind, dropped, options);
  return {};
}

}  // namespace vx::app
