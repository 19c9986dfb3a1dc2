/*
 * Follows the thumbnail from a planar preview through capture, JPEG encoding and the end of a
 * settings file, and back into the shared image. The helpers build valid files, or take one apart
 * and give it a header of the test's choosing, and then read it into the fixture's thumbnail.
 * Since building a file captures into that same image, tests repaint it with the blank ramp before
 * reading, so that pixels left over from the capture cannot pass for loaded ones. Damaged,
 * oversized and random input must leave the image and the recorded size in a defined state.
 */
#include "params/thumbnail.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "params/settings_file.h"
#include "params_test_support.h"

namespace vx {
namespace {

using test::Distinct;
using test::ExpectSameFields;
using test::Put32;

// The channels are int so that braces can take computed values such as (x * 3 + y) % 256, which
// would be a narrowing error with uint8_t.
struct Pixel8 {
  int r, g, b, a;
};

// Red sits in the top byte of the word and alpha in the lowest: 0xC86432FF gives 200, 100, 50,
// 255. The memcpy reads the word without assuming anything about the address's alignment or type.
Pixel8 At(const ImagePyramid& image, int x, int y) {
  uint32_t w;
  std::memcpy(&w, image.PixelAddress(0, x, y), sizeof w);
  return {static_cast<int>(w >> 24), static_cast<int>((w >> 16) & 255),
          static_cast<int>((w >> 8) & 255), static_cast<int>(w & 255)};
}

// A planar preview buffer whose pixels come from a function of (x, y).
struct Preview {
  std::vector<uint8_t> bytes;
  PreviewPixels view;
  // Stores the planes one after another, with pixel (x, y) of plane p at p * w * h + y * w + x. In
  // a 300 x 200 preview the green byte of (50, 0) is at 60000 + 50 = 60050. At most three planes
  // are possible, because alpha is not stored. The view points into `bytes`, so a copied Preview
  // would still refer to the original's buffer.
  Preview(int w, int h, int planes, const std::function<Pixel8(int, int)>& colour) {
    bytes.resize(static_cast<size_t>(w) * h * planes);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const Pixel8 c = colour(x, y);
        const int channel[3] = {c.r, c.g, c.b};
        for (int p = 0; p < planes; ++p) {
          bytes[static_cast<size_t>(p) * w * h + static_cast<size_t>(y) * w + x] =
              static_cast<uint8_t>(channel[p]);
        }
      }
    }
    view = {bytes.data(), w, h, w * h, planes};
  }
};

class ThumbnailTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can rely on a
  // prepared image.
  void SetUp() override { ASSERT_TRUE(PrepareStateThumbnail(thumb_)); }

  // Each row has one grey of 255 - y, from 255 in row 0 to 128 in row 127. A failed ASSERT here
  // leaves only this helper, and the calling test goes on.
  void ExpectRamp() {
    for (int y = 0; y < kThumbnailSize; ++y) {
      for (int x = 0; x < kThumbnailSize; x += 31) {
        const Pixel8 p = At(thumb_.image, x, y);
        ASSERT_EQ(p.r, 255 - y) << x << "," << y;
        ASSERT_EQ(p.g, 255 - y);
        ASSERT_EQ(p.b, 255 - y);
        ASSERT_EQ(p.a, 255);
      }
    }
  }

  // Every pixel within `tolerance` of the colour.
  void ExpectUniform(const ImagePyramid& image, Pixel8 c, int tolerance) {
    // The loops follow the image's own size, so an empty image passes without a single check.
    // Alpha is not compared.
    for (int y = 0; y < image.Height(); ++y) {
      for (int x = 0; x < image.Width(); ++x) {
        const Pixel8 p = At(image, x, y);
        ASSERT_NEAR(p.r, c.r, tolerance) << x << "," << y;
        ASSERT_NEAR(p.g, c.g, tolerance) << x << "," << y;
        ASSERT_NEAR(p.b, c.b, tolerance) << x << "," << y;
      }
    }
  }

  // A version 50 file whose thumbnail was captured from a uniform preview.
  std::vector<uint8_t> FileWithThumbnail(Pixel8 colour) {
    Preview preview(128, 128, 3, [colour](int, int) { return colour; });
    // Capturing overwrites thumb_, so a caller that wants to see a later read must reset the image
    // first.
    CaptureFromPreview(thumb_, preview.view);
    const EncodedThumbnail encoded = EncodeStateThumbnail(thumb_);
    // This is EXPECT because ASSERT returns without a value and so cannot be used in a function
    // that returns one.
    EXPECT_FALSE(encoded.jpeg.empty());
    return EncodeSettings(Distinct(0), &encoded);
  }

  // A version 50 file that ends in the given thumbnail block.
  static std::vector<uint8_t> FileWithBlock(int32_t flag, int32_t width, int32_t height,
                                            int32_t length, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> bytes = EncodeSettings(Distinct(0));
    // Without a thumbnail the file ends in a 4-byte flag at offset 276. It is cut off and replaced
    // by four numbers, 16 bytes, which puts the data at 292. The length is written as given and
    // may disagree with the data on purpose.
    bytes.resize(bytes.size() - 4);
    for (int32_t v : {flag, width, height, length}) Put32(bytes, static_cast<uint32_t>(v));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
  }

  static std::vector<uint8_t> JpegOf(const std::vector<uint8_t>& file) {
    // The data starts after 276 bytes of settings and the 16-byte block header. The file must be
    // at least 292 bytes long.
    return std::vector<uint8_t>(file.begin() + 292, file.end());
  }

  bool Read(const std::vector<uint8_t>& bytes, Settings& s, ReadMode mode = ReadMode::kFull) {
    return ReadSettingsBytes(bytes.data(), bytes.size(), s, mode, thumb_);
  }

  StateThumbnail thumb_;
};

