// Image files: round trips of every format and depth, the 16-bit scale, and clear errors for
// missing, damaged and unsupported files. Files are written to a fresh temporary folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <tiffio.h>
#include <zlib.h>

#include "image_io.h"
#include "metadata_blocks.h"
#include "image_module.h"
#include "module_loader.h"

namespace vx::app {
namespace {

namespace fs = std::filesystem;

class ImageFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vx-image-io-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

// Samples spread over the whole range of the depth; float samples include values above 1.
Image Ramp(int32_t channels, int32_t depth, int32_t w = 7, int32_t h = 5) {
  Image image;
  EXPECT_EQ(AllocateImage(image, w, h, channels, depth), "");
  for (size_t i = 0; i < image.SampleCount(); ++i) {
    if (depth == 8) image.bytes[i] = static_cast<uint8_t>(i * 37 % 256);
    if (depth == 16) {
      const uint16_t v = static_cast<uint16_t>(i * 977 % 32769);
      std::memcpy(image.bytes.data() + 2 * i, &v, 2);
    }
    if (depth == 32) {
      const float v = static_cast<float>(i) * 0.173f - 0.5f;
      std::memcpy(image.bytes.data() + 4 * i, &v, 4);
    }
  }
  return image;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(ImageFiles, LosslessRoundTrips) {
  struct Case {
    const char* name;
    int32_t channels, depth;
  };
  const Case cases[] = {
      {"g8.png", 1, 8},  {"ga8.png", 2, 8},  {"rgb8.png", 3, 8},  {"rgba8.png", 4, 8},
      {"g16.png", 1, 16}, {"rgb16.png", 3, 16}, {"rgba16.png", 4, 16},
      {"g8.tif", 1, 8},  {"rgba8.tiff", 4, 8}, {"ga16.tif", 2, 16}, {"rgb16.tif", 3, 16},
      {"g32.tif", 1, 32}, {"rgb32.tif", 3, 32}, {"rgba32.tif", 4, 32},
      {"g32.exr", 1, 32}, {"rgb32.exr", 3, 32}, {"rgba32.exr", 4, 32},
  };
  for (const Case& c : cases) {
    const Image image = Ramp(c.channels, c.depth);
    ASSERT_EQ(WriteImage(Path(c.name), image), "") << c.name;
    Image back;
    ASSERT_EQ(ReadImage(Path(c.name), back), "") << c.name;
    EXPECT_EQ(back.width, image.width) << c.name;
    EXPECT_EQ(back.height, image.height) << c.name;
    EXPECT_EQ(back.channels, c.channels) << c.name;
    EXPECT_EQ(back.depth, c.depth) << c.name;
    EXPECT_EQ(back.bytes, image.bytes) << c.name;
  }
}

// TIFF in strips of 32 rows (here three, the last one short) under every compression: the
// predictors and the strips' order, and the same strips from one thread as from several.
TEST_F(ImageFiles, TiffStripsUnderEveryCompressionAndThreadCount) {
  struct Case {
    int32_t channels, depth;
  };
  const Case cases[] = {{1, 8}, {3, 8}, {4, 8}, {2, 16}, {3, 16}, {1, 32}, {4, 32}};
  for (const char* compression : {"deflate", "deflate:1", "none", "lzw", "packbits"}) {
    for (const Case& c : cases) {
      const std::string name = std::string(compression) + "-" + std::to_string(c.channels) + "-" +
                               std::to_string(c.depth);
      const Image image = Ramp(c.channels, c.depth, 37, 70);
      std::string sizes;
      for (const int threads : {1, 15}) {
        WriteOptions options;
        options.compression = compression;
        options.threads = threads;
        const std::string path = Path(name + "-" + std::to_string(threads) + ".tif");
        ASSERT_EQ(WriteImage(path, image, options), "") << path;
        Image back;
        ASSERT_EQ(ReadImage(path, back), "") << path;
        EXPECT_EQ(back.channels, c.channels) << path;
        EXPECT_EQ(back.depth, c.depth) << path;
        EXPECT_EQ(back.bytes, image.bytes) << path;
        sizes += std::to_string(fs::file_size(path)) + " ";
      }
      const std::string one = sizes.substr(0, sizes.find(' '));
      EXPECT_EQ(sizes, one + " " + one + " ") << name;
    }
  }
}

// The program's own TIFF writer (no EXIF block) keeps the other blocks as the file's tags.
TEST_F(ImageFiles, TiffKeepsProfileXmpIptcResolutionAndDescription) {
  Image image = Ramp(3, 8, 24, 16);
  ImageMetadata& m = image.metadata;
  m.icc = {0, 0, 1, 2, 'a', 'c', 's', 'p', 9, 8, 7, 6};
  m.xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
  m.iptc = {0x1C, 2, 90, 0, 4, 'O', 's', 'l', 'o', 0, 0, 0};
  m.texts = {{"Description", "Sterne \xC3\xBC" "ber Oslo"}};
  m.xResolution = 300;
  m.yResolution = 150;
  m.resolutionUnit = 2;
  m.orientation = 6;
  ASSERT_EQ(WriteImage(Path("m.tif"), image), "");
  Image back;
  ASSERT_EQ(ReadImage(Path("m.tif"), back), "");
  EXPECT_EQ(back.metadata.icc, m.icc);
  EXPECT_EQ(back.metadata.xmp, m.xmp);
  EXPECT_EQ(back.metadata.iptc, m.iptc);
  EXPECT_EQ(back.metadata.texts, m.texts);
  EXPECT_EQ(back.metadata.orientation, 6);
  EXPECT_EQ(back.metadata.resolutionUnit, 2);
  EXPECT_NEAR(back.metadata.xResolution, 300, 0.01);
  EXPECT_NEAR(back.metadata.yResolution, 150, 0.01);
  WriteOptions strip;
  strip.strip = true;
  ASSERT_EQ(WriteImage(Path("s.tif"), image, strip), "");
  ASSERT_EQ(ReadImage(Path("s.tif"), back), "");
  EXPECT_TRUE(back.metadata.icc.empty() && back.metadata.xmp.empty() && back.metadata.iptc.empty());
  EXPECT_TRUE(back.metadata.texts.empty());
  EXPECT_EQ(back.metadata.orientation, 1);
  EXPECT_EQ(back.metadata.xResolution, 0);
}

TEST_F(ImageFiles, LosslessWebpKeepsEverySampleAndTransparency) {
  const Image image = Ramp(4, 8, 33, 17);
  WriteOptions lossless;
  lossless.quality = 100;
  ASSERT_EQ(WriteImage(Path("a.webp"), image, lossless), "");
  Image back;
  ASSERT_EQ(ReadImage(Path("a.webp"), back), "");
  EXPECT_EQ(back.channels, 4);
  EXPECT_EQ(back.bytes, image.bytes);
}

// A picture with smooth and noisy parts, in every channel its own, so that every row filter
// and every kind of deflate block has its turn; 16-bit samples on the filter's scale.
Image Sky(int32_t channels, int32_t depth, int32_t w, int32_t h) {
  Image image;
  EXPECT_EQ(AllocateImage(image, w, h, channels, depth), "");
  uint32_t noise = 7;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      for (int32_t c = 0; c < channels; ++c) {
        noise = noise * 1103515245u + 12345u;
        const double smooth = 0.5 + 0.45 * std::sin(0.013 * (c + 1) * x + 0.021 * y + c);
        const double v = y % 97 < 60 ? smooth : ((noise >> 16) & 0xFFFF) / 65535.0;
        const size_t at = (static_cast<size_t>(y) * w + x) * channels + c;
        if (depth == 8) image.bytes[at] = static_cast<uint8_t>(v * 255);
        if (depth == 16) {
          const uint16_t s = static_cast<uint16_t>(v * 32768);
          std::memcpy(image.bytes.data() + 2 * at, &s, 2);
        }
        if (depth == 32) {
          const float f = static_cast<float>(4 * v - 1);  // also below 0 and above 1
          std::memcpy(image.bytes.data() + 4 * at, &f, 4);
        }
      }
    }
  }
  return image;
}

// The image's samples as a PNG file holds them: 16-bit ones big-endian on the file's scale.
std::string BigEndianSamples(const Image& image) {
  std::vector<uint8_t> bytes = FileBytes(image);
  if (image.depth == 16) {
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
  }
  return std::string(bytes.begin(), bytes.end());
}

// The standard output of a shell command; "" when it fails.
std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[65536];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  return pclose(pipe) == 0 ? out : "";
}

