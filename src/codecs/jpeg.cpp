/*
 * Converts between level 0 of an ImagePyramid and JPEG streams in memory with libjpeg, and writes
 * encoded images and thumbnail blocks to files. Each operation allocates one zeroed job holding
 * the library object, its error trap, a staging buffer and the caller's byte range; the callbacks
 * reach it through client_data. EncodeJpeg and DecodeJpeg set the jump target, call RunEncode or
 * RunDecode, and then release the job on one path, whether the run returned or a library error
 * jumped out. The two file writers encode completely into memory first, so a failed encoding puts
 * no partial stream in the file.
 */
#include "codecs/jpeg.h"

#include <csetjmp>
#include <cstdio>  // libjpeg's header needs FILE
#include <cstdlib>
#include <cstring>

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

namespace vx {

namespace {

// ---------------------------------------------------------------------------------------------
// Quantisation tables: one luminance and one chrominance table per quality decile. Decile 8
// is the program's own; decile 0 is the JPEG standard's example tables at 125 percent; the
// deciles between go in even steps from 0 to 8, and decile 9 is decile 8 halved (rounding up).

constexpr uint16_t kDecile8[2][64] = {
    {2, 2, 2, 2, 3,  4,  5,  6,  2, 2, 2, 2, 3,  4,  5,  6,  2, 2, 2, 2, 4,  5,  7,  9,
     2, 2, 2, 4, 5,  7,  9,  12, 3, 3, 4, 5, 8,  13, 12, 12, 4, 4, 5, 7, 13, 12, 12, 12,
     5, 5, 7, 9, 12, 12, 12, 12, 6, 6, 9, 12, 12, 12, 12, 12},
    {3,  3,  5,  9,  10, 15, 15, 15, 3,  4,  6,  13, 14, 12, 12, 12, 5,  6,  9,  14, 12, 12,
     12, 12, 9,  13, 14, 12, 12, 12, 12, 12, 10, 14, 12, 12, 12, 12, 12, 12, 15, 12, 12, 12,
     12, 12, 12, 12, 15, 12, 12, 12, 12, 12, 12, 12, 15, 12, 12, 12, 12, 12, 12, 12},
};

// Both sets are in row order, not zigzag order, as jpeg_add_quant_table expects.
constexpr uint16_t kStandardTables[2][64] = {
    {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
     14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
     18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
     49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99},
    {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
     99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
     99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99},
};

struct QuantTables {
  uint16_t value[10][2][64];
};

constexpr QuantTables BuildQuantTables() {
  QuantTables tables{};
  for (int slot = 0; slot < 2; ++slot) {
    for (int i = 0; i < 64; ++i) {
      // Scales by 1.25 with rounding: 16 gives (2000 + 50) / 100 = 20.
      const int coarse = (kStandardTables[slot][i] * 125 + 50) / 100;
      const int fine = kDecile8[slot][i];
      for (int decile = 0; decile <= 8; ++decile) {
        // The + 4 rounds to nearest. For the first luminance entry, coarse 20 and fine 2, decile 5
        // gives (60 + 10 + 4) / 8 = 9. Deciles 0 and 8 come out as exactly coarse and fine.
        tables.value[decile][slot][i] =
            static_cast<uint16_t>((coarse * (8 - decile) + fine * decile + 4) / 8);
      }
      // Rounding up turns 5 into 3 and keeps every entry at 1 or more; a divisor of 0 would be
      // invalid.
      tables.value[9][slot][i] = static_cast<uint16_t>((fine + 1) / 2);
    }
  }
  return tables;
}

constexpr QuantTables kQuantTables = BuildQuantTables();
static_assert(kQuantTables.value[0][0][0] == 20 && kQuantTables.value[0][1][0] == 21);
static_assert(kQuantTables.value[8][0][63] == 12 && kQuantTables.value[8][1][0] == 3);

// Memory the decoder may take for a stream; a forged header asking for more fails cleanly.
constexpr long kDecoderMemoryLimit = 256L << 20;

// ---------------------------------------------------------------------------------------------
// Error handling. An error raised by the library jumps back to the operation's entry, which
// destroys the library object. Everything the library touches lives in one heap record of
// plain C data, so the jump crosses no object that needs destroying.

struct ErrorTrap {
  jpeg_error_mgr manager;  // first: the library's err pointer is the trap's address
  std::jmp_buf jump;
};

extern "C" {

// The library requires error_exit not to return. The cast from err to ErrorTrap holds only while
// manager is the first member.
[[noreturn]] static void TrapError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorTrap*>(info->err)->jump, 1);
}
// Warnings are dropped along with trace messages, so a damaged stream that libjpeg can patch over
// still counts as decoded.
static void IgnoreMessage(j_common_ptr, int) {}
static void IgnoreOutput(j_common_ptr) {}

}  // extern "C"

