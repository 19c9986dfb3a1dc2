#include "tiff_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <libdeflate.h>
#include <tiffio.h>

#include "image_kinds.h"
#include "piece_pipeline.h"
#include "tiff_exif.h"

namespace vx::app {

namespace {

constexpr uint32_t kRowsPerStrip = 32;
// Classic TIFF addresses 4 GiB; larger files are written as BigTIFF.
constexpr uint64_t kClassicTiffBytes = (uint64_t{1} << 32) - (uint64_t{1} << 26);

uint16_t CompressionTag(const std::string& name) {
  if (name == "deflate") return COMPRESSION_ADOBE_DEFLATE;
  if (name == "lzw") return COMPRESSION_LZW;
  if (name == "packbits") return COMPRESSION_PACKBITS;
  return COMPRESSION_NONE;
}

// The horizontal predictor on one row of samples of type T: each sample minus the one a pixel
// before it.
template <typename T>
void DifferenceRow(uint8_t* row, size_t samples, size_t channels) {
  for (size_t i = samples; i-- > channels;) {
    T value, before;
    std::memcpy(&value, row + i * sizeof(T), sizeof(T));
    std::memcpy(&before, row + (i - channels) * sizeof(T), sizeof(T));
    value = static_cast<T>(value - before);
    std::memcpy(row + i * sizeof(T), &value, sizeof(T));
  }
}

// The floating-point predictor on one row of 32-bit samples: the samples' bytes regrouped
// from the most to the least significant, then each byte minus the one a pixel before it.
void FloatDifferenceRow(uint8_t* row, size_t samples, size_t channels, std::vector<uint8_t>& scratch) {
  scratch.assign(row, row + samples * 4);
  for (size_t i = 0; i < samples; ++i) {
    for (size_t b = 0; b < 4; ++b) row[(3 - b) * samples + i] = scratch[4 * i + b];  // the host is little-endian
  }
  DifferenceRow<uint8_t>(row, samples * 4, channels);
}

// The rows of the picture that strips are made of: the image's own, or for a picture that
// comes row by row, each strip's rows as they were handed in (in the image's layout).
struct StripSource {
  const Image& header;  // the picture's size, channels and depth; its samples when `whole`
  const bool whole;
  const uint32_t rowsPerStrip;
  std::vector<std::vector<uint8_t>>& given;  // strip by strip, when not whole
};

// The file's bytes of one strip: its rows in the file's layout, for deflate predicted and
// compressed.
class StripMaker {
 public:
  StripMaker(const StripSource& source, const Layout& layout, uint16_t compression, int level)
      : source_(source), layout_(layout), compression_(compression), level_(level),
        rowSamples_(static_cast<size_t>(source.header.width) * static_cast<size_t>(layout.channels)),
        rowBytes_(rowSamples_ * static_cast<size_t>(layout.depth / 8)) {}
  StripMaker(const StripMaker&) = delete;
  StripMaker& operator=(const StripMaker&) = delete;
  ~StripMaker() {
    if (compressor_ != nullptr) libdeflate_free_compressor(compressor_);
  }

  // "" or the reason.
  std::string Make(uint32_t strip, std::vector<uint8_t>& out) {
    const Image& header = source_.header;
    const int32_t top = static_cast<int32_t>(strip * source_.rowsPerStrip);
    const int32_t end = std::min<int32_t>(header.height, top + static_cast<int32_t>(source_.rowsPerStrip));
    rows_.resize(static_cast<size_t>(end - top) * rowBytes_);
    for (int32_t y = top; y < end; ++y) {
      uint8_t* into = rows_.data() + static_cast<size_t>(y - top) * rowBytes_;
      const void* row =
          source_.whole
              ? FileRow(header, layout_, y, row_)
              : FileRowOf(header, source_.given[strip].data() + static_cast<size_t>(y - top) * header.RowBytes(), nullptr,
                          layout_, row_);
      std::memcpy(into, row, rowBytes_);
      if (compression_ != COMPRESSION_ADOBE_DEFLATE) continue;
      const size_t channels = static_cast<size_t>(layout_.channels);
      if (layout_.depth == 8) DifferenceRow<uint8_t>(into, rowSamples_, channels);
      if (layout_.depth == 16) DifferenceRow<uint16_t>(into, rowSamples_, channels);
      if (layout_.depth == 32) FloatDifferenceRow(into, rowSamples_, channels, row_);
    }
    if (compression_ != COMPRESSION_ADOBE_DEFLATE) {
      out.swap(rows_);
      return {};
    }
    if (compressor_ == nullptr) compressor_ = libdeflate_alloc_compressor(level_);
    if (compressor_ == nullptr) return "not enough memory";
    out.resize(libdeflate_zlib_compress_bound(compressor_, rows_.size()));
    const size_t size = libdeflate_zlib_compress(compressor_, rows_.data(), rows_.size(), out.data(), out.size());
    if (size == 0) return "the deflate encoder failed";
    out.resize(size);
    return {};
  }