// The samples of a PAM file as ImageMagick writes it, in `channels` channels of `sampleBytes`
// each: ImageMagick writes grey as RGB, whose equal samples become one again; "" when they are
// not equal or the file is no PAM.
std::string PamSamples(const std::string& pam, int32_t channels, size_t sampleBytes) {
  const size_t end = pam.find("ENDHDR\n"), depth = pam.find("DEPTH ");
  if (end == std::string::npos || depth == std::string::npos) return "";
  const size_t pamChannels = static_cast<size_t>(std::atoi(pam.c_str() + depth + 6));
  const std::string samples = pam.substr(end + 7);
  if (pamChannels == static_cast<size_t>(channels)) return samples;
  if (channels > 2 || pamChannels != static_cast<size_t>(channels) + 2) return "";
  std::string out;
  for (size_t at = 0; at + pamChannels * sampleBytes <= samples.size(); at += pamChannels * sampleBytes) {
    const std::string grey = samples.substr(at, sampleBytes);
    if (samples.substr(at + sampleBytes, sampleBytes) != grey || samples.substr(at + 2 * sampleBytes, sampleBytes) != grey) {
      return "";
    }
    out += grey;
    if (channels == 2) out += samples.substr(at + 3 * sampleBytes, sampleBytes);
  }
  return out;
}

// PNG in every layout, compressed on one thread and on fifteen (pieces of rows deflated each
// on its own and joined): the same file from both; its zlib stream whole and its samples as
// written by Python's zlib, by ImageMagick and by the program's reader (OpenImageIO's).
TEST_F(ImageFiles, PngFromOneThreadAndFromFifteenReadsBackEverywhere) {
  if (std::system("command -v convert >/dev/null && command -v python3 >/dev/null") != 0) {
    GTEST_SKIP() << "ImageMagick or Python is not installed";
  }
  struct Case {
    int32_t channels, depth;
    const char* compression;
  };
  const Case cases[] = {{1, 8, ""},  {2, 8, ""},  {3, 8, ""},  {4, 8, ""},          {1, 16, ""},
                        {2, 16, ""}, {3, 16, ""}, {4, 16, ""}, {3, 8, "deflate:1"}, {4, 16, "none"}};
  for (const Case& c : cases) {
    // Rows of about 640 KB in all: several pieces of rows.
    const int32_t width = 97;
    const int32_t height = static_cast<int32_t>(640000 / (width * c.channels * c.depth / 8));
    const Image image = Sky(c.channels, c.depth, width, height);
    const std::string name = std::to_string(c.channels) + "x" + std::to_string(c.depth) + c.compression;
    std::string files[2];
    for (const int threads : {1, 15}) {
      WriteOptions options;
      options.threads = threads;
      options.compression = c.compression;
      const std::string path = Path(name + "-" + std::to_string(threads) + ".png");
      ASSERT_EQ(WriteImage(path, image, options), "") << path;
      files[threads == 1 ? 0 : 1] = FileText(path);
      Image back;
      ASSERT_EQ(ReadImage(path, back), "") << path;
      EXPECT_EQ(back.channels, c.channels) << path;
      EXPECT_EQ(back.depth, c.depth) << path;
      EXPECT_TRUE(back.bytes == image.bytes) << path;
    }
    EXPECT_TRUE(files[0] == files[1]) << name << ": the file depends on the threads";
    const std::string path = Path(name + "-15.png");
    const std::string expected = BigEndianSamples(image);
    // The header, a chunk of image data for each piece of rows, the end.
    const std::string chunks = CommandOutput("python3 " VX_READ_PNG " " + path + " " + Path("python.raw"));
    EXPECT_EQ(chunks.rfind("IHDR IDAT IDAT IDAT ", 0), 0u) << name << ": " << chunks;
    EXPECT_EQ(chunks.substr(chunks.size() - std::min<size_t>(chunks.size(), 10)), "IDAT IEND\n") << name << ": " << chunks;
    EXPECT_TRUE(FileText(Path("python.raw")) == expected) << name;
    EXPECT_TRUE(PamSamples(CommandOutput("convert " + path + " pam:-"), c.channels, c.depth / 8) == expected) << name;
  }
  // Deflate's levels: none is stored (larger than the samples), 9 packs at least as tight as 6.
  const Image image = Sky(3, 8, 300, 200);
  size_t sizes[3];
  const char* levels[] = {"none", "deflate", "deflate:9"};
  for (int i = 0; i < 3; ++i) {
    WriteOptions options;
    options.compression = levels[i];
    ASSERT_EQ(WriteImage(Path("level.png"), image, options), "") << levels[i];
    sizes[i] = fs::file_size(Path("level.png"));
  }
  EXPECT_GT(sizes[0], image.bytes.size());
  EXPECT_LT(sizes[1], sizes[0]);
  EXPECT_LE(sizes[2], sizes[1]);
}

// OpenEXR under each compression and WebP, lossless and not, encoded on one thread and on
// fifteen: the same file from both, the compression asked for, and the samples read back
// as written (lossy WebP only close), by the program's reader and by OpenImageIO's tools.
TEST_F(ImageFiles, OpenExrAndWebpFromOneThreadAndFromFifteen) {
  if (std::system("command -v iinfo >/dev/null && command -v identify >/dev/null") != 0) {
    GTEST_SKIP() << "OpenImageIO's tools or ImageMagick are not installed";
  }
  struct Case {
    const char* name;
    int32_t channels, depth;
    const char* compression;
    int quality;
    const char* reported;  // what iinfo reports of the file
  };
  const Case cases[] = {
      {"zip.exr", 4, 32, "", 0, "compression: \"zip\""},  {"none.exr", 3, 32, "none", 0, "compression: \"none\""},
      {"piz.exr", 4, 32, "piz", 0, "compression: \"piz\""}, {"rle.exr", 1, 32, "rle", 0, "compression: \"rle\""},
      {"lossless.webp", 4, 8, "", 100, "4 channel"},       {"lossy.webp", 3, 8, "", 80, "3 channel"},
  };
  for (const Case& c : cases) {
    const Image image = Sky(c.channels, c.depth, 500, 300);
    std::string files[2];
    for (const int threads : {1, 15}) {
      WriteOptions options;
      options.threads = threads;
      options.compression = c.compression;
      options.quality = c.quality;
      const std::string path = Path(std::to_string(threads) + c.name);
      ASSERT_EQ(WriteImage(path, image, options), "") << path;
      // The time of writing, which OpenEXR files hold, is left out of the comparison.
      std::string file = FileText(path);
      if (const size_t time = file.find("capDate"); time != std::string::npos) file.replace(time, 50, 50, '.');
      files[threads == 1 ? 0 : 1] = file;
      Image back;
      ASSERT_EQ(ReadImage(path, back), "") << path;
      ASSERT_EQ(back.bytes.size(), image.bytes.size()) << path;
      if (c.quality == 80) {  // close on the whole (the noise is lossy coding's worst case)
        double sum = 0;
        for (size_t i = 0; i < back.bytes.size(); ++i) sum += std::abs(back.bytes[i] - image.bytes[i]);
        EXPECT_LE(sum / static_cast<double>(back.bytes.size()), 30) << path;
      } else {
        EXPECT_TRUE(back.bytes == image.bytes) << path;
      }
      EXPECT_NE(CommandOutput("iinfo -v " + path).find(c.reported), std::string::npos) << path;
    }
    EXPECT_TRUE(files[0] == files[1]) << c.name << ": the file depends on the threads";
    if (std::string(c.name).find(".webp") != std::string::npos) {
      EXPECT_NE(CommandOutput("identify " + Path(std::string("15") + c.name)).find("500x300"), std::string::npos) << c.name;
    }
  }
}