TEST_F(ThumbnailTest, BlankRampRunsFromWhiteDownToGrey128) {
  FillBlankRamp(thumb_);
  ExpectRamp();
}

TEST_F(ThumbnailTest, CaptureUsesTheCentralSquareOfAWidePreview) {
  // 300 x 200: the square is x = 50..249. Outside it the preview is green.
  Preview preview(300, 200, 3, [](int x, int) {
    return x >= 50 && x < 250 ? Pixel8{200, 100, 50, 255} : Pixel8{0, 255, 0, 255};
  });
  CaptureFromPreview(thumb_, preview.view);
  ExpectUniform(thumb_.image, {200, 100, 50, 255}, 1);
}

TEST_F(ThumbnailTest, CaptureFromOnePlaneIsGrey) {
  // With one plane only the red value reaches the buffer, so equal channels show that the capture
  // spread that plane over all three.
  Preview preview(90, 120, 1, [](int x, int y) { return Pixel8{(x * 3 + y) % 256, 0, 0, 255}; });
  CaptureFromPreview(thumb_, preview.view);
  for (int y = 0; y < kThumbnailSize; y += 7) {
    for (int x = 0; x < kThumbnailSize; x += 5) {
      const Pixel8 p = At(thumb_.image, x, y);
      ASSERT_EQ(p.r, p.g);
      ASSERT_EQ(p.r, p.b);
    }
  }
}

TEST_F(ThumbnailTest, CaptureWithoutPreviewLeavesTheBlankRamp) {
  // A width of 0 makes an empty buffer and leaves no central square to take.
  Preview preview(0, 40, 3, [](int, int) { return Pixel8{}; });
  CaptureFromPreview(thumb_, preview.view);
  ExpectRamp();
}

TEST_F(ThumbnailTest, WrittenThumbnailReadsBack) {
  const std::vector<uint8_t> bytes = FileWithThumbnail({30, 160, 220, 255});
  EXPECT_EQ(test::Get32(bytes, 276), 1u);
  EXPECT_EQ(test::Get32(bytes, 280), 128u);
  EXPECT_EQ(test::Get32(bytes, 284), 128u);
  EXPECT_EQ(test::Get32(bytes, 288), bytes.size() - 292);
  // Both the picture and the recorded size are wiped, so they can only come from the file. The
  // tolerance of 6 below allows for JPEG loss.
  FillBlankRamp(thumb_);
  thumb_.recordedSize = 0;
  Settings s = Distinct(5);
  EXPECT_TRUE(Read(bytes, s));
  EXPECT_EQ(thumb_.recordedSize, 128);
  ExpectUniform(thumb_.image, {30, 160, 220, 255}, 6);
}

