/*
 * Checks the JPEG encoder and decoder against each other, against the JPEG library and against
 * command-line tools. The helpers paint level 0 of an ImagePyramid, encode it to a byte vector,
 * and then either split the stream into markers to check its headers or decode it and compare
 * pixels within a tolerance, because JPEG is lossy. Grey, CMYK and progressive streams come from
 * the library itself, through LibraryStream. The last tests go through real files, and those that
 * need djpeg or exiftool are skipped when the tool is not installed. Metadata blocks are released
 * by the test that filled them.
 */
#include "codecs/jpeg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

#include "../util/temp_folder.h"
#include "platform/os.h"

namespace vx {
namespace {

using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------------------------------------
// Helpers

struct Pixel8 {
  // The components are int rather than uint8_t so that Near can subtract them and get negative
  // differences.
  int r, g, b, a;
};

void Fill(ImagePyramid& image, const std::function<Rgba(int32_t, int32_t)>& colour) {
  for (int32_t y = 0; y < image.Height(); ++y) {
    for (int32_t x = 0; x < image.Width(); ++x) image.WritePixel(0, x, y, colour(x, y));
  }
}

// Reads a pixel of any storage type as 0 to 255 values, rounding to nearest: a stored 0.5 gives
// 127.5 + 0.5 = 128.
Pixel8 At(const ImagePyramid& image, int32_t x, int32_t y) {
  const Rgba p = image.ReadPixel(0, x, y);
  auto byte = [&](float v) { return static_cast<int>(v * 255.0f + 0.5f); };
  return {byte(p.red), byte(p.green), byte(p.blue), byte(p.alpha)};
}

// Alpha is not compared, since JPEG does not carry it; tests that care about alpha check it
// separately.
bool Near(const Pixel8& a, const Pixel8& b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

std::string Show(const Pixel8& p) {
  return "(" + std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + ")";
}

// From coordinate 17 on a component exceeds 1.0 (17 / 16 = 1.0625), so larger images also feed
// out-of-range colours to WritePixel.
Rgba Gradient(int32_t x, int32_t y) { return {x / 16.0f, y / 16.0f, 0.5f, 1.0f}; }

// Allows six bytes for each encoded pixel, then shrinks the vector to what was written. The
// encoded side is used because small images grow: a 10 x 10 rectangle is encoded as 16 x 16, which
// gives 16 x 16 x 6 = 1536 bytes. If the encoder returns 0, the result is empty.
Bytes Encode(const ImagePyramid& image, const Rect& rect, int quality,
             const MetadataBlock* exif = nullptr, const MetadataBlock* iptc = nullptr) {
  Bytes out(static_cast<size_t>(JpegEncodedSide(rect.Width())) * JpegEncodedSide(rect.Height()) * 6);
  out.resize(EncodeJpeg(image, rect, out.data(), out.size(), quality, exif, iptc));
  return out;
}

Rect Whole(const ImagePyramid& image) { return image.LevelRectangle(0); }

// One segment of a stream; data leaves out the FF byte, the code and the two length bytes.
struct Marker {
  int code;
  Bytes data;
};

// The markers from SOI up to and including SOS; empty when the stream does not parse.
std::vector<Marker> Markers(const Bytes& s) {
  std::vector<Marker> markers;
  if (s.size() < 2 || s[0] != 0xFF || s[1] != 0xD8) return {};
  markers.push_back({0xD8, {}});
  size_t at = 2;
  // Four bytes are needed to read the FF, the code and the length.
  while (at + 4 <= s.size() && s[at] == 0xFF) {
    const int code = s[at + 1];
    const size_t length = static_cast<size_t>(s[at + 2] << 8 | s[at + 3]);
    // The length counts its own two bytes, so less than 2 is invalid. For FF FE 00 05 the data is
    // the three bytes from at + 4 up to at + 7, and the next marker starts at at + 7.
    if (length < 2 || at + 2 + length > s.size()) return {};
    markers.push_back({code, Bytes(s.begin() + at + 4, s.begin() + at + 2 + length)});
    at += 2 + length;
    // Compressed data follows the SOS header without any length, so walking by lengths has to end
    // here. For a stream that parses, SOS is therefore the last marker in the list.
    if (code == 0xDA) break;
  }
  return markers;
}

// The result points into the given vector, so callers keep that vector in a variable for as long
// as they use it.
const Marker* Find(const std::vector<Marker>& markers, int code) {
  for (const Marker& m : markers) {
    if (m.code == code) return &m;
  }
  return nullptr;
}

// The quantisation tables of a stream in natural order, by slot.
std::vector<std::vector<int>> StreamTables(const Bytes& stream) {
  // Maps the position in the stream to the natural index, row * 8 + column. The third value in the
  // stream, i = 2, belongs to index 8, the first column of the second row.
  static const int kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                  35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                  58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
  // No table entry can be -1, so a table missing from the stream never compares equal to an
  // expected one.
  std::vector<std::vector<int>> tables(2, std::vector<int>(64, -1));
  for (const Marker& m : Markers(stream)) {
    if (m.code != 0xDB) continue;
    size_t at = 0;
    // One segment may hold several tables one after the other, each with its own precision and
    // slot byte, so the loop runs to the end of the data.
    while (at < m.data.size()) {
      const int precision = m.data[at] >> 4;
      const int slot = m.data[at] & 15;
      ++at;
      for (int i = 0; i < 64; ++i) {
        // With a nonzero precision each entry takes two bytes, high byte first.
        const int value = precision ? m.data[at] << 8 | m.data[at + 1] : m.data[at];
        at += precision ? 2 : 1;
        if (slot < 2) tables[slot][kZigzag[i]] = value;
      }
    }
  }
  return tables;
}

// Streams of kinds the program does not write, made with the library directly.
Bytes LibraryStream(int width, int height, int components, J_COLOR_SPACE space, bool progressive,
                    int value) {
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  // The error handler has to be in place before jpeg_create_compress, which may already report
  // errors through it. The standard handler ends the process on a fatal error, which is acceptable
  // for input the tests choose themselves.
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* memory = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &memory, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  info.in_color_space = space;
  // The defaults depend on in_color_space, so they are set after it. The progressive script must
  // follow the defaults, which would otherwise reset it.
  jpeg_set_defaults(&info);
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  // Every sample of every component has the same value, so one row serves for the whole image.
  std::vector<JSAMPLE> row(static_cast<size_t>(width * components), static_cast<JSAMPLE>(value));
  JSAMPROW rows[1] = {row.data()};
  while (info.next_scanline < info.image_height) jpeg_write_scanlines(&info, rows, 1);
  jpeg_finish_compress(&info);
  // The library sets the final address and size when compression finishes, so the copy is made
  // after that and before the buffer is freed.
  Bytes stream(memory, memory + size);
  jpeg_destroy_compress(&info);
  // jpeg_mem_dest allocated this buffer with malloc and leaves it to the caller;
  // jpeg_destroy_compress does not free it.
  std::free(memory);
  return stream;
}

// The shell's "command -v" returns 0 when it finds the name, and its output is discarded.
bool HaveTool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// ---------------------------------------------------------------------------------------------
// The stream the encoder writes

TEST(JpegEncodeTest, MarkersComeRightAfterTheFileHeader) {
  ImagePyramid image;
  ASSERT_TRUE(image.Create(20, 20, kPixel8));
  Fill(image, Gradient);
  MetadataRecord record;
  AddKeyword(&record, "HDR");
  MetadataBlock exif;
  MetadataBlock iptc;
  ASSERT_GT(BuildExifBlock(&record, true, &exif), 0);
  ASSERT_GT(BuildIptcBlock(&record, true, &iptc), 0);

  const std::string url = MakerUrl();
  // The comment segment includes the terminating zero, hence the + 1.
  const Bytes comment(url.c_str(), url.c_str() + url.size() + 1);
  const auto markers = Markers(Encode(image, Whole(image), 80, &exif, &iptc));
  // Stops the test before the fixed indexes below could run past a list that is too short or
  // empty.
  ASSERT_GE(markers.size(), 6u);
  EXPECT_EQ(markers[0].code, 0xD8);
  EXPECT_EQ(markers[1].code, 0xE0);
  // The length 5 makes the string include the zero byte that ends the JFIF identifier.
  EXPECT_EQ(std::string(markers[1].data.begin(), markers[1].data.begin() + 5), std::string("JFIF", 5));
  EXPECT_EQ(markers[2].code, 0xFE);
  EXPECT_EQ(markers[2].data, comment);
  EXPECT_EQ(markers[3].code, 0xE1);
  EXPECT_EQ(markers[3].data, Bytes(exif.data, exif.data + exif.size));
  EXPECT_EQ(markers[4].code, 0xED);
  EXPECT_EQ(markers[4].data, Bytes(iptc.data, iptc.data + iptc.size));
  EXPECT_EQ(markers[5].code, 0xDB);  // the tables and the frame follow
  EXPECT_EQ(markers.back().code, 0xDA);

  // Without blocks only the comment is added.
  const auto plain = Markers(Encode(image, Whole(image), 80));
  ASSERT_GE(plain.size(), 4u);
  EXPECT_EQ(plain[2].code, 0xFE);
  EXPECT_EQ(plain[3].code, 0xDB);
  EXPECT_EQ(Find(plain, 0xE1), nullptr);
  EXPECT_EQ(Find(plain, 0xED), nullptr);

  // Marker data beyond 65533 bytes is left out; the stream is still written.
  MetadataBlock huge;
  // 70000 bytes cannot be described by a 16-bit segment length, which reaches 65535 and includes
  // its own two bytes. The block is filled in by hand because no builder here would produce one so
  // large.
  huge.data = static_cast<uint8_t*>(std::calloc(70000, 1));
  huge.capacity = huge.size = 70000;
  const auto withoutHuge = Markers(Encode(image, Whole(image), 80, &huge, &iptc));
  ASSERT_GE(withoutHuge.size(), 4u);
  // The IPTC segment moves up to the place the Exif segment would have had, directly after the
  // comment.
  EXPECT_EQ(withoutHuge[3].code, 0xED);
  ReleaseBlock(&huge);
  ReleaseBlock(&exif);
  ReleaseBlock(&iptc);
}

TEST(JpegEncodeTest, QualityPicksTablesAndSampling) {
  ImagePyramid image;
  ASSERT_TRUE(image.Create(32, 32, kPixel8));
  Fill(image, Gradient);
  struct Case {
    int quality;
    int decile;
    int lumaSampling;
  };
  // The table set is the quality divided by ten and limited to 0 to 9, so 49 gives 4, -5 gives 0
  // and 150 gives 9. Sampling changes at 50: below it luminance is 0x22, which stores chrominance
  // at half the width and height, and from 50 on it is 0x11, full resolution. The pair 49 and 50
  // pins that border.
  for (const Case c : {Case{80, 8, 0x11}, Case{40, 4, 0x22}, Case{50, 5, 0x11}, Case{49, 4, 0x22},
                       Case{-5, 0, 0x22}, Case{150, 9, 0x11}, Case{99, 9, 0x11}}) {
    SCOPED_TRACE(c.quality);
    const Bytes stream = Encode(image, Whole(image), c.quality);
    const auto markers = Markers(stream);
    const Marker* frame = Find(markers, 0xC0);  // baseline frame
    ASSERT_NE(frame, nullptr);
    // Six bytes hold precision, height, width and component count; then each of the three
    // components has an id, a sampling byte and a table number. The sampling bytes are therefore
    // at 7, 10 and 13.
    ASSERT_EQ(frame->data.size(), 6u + 3 * 3);
    EXPECT_EQ(frame->data[0], 8);  // precision
    EXPECT_EQ(frame->data[7], c.lumaSampling);
    EXPECT_EQ(frame->data[10], 0x11);
    EXPECT_EQ(frame->data[13], 0x11);
    const auto tables = StreamTables(stream);
    for (int slot = 0; slot < 2; ++slot) {
      // JpegQuantTable returns natural order, which is why StreamTables undoes the zigzag before
      // the comparison.
      const uint16_t* expected = JpegQuantTable(c.decile, slot);
      EXPECT_EQ(tables[slot], std::vector<int>(expected, expected + 64)) << "slot " << slot;
    }
  }
}

TEST(JpegEncodeTest, QuantisationTables) {
  // Both lists are in natural order, eight values to a row of the block, regardless of how the
  // lines are broken here.
  const std::vector<int> luminance8 = {
      2, 2, 2, 2, 3,  4,  5,  6,  2, 2, 2, 2, 3,  4,  5,  6,  2, 2, 2, 2,  4,  5,
      7, 9, 2, 2, 2,  4,  5,  7,  9, 12, 3, 3, 4, 5,  8,  13, 12, 12, 4, 4, 5, 7,
      13, 12, 12, 12, 5, 5, 7, 9, 12, 12, 12, 12, 6, 6, 9, 12, 12, 12, 12, 12};
  const std::vector<int> chrominance8 = {
      3,  3,  5,  9,  10, 15, 15, 15, 3,  4,  6,  13, 14, 12, 12, 12, 5,  6,  9,  14, 12, 12,
      12, 12, 9,  13, 14, 12, 12, 12, 12, 12, 10, 14, 12, 12, 12, 12, 12, 12, 15, 12, 12, 12,
      12, 12, 12, 12, 15, 12, 12, 12, 12, 12, 12, 12, 15, 12, 12, 12, 12, 12, 12, 12};
  EXPECT_EQ(std::vector<int>(JpegQuantTable(8, 0), JpegQuantTable(8, 0) + 64), luminance8);
  EXPECT_EQ(std::vector<int>(JpegQuantTable(8, 1), JpegQuantTable(8, 1) + 64), chrominance8);
  EXPECT_EQ(JpegQuantTable(0, 0)[0], 20);
  EXPECT_EQ(JpegQuantTable(0, 1)[0], 21);
  for (int slot = 0; slot < 2; ++slot) {
    int small = 0;
    for (int i = 0; i < 64; ++i) {
      // Stops at 8 because each step compares a table with the next finer one, up to decile 9.
      for (int decile = 0; decile < 9; ++decile) {
        // Coarser at low deciles, finer at high ones, and always a baseline value.
        EXPECT_GE(JpegQuantTable(decile, slot)[i], JpegQuantTable(decile + 1, slot)[i]);
        EXPECT_LE(JpegQuantTable(decile, slot)[i], 255);
      }
      const int finest = JpegQuantTable(9, slot)[i];
      EXPECT_GE(finest, 1);
      if (finest <= 8) ++small;
    }
    // More than half of the 64 entries must be 8 or less in the finest table, so that the highest
    // qualities really do keep detail.
    EXPECT_GT(small, 32) << "slot " << slot;
  }
}

TEST(JpegEncodeTest, SmallImagesAreEncodedAs16x16WithRepeatedEdges) {
  ImagePyramid image;
  ASSERT_TRUE(image.Create(10, 10, kPixel8));
  // Dividing by 9 makes the last column and row reach exactly 1.0, the values that are then
  // repeated.
  Fill(image, [](int32_t x, int32_t y) { return Rgba{x / 9.0f, y / 9.0f, 0.3f, 1.0f}; });
  const Bytes stream = Encode(image, Whole(image), 99);
  const auto markers = Markers(stream);
  const Marker* frame = Find(markers, 0xC0);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->data[1] << 8 | frame->data[2], 16);  // height
  EXPECT_EQ(frame->data[3] << 8 | frame->data[4], 16);  // width

  ImagePyramid decoded;
  ASSERT_TRUE(decoded.Create(16, 16, kPixel8));
  ASSERT_EQ(DecodeJpeg(decoded, Whole(decoded), stream.data(), stream.size()), kJpegDecoded);
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 0; x < 16; ++x) {
      // Pixels beyond the source take the nearest edge pixel: (12, 4) in the decoded image is
      // compared with (9, 4) in the source.
      const Pixel8 want = At(image, std::min(x, 9), std::min(y, 9));
      EXPECT_TRUE(Near(At(decoded, x, y), want, 8)) << x << "," << y << " " << Show(At(decoded, x, y));
    }
  }
}