// An OpenEXR file's header attributes in their order, as "name type value", the time of
// writing left out; empty when the file is no OpenEXR.
std::vector<std::string> ExrHeader(const std::string& file) {
  std::vector<std::string> attributes;
  if (file.compare(0, 4, "\x76\x2f\x31\x01") != 0) return attributes;
  size_t at = 8;
  while (at < file.size() && file[at] != '\0') {
    const size_t name = file.find('\0', at), type = file.find('\0', name + 1);
    if (type == std::string::npos || type + 5 > file.size()) return {};
    uint32_t size;
    std::memcpy(&size, file.data() + type + 1, 4);
    const std::string value = file.substr(type + 5, size);
    const std::string named = file.substr(at, name - at);
    attributes.push_back(named + " " + file.substr(name + 1, type - name - 1) + " " + (named == "capDate" ? "" : value));
    at = type + 5 + size;
  }
  return attributes;
}

// The names in an OpenEXR file's channel list, in the file's order, joined by spaces.
std::string ExrChannelNames(const std::string& file) {
  for (const std::string& attribute : ExrHeader(file)) {
    if (attribute.rfind("channels chlist ", 0) != 0) continue;
    std::string names;
    for (size_t at = 16; at < attribute.size() && attribute[at] != '\0';) {
      const size_t end = attribute.find('\0', at);
      if (end == std::string::npos) break;
      names += (names.empty() ? "" : " ") + attribute.substr(at, end - at);
      at = end + 1 + 16;  // the type, the linear flag and reserved bytes, the sampling
    }
    return names;
  }
  return {};
}

ImageMetadata EveryBlock();

// The program writes zip, rle and uncompressed OpenEXR itself: for every channel layout and
// depth of the picture, the file's header is the image library's (the same attributes in the
// same order, channel names and float types, the metadata's attributes) but for the time of
// writing, its samples read back through OpenImageIO are the library's file's, one thread and
// fifteen write the same bytes, and the library's own tool finds no difference. Block sizes
// cover a short last block; a flat picture gives runs longer than one run-length code holds.
TEST_F(ImageFiles, OwnOpenExrHoldsTheImageLibrarysPicture) {
  std::string why;
  const ImageModuleFunctions* images = ImageModule(why);
  ASSERT_NE(images, nullptr) << why;
  const bool tool = std::system("command -v oiiotool >/dev/null") == 0;
  struct Case {
    int32_t channels, depth;
    const char* compression;
    bool flat, metadata;
  };
  const Case cases[] = {
      {1, 32, "zip", false, false}, {2, 8, "rle", false, false},  {3, 8, "zip", false, false},
      {4, 16, "none", false, false}, {3, 32, "rle", false, false}, {4, 32, "zip", false, false},
      {1, 16, "rle", false, false}, {2, 32, "none", false, false}, {3, 8, "rle", true, false},
      {4, 8, "zip", true, false},   {3, 8, "zip", false, true},    {4, 32, "rle", false, true},
  };
  setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
  for (const Case& c : cases) {
    Image image = Sky(c.channels, c.depth, 333, 70);
    if (c.flat) std::fill(image.bytes.begin(), image.bytes.begin() + static_cast<ptrdiff_t>(image.bytes.size() * 3 / 4), 200);
    if (c.metadata) image.metadata = EveryBlock();
    const std::string name = std::to_string(c.channels) + "x" + std::to_string(c.depth) + c.compression +
                             (c.flat ? "flat" : "") + (c.metadata ? "metadata" : "");
    WriteOptions options;
    options.compression = c.compression;
    const std::string library = Path(name + "-library.exr");
    ASSERT_EQ(images->encode("exr", image, options, {-1, library}), "") << name;
    std::string files[2];
    for (const int threads : {1, 15}) {
      options.threads = threads;
      const std::string path = Path(name + "-" + std::to_string(threads) + ".exr");
      ASSERT_EQ(WriteImage(path, image, options), "") << path;
      files[threads == 1 ? 0 : 1] = FileText(path);
    }
    EXPECT_TRUE(files[0] == files[1]) << name << ": the file depends on the threads";
    const std::string own = Path(name + "-1.exr");
    EXPECT_EQ(ExrHeader(files[0]), ExrHeader(FileText(library))) << name;
    // Named as readers that go by the names expect: grey is Y, alpha A (never grey as red).
    const char* const kNames[] = {"", "Y", "A Y", "B G R", "A B G R"};
    EXPECT_EQ(ExrChannelNames(files[0]), kNames[c.channels]) << name;
    // The time of writing that SOURCE_DATE_EPOCH gives, which the image library does not take.
    EXPECT_NE(files[0].find("2023:11:14 22:13:20"), std::string::npos) << name << ": written by the image library";
    Image mine, theirs;
    ASSERT_EQ(ReadImage(own, mine), "") << name;
    ASSERT_EQ(ReadImage(library, theirs), "") << name;
    EXPECT_EQ(mine.channels, c.channels) << name;
    EXPECT_TRUE(mine.bytes == theirs.bytes) << name;
    if (tool) {
      EXPECT_EQ(std::system(("oiiotool -q --fail 0 --failpercent 0 --warn 0 --diff " + library + " " + own + " >/dev/null").c_str()),
                0)
          << name;
    }
  }
  unsetenv("SOURCE_DATE_EPOCH");
}

// 8-bit samples written as OpenEXR's floats (also through --depth 32 to TIFF) are each value
// over 255.
TEST_F(ImageFiles, EightBitSamplesBecomeTheirFractionsOf255AsFloats) {
  const Image image = Ramp(4, 8, 64, 9);  // every value from 0 to 255
  for (const std::string name : {"f.exr", "f.tif"}) {
    WriteOptions options;
    options.depth = 32;
    ASSERT_EQ(WriteImage(Path(name), image, options), "") << name;
    Image back;
    ASSERT_EQ(ReadImage(Path(name), back), "") << name;
    ASSERT_EQ(back.depth, 32) << name;
    ASSERT_EQ(back.SampleCount(), image.SampleCount()) << name;
    for (size_t i = 0; i < image.SampleCount(); ++i) {
      float f;
      std::memcpy(&f, back.bytes.data() + 4 * i, 4);
      ASSERT_EQ(f, static_cast<float>(image.bytes[i] / 255.0)) << name << " sample " << i;
    }
  }
}