TEST_F(ThumbnailTest, ThumbnailOnlyModeChangesNoParameter) {
  const std::vector<uint8_t> v50 = FileWithThumbnail({10, 20, 30, 255});
  for (const std::vector<uint8_t>& bytes :
       {v50, test::FileOfVersion(1, Distinct(0)), test::FileOfVersion(22, Distinct(0))}) {
    // The receiver's values differ from those in the files, so a parameter read by mistake would
    // show up in the comparison.
    Settings s = Distinct(5000);
    const Settings before = s;
    Read(bytes, s, ReadMode::kThumbnailOnly);
    ExpectSameFields(before, s);
  }
  Settings s = Distinct(5000);
  // The result tells whether a thumbnail was loaded, even though no parameter is read in this
  // mode.
  EXPECT_TRUE(Read(v50, s, ReadMode::kThumbnailOnly));
}

TEST_F(ThumbnailTest, FileWithoutThumbnailResetsTheRecordedSize) {
  thumb_.recordedSize = 128;
  Settings s;
  EXPECT_FALSE(Read(EncodeSettings(Distinct(0)), s));
  EXPECT_EQ(thumb_.recordedSize, 0);
  // Versions before the legacy block do not touch it.
  thumb_.recordedSize = 77;
  EXPECT_FALSE(Read(test::FileOfVersion(21, Distinct(0)), s));
  EXPECT_EQ(thumb_.recordedSize, 77);
}

TEST_F(ThumbnailTest, BlocksThatCannotBeLoadedAreSkippedAndLeaveTheThumbnail) {
  const std::vector<uint8_t> jpeg = JpegOf(FileWithThumbnail({250, 0, 0, 255}));
  const int32_t n = static_cast<int32_t>(jpeg.size());
  struct Case {
    const char* what;
    int32_t flag, width, height, length;
    std::vector<uint8_t> data;
    int32_t recordedSize;
  };
  // One byte over the limit, with all the bytes present, so the block is not cut short as well.
  const std::vector<uint8_t> big(kThumbnailDataLimit + 1, 0x55);
  // The JPEG data is valid, so in the other rows it is the header that stops the load. The
  // recorded size still follows the stored width: zero height keeps 128, while zero width gives 0.
  const Case cases[] = {
      {"unknown kind", 2, 128, 128, n, jpeg, 128},
      {"negative kind", -1, 64, 64, n, jpeg, 64},
      {"over the limit", 1, 128, 128, kThumbnailDataLimit + 1, big, 128},
      {"length 2^31 - 1", 1, 128, 128, INT32_MAX, jpeg, 128},
      {"negative length", 1, 128, 128, -4, jpeg, 128},
      {"cut short", 1, 128, 128, n + 10, jpeg, 128},
      {"zero height", 1, 128, 0, n, jpeg, 128},
      {"zero width", 1, 0, 128, n, jpeg, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Repainted for each case, so the ramp check speaks for this case alone.
    FillBlankRamp(thumb_);
    Settings s;
    EXPECT_FALSE(Read(FileWithBlock(c.flag, c.width, c.height, c.length, c.data), s));
    EXPECT_EQ(thumb_.recordedSize, c.recordedSize);
    ExpectRamp();
  }
}

TEST_F(ThumbnailTest, StoredWidthOf300ReadsAs128) {
  const std::vector<uint8_t> jpeg = JpegOf(FileWithThumbnail({0, 0, 250, 255}));
  FillBlankRamp(thumb_);
  Settings s;
  EXPECT_TRUE(Read(FileWithBlock(1, 300, 300, static_cast<int32_t>(jpeg.size()), jpeg), s));
  // The stored size is capped at 128, and the picture still loads.
  EXPECT_EQ(thumb_.recordedSize, 128);
  ExpectUniform(thumb_.image, {0, 0, 250, 255}, 6);
}

TEST_F(ThumbnailTest, CorruptJpegNeitherCrashesNorShowsUndefinedPixels) {
  std::vector<uint8_t> jpeg = JpegOf(FileWithThumbnail({0, 200, 0, 255}));
  std::mt19937 random(7);
  // Damage starts a third of the way in, which spares the beginning of the JPEG, and hits every
  // fifth byte. The fixed seed makes each run the same. The other two inputs are a 40-byte stub
  // and plain zeros.
  for (size_t i = jpeg.size() / 3; i < jpeg.size(); i += 5) jpeg[i] = static_cast<uint8_t>(random());
  for (const std::vector<uint8_t>& data :
       {jpeg, std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 40), std::vector<uint8_t>(64, 0)}) {
    FillBlankRamp(thumb_);
    Settings s;
    Read(FileWithBlock(1, 128, 128, static_cast<int32_t>(data.size()), data), s);
    EXPECT_EQ(thumb_.recordedSize, 128);
    for (int y = 0; y < kThumbnailSize; ++y) {
      // Whether the damaged data decodes is left open; full alpha everywhere is what must hold in
      // either case.
      for (int x = 0; x < kThumbnailSize; ++x) ASSERT_EQ(At(thumb_.image, x, y).a, 255);
    }
  }
}