TEST(JpegEncodeTest, ComponentsAreClampedAndTruncated) {
  ImagePyramid image;
  // A float image can hold 1.5 and -0.2, so the limiting has to happen in the encoder and not
  // already when the pixels are written.
  ASSERT_TRUE(image.Create(16, 16, kPixelFloat));
  Fill(image, [](int32_t, int32_t) { return Rgba{1.5f, -0.2f, 0.25f, 0.0f}; });
  const Bytes stream = Encode(image, Whole(image), 99);
  ImagePyramid decoded;
  ASSERT_TRUE(decoded.Create(16, 16, kPixel8));
  ASSERT_EQ(DecodeJpeg(decoded, Whole(decoded), stream.data(), stream.size()), kJpegDecoded);
  const Pixel8 p = At(decoded, 7, 7);
  EXPECT_TRUE(Near(p, {255, 0, 63, 255}, 2)) << Show(p);  // 0.25 x 255 = 63.75 truncates to 63
  EXPECT_EQ(p.a, 255);  // alpha is not encoded; decoding makes it opaque
}

TEST(JpegEncodeTest, StreamsThatDoNotFitEndWithoutWritingPastTheBuffer) {
  ImagePyramid image;
  ASSERT_TRUE(image.Create(96, 96, kPixel8));
  Fill(image, [](int32_t x, int32_t y) {
    // A hash of the coordinates gives repeatable noise, which compresses badly. Unsigned
    // arithmetic wraps, so the large products are well defined. The top three bytes of the hash
    // become red, green and blue.
    const uint32_t h = (static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u) * 2654435761u;
    return Rgba{(h >> 24) / 255.0f, ((h >> 16) & 255) / 255.0f, ((h >> 8) & 255) / 255.0f, 1.0f};
  });
  const Bytes full = Encode(image, Whole(image), 80);
  // The stream has to span several staging buffers, or the capacities below would not cover
  // running out of space in the middle of it.
  ASSERT_GT(full.size(), 3 * kJpegStagingBytes);
  constexpr size_t kGuard = 64;
  // The capacities lie on both sides of the two borders that matter: one staging buffer, and the
  // exact length of the stream.
  for (const size_t capacity : {size_t{0}, size_t{100}, size_t{kJpegStagingBytes - 1},
                                size_t{kJpegStagingBytes}, full.size() - 1, full.size()}) {
    SCOPED_TRACE(capacity);
    // The bytes behind the stated capacity hold a known pattern; one that has changed shows a
    // write past the end.
    Bytes out(capacity + kGuard, 0xA5);
    const size_t written = EncodeJpeg(image, Whole(image), out.data(), capacity, 80, nullptr, nullptr);
    // A stream that does not fit counts as nothing written, even when it is one byte short; an
    // exact fit succeeds.
    EXPECT_EQ(written, capacity == full.size() ? full.size() : 0u);
    EXPECT_EQ(Bytes(out.begin() + capacity, out.end()), Bytes(kGuard, 0xA5));
  }
  // A null buffer gives 0 even with a large capacity.
  EXPECT_EQ(EncodeJpeg(image, Whole(image), nullptr, 1 << 20, 80, nullptr, nullptr), 0u);
}