// TIFF files in the layouts other programs write read as the picture they hold. The files are
// made by oiiotool and ImageMagick from a PNG this program wrote.
TEST_F(ImageFiles, TiffInEveryLayoutReadsAsThePicture) {
  if (std::system("command -v oiiotool >/dev/null && command -v convert >/dev/null") != 0) {
    GTEST_SKIP() << "oiiotool or ImageMagick is not installed";
  }
  for (int32_t depth : {8, 16}) {
    const Image image = Ramp(3, depth, 70, 45);
    const std::string source = Path("source" + std::to_string(depth) + ".png");
    ASSERT_EQ(WriteImage(source, image), "");
    Image expected;
    ASSERT_EQ(ReadImage(source, expected), "");
    struct Case {
      std::string name, command;
      int tolerance;  // lossy layouts differ a little
    };
    const Case cases[] = {
        {"tiled.tif", "oiiotool " + source + " --tile 16 16 -o ", 0},
        {"planar.tif", "oiiotool " + source + " --planarconfig separate -o ", 0},
        {"lzw.tif", "oiiotool " + source + " --compression lzw -o ", 0},
        {"big-endian.tif", "convert " + source + " -endian MSB ", 0},
        {"ycbcr.tif", "convert " + source + " -depth 8 -compress jpeg -quality 98 ", 24},
        // Planar and compressed in strips of more rows than a band, of fewer, and in one strip:
        // such a strip decodes only from its start (a band inside one was refused).
        {"planar-lzw.tif", "convert " + source + " -interlace plane -compress lzw -define tiff:rows-per-strip=40 ", 0},
        {"planar-zip.tif", "convert " + source + " -interlace plane -compress zip -define tiff:rows-per-strip=7 ", 0},
        {"planar-packbits.tif",
         "convert " + source + " -interlace plane -compress rle -define tiff:rows-per-strip=1000 ", 0},
    };
    for (const Case& c : cases) {
      if (c.tolerance > 0 && depth == 16) continue;
      const std::string path = Path(c.name);
      ASSERT_EQ(std::system((c.command + path + " 2>/dev/null").c_str()), 0) << c.command;
      Image back;
      ASSERT_EQ(ReadImage(path, back), "") << c.name;
      ASSERT_EQ(back.channels, 3) << c.name;
      ASSERT_EQ(back.depth, depth) << c.name;
      ASSERT_EQ(back.bytes.size(), expected.bytes.size()) << c.name;
      if (c.tolerance == 0) {
        EXPECT_EQ(back.bytes, expected.bytes) << c.name << " at " << depth << " bits";
        continue;
      }
      int worst = 0;
      for (size_t i = 0; i < back.bytes.size(); ++i) worst = std::max(worst, std::abs(back.bytes[i] - expected.bytes[i]));
      EXPECT_LE(worst, c.tolerance) << c.name;
    }
  }
}

// OpenEXR as its library writes it, in every compression, in lines and in tiles (also tiles
// larger than the image), with levels and with several parts: the header checks let each
// through, and the lossless ones read back as written.
TEST_F(ImageFiles, OpenExrInEveryLayoutReads) {
  if (std::system("command -v oiiotool >/dev/null") != 0) GTEST_SKIP() << "oiiotool is not installed";
  const Image image = Ramp(3, 32, 61, 37);
  const std::string source = Path("source.exr");
  ASSERT_EQ(WriteImage(source, image), "");
  const std::string lossless[] = {"none", "rle", "zips", "zip", "piz"};
  const std::string lossy[] = {"pxr24", "b44", "b44a", "dwaa", "dwab"};
  struct Case {
    std::string name, options;
    bool exact;
  };
  std::vector<Case> cases;
  for (const std::string& c : lossless) {
    cases.push_back({c + ".exr", "--compression " + c, true});
    cases.push_back({c + "-tiled.exr", "--compression " + c + " --tile 16 16", true});
  }
  for (const std::string& c : lossy) {
    cases.push_back({c + ".exr", "-d half --compression " + c, false});
    cases.push_back({c + "-tiled.exr", "-d half --compression " + c + " --tile 16 16", false});
  }
  cases.push_back({"large-tiles.exr", "--tile 256 128", true});
  cases.push_back({"levels.exr", "-otex:fileformatname=openexr", true});
  cases.push_back({"parts.exr", source + " --siappend", true});
  for (const Case& c : cases) {
    const std::string path = Path(c.name);
    const std::string output = c.options.rfind("-otex", 0) == 0 ? c.options + " " : c.options + " -o ";
    ASSERT_EQ(std::system(("oiiotool " + source + " " + output + path + " 2>/dev/null").c_str()), 0) << c.options;
    Image back;
    ASSERT_EQ(ReadImage(path, back), "") << c.name;
    EXPECT_EQ(back.width, image.width) << c.name;
    EXPECT_EQ(back.height, image.height) << c.name;
    EXPECT_EQ(back.channels, 3) << c.name;
    if (c.exact) {
      EXPECT_EQ(back.bytes, image.bytes) << c.name;
    }
  }
}

// JPEG holds 8 bits and no alpha: deeper samples are converted, opaque alpha is dropped
// silently, and real transparency is flattened onto white with a note.
TEST_F(ImageFiles, JpegFromDeepOrTransparentImagesIsConverted) {
  Image deep = Ramp(3, 16, 32, 16);
  std::vector<std::string> notes;
  WriteOptions options;
  options.note = [&](const std::string& line) { notes.push_back(line); };
  ASSERT_EQ(WriteImage(Path("deep.jpg"), deep, options), "");
  Image back;
  ASSERT_EQ(ReadImage(Path("deep.jpg"), back), "");
  EXPECT_EQ(back.depth, 8);
  EXPECT_TRUE(notes.empty());

  Image opaque = Ramp(4, 8, 32, 16);
  for (size_t i = 3; i < opaque.bytes.size(); i += 4) opaque.bytes[i] = 255;
  ASSERT_EQ(WriteImage(Path("opaque.jpg"), opaque, options), "");
  EXPECT_TRUE(notes.empty());
  Image transparent = opaque;
  transparent.bytes[3] = 0;  // the first pixel becomes white
  ASSERT_EQ(WriteImage(Path("transparent.jpg"), transparent, options), "");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("flattened"), std::string::npos) << notes[0];
  ASSERT_EQ(ReadImage(Path("transparent.jpg"), back), "");
  EXPECT_EQ(back.channels, 3);
  EXPECT_GE(back.bytes[0], 240);
}

// The metadata blocks come back from every kind of file that holds them, texts in any script
// and the resolution in the file's own unit.
// EXIF, XMP, IPTC, a UTF-8 comment and the resolution.
ImageMetadata EveryBlock() {
  ImageMetadata m;
  // EXIF: a little-endian TIFF structure with one entry, orientation 6.
  m.exif = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
  m.orientation = 6;
  m.xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
          "<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/' dc:format='image/png'/></rdf:RDF></x:xmpmeta>";
  m.iptc = {0x1C, 2, 90, 0, 4, 'O', 's', 'l', 'o'};
  m.texts = {{"Comment", "Sterne \xC3\xBC" "ber Oslo"}};
  m.xResolution = m.yResolution = 300;
  m.resolutionUnit = 1;
  return m;
}

