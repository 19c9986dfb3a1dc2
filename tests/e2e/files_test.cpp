// What the program writes, read back by other tools: metadata that exiftool sees on every kind
// of OUTPUT (and none with --strip), upright pictures with --auto-orient, OpenEXR and WebP that
// OpenImageIO's and ImageMagick's tools read, standard input and output through pipes, and
// files reached through links.

#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>

#include "image_io.h"
#include "run_program.h"

namespace vx::test {
namespace {

using app::Image;

// The shell's `command -v` exits with 0 only when it finds the name, and that status is the
// answer. The name goes into the command unquoted, so pass a plain program name.
bool HaveTool(const char* name) { return std::system(("command -v " + std::string(name) + " >/dev/null").c_str()) == 0; }

// Channels differ by phase (`+ c`), so swapped or mixed channels would show in a comparison. The
// values are smooth, so JPEG keeps them well.
Image Photo(int32_t w, int32_t h) {
  Image image;
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
  // function returns an Image.
  EXPECT_EQ(app::AllocateImage(image, w, h, 3, 8), "");
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      for (int32_t c = 0; c < 3; ++c) {
        // The product of sine and cosine lies within -1 to 1, so samples stay between 27 and 227
        // and the cast never wraps.
        image.Pixel(x, y)[c] = static_cast<uint8_t>(127 + 100 * std::sin(x * 0.04 + c) * std::cos(y * 0.05));
      }
    }
  }
  return image;
}

// Appends the most significant byte first, whatever the machine's own order: 0x0000F6D6 becomes 00
// 00 F6 D6. The shift must be signed, since the loop ends when it drops below 0.
void PutBig32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift);
}

// A small display profile of ICC version 2 whose description tag names it.
std::string IccProfile(const std::string& description) {
  std::string desc = "desc";
  desc += std::string(4, '\0');
  // The count includes the closing NUL: the 24 letters of "Vellastrix Test Wide RGB" are stored as
  // 25.
  PutBig32(desc, static_cast<uint32_t>(description.size() + 1));
  desc += description + '\0';
  desc += std::string(4 + 4 + 2 + 1 + 67, '\0');  // no Unicode or ScriptCode description
  std::string header;
  // The size of the whole profile: header, tag count, one 12-byte tag entry and the description.
  // With a 24-letter name the description takes 4 + 4 + 4 + 25 + 78 = 115 bytes, which makes 259.
  PutBig32(header, static_cast<uint32_t>(128 + 4 + 12 + desc.size()));
  header += std::string(4, '\0');
  // The explicit length keeps the two NULs; taken as a C string the literal would end after two
  // bytes.
  header += std::string("\x02\x10\0\0", 4);
  header += "mntrRGB XYZ ";
  header += std::string(12, '\0');  // date
  header += "acsp";
  // These 28 bytes bring the header from 40 to 68, where ICC places the illuminant written next.
  header += std::string(4 + 4 + 4 + 4 + 8 + 4, '\0');
  // The three illuminant numbers have 16 fraction bits: 0xF6D6 / 65536 is about 0.9642, 0x00010000
  // is 1 and 0xD32D / 65536 is about 0.8249.
  PutBig32(header, 0x0000F6D6);  // D50
  PutBig32(header, 0x00010000);
  PutBig32(header, 0x0000D32D);
  // Fills up from byte 80 to the fixed 128. The fields above must not outgrow 128 bytes, or this
  // unsigned subtraction wraps to a huge length.
  header += std::string(128 - header.size(), '\0');
  std::string tags;
  PutBig32(tags, 1);
  tags += "desc";
  // Offsets count from the start of the profile, so the description begins at 144, right behind
  // the only tag entry.
  PutBig32(tags, 128 + 4 + 12);
  PutBig32(tags, static_cast<uint32_t>(desc.size()));
  return header + tags + desc;
}