TEST_F(ThumbnailTest, LegacyPixelsLoadAsAPicture) {
  std::vector<uint8_t> bytes = test::FileOfVersion(21, Distinct(0));
  // The version is stored with its high byte first, so changing byte 3 turns the version 21 file
  // into version 30. The legacy block follows: three numbers and then 4 * 4 raw pixels as red,
  // green, blue triples, 48 bytes. There is no JPEG loss, hence the tolerance of 1.
  bytes[3] = 30;
  Put32(bytes, 1);
  Put32(bytes, 4);
  Put32(bytes, 1);
  for (int i = 0; i < 16; ++i) {
    for (uint8_t v : {uint8_t{240}, uint8_t{120}, uint8_t{0}}) bytes.push_back(v);
  }
  FillBlankRamp(thumb_);
  Settings s;
  EXPECT_TRUE(Read(bytes, s));
  EXPECT_EQ(thumb_.recordedSize, 4);
  ExpectUniform(thumb_.image, {240, 120, 0, 255}, 1);
}

TEST_F(ThumbnailTest, RandomBytesNeverCrashTheReader) {
  std::mt19937 random(12345);
  const std::vector<uint8_t> jpeg = JpegOf(FileWithThumbnail({90, 90, 90, 255}));
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> bytes(random() % 700);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    if (bytes.size() >= 4 && round % 2 == 0) {
      // Four random bytes would mostly form a huge version number. Here it stays within 0 to 59,
      // so half of the rounds get as far as the version-dependent reading.
      bytes[0] = bytes[1] = bytes[2] = 0;
      bytes[3] = static_cast<uint8_t>(random() % 60);
    }
    if (round % 5 == 0 && bytes.size() > 300) {
      // A plausible thumbnail header in front of random or real JPEG bytes.
      bytes.resize(276);
      for (int32_t v : {1, 128, 128, static_cast<int32_t>(jpeg.size())}) Put32(bytes, v);
      // The modulo leaves at least one byte out, so the data is shorter than the length in its
      // header.
      bytes.insert(bytes.end(), jpeg.begin(), jpeg.begin() + random() % jpeg.size());
    }
    Settings s = Distinct(round);
    Read(bytes, s, round % 3 == 0 ? ReadMode::kThumbnailOnly : ReadMode::kFull);
    // The bounds must hold after every round, including those that fail early, because thumb_ is
    // carried from one round to the next.
    ASSERT_GE(thumb_.recordedSize, 0);
    ASSERT_LE(thumb_.recordedSize, 128);
  }
}

TEST_F(ThumbnailTest, WithoutAThumbnailImageNothingLoads) {
  // The file is made before the release, because capturing needs the image that is about to go.
  const std::vector<uint8_t> bytes = FileWithThumbnail({1, 2, 3, 255});
  ReleaseStateThumbnail(thumb_);
  Settings s;
  EXPECT_FALSE(Read(bytes, s));
  EXPECT_TRUE(EncodeStateThumbnail(thumb_).jpeg.empty());
  FillBlankRamp(thumb_);  // does nothing, and does not crash
  ImagePyramid dot;
  EXPECT_FALSE(CopyToDotPreview(thumb_, dot));
}

TEST_F(ThumbnailTest, DotPreviewIs88Square) {
  Preview preview(128, 128, 3, [](int, int) { return Pixel8{60, 70, 80, 255}; });
  CaptureFromPreview(thumb_, preview.view);
  ImagePyramid dot;
  // This has to be an ASSERT: ExpectUniform would accept an empty image.
  ASSERT_TRUE(CopyToDotPreview(thumb_, dot));
  EXPECT_EQ(dot.Width(), kDotPreviewSize);
  EXPECT_EQ(dot.Height(), kDotPreviewSize);
  ExpectUniform(dot, {60, 70, 80, 255}, 1);
}

}  // namespace
}  // namespace vx
