// The PSD writer on hand-filled images: the document's layout at each depth, the sample
// encodings and the checkerboard composite, the image resources, and lengths that match what
// is written.

#include "documents/psd_writer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "codecs/metadata.h"
#include "image/image_pyramid.h"
#include "image/pixel_codec.h"
#include "tests/documents/psd_file.h"
#include "tests/util/temp_folder.h"

namespace vx {
namespace {

using testing::Bytes;
using testing::ParsePsd;
using testing::PsdFile;
using testing::SampleAt;

// Stores channel values in the image's own scale (0..255, 0..32768 or floats).
void SetStored(ImagePyramid& image, int32_t x, int32_t y, const float c[4]) {
  // Only level 0 of the pyramid is touched, so a test that reads other levels would have to
  // rebuild them first.
  uint8_t* p = image.PixelAddress(0, x, y);
  // Float values go in bit for bit, which lets a test store values outside 0..1, such as 3.5 or
  // -0.25, and expect exactly those bits back.
  if (image.PixelType() == kPixelFloat) {
    std::memcpy(p, c, 4 * sizeof(float));
    return;
  }
  // The casts drop the fraction: half of 255 is 127.5 and is stored as 127, while half of 32768 is
  // exactly 16384.
  const int32_t v[4] = {static_cast<int32_t>(c[0]), static_cast<int32_t>(c[1]),
                        static_cast<int32_t>(c[2]), static_cast<int32_t>(c[3])};
  EncodeIntegerPixel(image.PixelType(), v, p);
}

void FillStored(ImagePyramid& image, const float c[4]) {
  for (int32_t y = 0; y < image.Height(); ++y) {
    for (int32_t x = 0; x < image.Width(); ++x) SetStored(image, x, y, c);
  }
}

// The bit pattern of a float, taken by copying its bytes, so that expected 32-bit samples can sit
// in the same integer tables as the 8-bit and 16-bit ones and be compared exactly.
uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

class PsdWriterTest : public testing::TempFolderTest {
 protected:
  // Writes the document through a real file and returns its bytes. The fill callback goes straight
  // to WritePsd; when it is left out an empty function is passed.
  Bytes Write(const PsdDescriptor& d, const ImagePyramid& image, const PsdResources& r = {},
              const std::function<void()>& fill = {}) {
    FileHandle file = kNoFile;
    EXPECT_EQ(OpenForWriting(Path("w.psd"), &file), kFileOk);
    BufferedWriter writer;
    StartBuffer(&writer, file);
    PsdOutput out(&writer);
    WritePsd(out, d, r, image, fill);
    // The flush must come before the result is checked and the file read back: bytes still in the
    // buffer are not in the file, and an error on the last of them would go unnoticed.
    FlushBuffer(&writer);
    EXPECT_EQ(writer.result, kFileOk);
    Cut(file);
    Close(&file);
    return ReadAll(Path("w.psd"));
  }