TEST_F(ImageFiles, MetadataBlocksComeBackFromEveryKindThatHoldsThem) {
  Image image = Ramp(3, 8, 24, 16);
  image.metadata = EveryBlock();
  const ImageMetadata& m = image.metadata;
  struct Case {
    const char* name;
    bool xmp, iptc, text;
  };
  const Case cases[] = {{"m.png", true, false, true}, {"m.jpg", true, true, true}, {"m.webp", true, false, false}};
  for (const Case& c : cases) {
    ASSERT_EQ(WriteImage(Path(c.name), image), "") << c.name;
    Image back;
    ASSERT_EQ(ReadImage(Path(c.name), back), "") << c.name;
    EXPECT_EQ(back.metadata.exif, m.exif) << c.name;
    EXPECT_EQ(back.metadata.orientation, 6) << c.name;
    EXPECT_EQ(back.metadata.xmp == m.xmp, c.xmp) << c.name;
    EXPECT_EQ(back.metadata.iptc == m.iptc, c.iptc) << c.name;
    EXPECT_EQ(back.metadata.texts == m.texts, c.text) << c.name;
    if (std::string(c.name) != "m.webp") {
      // PNG keeps pixels per metre: 300 per inch comes back as 118.11 per centimetre.
      const double perInch = back.metadata.resolutionUnit == 2 ? back.metadata.xResolution * 2.54
                                                                : back.metadata.xResolution;
      EXPECT_NEAR(perInch, 300, 0.1) << c.name;
    }
  }
  // --strip: none of it.
  WriteOptions strip;
  strip.strip = true;
  ASSERT_EQ(WriteImage(Path("s.png"), image, strip), "");
  Image bare;
  ASSERT_EQ(ReadImage(Path("s.png"), bare), "");
  EXPECT_TRUE(bare.metadata.Empty());
}

// A damaged EXIF block is carried as it is and read without harm: a first directory offset
// near 4 GiB once wrapped round the bounds check of the orientation's reader.
TEST_F(ImageFiles, ExifWhoseDirectoryLiesBeyondItsEndIsCarriedAsItIs) {
  Image image = Ramp(3, 8, 16, 16);
  image.metadata.exif = {'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0};
  for (const std::string name : {"x.jpg", "x.png"}) {
    ASSERT_EQ(WriteImage(Path(name), image), "") << name;
    Image back;
    ASSERT_EQ(ReadImage(Path(name), back), "") << name;
    EXPECT_EQ(back.metadata.exif, image.metadata.exif) << name;
    EXPECT_EQ(back.metadata.orientation, 1) << name;
  }
}

// PNG and JPEG files are written as their encoder makes them, the blocks put in on the way: in
// pieces of any size the result is that of the whole file, and all of it is sent before the
// end (only a chunk's head, or the segments before the first scan, wait for what follows).
TEST_F(ImageFiles, BlocksGoIntoAFileComingInPiecesAsIntoTheWholeFile) {
  Image image = Ramp(3, 8, 300, 200);
  image.metadata = EveryBlock();
  image.metadata.icc.resize(70000);  // two JPEG segments, hardly compressible
  uint32_t noise = 1;
  for (uint8_t& byte : image.metadata.icc) byte = static_cast<uint8_t>((noise = noise * 1103515245u + 12345u) >> 16);
  WriteOptions strip;
  strip.strip = true;
  for (const std::string name : {"e.png", "e.jpg"}) {
    ASSERT_EQ(WriteImage(Path(name), image, strip), "");
    const std::string text = FileText(Path(name));
    const Bytes encoded(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    const auto kind = name == "e.png" ? BlockSplicer::Kind::kPng : BlockSplicer::Kind::kJpeg;
    std::vector<std::string> dropped;
    const std::vector<uint8_t> whole = kind == BlockSplicer::Kind::kPng ? PutPngMetadata(encoded, image.metadata, dropped)
                                                                        : PutJpegMetadata(encoded, image.metadata, dropped);
    ASSERT_GT(whole.size(), encoded.size() + 70000) << name;
    for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{8}, size_t{9}, size_t{4096}}) {
      std::vector<uint8_t> sent;
      BlockSplicer splicer(kind, image.metadata, [&](Bytes b) { sent.insert(sent.end(), b.begin(), b.end()); return true; },
                           dropped);
      for (size_t at = 0; at < encoded.size(); at += piece) {
        ASSERT_TRUE(splicer.Write(encoded.subspan(at, std::min(piece, encoded.size() - at)))) << name;
      }
      EXPECT_EQ(sent.size(), whole.size()) << name << " in pieces of " << piece;
      ASSERT_TRUE(splicer.Finish());
      EXPECT_EQ(sent, whole) << name << " in pieces of " << piece;
    }
    // Once a send fails, nothing more is sent and every write fails.
    int sends = 0;
    BlockSplicer failing(kind, image.metadata, [&](Bytes) { return ++sends < 2; }, dropped);
    for (size_t at = 0; at < encoded.size(); at += 512) {
      failing.Write(encoded.subspan(at, std::min<size_t>(512, encoded.size() - at)));
    }
    EXPECT_FALSE(failing.Write(encoded.first(1))) << name;
    EXPECT_FALSE(failing.Finish()) << name;
    EXPECT_EQ(sends, 2) << name;
  }
}

TEST_F(ImageFiles, JpegRoundTripIsClose) {
  for (int32_t channels : {1, 3}) {
    Image image;
    ASSERT_EQ(AllocateImage(image, 32, 16, channels, 8), "");
    for (size_t i = 0; i < image.bytes.size(); ++i) image.bytes[i] = static_cast<uint8_t>(100 + (i / 3) % 8);
    ASSERT_EQ(WriteImage(Path("a.jpg"), image), "");
    Image back;
    ASSERT_EQ(ReadImage(Path("a.jpg"), back), "");
    ASSERT_EQ(back.channels, channels);
    ASSERT_EQ(back.bytes.size(), image.bytes.size());
    for (size_t i = 0; i < image.bytes.size(); ++i) {
      EXPECT_NEAR(back.bytes[i], image.bytes[i], 4) << i;
    }
  }
}

TEST(SixteenBitScale, ConversionsBetweenFileAndFilterScale) {
  EXPECT_EQ(FromFileScale(65535), 32768);
  EXPECT_EQ(FromFileScale(0), 0);
  EXPECT_EQ(ToFileScale(32768), 65535);
  EXPECT_EQ(ToFileScale(16384), 32768);
  EXPECT_EQ(ToFileScale(40000), 65535);  // above full scale
  for (uint32_t v = 0; v <= 32768; ++v) {
    ASSERT_EQ(FromFileScale(ToFileScale(static_cast<uint16_t>(v))), v) << v;
  }
}

TEST_F(ImageFiles, SixteenBitFileSamplesComeBackExactlyUnlessChanged) {
  // Every file value, odd ones included, which the filter's scale cannot hold exactly.
  Image file;
  ASSERT_EQ(AllocateImage(file, 256, 256, 1, 16), "");
  for (size_t i = 0; i < file.SampleCount(); ++i) {
    const uint16_t v = static_cast<uint16_t>(i);
    std::memcpy(file.bytes.data() + 2 * i, &v, 2);
  }
  // Written as raw file samples: bytes already on the file's scale.
  Image raw = file;
  for (size_t i = 0; i < raw.SampleCount(); ++i) {
    uint16_t v;
    std::memcpy(&v, raw.bytes.data() + 2 * i, 2);
    raw.fileSamples.push_back(v);
    v = FromFileScale(v);
    std::memcpy(raw.bytes.data() + 2 * i, &v, 2);
  }
  for (const char* name : {"all.png", "all.tif"}) {
    ASSERT_EQ(WriteImage(Path(name), raw), "");
    Image read;
    ASSERT_EQ(ReadImage(Path(name), read), "");
    EXPECT_EQ(read.fileSamples, raw.fileSamples) << name;
    EXPECT_EQ(read.bytes, raw.bytes) << name;  // 65535 reads as 32768, 32768 as 16384 ...
    uint16_t changed = 1000;
    std::memcpy(read.bytes.data() + 2 * 12345, &changed, 2);
    ASSERT_EQ(WriteImage(Path(name), read), "");
    Image again;
    ASSERT_EQ(ReadImage(Path(name), again), "");
    for (size_t i = 0; i < again.SampleCount(); ++i) {
      ASSERT_EQ(again.fileSamples[i], i == 12345 ? ToFileScale(1000) : i) << name << " " << i;
    }
  }
}