// ---------------------------------------------------------------------------------------------
// Decoding

TEST(JpegDecodeTest, StoresInsideTheRectangleAndTheImageOnly) {
  ImagePyramid source;
  ASSERT_TRUE(source.Create(32, 16, kPixel8));
  // The colour changes at column 16, a border between 8 x 8 blocks, so neither colour bleeds into
  // the other and a tolerance of 3 is enough.
  Fill(source, [](int32_t x, int32_t) { return x < 16 ? Rgba{1, 0, 0, 1} : Rgba{0, 1, 0, 1}; });
  const Bytes stream = Encode(source, Whole(source), 80);
  const Pixel8 red{255, 0, 0, 255};
  const Pixel8 green{0, 255, 0, 255};
  // Decoded pixels become opaque, so an alpha of 0 shows that a pixel was not touched.
  const Rgba sentinel{0, 0, 1, 0};

  for (const int32_t type : {kPixel8, kPixel16, kPixelFloat}) {
    SCOPED_TRACE(type);
    // A stream wider than the target: the extra pixels are dropped.
    ImagePyramid thumb;
    ASSERT_TRUE(thumb.Create(16, 16, type));
    ASSERT_EQ(DecodeJpeg(thumb, Whole(thumb), stream.data(), stream.size()), kJpegDecoded);
    // Red at column 15 also shows that the stream is cropped and not scaled: squeezing 32 columns
    // into 16 would have put green there.
    EXPECT_TRUE(Near(At(thumb, 15, 15), red, 3)) << Show(At(thumb, 15, 15));
    EXPECT_EQ(At(thumb, 15, 15).a, 255);

    // A rectangle inside a larger image, and one that reaches past its edge.
    ImagePyramid canvas;
    ASSERT_TRUE(canvas.Create(40, 40, type));
    Fill(canvas, [&](int32_t, int32_t) { return sentinel; });
    // The order is top, left, bottom, right. The 20 columns start at x = 8, so stream column 16,
    // the first green one, lands on x = 24.
    const Rect inside{4, 8, 12, 28};  // 8 rows, 20 columns
    // Ten rows and ten columns of this rectangle lie within the 40 x 40 canvas. They come from the
    // first ten columns of the stream, so they are red.
    const Rect pastEdge{30, 30, 50, 70};
    ASSERT_EQ(DecodeJpeg(canvas, inside, stream.data(), stream.size()), kJpegDecoded);
    ASSERT_EQ(DecodeJpeg(canvas, pastEdge, stream.data(), stream.size()), kJpegDecoded);
    for (int32_t y = 0; y < 40; ++y) {
      for (int32_t x = 0; x < 40; ++x) {
        const Pixel8 got = At(canvas, x, y);
        if (y >= inside.top && y < inside.bottom && x >= inside.left && x < inside.right) {
          EXPECT_TRUE(Near(got, x - inside.left < 16 ? red : green, 3)) << x << "," << y;
        } else if (y >= pastEdge.top && x >= pastEdge.left) {
          EXPECT_TRUE(Near(got, red, 3)) << x << "," << y;
        } else {
          ASSERT_TRUE(Near(got, {0, 0, 255, 0}, 0) && got.a == 0) << x << "," << y << Show(got);
        }
      }
    }
  }
}