// Adds shell pipelines, exiftool listings and a tagged sample photo to ProgramTest. All of them
// work on files in the test's own folder, so one step can refer to another's files by bare name.
class Files : public ProgramTest {
 protected:
  // Runs a shell command in the test folder with the test's state folder.
  int Shell(const std::string& command) const {
    // The command sits between single quotes, so it must not contain one itself. In return
    // `$VELLASTRIX` and `$PWD` reach the inner shell unexpanded and take their values there, after
    // the `cd`. The result is the raw status, 0 for success, and each call overwrites
    // shell-err.txt.
    return std::system(("cd '" + dir_.string() + "' && VELLASTRIX_STATE_DIR='" + (dir_ / "state").string() +
                        "' VELLASTRIX=" VX_VELLASTRIX " sh -c '" + command + "' 2>'" + Path("shell-err.txt") + "'")
                           .c_str());
  }
  // exiftool's short-named tags of a file, one "Name: value" a line.
  std::string Tags(const std::string& name) const {
    const std::string list = Path(name + ".tags");
    // exiftool's own messages go into the list too, so a failed reading shows up in the text that
    // the tests print. `-G1` adds the group in brackets, which lets a test tell `[IFD0]` from
    // `[ExifIFD]`.
    std::system(("exiftool -s -s -G1 '" + Path(name) + "' >'" + list + "' 2>&1").c_str());
    return Slurp(list);
  }
  // A JPEG photo tagged as a camera and a photo editor tag theirs.
  void MakeTaggedPhoto(const std::string& name) {
    ASSERT_EQ(app::WriteImage(Path("plain.jpg"), Photo(160, 100)), "");
    // The temporary stream closes at the end of this statement, so the profile is complete on disk
    // before exiftool reads it.
    std::ofstream(Path("wide.icc"), std::ios::binary) << IccProfile("Vellastrix Test Wide RGB");
    // `<=` takes the value from a file, and `#=` sets the raw number: orientation 6 is the one
    // exiftool prints as "Rotate 90 CW". `-o` writes a new file and refuses an existing one, so
    // use each name once per test.
    ASSERT_EQ(std::system(("cd '" + dir_.string() + "' && exiftool -q -o " + name +
                           " '-icc_profile<=wide.icc' -Orientation#=6 -Make=Orrelwick -Model=Test-Cam"
                           " -DateTimeOriginal='2024:05:06 07:08:09' -XMP-dc:Title=Nebula"
                           " -XMP-dc:Subject=stars -IPTC:City=Oslo -IPTC:Keywords=sky plain.jpg")
                              .c_str()),
              0);
  }
};

// Matches any part of the listing, so the group may be left out, but a number also matches as the
// beginning of a longer one.
bool Has(const std::string& tags, const std::string& line) { return tags.find(line) != std::string::npos; }

TEST_F(Files, MetadataReachesEveryKindOfOutputAndStripRemovesIt) {
  if (!HaveTool("exiftool")) GTEST_SKIP() << "exiftool is not installed";
  MakeTaggedPhoto("photo.jpg");
  const std::string input = Tags("photo.jpg");
  // Proves that the input really carries the profile; otherwise the --strip runs could find it
  // absent for the wrong reason.
  ASSERT_TRUE(Has(input, "ProfileDescription: Vellastrix Test Wide RGB")) << input;

  struct Case {
    std::string output;
    bool holdsIptc;
  };
  // IPTC is expected only in the JPEG and TIFF outputs; the EXIF, XMP and profile tags below are
  // expected in all four.
  const Case cases[] = {{"out.jpg", true}, {"out.png", false}, {"out.tif", true}, {"out.webp", false}};
  for (const Case& c : cases) {
    // The stripped run comes second and writes over the tagged output, so tags left from the
    // earlier file would be noticed too.
    for (const bool strip : {false, true}) {
      std::vector<std::string> args = {"apply", "photo.jpg", c.output, "--set", "density=40", "--quiet"};
      if (strip) args.push_back("--strip");
      const ProgramResult r = Run(args);
      ASSERT_EQ(r.exit, 0) << c.output << ": " << r.err;
      const std::string tags = Tags(c.output);
      const std::string expected[] = {"ProfileDescription: Vellastrix Test Wide RGB", "Orientation: Rotate 90 CW",
                                      "Make: Orrelwick", "DateTimeOriginal: 2024:05:06 07:08:09",
                                      "[XMP-dc] Title: Nebula"};
      for (const std::string& tag : expected) {
        // One comparison covers both directions: a plain run must have the tag and a --strip run
        // must not.
        EXPECT_EQ(Has(tags, tag), !strip) << c.output << (strip ? " --strip" : "") << ": " << tag << "\n" << tags;
      }
      EXPECT_EQ(Has(tags, "City: Oslo"), c.holdsIptc && !strip) << c.output << "\n" << tags;
      EXPECT_FALSE(Has(tags, "Warning")) << c.output << "\n" << tags;
    }
  }
}

// One entry of an EXIF directory for ExifBlock.
struct ExifEntry {
  uint16_t tag, type;
  uint32_t count;
  std::string value;  // big-endian bytes; for 34665 and 34853 (the Exif and GPS pointers) none
};