TEST_F(ImageFiles, BadFilesGiveAClearReason) {
  const Image image = Ramp(3, 8, 64, 64);
  ASSERT_EQ(WriteImage(Path("good.png"), image), "");
  ASSERT_EQ(WriteImage(Path("good.tif"), image), "");
  ASSERT_EQ(WriteImage(Path("good.jpg"), image), "");
  auto truncate = [&](const std::string& from, const std::string& to) {
    std::ifstream in(Path(from), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(Path(to), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  };
  truncate("good.png", "cut.png");
  truncate("good.tif", "cut.tif");
  truncate("good.jpg", "cut.jpg");
  std::ofstream(Path("text.png")) << "this is not an image at all";
  std::ofstream(Path("bitmap.bmp"), std::ios::binary) << "BM\x36\x00\x00\x00\x00\x00";
  std::ofstream(Path("empty.png"));

  struct Case {
    std::string name, reason;
  };
  const Case cases[] = {
      {"missing.png", "cannot open: No such file or directory"},
      {"cut.png", "not a readable PNG"},
      {"cut.tif", "not a readable TIFF"},
      {"cut.jpg", "not a readable JPEG"},
      {"text.png", "unsupported image format"},
      {"bitmap.bmp", "unsupported image format"},
      {"empty.png", "the file is empty"},
  };
  for (const Case& c : cases) {
    Image out;
    const std::string why = ReadImage(Path(c.name), out);
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
  }
}

void PutBig32(std::string& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
}

std::string Little32(uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

// One attribute of an OpenEXR header; `statedSize` replaces the size of `value` when set.
struct ExrAttribute {
  std::string name, type, value;
  int64_t statedSize = -1;
};

// A data window or other integer box.
std::string ExrBox(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return Little32(static_cast<uint32_t>(left)) + Little32(static_cast<uint32_t>(top)) +
         Little32(static_cast<uint32_t>(right)) + Little32(static_cast<uint32_t>(bottom));
}

// A channel list of half-float channels.
std::string ExrHalfChannels(const std::string& names) {
  std::string list;
  for (char name : names) list += std::string{name, '\0'} + Little32(1) + std::string(4, '\0') + Little32(1) + Little32(1);
  return list + '\0';
}

// A one-part OpenEXR file of these attributes and a table of `chunks` zero offsets; the
// version's flags 0x200 mark a tiled file.
std::string ExrFile(const std::vector<ExrAttribute>& attributes, uint32_t flags, size_t chunks) {
  std::string file = "\x76\x2f\x31\x01" + Little32(2 | flags);
  for (const ExrAttribute& a : attributes) {
    const auto size = a.statedSize >= 0 ? static_cast<uint32_t>(a.statedSize) : static_cast<uint32_t>(a.value.size());
    file += a.name + '\0' + a.type + '\0' + Little32(size) + a.value;
  }
  return file + '\0' + std::string(8 * chunks, '\0');
}

#if defined(__SANITIZE_ADDRESS__)
#define VX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_ADDRESS_SANITIZER 1
#endif
#endif

// Peak resident memory of this process so far, in bytes.
size_t PeakMemory() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<size_t>(usage.ru_maxrss) * 1024;
}

// A small file whose header claims 50000 x 50000 pixels (7.5 GB of RGB samples) must fail with
// a reason at once, without taking memory for the pixels the header promises.
TEST_F(ImageFiles, HeaderPromisingMorePixelsThanTheFileHoldsFailsWithoutTheMemory) {
  constexpr uint32_t kSide = 50000;
  const Image small = Ramp(3, 8, 16, 16);
  ASSERT_EQ(WriteImage(Path("small.png"), small), "");
  ASSERT_EQ(WriteImage(Path("small.jpg"), small), "");

  std::string png = FileText(Path("small.png"));  // IHDR: width at 16, height at 20, CRC at 29
  PutBig32(png, 16, kSide);
  PutBig32(png, 20, kSide);
  PutBig32(png, 29, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17)));
  std::ofstream(Path("huge.png"), std::ios::binary) << png;

  std::string jpeg = FileText(Path("small.jpg"));  // start of frame: height at +5, width at +7
  const size_t sof = jpeg.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  for (size_t at : {sof + 5, sof + 7}) {
    jpeg[at] = static_cast<char>(kSide >> 8);
    jpeg[at + 1] = static_cast<char>(kSide & 0xFF);
  }
  std::ofstream(Path("huge.jpg"), std::ios::binary) << jpeg;

  // An RGB TIFF of one strip that holds 16 bytes, uncompressed (1) or in JPEG (7).
  for (const uint32_t compression : {1u, 7u}) {
    std::string tiff("II*\0\x18\0\0\0", 8);
    tiff += std::string(16, '\0');
    auto put16 = [&](uint16_t v) { tiff += std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; };
    auto put32 = [&](uint32_t v) { put16(static_cast<uint16_t>(v & 0xFFFF)); put16(static_cast<uint16_t>(v >> 16)); };
    const uint32_t entries[][3] = {{256, 4, kSide}, {257, 4, kSide}, {258, 3, 8},     {259, 3, compression},
                                   {262, 3, 2},     {273, 4, 8},     {277, 3, 3},     {278, 4, kSide},
                                   {279, 4, 16}};
    put16(9);
    for (const auto& e : entries) {
      put16(static_cast<uint16_t>(e[0]));
      put16(static_cast<uint16_t>(e[1]));
      put32(1);
      put32(e[2]);
    }
    put32(0);
    std::ofstream(Path(compression == 1 ? "huge.tif" : "huge-jpeg.tif"), std::ios::binary) << tiff;
  }

  // A progressive JPEG keeps every coefficient until its last scan: 24000 x 24000 pixels in a
  // few hundred bytes would cost gigabytes before the first row.
  std::string prog = FileText(Path("small.jpg"));
  const size_t sof2 = prog.find("\xFF\xC0");
  ASSERT_NE(sof2, std::string::npos);
  prog[sof2 + 1] = '\xC2';
  for (size_t at : {sof2 + 5, sof2 + 7}) {
    prog[at] = static_cast<char>(24000 >> 8);
    prog[at + 1] = static_cast<char>(24000 & 0xFF);
  }
  std::ofstream(Path("huge-progressive.jpg"), std::ios::binary) << prog;
  // The decoder passes over stray bytes and a stuffed zero (FF 00) before the frame header.
  std::ofstream(Path("stuffed.jpg"), std::ios::binary)
      << prog.substr(0, sof2) + std::string("ab\xFF\x00\x40\x00", 6) + prog.substr(sof2);

  // A 16 x 16 PNG whose text chunk claims 2 GB that the file does not hold.
  std::string text = FileText(Path("small.png")).substr(0, 33);
  text += std::string("\x7F\xFF\xFF\xF0tEXtComment\0", 16);
  std::ofstream(Path("text-chunk.png"), std::ios::binary) << text;

  // An OpenEXR file whose channel list claims 1.8 GB.
  ASSERT_EQ(WriteImage(Path("small.exr"), Ramp(3, 32, 16, 16)), "");
  std::string exr = FileText(Path("small.exr"));
  const std::string channels("channels\0chlist\0", 16);
  ASSERT_NE(exr.find(channels), std::string::npos);
  const size_t size = exr.find(channels) + channels.size();
  for (int i = 0; i < 4; ++i) exr[size + static_cast<size_t>(i)] = "\x8a\x8b\x68\x6f"[i];
  std::ofstream(Path("attribute.exr"), std::ios::binary) << exr;

  // The library reads a channel list by its entries, not by the size its attribute states: a
  // walk that trusted a size shorter than the list lost its step there and never saw the data
  // window behind it (4000000 x 24 pixels, whose line buffers the library fills for seconds).
  const std::string channelList = ExrHalfChannels("BGR");
  const std::string wideWindow = ExrBox(0, 0, 3999999, 23);
  std::ofstream(Path("channel-list.exr"), std::ios::binary)
      << ExrFile({{"channels", "chlist", channelList, static_cast<int64_t>(channelList.size()) - 34},
                  {"compression", "compression", "\x03"},
                  {"dataWindow", "box2i", wideWindow},
                  {"displayWindow", "box2i", wideWindow}},
                 0, 2);
  // The library reserves a whole chunk even where it reaches past the data window: tiles of
  // 16384 x 16384 pixels for a 16 x 16 image, or 256 lines of DWAB for an image of one line.
  // (A single-part file is tiled by its version's flag; the library ignores its type.)
  const std::string small16 = ExrBox(0, 0, 15, 15);
  std::ofstream(Path("large-tiles.exr"), std::ios::binary)
      << ExrFile({{"channels", "chlist", channelList},
                  {"compression", "compression", "\x03"},
                  {"dataWindow", "box2i", small16},
                  {"displayWindow", "box2i", small16},
                  {"tiles", "tiledesc", Little32(16384) + Little32(16384) + '\0'},
                  {"type", "string", "scanlineimage"}},
                 0x200, 1);
  const std::string oneLine = ExrBox(0, 0, 999999, 0);
  std::ofstream(Path("one-line.exr"), std::ios::binary)
      << ExrFile({{"channels", "chlist", channelList},
                  {"compression", "compression", "\x09"},
                  {"dataWindow", "box2i", oneLine},
                  {"displayWindow", "box2i", oneLine}},
                 0, 1);

  // A header may give the channel list twice; the library adds the second (here empty) to the
  // first, so the one-line DWAB image above still has three channels.
  std::ofstream(Path("channels-twice.exr"), std::ios::binary)
      << ExrFile({{"channels", "chlist", channelList},
                  {"channels", "chlist", std::string(1, '\0')},
                  {"compression", "compression", "\x09"},
                  {"dataWindow", "box2i", oneLine},
                  {"displayWindow", "box2i", oneLine}},
                 0, 1);
  // A chunk table whose offset is -1: the image library's memory reader copied from before
  // the file's first byte.
  const std::string fourPixels = ExrBox(0, 0, 3, 0);
  std::ofstream(Path("offset.exr"), std::ios::binary)
      << ExrFile({{"channels", "chlist", channelList},
                  {"compression", "compression", std::string(1, '\0')},
                  {"dataWindow", "box2i", fourPixels},
                  {"displayWindow", "box2i", fourPixels}},
                 0, 0) +
             std::string(8, '\xFF') + Little32(0) + Little32(24) + std::string(24, '\0');

  struct Case {
    std::string name, reason;
  };
  const Case cases[] = {
      {"offset.exr", "not a readable OpenEXR: "},
      {"attribute.exr", "not a readable OpenEXR: the file is truncated (an attribute of 1869122442 bytes"},
      {"channel-list.exr", "not a readable OpenEXR: the attribute 'channels' does not fill its 21 bytes"},
      {"large-tiles.exr", "not a readable OpenEXR: the library would reserve 1.5 GiB for each chunk of pixels, more "
                          "than its whole 16x16 image"},
      {"one-line.exr", "not a readable OpenEXR: the library would reserve 1.4 GiB for each chunk of pixels"},
      {"channels-twice.exr", "not a readable OpenEXR: the library would reserve 1.4 GiB for each chunk of pixels"},
      {"huge.png", "not a readable PNG: the header gives 50000x50000 pixels"},
      {"huge.jpg", "not a readable JPEG: the header gives 50000x50000 pixels"},
      {"huge-progressive.jpg", "not a readable JPEG: the header gives 24000x24000 pixels"},
      {"stuffed.jpg", "not a readable JPEG: the header gives 24000x24000 pixels"},
      {"huge.tif", "not a readable TIFF: the header promises 7.0 GiB of samples (compression none)"},
      {"huge-jpeg.tif", "not a readable TIFF: the header gives 50000x50000 pixels, more than the file's"},
      {"text-chunk.png", "not a readable PNG: the file is truncated (a chunk of 2147483632 bytes"},
  };
  const size_t before = PeakMemory();
  for (const Case& c : cases) {
    Image out;
    const std::string why = ReadImage(Path(c.name), out);
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
  }
  // The address sanitizer writes shadow memory for all the room reserved, touched or not.
#if !defined(VX_ADDRESS_SANITIZER)
  EXPECT_LT(PeakMemory() - before, size_t{256} << 20);
#else
  (void)before;
#endif

  // Beyond the largest image this program takes, the reason names the size.
  Image out;
  const std::string tooLarge = AllocateImage(out, 1 << 20, 1 << 20, 4, 32);
  EXPECT_NE(tooLarge.find("1048576x1048576"), std::string::npos) << tooLarge;
}