TEST(JpegDecodeTest, GreyStreamsAndOtherComponentCounts) {
  ImagePyramid image;
  ASSERT_TRUE(image.Create(16, 16, kPixel8));
  // The stream has only 8 rows for a target of 16, so the pixel that is checked lies in the upper
  // half. A single grey component must end up in red, green and blue alike.
  const Bytes grey = LibraryStream(24, 8, 1, JCS_GRAYSCALE, false, 100);
  ASSERT_EQ(DecodeJpeg(image, Whole(image), grey.data(), grey.size()), kJpegDecoded);
  EXPECT_TRUE(Near(At(image, 3, 3), {100, 100, 100, 255}, 1)) << Show(At(image, 3, 3));
  EXPECT_EQ(At(image, 3, 3).a, 255);

  Fill(image, [](int32_t, int32_t) { return Rgba{0, 0, 0, 0}; });
  // Four components are not an error: the call reports success but leaves the pixels alone, which
  // is why the image is cleared first.
  const Bytes cmyk = LibraryStream(16, 16, 4, JCS_CMYK, false, 200);
  EXPECT_EQ(DecodeJpeg(image, Whole(image), cmyk.data(), cmyk.size()), kJpegDecoded);
  EXPECT_EQ(image.ReadPixel(0, 5, 5), (Rgba{0, 0, 0, 0}));  // nothing stored

  ImagePyramid empty;
  // The stream is valid here, so the result comes from the target having no pixels.
  EXPECT_EQ(DecodeJpeg(empty, Rect{0, 0, 16, 16}, grey.data(), grey.size()), kJpegNoPixels);
}