std::string BigWords(std::initializer_list<uint32_t> words) {
  std::string out;
  for (uint32_t w : words) PutBig32(out, w);
  return out;
}

// A big-endian EXIF block of the first, Exif and GPS directories one after the other, each value
// that does not fit its entry after them all (`shared`, when given, is one value at the end
// that every entry of the Exif directory whose value is empty points at).
std::string ExifBlock(const std::vector<ExifEntry>& first, const std::vector<ExifEntry>& exif,
                      const std::vector<ExifEntry>& gps, const std::string& shared = {}) {
  std::string block = "MM";
  block += std::string("\0*", 2);
  PutBig32(block, 8);
  const std::vector<const std::vector<ExifEntry>*> directories = {&first, &exif, &gps};
  std::vector<uint32_t> at;
  uint32_t offset = 8, valueBytes = 0;
  for (const auto* d : directories) {
    at.push_back(offset);
    offset += 2 + 12 * static_cast<uint32_t>(d->size()) + 4;
    for (const ExifEntry& e : *d) valueBytes += e.value.size() > 4 ? static_cast<uint32_t>(e.value.size()) : 0;
  }
  std::string values;
  for (size_t i = 0; i < directories.size(); ++i) {
    const auto& d = *directories[i];
    block += std::string{static_cast<char>(d.size() >> 8), static_cast<char>(d.size())};
    for (const ExifEntry& e : d) {
      block += std::string{static_cast<char>(e.tag >> 8), static_cast<char>(e.tag), 0, static_cast<char>(e.type)};
      PutBig32(block, e.count);
      if (e.tag == 34665 || e.tag == 34853) {
        PutBig32(block, at[e.tag == 34665 ? 1 : 2]);
      } else if (e.value.empty() && !shared.empty()) {
        PutBig32(block, offset + valueBytes);
      } else if (e.value.size() <= 4) {
        block += e.value + std::string(4 - e.value.size(), '\0');
      } else {
        PutBig32(block, offset + static_cast<uint32_t>(values.size()));
        values += e.value;
      }
    }
    PutBig32(block, 0);
  }
  return block + values + shared;
}

// A big-endian EXIF block with Exif and GPS directories, as some cameras write it: TIFF
// output keeps its entries in TIFF's own directories, in the file's byte order.
TEST_F(Files, ExifOfEitherByteOrderReachesTheTiffDirectories) {
  if (!HaveTool("exiftool")) GTEST_SKIP() << "exiftool is not installed";
  const std::vector<ExifEntry> first = {{271, 2, 10, std::string("Orrelwick", 10)}, {34665, 4, 1, ""}, {34853, 4, 1, ""}};
  const std::vector<ExifEntry> exif = {{33434, 5, 1, BigWords({1, 100})},  // exposure time 1/100
                                       {34855, 3, 1, std::string("\0\x64", 2)},  // ISO 100
                                       {36867, 2, 20, std::string("2024:05:06 07:08:09", 20)}};
  const std::vector<ExifEntry> gps = {{1, 2, 2, std::string("N", 2)}, {2, 5, 3, BigWords({59, 1, 54, 1, 0, 1})}};
  const std::string block = ExifBlock(first, exif, gps);
  Image image = Photo(40, 30);
  image.metadata.exif.assign(block.begin(), block.end());
  ASSERT_EQ(app::WriteImage(Path("exif.tif"), image), "");
  const std::string tags = Tags("exif.tif");
  for (const char* tag : {"[IFD0] Make: Orrelwick", "[ExifIFD] ExposureTime: 1/100", "[ExifIFD] ISO: 100",
                          "[ExifIFD] DateTimeOriginal: 2024:05:06 07:08:09", "[GPS] GPSLatitudeRef: North",
                          "GPSLatitude: 59 deg 54' 0.00\" N"}) {
    EXPECT_TRUE(Has(tags, tag)) << tag << "\n" << tags;
  }
  EXPECT_FALSE(Has(tags, "Warning")) << tags;
  // A damaged block (cut short anywhere, or any word of it all ones: counts, offsets and values
  // out of range) loses entries, never the picture.
  std::vector<std::string> damaged;
  for (size_t size = 0; size < block.size(); size += 3) damaged.push_back(block.substr(0, size));
  for (size_t word = 4; word + 4 <= block.size(); word += 2) {
    damaged.push_back(block);
    damaged.back().replace(word, 4, "\xFF\xFF\xFF\xFF");
  }
  // The Exif directory's pointer as a negative number (a signed short of -1) points nowhere.
  damaged.push_back(block);
  damaged.back().replace(24, 2, std::string("\0\x08", 2));
  damaged.back().replace(30, 2, "\xFF\xFF");
  for (const std::string& d : damaged) {
    image.metadata.exif.assign(d.begin(), d.end());
    ASSERT_EQ(app::WriteImage(Path("damaged.tif"), image), "");
    Image back;
    ASSERT_EQ(app::ReadImage(Path("damaged.tif"), back), "");
    ASSERT_EQ(back.width, 40);
  }
}