// Must run before the library object is created, because creation can itself raise an error.
// jpeg_std_error fills in every handler, so the three replacements have to follow it.
void InstallTrap(ErrorTrap* trap, jpeg_error_mgr** err) {
  *err = jpeg_std_error(&trap->manager);
  trap->manager.error_exit = TrapError;
  trap->manager.emit_message = IgnoreMessage;
  trap->manager.output_message = IgnoreOutput;
}

// ---------------------------------------------------------------------------------------------
// Encoder: the library writes into a 4096-byte staging buffer that is appended to the caller's
// buffer each time it is full, and once more at the end.

struct EncodeJob {
  jpeg_compress_struct info;
  ErrorTrap trap;
  jpeg_destination_mgr destination;
  JOCTET staging[kJpegStagingBytes];
  uint8_t* out;
  size_t capacity;
  // Bytes already moved to out; those still in staging are not counted.
  size_t length;
  JSAMPLE* row;
  // Set only after jpeg_finish_compress has returned, so a jump at any earlier point leaves it
  // false and EncodeJpeg returns 0.
  bool finished;
};

EncodeJob* JobOf(j_compress_ptr info) { return static_cast<EncodeJob*>(info->client_data); }

void Append(j_compress_ptr info, size_t count) {
  EncodeJob* job = JobOf(info);
  // length never exceeds capacity, so the subtraction cannot wrap. Output that does not fit ends
  // the whole encoding through the error jump, never as a shortened stream.
  if (count > job->capacity - job->length) ERREXIT(info, JERR_FILE_WRITE);
  std::memcpy(job->out + job->length, job->staging, count);
  job->length += count;
}

extern "C" {

static void InitDestination(j_compress_ptr info) {
  EncodeJob* job = JobOf(info);
  job->destination.next_output_byte = job->staging;
  job->destination.free_in_buffer = kJpegStagingBytes;
}

static boolean EmptyOutputBuffer(j_compress_ptr info) {
  // The whole buffer is written without consulting free_in_buffer, which libjpeg does not promise
  // to be up to date at this call.
  Append(info, kJpegStagingBytes);
  InitDestination(info);
  return TRUE;
}

static void TermDestination(j_compress_ptr info) {
  // Only the used part goes out: with 1000 of 4096 bytes free, 3096 are appended.
  Append(info, kJpegStagingBytes - JobOf(info)->destination.free_in_buffer);
}

}  // extern "C"

void WriteMarker(j_compress_ptr info, int marker, const void* data, size_t length) {
  // A marker's length field has 16 bits, so data has an upper limit. Empty or oversized data is
  // left out silently and the encoding carries on.
  if (data == nullptr || length == 0 || length > kJpegMaxMarkerData) return;
  jpeg_write_marker(info, marker, static_cast<const JOCTET*>(data),
                    static_cast<unsigned int>(length));
}

void WriteBlockMarker(j_compress_ptr info, int marker, const MetadataBlock* block) {
  if (block != nullptr && block->size > 0) {
    WriteMarker(info, marker, block->data, static_cast<size_t>(block->size));
  }
}