TEST(JpegDecodeTest, DamagedStreamsEndCleanly) {
  ImagePyramid source;
  ASSERT_TRUE(source.Create(48, 40, kPixel8));
  Fill(source, Gradient);
  const Bytes stream = Encode(source, Whole(source), 80);
  const Bytes progressive = LibraryStream(48, 40, 3, JCS_RGB, true, 90);
  ImagePyramid target;
  ASSERT_TRUE(target.Create(64, 64, kPixel8));
  Fill(target, [](int32_t, int32_t) { return Rgba{0, 0, 0, 0}; });
  // 40 rows by 48 columns, the size of both streams, inside a 64 x 64 target that leaves room to
  // notice stray writes.
  const Rect rect{0, 0, 40, 48};
  // Looks at columns 48 to 63 of every row, to the right of the rectangle, where even a damaged
  // stream must not store anything.
  auto untouchedOutside = [&] {
    for (int32_t y = 0; y < 64; ++y) {
      for (int32_t x = 48; x < 64; ++x) {
        if (target.ReadPixel(0, x, y) != Rgba{0, 0, 0, 0}) return false;
      }
    }
    return true;
  };

  // Truncated streams: every cut ends in an error, and reads stay inside the given length
  // (copies of exactly that length let the address sanitizer see any overrun).
  for (const Bytes* whole : {&stream, &progressive}) {
    for (size_t length = 0; length < whole->size(); length += 7) {
      const Bytes cut(whole->begin(), whole->begin() + length);
      EXPECT_EQ(DecodeJpeg(target, rect, cut.data(), cut.size()), kJpegDecodeFailed) << length;
    }
    // The complete stream has to decode, otherwise the failures above could come from a bad stream
    // and not from the cut.
    EXPECT_EQ(DecodeJpeg(target, rect, whole->data(), whole->size()), kJpegDecoded);
  }
  EXPECT_EQ(DecodeJpeg(target, rect, nullptr, 100), kJpegDecodeFailed);

  // Corrupted bytes anywhere, in both kinds of stream.
  for (const Bytes* whole : {&stream, &progressive}) {
    for (int i = 0; i < 300; ++i) {
      Bytes damaged = *whole;
      // Multiplying by 7919 before taking the remainder scatters the positions over headers and
      // compressed data, and each i gives the same damage in every run.
      const size_t at = static_cast<size_t>(i) * 7919 % damaged.size();
      // The value combined by XOR runs from 1 to 255 and is never 0, so this step cannot leave the
      // byte as it was.
      damaged[at] = static_cast<uint8_t>(damaged[at] ^ (1 + i % 255));
      // An FF byte introduces a marker, so every third round plants one at a second position to
      // disturb the parsing as well.
      if (i % 3 == 0) damaged[(at * 13) % damaged.size()] = 0xFF;
      const int result = DecodeJpeg(target, rect, damaged.data(), damaged.size());
      // Either result is acceptable, because a changed byte in the compressed data may still
      // decode, only to other colours.
      EXPECT_TRUE(result == kJpegDecoded || result == kJpegDecodeFailed) << i;
    }
  }
  EXPECT_TRUE(untouchedOutside());

  // Plain garbage.
  Bytes garbage(5000);
  // The first byte is 7, not FF, so the data does not even begin like a JPEG stream.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 131 + 7);
  EXPECT_EQ(DecodeJpeg(target, rect, garbage.data(), garbage.size()), kJpegDecodeFailed);
}