 private:
  const StripSource& source_;
  const Layout& layout_;
  const uint16_t compression_;
  const int level_;
  const size_t rowSamples_, rowBytes_;
  std::vector<uint8_t> rows_, row_;
  libdeflate_compressor* compressor_ = nullptr;
};

void PutTags(TIFF* tif, const Image& image, const Layout& layout, uint16_t compression, uint32_t rowsPerStrip,
             const WriteOptions& o, const ExifDirectories& exif) {
  const bool alpha = layout.channels == 2 || layout.channels == 4;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(image.width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(image.height));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(layout.depth));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(layout.channels));
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, layout.depth == 32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, layout.channels >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  if (compression == COMPRESSION_ADOBE_DEFLATE || compression == COMPRESSION_LZW) {
    TIFFSetField(tif, TIFFTAG_PREDICTOR, layout.depth == 32 ? PREDICTOR_FLOATINGPOINT : PREDICTOR_HORIZONTAL);
  }
  if (alpha) {
    const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t{1}, extra);
  }
  TIFFSetField(tif, TIFFTAG_DATETIME, TimeOfWriting().c_str());
  const ImageMetadata& m = image.metadata;
  TIFFSetField(tif, TIFFTAG_ORIENTATION, static_cast<uint16_t>(o.strip ? 1 : m.orientation));
  if (o.strip) return;
  if (!m.icc.empty()) TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(m.icc.size()), m.icc.data());
  if (!m.xmp.empty()) TIFFSetField(tif, TIFFTAG_XMLPACKET, static_cast<uint32_t>(m.xmp.size()), m.xmp.data());
  if (!m.iptc.empty()) {
    std::vector<uint8_t> padded = m.iptc;  // readers expect whole four-byte units
    padded.resize((padded.size() + 3) / 4 * 4, 0);
    TIFFSetField(tif, TIFFTAG_RICHTIFFIPTC, static_cast<uint32_t>(padded.size()), padded.data());
  }
  if (m.xResolution > 0 && m.yResolution > 0) {
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(m.xResolution));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(m.yResolution));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT,
                 m.resolutionUnit == 1 ? RESUNIT_INCH : m.resolutionUnit == 2 ? RESUNIT_CENTIMETER : RESUNIT_NONE);
  }
  for (const ExifEntry& e : exif.First()) {
    if (IsFirstDirectoryText(e.tag)) SetEntry(tif, e);
  }
  for (const auto& [keyword, text] : m.texts) {
    if (keyword == "Description" || keyword == "Comment") TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, text.c_str());
  }
}

std::string WriteFailure() {
  return errno != 0 ? std::string("cannot write: ") + std::strerror(errno) : "cannot write the TIFF file";
}

// Rows of a strip: 32, or fewer for rows so wide that a strip would pass 1 MiB, so that the
// strips in flight stay a few megabytes for any width.
uint32_t RowsPerStrip(const Image& header, const Layout& layout) {
  constexpr uint64_t kStripBytes = uint64_t{1} << 20;
  const uint64_t rowBytes = uint64_t(header.width) * uint64_t(layout.channels) * uint64_t(layout.depth / 8);
  return static_cast<uint32_t>(std::clamp<uint64_t>(kStripBytes / std::max<uint64_t>(rowBytes, 1), 1, kRowsPerStrip));
}

}  // namespace

struct TiffWriter::Parts {
  Parts(const Image& header, const Layout& layout, uint16_t compression, int level, uint32_t rowsPerStrip, bool whole,
        int threads)
      : strips((static_cast<uint32_t>(header.height) + rowsPerStrip - 1) / rowsPerStrip),
        given(whole ? 0 : strips),
        source{header, whole, rowsPerStrip, given},
        pipeline(
            [this, &layout, compression, level]() -> PiecePipeline::Maker {
              auto maker = std::make_shared<StripMaker>(source, layout, compression, level);
              return [maker](uint32_t s, std::vector<uint8_t>& bytes) { return maker->Make(s, bytes); };
            },
            strips, WriterThreads(threads, strips), whole) {}
  const uint32_t strips;
  std::vector<std::vector<uint8_t>> given;
  const StripSource source;
  PiecePipeline pipeline;
};

TiffWriter::TiffWriter(const Image& header, const WriteOptions& options) : header_(header), options_(options) {}

TiffWriter::~TiffWriter() {
  parts_.reset();
  if (tif_ != nullptr) TIFFClose(tif_);
}