JSAMPLE ToSample(float component) {
  // Written as a negated comparison because NaN fails every comparison; converting NaN to an
  // integer would be undefined. The scaling below truncates, so 0.5 becomes 127.
  if (!(component > 0.0f)) return 0;  // negative values and NaN
  if (component > 1.0f) component = 1.0f;
  return static_cast<JSAMPLE>(component * 255.0f);
}

void RunEncode(EncodeJob* job, const ImagePyramid& image, const Rect& rect, int quality,
               const MetadataBlock* exif, const MetadataBlock* iptc) {
  jpeg_compress_struct* info = &job->info;
  InstallTrap(&job->trap, &info->err);
  // Set before creation: jpeg_create_compress clears the structure but preserves err and
  // client_data.
  info->client_data = job;
  jpeg_create_compress(info);
  job->destination.init_destination = InitDestination;
  job->destination.empty_output_buffer = EmptyOutputBuffer;
  job->destination.term_destination = TermDestination;
  info->dest = &job->destination;

  // A 10-pixel side is encoded as 16, so the loop below reads 6 pixels past the rectangle.
  // EncodeJpeg sizes the row buffer with the same function, and the two must stay in step.
  const int32_t width = JpegEncodedSide(rect.Width());
  const int32_t height = JpegEncodedSide(rect.Height());
  info->image_width = static_cast<JDIMENSION>(width);
  info->image_height = static_cast<JDIMENSION>(height);
  info->input_components = 3;
  info->in_color_space = JCS_RGB;
  // Needs the component count and colour space set above, and resets sampling and quantisation, so
  // the program's own choices come after it.
  jpeg_set_defaults(info);
  info->data_precision = 8;
  info->optimize_coding = TRUE;

  if (quality < 0) quality = 0;
  if (quality > 99) quality = 99;
  // Below 50 the luminance has twice the chrominance resolution each way (4:2:0); from 50 on both
  // are full. Quality 49 thus uses decile 4 with halved colour, 50 decile 5 with full colour.
  const int lumaSampling = quality < 50 ? 2 : 1;
  info->comp_info[0].h_samp_factor = lumaSampling;
  info->comp_info[0].v_samp_factor = lumaSampling;
  for (int c = 1; c < 3; ++c) {
    info->comp_info[c].h_samp_factor = 1;
    info->comp_info[c].v_samp_factor = 1;
  }
  for (int slot = 0; slot < 2; ++slot) {
    unsigned int table[64];
    const uint16_t* values = JpegQuantTable(quality / 10, slot);
    for (int i = 0; i < 64; ++i) table[i] = values[i];
    // A scale of 100 keeps the table values as they are. The largest is 151, from 121 at 125
    // percent, so they fit baseline's 8 bits.
    jpeg_add_quant_table(info, slot, table, 100, FALSE);
  }

  jpeg_start_compress(info, TRUE);
  // Extra markers are accepted only between jpeg_start_compress and the first scanline. The
  // comment includes its terminating zero, hence the + 1.
  const char* url = MakerUrl();
  WriteMarker(info, JPEG_COM, url, std::strlen(url) + 1);
  WriteBlockMarker(info, JPEG_APP0 + 1, exif);
  WriteBlockMarker(info, JPEG_APP0 + 13, iptc);

  JSAMPROW rows[1] = {job->row};
  for (int32_t y = 0; y < height; ++y) {
    JSAMPLE* sample = job->row;
    for (int32_t x = 0; x < width; ++x) {
      const Rgba pixel = image.ReadPixel(0, rect.left + x, rect.top + y);
      *sample++ = ToSample(pixel.red);
      *sample++ = ToSample(pixel.green);
      *sample++ = ToSample(pixel.blue);
    }
    jpeg_write_scanlines(info, rows, 1);
  }
  jpeg_finish_compress(info);
  job->finished = true;
}

// ---------------------------------------------------------------------------------------------
// Decoder: the caller's bytes are handed to the library in 4096-byte chunks copied into a
// staging buffer; asking for a chunk beyond the end of the bytes is an error.