TEST(JpegDecodeTest, ForgedHugeSizesFailWithoutHugeAllocations) {
  for (const bool progressive : {false, true}) {
    SCOPED_TRACE(progressive);
    Bytes stream = LibraryStream(32, 32, 3, JCS_RGB, progressive, 90);
    // Patch the frame header to 65000 x 65000.
    bool patched = false;
    // Starts behind the two SOI bytes. C0 marks a baseline frame and C2 a progressive one.
    for (size_t i = 2; i + 8 < stream.size() && !patched; ++i) {
      if (stream[i] == 0xFF && (stream[i + 1] == 0xC0 || stream[i + 1] == 0xC2)) {
        // After the marker come two length bytes and the precision, so height is at i + 5 and i +
        // 6 and width at i + 7 and i + 8. 0xFDE8 is 65000; a full RGB frame of that size would
        // take about 12.7 billion bytes.
        stream[i + 5] = stream[i + 7] = 0xFD;
        stream[i + 6] = stream[i + 8] = 0xE8;
        patched = true;
      }
    }
    ASSERT_TRUE(patched);
    ImagePyramid target;
    ASSERT_TRUE(target.Create(32, 32, kPixel8));
    // A baseline stream is read only as far as the target's rows; a progressive one would need
    // the whole frame in memory and is refused.
    const int result = DecodeJpeg(target, Whole(target), stream.data(), stream.size());
    EXPECT_EQ(result, progressive ? kJpegDecodeFailed : kJpegDecoded);
  }
}