// A resolution no device has (a pHYs chunk of 4294967295 pixels a unit) is left out, so that
// every writer still writes (OpenEXR output failed naming /proc/self/fd/3, TIFF got an infinite
// XResolution, PNG 0 x 0); a TIFF without a ResolutionUnit is in inches, by TIFF's rule.
TEST_F(ImageFiles, ResolutionsAreReadAsTheFilesMeanThem) {
  Image small = Ramp(3, 8, 16, 16);
  small.metadata.xResolution = small.metadata.yResolution = 72;
  small.metadata.resolutionUnit = 2;
  ASSERT_EQ(WriteImage(Path("dense.png"), small), "");
  std::string png = FileText(Path("dense.png"));
  const size_t phys = png.find("pHYs");
  ASSERT_NE(phys, std::string::npos);
  for (const uint8_t unit : {0, 1}) {
    png.replace(phys + 4, 9, std::string(8, '\xFF') + static_cast<char>(unit));
    PutBig32(png, phys + 13, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(png.data() + phys), 13)));
    std::ofstream(Path("dense.png"), std::ios::binary) << png;
    Image read;
    ASSERT_EQ(ReadImage(Path("dense.png"), read), "");
    EXPECT_EQ(read.metadata.xResolution, 0) << int{unit};
    for (const char* out : {"out.exr", "out.tif", "out.png"}) {
      Image deep = read;
      if (std::string(out) == "out.exr") {
        ASSERT_EQ(AllocateImage(deep, 16, 16, 3, 32), "");
      }
      deep.metadata = read.metadata;
      EXPECT_EQ(WriteImage(Path(out), deep), "") << out;
    }
  }

  // A TIFF of 300 pixels each way and no ResolutionUnit.
  TIFF* tif = TIFFOpen(Path("no-unit.tif").c_str(), "w");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 4);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, 300.0f);
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, 300.0f);
  uint8_t row[4] = {1, 2, 3, 4};
  for (uint32_t y = 0; y < 4; ++y) TIFFWriteScanline(tif, row, y, 0);
  TIFFClose(tif);
  Image read;
  ASSERT_EQ(ReadImage(Path("no-unit.tif"), read), "");
  EXPECT_EQ(read.metadata.xResolution, 300);
  EXPECT_EQ(read.metadata.resolutionUnit, 1);
}