struct DecodeJob {
  jpeg_decompress_struct info;
  ErrorTrap trap;
  jpeg_source_mgr source;
  JOCTET staging[kJpegStagingBytes];
  const uint8_t* data;
  size_t length;
  size_t offset;
  JSAMPLE* row;
  // Preset to failure by DecodeJpeg, so a library error needs no extra handling to be reported.
  int result;
};

DecodeJob* JobOf(j_decompress_ptr info) { return static_cast<DecodeJob*>(info->client_data); }

extern "C" {

// Nothing to do: the zeroed job starts with bytes_in_buffer at 0, so the first read calls
// FillInputBuffer.
static void InitSource(j_decompress_ptr) {}
static void TermSource(j_decompress_ptr) {}

static boolean FillInputBuffer(j_decompress_ptr info) {
  DecodeJob* job = JobOf(info);
  const size_t remaining = job->length - job->offset;
  // Truncated streams fail here, since no artificial end marker is supplied. 10000 bytes arrive as
  // chunks of 4096, 4096 and 1808, and a further request raises the error.
  if (remaining == 0) ERREXIT(info, JERR_FILE_READ);
  const size_t chunk = remaining < kJpegStagingBytes ? remaining : kJpegStagingBytes;
  std::memcpy(job->staging, job->data + job->offset, chunk);
  job->offset += chunk;
  job->source.next_input_byte = job->staging;
  job->source.bytes_in_buffer = chunk;
  return TRUE;
}

static void SkipInputData(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* source = &JobOf(info)->source;
  size_t left = static_cast<size_t>(count);
  // Skipping 5000 bytes with 1000 buffered leaves 4000, refills, and ends with 96 of 4096 unread.
  // A skip past the end stops through FillInputBuffer's error.
  while (left > source->bytes_in_buffer) {
    left -= source->bytes_in_buffer;
    FillInputBuffer(info);
  }
  source->next_input_byte += left;
  source->bytes_in_buffer -= left;
}

}  // extern "C"

void StorePixel(ImagePyramid& image, int32_t x, int32_t y, JSAMPLE red, JSAMPLE green,
                JSAMPLE blue) {
  if (image.PixelType() == kPixel8) {
    // Packed directly, so that every byte arrives exactly as decoded.
    if (x < 0 || y < 0 || x > image.LastColumn(0) || y > image.LastRow(0)) return;
    // Red sits in the highest byte and opaque alpha in the lowest. The word is copied in native
    // byte order, so on a little-endian machine alpha comes first in memory.
    const uint32_t word = static_cast<uint32_t>(red) << 24 | static_cast<uint32_t>(green) << 16 |
                          static_cast<uint32_t>(blue) << 8 | 0xFFu;
    std::memcpy(image.PixelAddress(0, x, y), &word, sizeof word);
    return;
  }
  image.WritePixel(0, x, y, Rgba{red / 255.0f, green / 255.0f, blue / 255.0f, 1.0f});
}