// ---------------------------------------------------------------------------------------------
// Files, and what real readers make of them

class JpegFileTest : public testing::TempFolderTest {};

TEST_F(JpegFileTest, ThumbnailBlock) {
  ImagePyramid thumb;
  ASSERT_TRUE(thumb.Create(10, 12, kPixel8));
  Fill(thumb, Gradient);
  FileHandle file = kNoFile;
  ASSERT_EQ(OpenForWriting(Path("block"), &file), kFileOk);
  // Three blocks are written one after the other: a real thumbnail, a null pointer and a pyramid
  // without pixels. The last two succeed as well.
  EXPECT_EQ(WriteThumbnailBlock(file, &thumb), kFileOk);
  EXPECT_EQ(WriteThumbnailBlock(file, nullptr), kFileOk);
  ImagePyramid none;
  EXPECT_EQ(WriteThumbnailBlock(file, &none), kFileOk);
  Close(&file);

  const Bytes bytes = ReadAll(Path("block"));
  ASSERT_GT(bytes.size(), 24u);
  auto value = [&](size_t at) {
    // Numbers in the block are four bytes, high byte first.
    return static_cast<uint32_t>(bytes[at] << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3]);
  };
  EXPECT_EQ(value(0), 1u);
  EXPECT_EQ(value(4), 16u);
  EXPECT_EQ(value(8), 16u);
  const uint32_t length = value(12);
  // The first block is four numbers, 16 bytes, followed by the stream. Each missing thumbnail adds
  // a single zero number, 4 bytes, which makes the final 8.
  ASSERT_EQ(bytes.size(), 16u + length + 8u);
  const Bytes stream(bytes.begin() + 16, bytes.begin() + 16 + length);
  // The thumbnail is encoded at quality 80 without metadata, and its 10 x 12 pixels grow to the 16
  // x 16 recorded in the header.
  EXPECT_EQ(stream, Encode(thumb, Whole(thumb), 80));
  EXPECT_EQ(value(16 + length), 0u);
  EXPECT_EQ(value(20 + length), 0u);
}

TEST_F(JpegFileTest, JpegFileIsCutToTheStream) {
  ImagePyramid image;
  ASSERT_TRUE(image.Create(40, 30, kPixel8));
  Fill(image, Gradient);
  // The file already holds 100000 bytes, far more than the stream needs. If the old tail stayed,
  // the comparison below would fail.
  WriteAll(Path("p.jpg"), Bytes(100000, 0x77));
  FileHandle file = kNoFile;
  ASSERT_EQ(OpenForWriting(Path("p.jpg"), &file), kFileOk);
  EXPECT_EQ(WriteJpegFile(image, file, 80, nullptr), kFileOk);
  Close(&file);
  const Bytes bytes = ReadAll(Path("p.jpg"));
  EXPECT_EQ(bytes, Encode(image, Whole(image), 80));

  ImagePyramid empty;
  ASSERT_EQ(OpenForWriting(Path("e.jpg"), &file), kFileOk);
  // An image without pixels is reported as a failed write and leaves an empty file, not part of a
  // stream.
  EXPECT_EQ(WriteJpegFile(empty, file, 80, nullptr), kFileWriteFailed);
  Close(&file);
  EXPECT_TRUE(ReadAll(Path("e.jpg")).empty());
}

