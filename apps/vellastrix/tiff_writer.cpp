#include "tiff_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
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

// The file's bytes of one strip: its rows in the file's layout, for deflate predicted and
// compressed.
class StripMaker {
 public:
  StripMaker(const Image& image, const Layout& layout, uint16_t compression, int level)
      : image_(image), layout_(layout), compression_(compression), level_(level),
        rowSamples_(static_cast<size_t>(image.width) * static_cast<size_t>(layout.channels)),
        rowBytes_(rowSamples_ * static_cast<size_t>(layout.depth / 8)) {}
  StripMaker(const StripMaker&) = delete;
  StripMaker& operator=(const StripMaker&) = delete;
  ~StripMaker() {
    if (compressor_ != nullptr) libdeflate_free_compressor(compressor_);
  }

  // "" or the reason.
  std::string Make(uint32_t strip, std::vector<uint8_t>& out) {
    const int32_t top = static_cast<int32_t>(strip * kRowsPerStrip);
    const int32_t end = std::min<int32_t>(image_.height, top + static_cast<int32_t>(kRowsPerStrip));
    rows_.resize(static_cast<size_t>(end - top) * rowBytes_);
    for (int32_t y = top; y < end; ++y) {
      uint8_t* into = rows_.data() + static_cast<size_t>(y - top) * rowBytes_;
      std::memcpy(into, FileRow(image_, layout_, y, row_), rowBytes_);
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
  const Image& image_;
  const Layout& layout_;
  const uint16_t compression_;
  const int level_;
  const size_t rowSamples_, rowBytes_;
  std::vector<uint8_t> rows_, row_;
  libdeflate_compressor* compressor_ = nullptr;
};


std::string DateTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[20];
  std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &local);
  return text;
}

void PutTags(TIFF* tif, const Image& image, const Layout& layout, uint16_t compression, const WriteOptions& o,
             const ExifDirectories& exif) {
  const bool alpha = layout.channels == 2 || layout.channels == 4;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(image.width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(image.height));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(layout.depth));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(layout.channels));
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, layout.depth == 32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, layout.channels >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kRowsPerStrip);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  if (compression == COMPRESSION_ADOBE_DEFLATE || compression == COMPRESSION_LZW) {
    TIFFSetField(tif, TIFFTAG_PREDICTOR, layout.depth == 32 ? PREDICTOR_FLOATINGPOINT : PREDICTOR_HORIZONTAL);
  }
  if (alpha) {
    const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t{1}, extra);
  }
  TIFFSetField(tif, TIFFTAG_DATETIME, DateTime().c_str());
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

}  // namespace

std::string WriteTiff(const std::string& fileName, const Image& image, const WriteOptions& options) {
  const FileKind& kind = *FindKind("tiff");
  Layout layout;
  if (std::string why = PlanLayout(kind, image, options, layout); !why.empty()) return why;
  const Compression chosen = ChosenCompression(kind, options);
  const uint16_t compression = CompressionTag(chosen.name);
  const uint64_t sampleBytes = uint64_t(image.width) * uint64_t(image.height) * uint64_t(layout.channels) *
                               uint64_t(layout.depth / 8);
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  errno = 0;
  const std::unique_ptr<TIFF, decltype(&TIFFClose)> file(
      TIFFOpen(fileName.c_str(), sampleBytes > kClassicTiffBytes ? "w8" : "w"), TIFFClose);
  TIFF* tif = file.get();
  if (tif == nullptr) return WriteFailure();
  const std::vector<uint8_t> none;
  const ExifDirectories exif(options.strip ? none : image.metadata.exif);
  PutTags(tif, image, layout, compression, options, exif);

  const uint32_t strips = (static_cast<uint32_t>(image.height) + kRowsPerStrip - 1) / kRowsPerStrip;
  // Deflate is compressed here, on the threads; the rest is libtiff's to encode.
  const bool raw = compression == COMPRESSION_ADOBE_DEFLATE || compression == COMPRESSION_NONE;
  std::string why;
  {
    const PiecePipeline::NewMaker newMaker = [&]() -> PiecePipeline::Maker {
      auto maker = std::make_shared<StripMaker>(image, layout, compression, chosen.level);
      return [maker](uint32_t s, std::vector<uint8_t>& bytes) { return maker->Make(s, bytes); };
    };
    PiecePipeline pipeline(newMaker, strips, WriterThreads(options.threads, strips));
    std::vector<uint8_t> bytes;
    for (uint32_t s = 0; s < strips && why.empty(); ++s) {
      why = pipeline.Take(s, bytes);
      if (!why.empty()) break;
      const tmsize_t size = static_cast<tmsize_t>(bytes.size());
      const tmsize_t put = raw ? TIFFWriteRawStrip(tif, s, bytes.data(), size)
                               : TIFFWriteEncodedStrip(tif, s, bytes.data(), size);
      if (put < 0) why = WriteFailure();
    }
  }
  if (why.empty() && TIFFWriteDirectory(tif) == 0) why = WriteFailure();
  if (why.empty() && (!exif.Exif().empty() || !exif.Gps().empty()) && !PutExifDirectories(tif, exif)) {
    why = WriteFailure();
  }
  return why;
}

}  // namespace vx::app