// What libtiff cannot write is left out of TIFF output, and the picture is written: an Exif
// directory holding only a maker note and a GPS directory of tags libtiff does not know (each
// failed the write after the whole render); a GPS date stamp of 11 bytes without its NUL is cut
// to the field's size (written with count 12, it made readers warn).
TEST_F(Files, ExifThatTiffCannotHoldIsLeftOut) {
  if (!HaveTool("exiftool")) GTEST_SKIP() << "exiftool is not installed";
  const std::vector<ExifEntry> first = {{271, 2, 10, std::string("Orrelwick", 10)}, {34665, 4, 1, ""}, {34853, 4, 1, ""}};
  struct Case {
    std::string name;
    std::vector<ExifEntry> exif, gps;
    std::vector<std::string> tags;
  };
  const Case cases[] = {
      {"maker-note.tif", {{37500, 7, 8, "maker!!!"}}, {{60000, 3, 1, std::string("\0\x01", 2)}}, {}},
      {"date-stamp.tif",
       {{34855, 3, 1, std::string("\0\x64", 2)}},
       {{29, 2, 11, "2024:05:06X"}},
       {"[ExifIFD] ISO: 100", "[GPS] GPSDateStamp: 2024:05:06"}},
  };
  for (const Case& c : cases) {
    Image image = Photo(40, 30);
    const std::string block = ExifBlock(first, c.exif, c.gps);
    image.metadata.exif.assign(block.begin(), block.end());
    ASSERT_EQ(app::WriteImage(Path(c.name), image), "") << c.name;
    const std::string tags = Tags(c.name);
    EXPECT_TRUE(Has(tags, "[IFD0] Make: Orrelwick")) << c.name << "\n" << tags;
    for (const std::string& tag : c.tags) EXPECT_TRUE(Has(tags, tag)) << c.name << ": " << tag << "\n" << tags;
    EXPECT_FALSE(Has(tags, "Warning")) << c.name << "\n" << tags;
  }
}

// 65535 entries pointing at one array of 510,000 SHORTs in a 1.8 MB block once asked for
// 244 GiB: the entries together may hold no more values than the block has bytes, so the
// block costs memory of its own size and the picture is written.
TEST_F(Files, ExifEntriesSharingOneArrayCostNoMoreThanTheBlock) {
  const uint32_t shorts = 510000;
  std::vector<ExifEntry> exif;
  for (uint32_t tag = 1; tag <= 65535; ++tag) exif.push_back({static_cast<uint16_t>(tag), 3, shorts, ""});
  const std::string block = ExifBlock({{34665, 4, 1, ""}}, exif, {}, std::string(2 * shorts, '\x01'));
  ASSERT_GT(block.size(), 1800000u);
  Image image = Photo(40, 30);
  image.metadata.exif.assign(block.begin(), block.end());
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  ASSERT_EQ(app::WriteImage(Path("shared.tif"), image), "");
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 512L << 10);  // kilobytes: under 512 MB more
  Image back;
  ASSERT_EQ(app::ReadImage(Path("shared.tif"), back), "");
  EXPECT_EQ(back.width, 40);
}