TEST_F(JpegFileTest, DjpegDecodesEveryKindOfStream) {
  if (!HaveTool("djpeg")) GTEST_SKIP() << "djpeg is not installed";
  ImagePyramid image;
  ASSERT_TRUE(image.Create(37, 23, kPixel8));
  Fill(image, Gradient);
  ImagePyramid tiny;
  ASSERT_TRUE(tiny.Create(10, 10, kPixel8));
  Fill(tiny, Gradient);
  MetadataRecord record;
  AddKeyword(&record, "HDR");
  MetadataBlock exif;
  MetadataBlock iptc;
  BuildExifBlock(&record, true, &exif);
  BuildIptcBlock(&record, true, &iptc);
  struct Case {
    const ImagePyramid* image;
    int quality;
    bool metadata;
    const char* size;
  };
  int n = 0;
  // The qualities reach both sampling modes and the coarsest and finest tables, with and without
  // metadata. The tiny image shows that an outside reader also sees the enlarged 16 x 16 size.
  for (const Case c : {Case{&image, 80, true, "37 23"}, Case{&image, 40, false, "37 23"},
                       Case{&image, 0, false, "37 23"}, Case{&image, 99, true, "37 23"},
                       Case{&tiny, 80, false, "16 16"}}) {
    SCOPED_TRACE(c.quality);
    const std::string jpg = Path("s" + std::to_string(n) + ".jpg");
    // Both names use the same number; it is increased only after the second one is built.
    const std::string ppm = Path("s" + std::to_string(n++) + ".ppm");
    WriteAll(jpg, Encode(*c.image, Whole(*c.image), c.quality, c.metadata ? &exif : nullptr,
                         c.metadata ? &iptc : nullptr));
    ASSERT_EQ(std::system(("djpeg -outfile '" + ppm + "' '" + jpg + "' 2>/dev/null").c_str()), 0);
    const Bytes header = ReadAll(ppm);
    // The header of a binary PPM starts with "P6" and a line break, then width and height: 3 + 5 =
    // 8 characters for each size used here.
    EXPECT_EQ(std::string(header.begin(), header.begin() + 8), std::string("P6\n") + c.size);
  }
  ReleaseBlock(&exif);
  ReleaseBlock(&iptc);
}

TEST_F(JpegFileTest, ExiftoolReadsTheMetadata) {
  if (!HaveTool("exiftool")) GTEST_SKIP() << "exiftool is not installed";
  ImagePyramid image;
  ASSERT_TRUE(image.Create(30, 20, kPixel8));
  Fill(image, Gradient);
  MetadataRecord record;
  AddKeyword(&record, "HDR");
  AddKeyword(&record, "high dynamic range");
  FileHandle file = kNoFile;
  ASSERT_EQ(OpenForWriting(Path("m.jpg"), &file), kFileOk);
  // The record itself is passed, not finished blocks, so this also covers the building of Exif and
  // IPTC data inside WriteJpegFile.
  ASSERT_EQ(WriteJpegFile(image, file, 80, &record), kFileOk);
  Close(&file);
  char date[9];
  UtcDate(os::NowSeconds(), date);

  // The tags cover all three places for metadata: Software comes from Exif, Comment from the
  // comment segment, and the others from IPTC.
  const std::string command = "exiftool -S -Software -Caption-Abstract -Keywords -DateCreated "
                              "-Source -Comment '" + Path("m.jpg") + "' > '" + Path("m.txt") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const Bytes text = ReadAll(Path("m.txt"));
  const std::string report(text.begin(), text.end());
  // exiftool prints dates with colons, so 20240229 is expected as 2024:02:29.
  const std::string day = std::string(date, 4) + ":" + std::string(date + 4, 2) + ":" + std::string(date + 6, 2);
  for (const std::string& line : std::vector<std::string>
       {"Software: Vellastrix\n", "Caption-Abstract: Made with Vellastrix\n",
        "Keywords: Vellastrix, HDR, high dynamic range\n", "DateCreated: " + day + "\n",
        "Source: " + std::string(MakerUrl()) + "\n", "Comment: " + std::string(MakerUrl()) + "\n"}) {
    EXPECT_NE(report.find(line), std::string::npos) << line << "in:\n" << report;
  }
}

}  // namespace
}  // namespace vx