  // A w x h document of the depth, every pixel opaque mid grey.
  Bytes WriteGrey(int32_t w, int32_t h, int32_t bytesPerChannel, const PsdResources& r = {}) {
    ImagePyramid image;
    EXPECT_TRUE(image.Create(w, h, PsdPixelType(bytesPerChannel)));
    // Opaque in the image's own scale, which for 16 bits ends at 32768 and not at 65535.
    const float full = bytesPerChannel == 1 ? 255 : bytesPerChannel == 2 ? 32768 : 1;
    const float grey[4] = {full / 2, full / 2, full / 2, full};
    FillStored(image, grey);
    return Write(DescribePsd(w, h, bytesPerChannel), image, r);
  }
};

// Writes the same 100 x 50 grey picture at 8, 16 and 32 bits and compares the parsed structure
// with sizes worked out by hand, so a change to any counted field shows up here.
TEST_F(PsdWriterTest, LayoutAtEveryDepth) {
  struct Case {
    int32_t bytes;
    // This need not equal mergedPlanes: the 8-bit header is expected to say 3 while four planes
    // follow, and the 16-bit one says 4 while five follow.
    uint16_t headerChannels;
    size_t colourModeBytes;
    std::vector<std::string> blocks;
    uint32_t plainLayerInfo;  // 0 when the layer sits in a tagged block
    int flags;
    uint64_t mergedPlanes;
  };
  // Two bytes of layer count, a 114-byte layer record, then four channels of a 2-byte compression
  // word and 5000 samples: 20124 in all. The record is 16 for the rectangle, 2 + 4 * 6 for the
  // channel list, 16 for blend fields and the extra length, and 56 of extra data.
  constexpr uint32_t kL8 = 2 + 114 + 4 * (2 + 5000);
  const Case cases[] = {
      {1, 3, 0, {}, kL8, 40, 4},
      {2, 4, 0, {"Mt16", "Lr16"}, 0, 40, 5},
      {4, 4, 74, {"Mt32", "Lr32", "LMsk", "Pat3"}, 0, 8, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const Bytes bytes = WriteGrey(100, 50, c.bytes);
    const PsdFile f = ParsePsd(bytes);
    // Parsing has to succeed before the fields mean anything, hence an assertion that ends the
    // test.
    ASSERT_EQ(f.error, "");
    EXPECT_EQ(f.version, 1);
    EXPECT_EQ(f.channels, c.headerChannels);
    EXPECT_EQ(f.depth, 8 * c.bytes);
    EXPECT_EQ(f.mode, 3);
    EXPECT_EQ(f.width, 100u);
    EXPECT_EQ(f.height, 50u);
    EXPECT_EQ(f.colourModeData.size(), c.colourModeBytes);
    EXPECT_EQ(f.BlockKeys(), c.blocks);
    EXPECT_EQ(f.plainLayerInfoLength, c.plainLayerInfo);

    const uint32_t channelBytes = 5000 * static_cast<uint32_t>(c.bytes);
    EXPECT_EQ(f.layerInfoLength, 2 + 114 + 4 * (2 + channelBytes));
    // The layer info with its 4-byte length, rounded up to a multiple of 4. At 16 bits that is 4 +
    // 40124 = 40128, which needs no padding.
    const uint64_t padded = (4 + f.layerInfoLength + 3) / 4 * 4;
    // At 8 bits the layer info is followed by one 4-byte length. The 28 bytes at 16 bits are two
    // 4-byte lengths and two 12-byte block headers, less the 4 already in padded. At 32 bits two
    // more headers and 14 bytes of LMsk data padded to 16 add 40, giving 68.
    const uint64_t section = c.bytes == 1   ? 4 + f.layerInfoLength + 4
                             : c.bytes == 2 ? padded + 28
                                            : padded + 68;
    EXPECT_EQ(f.layerSectionLength, section);

    const testing::PsdLayer& layer = f.layer;
    EXPECT_EQ(std::vector<int32_t>({layer.top, layer.left, layer.bottom, layer.right}),
              std::vector<int32_t>({0, 0, 50, 100}));
    EXPECT_EQ(layer.channelIds, std::vector<int16_t>({-1, 0, 1, 2}));
    // Each channel length includes the 2-byte compression word in front of the samples.
    EXPECT_EQ(layer.channelLengths, std::vector<uint32_t>(4, channelBytes + 2));
    EXPECT_EQ(layer.compression, std::vector<uint16_t>(4, 0));
    EXPECT_EQ(layer.blendSignature, "8BIM");
    EXPECT_EQ(layer.blendMode, "norm");
    EXPECT_EQ(layer.opacity, 255);
    EXPECT_EQ(layer.clipping, 0);
    EXPECT_EQ(layer.flags, c.flags);
    // Mask length 4, blending ranges 4 + 40, and the name with its length byte, 1 + 7, which makes
    // 56.
    EXPECT_EQ(layer.extraLength, 56u);
    EXPECT_EQ(layer.maskLength, 0u);
    EXPECT_EQ(layer.rangesLength, 40u);
    // The 40 range bytes repeat 0, 0, 255, 255: black ends at 0 and white starts at 255, so
    // blending excludes no tone.
    for (size_t i = 0; i < layer.ranges.size(); ++i) {
      EXPECT_EQ(layer.ranges[i], i % 4 < 2 ? 0 : 255) << i;
    }
    EXPECT_EQ(layer.name, "layer 1");

    EXPECT_EQ(f.mergedCompression, 0);
    EXPECT_EQ(f.merged.size(), c.mergedPlanes * channelBytes);
    // PsdLength is computed without writing, so it has to agree with the real file to the byte.
    EXPECT_EQ(bytes.size(), PsdLength(DescribePsd(100, 50, c.bytes), {}));
  }
}

// Looks inside the parts that only the 32-bit document has. The picture is tiny because its size
// does not matter to them.
TEST_F(PsdWriterTest, ThirtyTwoBitBlocksAndColourModeData) {
  const PsdFile f = ParsePsd(WriteGrey(3, 2, 4));
  ASSERT_EQ(f.error, "");
  ASSERT_EQ(f.colourModeData.size(), 74u);
  EXPECT_EQ(std::string(f.colourModeData.begin(), f.colourModeData.begin() + 4), "hdrt");
  // "Default" in 16-bit characters, and the two floats at the end (16.0 and 1.0).
  EXPECT_EQ(f.colourModeData[21], 'D');
  // The seventh letter, two bytes per character after the first: 21 + 2 * 6 = 33.
  EXPECT_EQ(f.colourModeData[33], 't');
  // SampleAt counts in samples of the given width, so byte offset 58 becomes index 29. Only the
  // upper half of the big-endian float is compared: 16.0 is 0x41800000.
  EXPECT_EQ(SampleAt(f.colourModeData, 58 / 2, 2), 0x4180u);
  EXPECT_EQ(SampleAt(f.colourModeData, 70 / 2, 2), 0x3f80u);
  ASSERT_EQ(f.blocks.size(), 4u);
  EXPECT_EQ(f.blocks[0].length, 0u);
  // The block's length field gives the layer info's own length, as the parser reports it.
  EXPECT_EQ(f.blocks[1].length, f.layerInfoLength);
  EXPECT_EQ(f.blocks[2].length, 14u);
  EXPECT_EQ(f.blocks[2].data, Bytes({0, 0, 0xff, 0xff, 0, 0, 0, 0, 0, 0, 0, 50, 128, 0}));
  EXPECT_EQ(f.blocks[3].length, 0u);
}

// Samples of the layer (alpha, red, green, blue) and of the merged planes for pixels on light
// and dark squares of the checkerboard.
TEST_F(PsdWriterTest, SampleEncodingsAndTheCheckerboard) {
  struct Pixel {
    // All test pixels lie in row 0. Squares are 8 pixels wide, so 0, 1, 2 and 16 fall on light
    // squares and 8 and 9 on dark ones.
    int32_t x;
    // Red, green, blue, alpha, whereas the layer's expected samples start with alpha.
    float stored[4];
    std::vector<uint32_t> layer;   // alpha, red, green, blue
    std::vector<uint32_t> merged;  // every merged plane
  };
  struct Case {
    int32_t bytes;
    std::vector<Pixel> pixels;
  };
  const uint32_t f35 = Bits(3.5f), fm = Bits(-0.25f), f5 = Bits(0.5f), f75 = Bits(0.75f);
  // At 8 bits, pixel 9 has alpha 128 over dark 204: red is (100 * 128 + 204 * 127) / 255 = 151
  // after truncation, and the fourth plane blends alpha the same way to 165. At 16 bits, stored
  // values double and stop at 65535, the squares are 255 * 256 and 204 * 256, and both extra
  // planes are solid. At 32 bits nothing is composited or clamped.
  const Case cases[] = {
      {1,
       {{0, {0, 0, 0, 0}, {0, 0, 0, 0}, {255, 255, 255, 255}},
        {8, {0, 0, 0, 0}, {0, 0, 0, 0}, {204, 204, 204, 204}},
        {1, {255, 127, 0, 255}, {255, 255, 127, 0}, {255, 127, 0, 255}},
        {9, {100, 0, 255, 128}, {128, 100, 0, 255}, {151, 101, 229, 165}},
        {16, {10, 20, 30, 0}, {0, 10, 20, 30}, {255, 255, 255, 255}}}},
      {2,
       {{0, {0, 0, 0, 0}, {0, 0, 0, 0}, {65280, 65280, 65280, 65535, 65535}},
        {8, {0, 0, 0, 0}, {0, 0, 0, 0}, {52224, 52224, 52224, 65535, 65535}},
        {1,
         {32768, 32768, 32768, 32768},
         {65535, 65535, 65535, 65535},
         {65535, 65535, 65535, 65535, 65535}},
        {2, {16384, 1, 0, 32768}, {65535, 32768, 2, 0}, {32768, 2, 0, 65535, 65535}},
        {9,
         {16384, 0, 32768, 16384},
         {32768, 32768, 0, 65535},
         {42496, 26112, 58880, 65535, 65535}}}},
      {4,
       {{0, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {8, {3.5f, -0.25f, 0.5f, 0.75f}, {f75, f35, fm, f5}, {f35, fm, f5, f75}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    // Twenty pixels reach into the third square, and the second row makes a plane longer than a
    // row, so a wrong plane step cannot pass.
    const int32_t w = 20, h = 2;
    ImagePyramid image;
    ASSERT_TRUE(image.Create(w, h, PsdPixelType(c.bytes)));
    const float zero[4] = {0, 0, 0, 0};
    FillStored(image, zero);
    for (const Pixel& p : c.pixels) SetStored(image, p.x, 0, p.stored);
    const PsdFile f = ParsePsd(Write(DescribePsd(w, h, c.bytes), image));
    ASSERT_EQ(f.error, "");
    const uint64_t planeSize = static_cast<uint64_t>(w) * h;
    for (const Pixel& p : c.pixels) {
      SCOPED_TRACE(p.x);
      for (size_t ch = 0; ch < 4; ++ch) {
        EXPECT_EQ(SampleAt(f.layer.channels[ch], static_cast<uint64_t>(p.x), c.bytes), p.layer[ch])
            << ch;
      }
      // The size is asserted first, because the loop below indexes into the merged data.
      ASSERT_EQ(f.merged.size(), p.merged.size() * planeSize * static_cast<uint64_t>(c.bytes));
      for (size_t plane = 0; plane < p.merged.size(); ++plane) {
        // Planes follow one another whole, not interleaved, so a sample's index is the plane
        // number times the plane size plus x.
        EXPECT_EQ(SampleAt(f.merged, plane * planeSize + static_cast<uint64_t>(p.x), c.bytes),
                  p.merged[plane])
            << plane;
      }
    }
  }
}

// Checks the identifiers and their order for a plain, a profiled and a 32-bit document, then the
// contents of each resource.
TEST_F(PsdWriterTest, ImageResourcesInOrder) {
  MetadataRecord record;
  SetPsdKeywords(&record, false, 1);
  MetadataBlock iptc, exif;
  // The first 12 bytes are a resource header that is skipped in the comparison below, so the block
  // must be longer than that.
  ASSERT_GT(BuildIptcBlock(&record, false, &iptc), 12);
  ASSERT_EQ(BuildExifBlock(&record, false, &exif), 38);
  const uint8_t profile[7] = {1, 2, 3, 4, 5, 6, 7};  // odd: padded in the file
  // The structure holds pointers into the two blocks, and the copy made next shares them. Both
  // blocks therefore stay alive until the last document is written.
  PsdResources r{iptc.data, iptc.size, exif.data, exif.size, nullptr, 0};
  PsdResources withProfile = r;
  withProfile.icc = profile;
  withProfile.iccSize = sizeof profile;

  const std::vector<uint16_t> plain = {1001, 1005, 1011, 1016, 1035, 1028, 1058, 1024, 1026};
  // The profile's 1039 goes between 1035 and 1028 and is not appended at the end.
  const std::vector<uint16_t> profiled = {1001, 1005, 1011, 1016, 1035,
                                          1039, 1028, 1058, 1024, 1026};
  const std::vector<uint16_t> deep = {1001, 1005, 1011, 1016, 1035, 1028,
                                      1058, 1069, 1072, 1024, 1026};
  struct Case {
    int32_t bytes;
    const PsdResources* resources;
    const std::vector<uint16_t>* ids;
  };
  for (const Case& c : {Case{1, &r, &plain}, Case{2, &r, &plain}, Case{1, &withProfile, &profiled},
                        Case{4, &r, &deep}}) {
    SCOPED_TRACE(c.bytes);
    const Bytes bytes = WriteGrey(4, 4, c.bytes, *c.resources);
    const PsdFile f = ParsePsd(bytes);
    ASSERT_EQ(f.error, "");
    EXPECT_EQ(f.ResourceIds(), *c.ids);
    EXPECT_EQ(bytes.size(), PsdLength(DescribePsd(4, 4, c.bytes), *c.resources));
    EXPECT_EQ(f.Resource(1001)->data.size(), 120u);
    // Index 59 in 2-byte samples is the last word of the 120 bytes.
    EXPECT_EQ(SampleAt(f.Resource(1001)->data, 59, 2), 0x6120u);
    EXPECT_EQ(f.Resource(1005)->data,
              Bytes({0, 0x48, 0, 0, 0, 1, 0, 1, 0, 0x48, 0, 0, 0, 1, 0, 1}));
    EXPECT_EQ(f.Resource(1011)->data, Bytes({0, 0, 0, 0, 0, 0, 0, 0, 1}));
    const Bytes& transfer = f.Resource(1016)->data;
    ASSERT_EQ(transfer.size(), 112u);
    // Four curves of 14 words each, 28 bytes apiece. The check covers the first two words and the
    // last two of each curve.
    for (uint64_t i = 0; i < 4; ++i) {
      EXPECT_EQ(SampleAt(transfer, 14 * i, 2), 0u);
      EXPECT_EQ(SampleAt(transfer, 14 * i + 1, 2), 0xffffu);
      EXPECT_EQ(SampleAt(transfer, 14 * i + 12, 2), 1000u);
      EXPECT_EQ(SampleAt(transfer, 14 * i + 13, 2), 0u);
    }
    EXPECT_EQ(std::string(f.Resource(1035)->data.begin(), f.Resource(1035)->data.end()),
              MakerUrl());
    // The built block brings its own resource header, which the parser has already removed from
    // the file's copy.
    EXPECT_EQ(f.Resource(1028)->data, Bytes(iptc.data + 12, iptc.data + iptc.size));
    EXPECT_EQ(f.Resource(1058)->data, Bytes(exif.data, exif.data + exif.size));
    EXPECT_EQ(f.Resource(1024)->data, Bytes({0, 1}));
    EXPECT_EQ(f.Resource(1026)->data, Bytes({0, 0}));
    // Seven bytes come back, so the padding byte is not counted in the resource's length.
    if (c.resources->icc != nullptr) {
      EXPECT_EQ(f.Resource(1039)->data, Bytes(profile, profile + sizeof profile));
    }
    if (c.bytes == 4) {
      EXPECT_EQ(f.Resource(1069)->data, Bytes({0, 1, 0, 0, 0, 12}));
      EXPECT_EQ(f.Resource(1072)->data, Bytes({1}));
    }
  }
  ReleaseBlock(&iptc);
  ReleaseBlock(&exif);
}

// The counted length is the written length for sizes across tile edges, and the fill runs
// once, before the layer's pixels are taken from the image.
TEST_F(PsdWriterTest, CountedLengthIsWrittenLengthAndFillComesBeforeThePixels) {
  struct Size {
    int32_t w, h;
  };
  // One pixel, then a picture just wider than 512, then one that is narrow and tall.
  for (const Size s : {Size{1, 1}, Size{513, 3}, Size{7, 600}}) {
    for (int32_t bytes : {1, 2, 4}) {
      SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " " + std::to_string(bytes));
      ImagePyramid image;
      ASSERT_TRUE(image.Create(s.w, s.h, PsdPixelType(bytes)));
      const float zero[4] = {0, 0, 0, 0};
      FillStored(image, zero);
      int fills = 0;
      const float full = bytes == 1 ? 255 : bytes == 2 ? 32768 : 1;
      // The callback changes the same image that Write receives as const, which works because the
      // writer holds a reference and not a copy.
      const Bytes written = Write(DescribePsd(s.w, s.h, bytes), image, {}, [&] {
        ++fills;
        // Only the alpha of the last pixel is set; the rest of the picture stays zero.
        const float opaque[4] = {0, 0, 0, full};
        SetStored(image, s.w - 1, s.h - 1, opaque);
      });
      EXPECT_EQ(fills, 1);
      EXPECT_EQ(written.size(), PsdLength(DescribePsd(s.w, s.h, bytes), {}));
      const PsdFile f = ParsePsd(written);
      ASSERT_EQ(f.error, "");
      // Index of the bottom right pixel within a plane, for example 513 * 3 - 1 = 1538.
      const uint64_t last = static_cast<uint64_t>(s.w) * s.h - 1;
      // Channel 0 is alpha. It was zero before the fill, so a nonzero sample proves that the
      // pixels were read afterwards.
      EXPECT_NE(SampleAt(f.layer.channels[0], last, bytes), 0u);  // the alpha the fill set
    }
  }
}

TEST(PsdFits, SidesAndLengthsWithinTheFormat) {
  struct Case {
    int32_t w, h, bytes;
    bool fits;
  };
  // The limit on length comes from the four layer channels: 30000 x 8900 at 4 bytes takes 4.272
  // billion bytes, just below 2^32, and 30000 x 9000 takes 4.32 billion, just above it.
  const Case cases[] = {
      {1, 1, 1, true},         {30000, 1, 4, true},      {30001, 1, 1, false},
      {1, 30001, 1, false},    {0, 10, 1, false},        {10, -1, 1, false},
      {30000, 30000, 1, true}, {30000, 30000, 2, false},  // the layer section would pass 4 GB
      {30000, 8900, 4, true},  {30000, 9000, 4, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PsdFits(DescribePsd(c.w, c.h, c.bytes)), c.fits)
        << c.w << "x" << c.h << " " << c.bytes;
  }
}

}  // namespace
}  // namespace vx