TEST_F(Files, AutoOrientTurnsThePictureUprightAndTheTagToNormal) {
  if (!HaveTool("exiftool")) GTEST_SKIP() << "exiftool is not installed";
  MakeTaggedPhoto("photo.jpg");
  // The filter works on the first pixel only, which the comparison below leaves out.
  const ProgramResult kept = Run({"apply", "photo.jpg", "kept.png", "--rect", "0,0,1,1", "--quiet"});
  const ProgramResult upright = Run({"apply", "photo.jpg", "upright.png", "--rect", "0,0,1,1", "--auto-orient", "--quiet"});
  ASSERT_EQ(kept.exit, 0) << kept.err;
  ASSERT_EQ(upright.exit, 0) << upright.err;
  Image stored, turned;
  ASSERT_EQ(app::ReadImage(Path("kept.png"), stored), "");
  ASSERT_EQ(app::ReadImage(Path("upright.png"), turned), "");
  // Without --auto-orient the pixels stay as stored, lying on their side, which makes this file
  // the reference for the turned one.
  EXPECT_EQ(stored.width, 160);
  ASSERT_EQ(turned.width, 100);
  ASSERT_EQ(turned.height, 160);
  // The tag has to change together with the pixels, or a viewer that obeys it would turn the
  // picture a second time.
  EXPECT_EQ(turned.metadata.orientation, 1);
  EXPECT_TRUE(Has(Tags("upright.png"), "Orientation: Horizontal (normal)"));
  // Turned a quarter clockwise: the stored bottom-left pixel shows top-left.
  for (int32_t y = 5; y < 160; y += 37) {
    for (int32_t x = 3; x < 100; x += 23) {
      // Both runs decode the same JPEG and write PNG, so the pixels must match exactly. Upright
      // (3, 5), for example, is stored (5, 96).
      ASSERT_EQ(std::memcmp(turned.Pixel(x, y), stored.Pixel(y, 100 - 1 - x), 3), 0) << x << "," << y;
    }
  }
}

TEST_F(Files, OpenExrAndWebpOutputsReadInOtherTools) {
  if (!HaveTool("iinfo") || !HaveTool("identify")) GTEST_SKIP() << "iinfo or ImageMagick is not installed";
  ASSERT_EQ(app::WriteImage(Path("in.png"), Photo(120, 80)), "");
  for (const char* output : {"out.exr", "out.webp"}) {
    const ProgramResult r = Run({"apply", "in.png", output, "--set", "density=60", "--quiet"});
    ASSERT_EQ(r.exit, 0) << output << ": " << r.err;
  }
  // Joined by `&&`, so a failure of either tool gives a non-zero status.
  ASSERT_EQ(Shell("iinfo out.exr > exr.txt && identify out.webp > webp.txt"), 0) << Slurp(Path("shell-err.txt"));
  EXPECT_NE(Slurp(Path("exr.txt")).find("120 x   80, 3 channel, float openexr"), std::string::npos)
      << Slurp(Path("exr.txt"));
  EXPECT_NE(Slurp(Path("webp.txt")).find("WEBP 120x80"), std::string::npos) << Slurp(Path("webp.txt"));
  // A lossless WebP holds the very pixels of a PNG written from the same run.
  ASSERT_EQ(Run({"apply", "in.png", "same.png", "--set", "density=60", "--quiet"}).exit, 0);
  ASSERT_EQ(Run({"apply", "in.png", "same.webp", "--set", "density=60", "--quality", "100", "--quiet"}).exit, 0);
  Image png, webp;
  ASSERT_EQ(app::ReadImage(Path("same.png"), png), "");
  ASSERT_EQ(app::ReadImage(Path("same.webp"), webp), "");
  // Compares decoded samples, not the files, whose encodings differ.
  EXPECT_TRUE(png.bytes == webp.bytes);
}