void RunDecode(DecodeJob* job, ImagePyramid& image, const Rect& rect) {
  jpeg_decompress_struct* info = &job->info;
  InstallTrap(&job->trap, &info->err);
  info->client_data = job;
  jpeg_create_decompress(info);
  // info->mem exists only once the object has been created, so the limit cannot be set earlier.
  info->mem->max_memory_to_use = kDecoderMemoryLimit;
  job->source.init_source = InitSource;
  job->source.fill_input_buffer = FillInputBuffer;
  job->source.skip_input_data = SkipInputData;
  job->source.resync_to_restart = jpeg_resync_to_restart;
  job->source.term_source = TermSource;
  info->src = &job->source;

  jpeg_read_header(info, TRUE);
  // A four-component stream, for example, leaves the image untouched and still reports
  // kJpegDecoded.
  if (info->num_components != 1 && info->num_components != 3) {
    job->result = kJpegDecoded;  // a kind of stream that stores nothing
    return;
  }
  jpeg_start_decompress(info);
  const int components = info->output_components;
  if (components != 1 && components != 3) {
    job->result = kJpegDecoded;
    return;
  }
  // Kept in the job so that DecodeJpeg frees it even after a jump.
  job->row = static_cast<JSAMPLE*>(
      std::malloc(static_cast<size_t>(info->output_width) * static_cast<size_t>(components)));
  if (job->row == nullptr) ERREXIT(info, JERR_OUT_OF_MEMORY);

  const int32_t rectWidth = rect.Width() > 0 ? rect.Width() : 0;
  // Nothing is scaled: in a 128-wide rectangle a 200-wide stream loses its right 72 columns, and a
  // 100-wide one leaves the last 28 as they were.
  const int32_t stored = static_cast<int64_t>(info->output_width) < rectWidth
                             ? static_cast<int32_t>(info->output_width)
                             : rectWidth;
  // Rows below the rectangle or the image would all be dropped: reading stops before them, so
  // that a header claiming a huge height costs nothing.
  const int64_t bottom = rect.bottom < image.Height() ? rect.bottom : image.Height();
  // May be zero or negative when the rectangle starts below the image; the loop then stores
  // nothing.
  const int64_t rowsWanted = bottom - rect.top;
  JSAMPROW rows[1] = {job->row};
  while (info->output_scanline < info->output_height &&
         static_cast<int64_t>(info->output_scanline) < rowsWanted) {
    const int32_t y = static_cast<int32_t>(info->output_scanline);
    // The source never suspends, so a call that returns no row is a failure, not a request to try
    // again.
    if (jpeg_read_scanlines(info, rows, 1) != 1) ERREXIT(info, JERR_FILE_READ);
    const JSAMPLE* sample = job->row;
    for (int32_t x = 0; x < stored; ++x, sample += components) {
      if (components == 3) {
        StorePixel(image, rect.left + x, rect.top + y, sample[0], sample[1], sample[2]);
      } else {
        StorePixel(image, rect.left + x, rect.top + y, sample[0], sample[0], sample[0]);
      }
    }
  }
  // libjpeg raises an error if it is asked to finish before all rows are read, so an early stop
  // leaves the cleanup to jpeg_destroy_decompress. An error while finishing leaves the result as
  // failed although the pixels are already stored.
  if (info->output_scanline == info->output_height) jpeg_finish_decompress(info);
  job->result = kJpegDecoded;
}

// A buffer of width x height x 6 bytes for the encoded sides of an image: always more than an
// encoding needs.
size_t EncodingCapacity(const ImagePyramid& image) {
  return static_cast<size_t>(JpegEncodedSide(image.Width())) *
         static_cast<size_t>(JpegEncodedSide(image.Height())) * 6;
}

}  // namespace

// Out-of-range deciles are clamped and any slot other than 0 means chrominance. The pointer is to
// 64 static entries that the caller must not free.
const uint16_t* JpegQuantTable(int decile, int slot) {
  if (decile < 0) decile = 0;
  if (decile > 9) decile = 9;
  return kQuantTables.value[decile][slot == 0 ? 0 : 1];
}

// Zero and negative sides also give 16. The encoder, its row buffer, the capacity estimate and the
// thumbnail header all rely on this one rule.
int32_t JpegEncodedSide(int32_t side) { return side < 16 ? 16 : side; }

size_t EncodeJpeg(const ImagePyramid& image, const Rect& rect, uint8_t* out, size_t capacity,
                  int quality, const MetadataBlock* exif, const MetadataBlock* iptc) {
  if (out == nullptr) return 0;
  // Zeroing matters: jpeg_destroy_compress does nothing on an object whose mem is null, so it may
  // be called even if the row allocation failed and nothing was created.
  auto* job = static_cast<EncodeJob*>(std::calloc(1, sizeof(EncodeJob)));
  if (job == nullptr) return 0;
  job->row = static_cast<JSAMPLE*>(std::malloc(static_cast<size_t>(JpegEncodedSide(rect.Width())) * 3));
  job->out = out;
  job->capacity = capacity;
  if (job->row != nullptr) {
    // This frame must stay live while RunEncode runs, since the trap jumps back into it. job is
    // not changed after setjmp, so its value is still defined after the jump.
    if (setjmp(job->trap.jump) == 0) RunEncode(job, image, rect, quality, exif, iptc);
  }
  jpeg_destroy_compress(&job->info);
  const size_t length = job->finished ? job->length : 0;
  std::free(job->row);
  std::free(job);
  return length;
}