// A part of a type the library does not know is not checked by it before the image library
// asks for its channels; a channel of an unknown pixel type there stopped the whole program.
TEST_F(ImageFiles, OpenExrChannelOfUnknownPixelTypeIsRefused) {
  if (std::system("command -v oiiotool >/dev/null") != 0) GTEST_SKIP() << "oiiotool is not installed";
  const std::string source = Path("source.exr");
  ASSERT_EQ(WriteImage(source, Ramp(3, 32, 16, 16)), "");
  ASSERT_EQ(std::system(("oiiotool " + source + " " + source + " --siappend -o " + Path("parts.exr")).c_str()), 0);
  std::string exr = FileText(Path("parts.exr"));
  const std::string channels("channels\0chlist\0", 16), kind = "scanlineimage";
  const size_t list = exr.find(channels), type = exr.find(kind);
  ASSERT_NE(list, std::string::npos);
  ASSERT_NE(type, std::string::npos);
  const size_t firstType = list + channels.size() + 4 + 2;  // after the size and the name "B"
  ASSERT_EQ(exr.substr(firstType - 2, 2), std::string("B\0", 2));
  exr.replace(firstType, 4, Little32(7));
  exr.replace(type, kind.size(), "scanlineimagf");
  std::ofstream(Path("bad-channel.exr"), std::ios::binary) << exr;
  Image out;
  const std::string why = ReadImage(Path("bad-channel.exr"), out);
  EXPECT_NE(why.find("not a readable OpenEXR: a channel has pixel type 7"), std::string::npos) << why;
}

TEST_F(ImageFiles, OutputThatCannotHoldTheImageIsRefusedAndNothingIsLeft) {
  struct Case {
    std::string name;
    int32_t channels, depth;
  };
  const Case cases[] = {{"f.png", 3, 32}, {"f.jpg", 3, 32}, {"f.webp", 4, 32}, {"x.bmp", 3, 8}, {"noext", 1, 8}};
  for (const Case& c : cases) {
    EXPECT_NE(WriteImage(Path(c.name), Ramp(c.channels, c.depth)), "") << c.name;
  }
  EXPECT_NE(WriteImage(Path("no/such/folder/a.png"), Ramp(1, 8)), "");
  EXPECT_TRUE(fs::is_empty(dir_));  // no temporary files left behind
}

// Ctrl-C, a kill or a closed terminal while a file is being written ends the program as the
// signal would, and leaves neither the file nor its temporary file behind.
TEST_F(ImageFiles, SignalWhileWritingLeavesNoTemporaryFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    const std::string path = Path("out.png");
    EXPECT_EXIT(WriteThroughTemporary(path,
                                      [signal](const std::string& temp) {
                                        std::ofstream(temp) << "half";
                                        std::raise(signal);
                                        return std::string();
                                      }),
                ::testing::KilledBySignal(signal), "")
        << signal;
    EXPECT_TRUE(fs::is_empty(dir_)) << signal;
  }
  // Afterwards the program's own handling of the signals is back.
  struct sigaction now {};
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// A signal the program handles itself (Ctrl-C while it cancels a render) reaches its handler
// while a file is being written, and the file is placed: the writing does not turn it into one
// that ends the program.
volatile std::sig_atomic_t gCaught = 0;
TEST_F(ImageFiles, SignalTheProgramHandlesReachesItsHandlerWhileWriting) {
  struct sigaction own {}, before {};
  own.sa_handler = [](int) { gCaught = 1; };
  sigemptyset(&own.sa_mask);
  ASSERT_EQ(sigaction(SIGINT, &own, &before), 0);
  gCaught = 0;
  const std::string path = Path("out.png");
  const std::string why = WriteThroughTemporary(path, [](const std::string& temp) {
    std::ofstream(temp) << "whole";
    std::raise(SIGINT);
    return std::string();
  });
  sigaction(SIGINT, &before, nullptr);
  EXPECT_EQ(why, "");
  EXPECT_EQ(gCaught, 1);
  std::string text;
  std::getline(std::ifstream(path), text);
  EXPECT_EQ(text, "whole");
}

// A file that a killed run left beside OUTPUT while writing it (".out.png.PID.xxxxxxxx") is
// removed when OUTPUT is written next; one of a live process and every other name stay.
TEST_F(ImageFiles, TemporaryFilesOfRunsThatNoLongerExistAreRemoved) {
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  waitpid(gone, nullptr, 0);
  const std::string dead = std::to_string(gone), live = std::to_string(getppid());
  const std::string stale = ".out.png." + dead + ".0123abcd";
  const std::string kept[] = {
      ".out.png." + live + ".0123abcd",  // a run still writing
      ".out.png.swp",       ".out.png." + dead + ".0123ABCD", ".out.png." + dead + ".0123abc",
      ".out.png." + dead + ".0123abcd.x", ".out.png.x" + dead + ".0123abcd", "out.png." + dead + ".0123abcd",
      ".other.png." + dead + ".0123abcd", ".out.png.5." + dead + ".0123abcd",  // another file's
  };
  std::ofstream(Path(stale)) << "half";
  for (const std::string& name : kept) std::ofstream(Path(name)) << "other";
  ASSERT_EQ(WriteImage(Path("out.png"), Ramp(3, 8)), "");
  EXPECT_FALSE(fs::exists(Path(stale)));
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(Path(name))) << name;
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_)) ++files;
  EXPECT_EQ(files, std::size(kept) + 1);  // and OUTPUT, with no temporary file of its own left
}

TEST_F(ImageFiles, WriterRunningOutOfMemoryLeavesNoTemporaryFile) {
  const std::string why = WriteThroughTemporary(Path("out.png"), [](const std::string&) -> std::string {
    throw std::bad_alloc();
  });
  EXPECT_NE(why.find("not enough memory"), std::string::npos) << why;
  EXPECT_TRUE(fs::is_empty(dir_));
}

// The image module is found and checked before use: the reason names the file and says why.
TEST_F(ImageFiles, ImageModuleThatCannotBeHadIsNamedWithTheReason) {
  std::ofstream(Path("text.so")) << "not a library";
  const std::string filterModule = DefaultModulePaths().back();
  struct Case {
    std::vector<std::string> paths;
    std::string reason;
  };
  const Case cases[] = {
      {{Path("none.so")}, "libvellastrix_images.so: not found beside the program, in its library folder or in the build tree"},
      {{Path("none.so"), Path("text.so")}, Path("text.so") + ": cannot load: "},
      {{filterModule}, filterModule + ": not the program's image module (it exports no VellastrixImageModule)"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(LoadImageModule(c.paths, why), nullptr) << c.reason;
    EXPECT_EQ(why.rfind(c.reason, 0), 0u) << why;
  }
  std::string why;
  EXPECT_NE(ImageModule(why), nullptr) << why;
  EXPECT_EQ(LocateImageModule(), "");
}

}  // namespace
}  // namespace vx::app