// The program's TIFF strips (predictors, deflate, LZW) as another program decodes them.
TEST_F(Files, TiffOutputsReadInOtherTools) {
  if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  const ProgramResult made = Run({"apply", "--canvas", "300x100", "canvas.png", "--quiet"});
  ASSERT_EQ(made.exit, 0) << made.err;
  Image picture;
  ASSERT_EQ(app::ReadImage(Path("canvas.png"), picture), "");
  Image withAlpha;
  ASSERT_EQ(app::AllocateImage(withAlpha, picture.width, picture.height, 4, 8), "");
  // Every fourth sample is a made-up alpha that varies from pixel to pixel, and the rest skip over
  // it: sample 9 is pixel 2, channel 1, and comes from byte 2 * 3 + 1 = 7 of the RGB picture. This
  // relies on the canvas being read as 8-bit RGB.
  for (size_t i = 0; i < withAlpha.SampleCount(); ++i) {
    withAlpha.bytes[i] = i % 4 == 3 ? static_cast<uint8_t>(i * 7) : picture.bytes[i / 4 * 3 + i % 4];
  }
  struct Case {
    const char* name;
    // A reference, so the cases share the two pictures, which must outlive the table.
    const Image& image;
    int depth;
    const char* compression;
  };
  const Case cases[] = {{"rgb8.tif", picture, 8, "deflate"},
                        {"rgba8.tif", withAlpha, 8, "deflate"},
                        {"rgb16.tif", picture, 16, "deflate"},
                        {"lzw.tif", withAlpha, 16, "lzw"}};
  for (const Case& c : cases) {
    app::WriteOptions options;
    options.depth = c.depth;
    options.compression = c.compression;
    ASSERT_EQ(app::WriteImage(Path(c.name), c.image, options), "") << c.name;
    const std::string png = std::string(c.name) + ".png";
    // PNG of exactly the samples' depth and channels (ImageMagick would make 16-bit samples
    // that 8 bits can hold 8-bit).
    const bool alpha = c.image.channels == 4;
    const std::string as = c.depth == 16 ? (alpha ? "PNG64:" : "PNG48:") : (alpha ? "PNG32:" : "PNG24:");
    ASSERT_EQ(Shell(std::string("convert ") + c.name + " " + as + png), 0) << Slurp(Path("shell-err.txt"));
    Image ours, theirs;
    ASSERT_EQ(app::ReadImage(Path(c.name), ours), "") << c.name;
    ASSERT_EQ(app::ReadImage(Path(png), theirs), "") << png;
    // The byte comparison below means something only if both files were read at the same depth.
    EXPECT_EQ(theirs.depth, c.depth) << c.name;
    EXPECT_TRUE(ours.bytes == theirs.bytes) << c.name;
  }
}

TEST_F(Files, PipesGiveTheSameBytesAsFiles) {
  ASSERT_EQ(app::WriteImage(Path("in.png"), Photo(90, 60)), "");
  ASSERT_EQ(app::WriteImage(Path("in.tif"), Photo(90, 60)), "");
  for (const std::string kind : {"png", "tif", "jpg"}) {
    const std::string set = " --set density=50 --quiet";
    const std::string input = kind == "tif" ? "in.tif" : "in.png";
    // Standard output has no file name to tell the format. Only the JPEG case asks for one; the
    // PNG and TIFF cases pass none and must come out in the format of their input.
    const std::string format = kind == "jpg" ? " --format jpeg" : "";
    ASSERT_EQ(Shell("$VELLASTRIX apply " + input + " file." + kind + set), 0) << Slurp(Path("shell-err.txt"));
    // The last `cat` makes standard output a pipe instead of a file. The status seen here is that
    // `cat`'s, so it is the comparison below that notices a failed run.
    ASSERT_EQ(Shell("cat " + input + " | $VELLASTRIX apply - -" + format + set + " | cat > piped." + kind), 0)
        << Slurp(Path("shell-err.txt"));
    EXPECT_TRUE(Slurp(Path("file." + kind)) == Slurp(Path("piped." + kind))) << kind;
    // Two empty files would be equal as well, hence the least size.
    EXPECT_GT(Slurp(Path("piped." + kind)).size(), 100u) << kind;
  }
  // A FIFO is opened once and read whole.
  ASSERT_EQ(Shell("mkfifo in.fifo && (cat in.png > in.fifo &) && $VELLASTRIX apply in.fifo fifo.png"
                  " --set density=50 --quiet"),
            0)
      << Slurp(Path("shell-err.txt"));
  // file.png comes from the loop's PNG round, with the same input and density.
  EXPECT_TRUE(Slurp(Path("file.png")) == Slurp(Path("fifo.png")));
}

TEST_F(Files, LinksAreFollowedAndKeptAndModesStay) {
  ASSERT_EQ(app::WriteImage(Path("in.png"), Photo(64, 48)), "");
  std::filesystem::create_directories(Path("pictures"));
  // The old content is no picture, so reading target.png as an image later proves that it was
  // replaced.
  std::ofstream(Path("pictures/target.png")) << "old";
  ::chmod(Path("pictures/target.png").c_str(), 0640);
  // A relative target is resolved from the link's own folder, so it is given without Path.
  std::filesystem::create_symlink("pictures/target.png", Path("link.png"));
  std::filesystem::create_symlink("pictures/new.png", Path("dangling.png"));
  for (const char* output : {"link.png", "dangling.png"}) {
    const ProgramResult r = Run({"apply", "in.png", output, "--set", "density=30", "--quiet"});
    ASSERT_EQ(r.exit, 0) << output << ": " << r.err;
    // is_symlink looks at the link itself; renaming a finished file over it would leave a plain
    // file here.
    EXPECT_TRUE(std::filesystem::is_symlink(Path(output))) << output;
  }
  Image written;
  EXPECT_EQ(app::ReadImage(Path("pictures/target.png"), written), "");
  EXPECT_EQ(app::ReadImage(Path("pictures/new.png"), written), "");
  struct stat info {};
  ASSERT_EQ(::stat(Path("pictures/target.png").c_str(), &info), 0);
  // The mask drops the file type bits. 0640 differs from the 0644 that a new file gets under the
  // common umask 022, so a recreated file would usually show.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  // Nothing is left beside the files.
  size_t entries = 0;
  // Only target.png and new.png may be visible; the loop after this one names any hidden leftover,
  // such as a temporary file.
  for (const auto& e : std::filesystem::directory_iterator(Path("pictures"))) entries += e.path().filename().string()[0] != '.';
  EXPECT_EQ(entries, 2u);
  for (const auto& e : std::filesystem::directory_iterator(Path("pictures"))) {
    EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
  }
}