std::string TiffWriter::Open(const std::string& fileName, bool whole) {
  whole_ = whole;
  const FileKind& kind = *FindKind("tiff");
  if (std::string why = PlanLayout(kind, header_, options_, layout_); !why.empty()) return error_ = why;
  const Compression chosen = ChosenCompression(kind, options_);
  compression_ = CompressionTag(chosen.name);
  const uint64_t sampleBytes = uint64_t(header_.width) * uint64_t(header_.height) * uint64_t(layout_.channels) *
                               uint64_t(layout_.depth / 8);
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  errno = 0;
  tif_ = TIFFOpen(fileName.c_str(), sampleBytes > kClassicTiffBytes ? "w8" : "w");
  if (tif_ == nullptr) return error_ = WriteFailure();
  exif_ = std::make_unique<ExifDirectories>(options_.strip ? std::vector<uint8_t>() : header_.metadata.exif);
  rowsPerStrip_ = RowsPerStrip(header_, layout_);
  PutTags(tif_, header_, layout_, compression_, rowsPerStrip_, options_, *exif_);
  parts_ = std::make_unique<Parts>(header_, layout_, compression_, chosen.level, rowsPerStrip_, whole, options_.threads);
  return {};
}

std::string TiffWriter::WriteStrip() {
  std::vector<uint8_t> bytes;
  if (std::string why = parts_->pipeline.Take(written_, bytes); !why.empty()) return why;
  if (!whole_) std::vector<uint8_t>().swap(parts_->given[written_]);
  // Deflate is compressed on the threads; the rest is libtiff's to encode.
  const bool raw = compression_ == COMPRESSION_ADOBE_DEFLATE || compression_ == COMPRESSION_NONE;
  const tmsize_t size = static_cast<tmsize_t>(bytes.size());
  const tmsize_t put = raw ? TIFFWriteRawStrip(tif_, written_, bytes.data(), size)
                           : TIFFWriteEncodedStrip(tif_, written_, bytes.data(), size);
  if (put < 0) return WriteFailure();
  ++written_;
  return {};
}

std::string TiffWriter::Take(const uint8_t* row) {
  if (!error_.empty()) return error_;
  if (whole_ || rowsTaken_ >= header_.height) return error_ = "more rows than the picture has";
  const uint32_t strip = static_cast<uint32_t>(rowsTaken_) / rowsPerStrip_;
  // A strip's rows go to the threads when the oldest strip in flight leaves room for them.
  if (strip >= written_ + parts_->pipeline.Window()) {
    if (std::string why = WriteStrip(); !why.empty()) return error_ = why;
  }
  std::vector<uint8_t>& rows = parts_->given[strip];
  rows.insert(rows.end(), row, row + header_.RowBytes());
  ++rowsTaken_;
  if (rowsTaken_ % static_cast<int32_t>(rowsPerStrip_) == 0 || rowsTaken_ == header_.height) {
    parts_->pipeline.Offer(strip + 1);
  }
  return {};
}

std::string TiffWriter::Close() {
  if (!error_.empty()) return error_;
  if (!whole_ && rowsTaken_ < header_.height) {
    return error_ = "the picture ended after " + std::to_string(rowsTaken_) + " rows";
  }
  while (written_ < parts_->strips) {
    if (std::string why = WriteStrip(); !why.empty()) return error_ = why;
  }
  parts_.reset();
  std::string why;
  if (TIFFWriteDirectory(tif_) == 0) why = WriteFailure();
  if (why.empty() && (!exif_->Exif().empty() || !exif_->Gps().empty()) && !PutExifDirectories(tif_, *exif_)) {
    why = WriteFailure();
  }
  TIFFClose(tif_);
  tif_ = nullptr;
  return error_ = why;
}

uint64_t TiffWriterMemory(const Image& header, const WriteOptions& options) {
  Layout layout;
  if (!PlanLayout(*FindKind("tiff"), header, options, layout).empty()) return 0;
  const uint64_t rows = RowsPerStrip(header, layout);
  const uint64_t taken = rows * header.RowBytes();
  const uint64_t made = rows * uint64_t(header.width) * uint64_t(layout.channels) * uint64_t(layout.depth / 8);
  const uint64_t threads = static_cast<uint64_t>(WriterThreads(options.threads, UINT32_MAX));
  // Each strip in the window: its rows as taken, then as made and compressed (at most a little
  // more than made); each thread's maker holds a strip's rows and a row besides.
  return 4 * threads * (taken + 2 * made) + threads * (made + taken);
}

std::string WriteTiff(const std::string& fileName, const Image& image, const WriteOptions& options) {
  TiffWriter writer(image, options);
  if (std::string why = writer.Open(fileName, true); !why.empty()) return why;
  return writer.Close();
}

}  // namespace vx::app