// An image without pixels has its own result; other failures give kJpegDecodeFailed, possibly with
// the rows decoded so far already stored. Null data counts as length 0 and fails at the first
// read.
int DecodeJpeg(ImagePyramid& image, const Rect& rect, const uint8_t* data, size_t length) {
  if (!image.HasTiles() || image.Width() <= 0 || image.Height() <= 0) return kJpegNoPixels;
  auto* job = static_cast<DecodeJob*>(std::calloc(1, sizeof(DecodeJob)));
  if (job == nullptr) return kJpegDecodeFailed;
  job->data = data;
  job->length = data != nullptr ? length : 0;
  job->result = kJpegDecodeFailed;
  if (setjmp(job->trap.jump) == 0) RunDecode(job, image, rect);
  jpeg_destroy_decompress(&job->info);
  const int result = job->result;
  std::free(job->row);
  std::free(job);
  return result;
}

int WriteJpegFile(const ImagePyramid& image, FileHandle file, int quality,
                  const MetadataRecord* record) {
  if (!image.HasTiles()) return kFileWriteFailed;
  MetadataBlock exif;
  MetadataBlock iptc;
  if (record != nullptr) {
    BuildExifBlock(record, true, &exif);
    BuildIptcBlock(record, true, &iptc);
  }
  int result = kFileWriteFailed;
  const size_t capacity = EncodingCapacity(image);
  if (auto* buffer = static_cast<uint8_t*>(std::malloc(capacity))) {
    const size_t length =
        EncodeJpeg(image, image.LevelRectangle(0), buffer, capacity, quality, &exif, &iptc);
    if (length > 0) {
      result = WriteBytes(file, buffer, length);
      // Cut runs even after a failed write, but its result counts only if the write succeeded, so
      // the first error is the one returned.
      const int cut = Cut(file);
      if (result == kFileOk) result = cut;
    }
    std::free(buffer);
  }
  ReleaseBlock(&exif);
  ReleaseBlock(&iptc);
  return result;
}

int WriteThumbnailBlock(FileHandle file, const ImagePyramid* thumbnail) {
  if (thumbnail != nullptr && thumbnail->HasTiles()) {
    const size_t capacity = EncodingCapacity(*thumbnail);
    if (auto* buffer = static_cast<uint8_t*>(std::malloc(capacity))) {
      const size_t length = EncodeJpeg(*thumbnail, thumbnail->LevelRectangle(0), buffer, capacity,
                                       kThumbnailQuality, nullptr, nullptr);
      if (length > 0) {
        int result = kFileOk;
        // Holds the encoded sides, so that it matches the stream: a 100 x 10 thumbnail is recorded
        // as 1, 100, 16, length.
        const uint32_t header[4] = {1, static_cast<uint32_t>(JpegEncodedSide(thumbnail->Width())),
                                    static_cast<uint32_t>(JpegEncodedSide(thumbnail->Height())),
                                    static_cast<uint32_t>(length)};
        for (const uint32_t value : header) {
          if (const int r = Write32(file, value); r != kFileOk) result = r;
        }
        if (const int r = WriteBytes(file, buffer, length); r != kFileOk) result = r;
        std::free(buffer);
        return result;
      }
      std::free(buffer);
    }
  }
  // With no thumbnail, no memory or a failed encoding, a single 0 stands where the header's
  // leading 1 would be.
  return Write32(file, 0);
}

}  // namespace vx