TEST_F(Files, RecordToStandardOutputPrintsTheActionFile) {
  ASSERT_EQ(app::WriteImage(Path("in.png"), Photo(64, 48)), "");
  for (const char* record : {"/dev/stdout", "-"}) {
    const ProgramResult r = Run({"apply", "in.png", "out.png", "--set", "density=33", "--record", record, "--quiet"});
    ASSERT_EQ(r.exit, 0) << record << ": " << r.err;
    // A search backwards from position 0 can match only at the start, so nothing may be printed
    // before the action file.
    EXPECT_EQ(r.out.rfind("{\n  \"format\": \"vellastrix actions\"", 0), 0u) << record << ": " << r.out;
    EXPECT_NE(r.out.find("\"value\": 33"), std::string::npos) << r.out;
  }
  // A device stays a device.
  const ProgramResult null = Run({"apply", "in.png", "/dev/null", "--format", "png", "--record", "/dev/null", "--quiet"});
  EXPECT_EQ(null.exit, 0) << null.err;
  struct stat info {};
  ASSERT_EQ(::stat("/dev/null", &info), 0);
  // Writing a temporary file and renaming it over the name would, with enough rights, replace the
  // device by a regular file.
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

}  // namespace
}  // namespace vx::test

namespace vx::test {
namespace {

class Habits : public Files {};

TEST_F(Habits, HelpNamesEveryOptionAndEachCommandHasItsOwn) {
  const ProgramResult all = Run({"--help"});
  ASSERT_EQ(all.exit, 0);
  const char* options[] = {"--canvas", "--output, -o", "--mask", "--rect", "--transparency", "--set", "--play",
                           "--record", "--strip", "--auto-orient", "--format", "--quality", "--compression",
                           "--depth", "--export-psd", "--no-browser", "--threads", "--quiet, -q", "--progress",
                           "--dialog", "--ui-script", "--host-colour-picker", "--no-sampling", "--module",
                           "--coordinates", "--host-signature", "--reset", "--man", "--help, -h", "--version"};
  for (const char* option : options) EXPECT_NE(all.out.find(option), std::string::npos) << option;
  EXPECT_NE(all.out.find("1 to 100; default 95 for JPEG"), std::string::npos);

  const ProgramResult apply = Run({"help", "apply"});
  ASSERT_EQ(apply.exit, 0);
  EXPECT_NE(apply.out.find("--quality"), std::string::npos);
  // Options of another command must be absent, which shows that the command's help is not just the
  // full list.
  EXPECT_EQ(apply.out.find("--reset"), std::string::npos);
  EXPECT_EQ(Run({"apply", "--help"}).out, apply.out);
  const ProgramResult settings = Run({"help", "settings"});
  EXPECT_NE(settings.out.find("--reset"), std::string::npos);
  EXPECT_EQ(settings.out.find("--quality"), std::string::npos);
  EXPECT_EQ(Run({"help", "frobnicate"}).exit, 2);

  const ProgramResult manual = Run({"help", "--man"});
  ASSERT_EQ(manual.exit, 0);
  EXPECT_EQ(manual.out.rfind(".TH VELLASTRIX 1", 0), 0u);
  // In the output this reads \fB\-\-quality\fR: roff's bold type, with hyphens escaped so that
  // they print as minus signs.
  EXPECT_NE(manual.out.find("\\fB\\-\\-quality\\fR"), std::string::npos);
}

TEST_F(Habits, ManyInputsGoIntoTheFolderAsSingleRunsWouldWriteThem) {
  ASSERT_EQ(app::WriteImage(Path("a.png"), Photo(64, 40)), "");
  ASSERT_EQ(app::WriteImage(Path("b.jpg"), Photo(50, 30)), "");
  std::filesystem::create_directories(Path("out"));
  const ProgramResult many = Run({"apply", "a.png", "b.jpg", "-o", "out/", "--set", "density=70", "--quiet"});
  ASSERT_EQ(many.exit, 0) << many.err;
  for (const char* name : {"a.png", "b.jpg"}) {
    // The same --set as in the joint run keeps settings cached by an earlier run from making a
    // difference.
    const ProgramResult one = Run({"apply", name, std::string("one-") + name, "--set", "density=70", "--quiet"});
    ASSERT_EQ(one.exit, 0) << one.err;
    EXPECT_TRUE(Slurp(Path(std::string("out/") + name)) == Slurp(Path(std::string("one-") + name))) << name;
  }
  // A missing input fails its own run; the others are still written.
  std::filesystem::remove(Path("out/a.png"));
  const ProgramResult partly = Run({"apply", "missing.png", "a.png", "-o", "out", "--quiet"});
  // The exit code reports the failed input even though a.png is written.
  EXPECT_EQ(partly.exit, 2);
  EXPECT_NE(partly.err.find("missing.png"), std::string::npos) << partly.err;
  EXPECT_TRUE(std::filesystem::exists(Path("out/a.png")));
  // Two inputs of one name are refused before anything is written.
  std::filesystem::create_directories(Path("sub"));
  std::filesystem::copy_file(Path("a.png"), Path("sub/a.png"));
  // Removes the file written by the run before, so that its absence afterwards shows that nothing
  // was written.
  std::filesystem::remove(Path("out/a.png"));
  const ProgramResult twins = Run({"apply", "a.png", "sub/a.png", "-o", "out", "--quiet"});
  EXPECT_EQ(twins.exit, 2);
  // One newline means the whole refusal is a single line, not one message per input.
  EXPECT_EQ(std::count(twins.err.begin(), twins.err.end(), '\n'), 1) << twins.err;
  EXPECT_FALSE(std::filesystem::exists(Path("out/a.png")));
}

TEST_F(Habits, SettingsShowsWhatAPlainRunRepeatsAndResetForgetsIt) {
  const ProgramResult none = Run({"settings"});
  ASSERT_EQ(none.exit, 0) << none.err;
  EXPECT_NE(none.out.find("no cached settings"), std::string::npos) << none.out;
  // The colour is given as hex but listed by component in decimal: #102030 is red 16, green 32 and
  // blue 48.
  ASSERT_EQ(Run({"apply", "--canvas", "64x40", "a.png", "--set", "density=77", "--set", "glue=glow",
                 "--set", "color B1=#102030", "--quiet"}).exit, 0);
  const ProgramResult shown = Run({"settings"});
  ASSERT_EQ(shown.exit, 0) << shown.err;
  for (const char* line : {"--set \"density=77\"\n", "--set \"glue=glow\"\n", "--set \"color B1 red=16\"\n",
                           "--set \"color B1 blue=48\"\n"}) {
    EXPECT_NE(shown.out.find(line), std::string::npos) << line << shown.out;
  }
  // Parameters that were not set are listed too: 26 lines, as many as the filter has parameters.
  EXPECT_EQ(std::count(shown.out.begin(), shown.out.end(), '\n'), 26);
  ASSERT_EQ(Run({"settings", "--reset"}).exit, 0);
  EXPECT_NE(Run({"settings"}).out.find("no cached settings"), std::string::npos);
}

TEST_F(Habits, AStateFolderThatCannotBeUsedIsWorthAWarning) {
  // A regular file stands where the folder should be, so nothing can be created inside it.
  std::ofstream(Path("not-a-folder")) << "x";
  // The assignment in front of the program overrides, for this one command, the state folder that
  // Shell sets. Status 0 is part of the check: the run must succeed in spite of the warning.
  ASSERT_EQ(Shell("VELLASTRIX_STATE_DIR=$PWD/not-a-folder $VELLASTRIX apply --canvas 32x32 out.png --set density=5"), 0);
  const std::string err = Slurp(Path("shell-err.txt"));
  EXPECT_NE(err.find("warning: the state folder"), std::string::npos) << err;
  EXPECT_NE(err.find("not-a-folder"), std::string::npos) << err;
  EXPECT_TRUE(std::filesystem::exists(Path("out.png")));
}

}  // namespace
}  // namespace vx::test
