// The vellastrix program end to end: every image kind through the real filter module,
// what must stay untouched, thread-count independence, and the refusals of bad input.

#include <cmath>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "image_io.h"
#include "run_program.h"

namespace vx::test {
namespace {

using app::Image;

// A smooth picture with some detail, at any channel count and depth.
Image Picture(int32_t w, int32_t h, int32_t channels, int32_t depth) {
  Image image;
  // A function that returns a value cannot use the ASSERT macros, so a failure is recorded here
  // and the run goes on.
  EXPECT_EQ(app::AllocateImage(image, w, h, channels, depth), "");
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      for (int32_t c = 0; c < channels; ++c) {
        // The value stays within 0.1 and 0.9, clear of both ends of the scale, and the channel
        // number shifts the phase so that the channels differ.
        const double v = 0.5 + 0.4 * std::sin(x * 0.05 + c) * std::cos(y * 0.07 - c);
        uint8_t* p = image.Pixel(x, y) + static_cast<size_t>(c) * image.SampleBytes();
        if (depth == 8) *p = static_cast<uint8_t>(v * 255);
        // In memory, 16-bit samples run from 0 to 32768, so 0.5 is stored as 16384.
        if (depth == 16) {
          const uint16_t s = static_cast<uint16_t>(v * 32768);
          std::memcpy(p, &s, 2);
        }
        if (depth == 32) {
          const float f = static_cast<float>(v);
          std::memcpy(p, &f, 4);
        }
      }
    }
  }
  return image;
}

// The samples of pixel (x, y) as the file holds them.
std::vector<uint8_t> FileSamples(const Image& image, int32_t x, int32_t y) {
  // Returns raw bytes and not numbers, so one comparison serves all depths and floats are compared
  // by their bits.
  const size_t n = static_cast<size_t>(image.channels);
  // Counted in samples, not bytes: with 3 channels and a width of 300, pixel (5, 2) starts at (2 *
  // 300 + 5) * 3 = 1815.
  const size_t first = (static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * n;
  // The 0..32768 scale cannot tell all 65536 file values apart, so a small change could hide in
  // it. The file's own samples are used when the image carries a full set; otherwise the pixels in
  // memory are.
  if (image.depth == 16 && image.fileSamples.size() == image.SampleCount()) {
    const auto* p = reinterpret_cast<const uint8_t*>(image.fileSamples.data() + first);
    return std::vector<uint8_t>(p, p + 2 * n);
  }
  const uint8_t* p = image.Pixel(x, y);
  return std::vector<uint8_t>(p, p + image.PixelBytes());
}

// A failed read is reported with its path, and the image is returned all the same, so the caller's
// later checks may fail as well.
Image Load(const std::string& path) {
  Image image;
  EXPECT_EQ(app::ReadImage(path, image), "") << path;
  return image;
}

// Compares output with input: pixels where `keep` holds must be equal bit for bit; returns
// how many of the others changed.
template <class Keep>
int64_t CompareOutside(const Image& in, const Image& out, Keep keep) {
  EXPECT_EQ(out.width, in.width);
  EXPECT_EQ(out.height, in.height);
  EXPECT_EQ(out.channels, in.channels);
  EXPECT_EQ(out.depth, in.depth);
  // Without equal sizes the loop could read past the end of one picture. Returning 0 also fails
  // the callers' test for a minimum of changed pixels.
  if (out.bytes.size() != in.bytes.size()) return 0;
  int64_t changed = 0, wrong = 0;
  for (int32_t y = 0; y < in.height; ++y) {
    for (int32_t x = 0; x < in.width; ++x) {
      const bool same = FileSamples(in, x, y) == FileSamples(out, x, y);
      if (keep(x, y)) {
        // Only the first five wrong pixels are reported. The count goes up only when a pixel
        // differs, because the second condition is skipped for equal ones.
        if (!same && wrong++ < 5) ADD_FAILURE() << "pixel " << x << "," << y << " changed";
      } else if (!same) {
        ++changed;
      }
    }
  }
  return changed;
}

class Apply : public ProgramTest {};

// Sends grey and colour pictures of each depth through the program with a rectangle, and checks
// both sides: nothing changes outside, and something does inside.
TEST_F(Apply, EveryKindOfImageOutsideTheRectangleStaysAsItWas) {
  struct Case {
    const char* input;
    const char* output;
    int32_t channels, depth;
  };
  const Case cases[] = {
      {"rgb8.png", "out-rgb8.png", 3, 8},     {"grey8.png", "out-grey8.png", 1, 8},
      {"rgb16.png", "out-rgb16.png", 3, 16},  {"grey16.png", "out-grey16.png", 1, 16},
      {"rgb32.tif", "out-rgb32.tif", 3, 32},  {"rgb16.tif", "out-rgb16.tif", 3, 16},
  };
  for (const Case& c : cases) {
    const Image picture = Picture(300, 200, c.channels, c.depth);
    ASSERT_EQ(app::WriteImage(Path(c.input), picture), "");
    // The input is read back from its file and not taken from memory, so that both pictures in the
    // comparison went through the same reader and rounding.
    const Image in = Load(Path(c.input));
    // The order is top, left, bottom, right, as the test on x and y below shows. Bottom and right
    // are exclusive.
    const ProgramResult r = Run({"apply", c.input, c.output, "--rect", "20,30,150,260", "--quiet"});
    ASSERT_EQ(r.exit, 0) << c.input << ": " << r.err;
    EXPECT_EQ(r.err, "") << c.input;
    const Image out = Load(Path(c.output));
    const int64_t changed = CompareOutside(in, out, [](int32_t x, int32_t y) {
      return !(y >= 20 && y < 150 && x >= 30 && x < 260);
    });
    // The rectangle holds 130 * 230 = 29900 pixels. The low threshold shows that the filter ran
    // without tying the test to its exact picture.
    EXPECT_GT(changed, 1000) << c.input << ": the filter left the rectangle alone";
  }
}

// Uses a mask with a soft edge, so partly selected pixels may change and only those with mask
// value 0 must not.
TEST_F(Apply, OutsideTheMaskTheImageStaysAsItWas) {
  ASSERT_EQ(app::WriteImage(Path("in.png"), Picture(260, 180, 3, 8)), "");
  Image mask;
  ASSERT_EQ(app::AllocateImage(mask, 260, 180, 1, 8), "");
  for (int32_t y = 0; y < 180; ++y) {
    for (int32_t x = 0; x < 260; ++x) {
      // Full inside radius 50, then a ramp down to 0 at radius 70: at distance 60 the mask is (70
      // - 60) * 12 = 120.
      const double d = std::hypot(x - 140.0, y - 90.0);
      *mask.Pixel(x, y) = d < 50 ? 255 : (d < 70 ? static_cast<uint8_t>((70 - d) * 12) : 0);
    }
  }
  ASSERT_EQ(app::WriteImage(Path("mask.png"), mask), "");
  const ProgramResult r = Run({"apply", "in.png", "out.png", "--mask", "mask.png", "--quiet"});
  ASSERT_EQ(r.exit, 0) << r.err;
  const Image in = Load(Path("in.png"));
  // The mask's own value decides, not the distance: just inside radius 70 the ramp already
  // truncates to 0, and such pixels must stay as they were too.
  const int64_t changed = CompareOutside(in, Load(Path("out.png")),
                                         [&](int32_t x, int32_t y) { return *mask.Pixel(x, y) == 0; });
  EXPECT_GT(changed, 1000);
}

// The picture's alpha varies from pixel to pixel, so an alpha channel that was flattened or
// replaced by a constant would be noticed.
TEST_F(Apply, ProtectedTransparencyKeepsTheAlphaChannel) {
  Image picture = Picture(200, 150, 4, 8);
  ASSERT_EQ(app::WriteImage(Path("in.png"), picture), "");
  const ProgramResult r =
      Run({"apply", "in.png", "out.png", "--transparency", "protected", "--quiet"});
  ASSERT_EQ(r.exit, 0) << r.err;
  const Image in = Load(Path("in.png")), out = Load(Path("out.png"));
  // The loop below takes every fourth byte as alpha, which holds only for four channels of 8 bits.
  ASSERT_EQ(out.channels, 4);
  int64_t colourChanged = 0;
  for (size_t i = 0; i < in.bytes.size(); ++i) {
    if (i % 4 == 3) {
      ASSERT_EQ(out.bytes[i], in.bytes[i]) << "alpha of pixel " << i / 4;
    } else {
      // Counts colour samples and not pixels, so one pixel can add up to three.
      colourChanged += out.bytes[i] != in.bytes[i];
    }
  }
  EXPECT_GT(colourChanged, 1000);
}

// Rendering and encoding are both split over threads, and neither the way the work is divided nor
// the order in which it finishes may show in the result.
TEST_F(Apply, ThreadCountDoesNotChangeTheFile) {
  ASSERT_EQ(app::WriteImage(Path("in.png"), Picture(400, 300, 3, 16)), "");
  const ProgramResult one = Run({"apply", "in.png", "one.png", "--threads", "1", "--quiet"});
  // The equals form of the option is used here and the separate form above, so both spellings are
  // exercised.
  const ProgramResult many = Run({"apply", "in.png", "many.png", "--threads=16", "--quiet"});
  ASSERT_EQ(one.exit, 0) << one.err;
  ASSERT_EQ(many.exit, 0) << many.err;
  // Compared inside EXPECT_TRUE so that a failure prints the short message and not two binary
  // files.
  EXPECT_TRUE(Slurp(Path("one.png")) == Slurp(Path("many.png"))) << "the files differ";
  // TIFF strips are compressed on as many threads: the same samples in strips of the same
  // sizes (the files differ only in their time of writing).
  ASSERT_EQ(Run({"apply", "--canvas", "1000x700", "one.tif", "--threads", "1", "--quiet"}).exit, 0);
  ASSERT_EQ(Run({"apply", "--canvas", "1000x700", "many.tif", "--threads", "15", "--quiet"}).exit, 0);
  Image a, b;
  ASSERT_EQ(app::ReadImage(Path("one.tif"), a), "");
  ASSERT_EQ(app::ReadImage(Path("many.tif"), b), "");
  // Samples are compared after decoding, since the time stored in each file may differ; the equal
  // file sizes checked next cover the compressed strips.
  EXPECT_TRUE(a.bytes == b.bytes) << "the pictures differ";
  EXPECT_EQ(std::filesystem::file_size(Path("one.tif")), std::filesystem::file_size(Path("many.tif")));
}

// The same rectangle is given with and without 16-bit coordinates. Since the PNG files must match
// byte for byte, the choice of coordinate form may not affect the picture.
TEST_F(Apply, SixteenBitCoordinatesGiveTheSamePicture) {
  ASSERT_EQ(app::WriteImage(Path("in.png"), Picture(300, 200, 3, 8)), "");
  const ProgramResult big = Run({"apply", "in.png", "big.png", "--rect", "10,20,190,280", "--quiet"});
  const ProgramResult small = Run({"apply", "in.png", "small.png", "--rect", "10,20,190,280",
                                   "--coordinates", "16", "--quiet"});
  ASSERT_EQ(big.exit, 0) << big.err;
  ASSERT_EQ(small.exit, 0) << small.err;
  EXPECT_TRUE(Slurp(Path("big.png")) == Slurp(Path("small.png"))) << "the pictures differ";
}

// With --canvas the only path is the output, and demo takes just an output as well.
TEST_F(Apply, CanvasAndDemoNeedNoInput) {
  const ProgramResult canvas = Run({"apply", "--canvas", "1280x720", "canvas.png", "--quiet"});
  ASSERT_EQ(canvas.exit, 0) << canvas.err;
  const Image c = Load(Path("canvas.png"));
  EXPECT_EQ(c.width, 1280);
  EXPECT_EQ(c.height, 720);
  const ProgramResult demo = Run({"demo", "demo.png", "--quiet"});
  ASSERT_EQ(demo.exit, 0) << demo.err;
  // The output's name goes to standard output even with --quiet, and nothing else does.
  EXPECT_EQ(demo.out, "demo.png\n");
  const Image d = Load(Path("demo.png"));
  EXPECT_EQ(d.width, 1280);
  EXPECT_EQ(d.channels, 3);
}

// A run whose buffers cannot fit the memory left to the program (here an address-space limit)
// is refused at once, naming the size and the memory it needs, instead of failing after the
// render. The sanitizers reserve terabytes of address space, so they cannot run under the limit.
TEST_F(Apply, RunThatCannotHaveItsMemoryIsRefusedUpFront) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers cannot run under an address-space limit";
  // (A canvas to TIFF or PNG is written as it is made, never held whole; JPEG holds it.)
  const ProgramResult big = RunWithPrefix("ulimit -v 1500000; ", {"apply", "--canvas", "20000x20000", "out.jpg"});
  EXPECT_EQ(big.exit, 2) << big.err;
  EXPECT_NE(big.err.find("vellastrix: --canvas: the 20000x20000 canvas needs 3.1 GiB of memory; "), std::string::npos)
      << big.err;
  EXPECT_NE(big.err.find(" GiB are available\n"), std::string::npos) << big.err;
  EXPECT_FALSE(std::filesystem::exists(Path("out.jpg")));
  // WebP is encoded whole before it is written: its bytes count too.
  const ProgramResult webp = RunWithPrefix("ulimit -v 1500000; ", {"apply", "--canvas", "16000x16000", "out.webp"});
  EXPECT_NE(webp.err.find("the 16000x16000 canvas needs 2.7 GiB of memory; "), std::string::npos) << webp.err;
  // A run that fits must go through whichever BLAS the image library's dependencies load:
  // OpenBLAS starts a thread per processor as it is loaded, which fails under the limit and
  // hangs the run (a thread count the user set for other programs included).
  const std::string blasFolders[] = {"", "/usr/lib/x86_64-linux-gnu/blas", "/usr/lib/x86_64-linux-gnu/openblas-pthread",
                                     "/usr/lib/x86_64-linux-gnu/openblas-openmp"};
  for (const std::string& folder : blasFolders) {
    if (!folder.empty() && !std::filesystem::exists(folder + "/libblas.so.3")) continue;
    const std::string library = folder.empty() ? "" : "LD_LIBRARY_PATH=" + folder + " ";
    const ProgramResult small = RunWithPrefix("ulimit -v 1500000; OPENBLAS_NUM_THREADS=8 " + library + "timeout 120 env ",
                                              {"apply", "--canvas", "1000x1000", "out.png"});
    EXPECT_EQ(small.exit, 0) << folder << ": " << small.err;
  }
}

// An input whose reading cannot fit the memory left is refused before the image library sees
// it: a progressive JPEG's coefficients are reserved as the library opens the file (24 GiB
// for 65500 x 65500 pixels in 2.5 MB, which the out-of-memory killer ended), and a stream is
// buffered only as far as half the memory left (an endless one after a PNG signature).
TEST_F(Apply, InputThatCannotHaveItsMemoryIsRefusedBeforeItIsRead) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers cannot run under an address-space limit";
  // A quantisation table; the start of frame, progressive: 8 bits, 65500 x 65500, luma sampled
  // 2 x 2, two chroma 1 x 1; the start of the first scan and its data.
  std::string jpeg("\xFF\xD8\xFF\xDB\x00\x43\x00", 7);
  jpeg += std::string(64, '\x01');
  jpeg += std::string("\xFF\xC2\x00\x11\x08\xFF\xDC\xFF\xDC\x03\x01\x22\x00\x02\x11\x00\x03\x11\x00", 19);
  jpeg += std::string("\xFF\xDA\x00\x0C\x03\x01\x00\x02\x00\x03\x00\x00\x00\x00", 14);
  jpeg += std::string(2500000, '\0') + "\xFF\xD9";
  std::ofstream(Path("huge.jpg"), std::ios::binary) << jpeg;
  struct Case {
    std::string feed, input, reason, says;
  };
  const Case cases[] = {
      {"", "huge.jpg", "vellastrix: huge.jpg: not a readable JPEG: the 65500x65500 image needs 24.0 GiB of memory; ",
       " are available"},
      // Other threads of the program take memory meanwhile, so a shortage may come first.
      {"(printf '\\211PNG\\r\\n\\032\\n'; exec cat /dev/zero) | ", "-", "vellastrix: -: ", "stream"},
  };
  for (const Case& c : cases) {
    const ProgramResult r = RunWithPrefix("ulimit -v 1500000; " + c.feed, {"apply", c.input, "out.png"});
    EXPECT_EQ(r.exit, 2) << c.input << ": " << r.err;
    EXPECT_EQ(r.err.rfind(c.reason, 0), 0u) << c.input << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.input << ": " << r.err;
    EXPECT_FALSE(std::filesystem::exists(Path("out.png")));
  }
}

// A state folder that takes no file keeps nothing: the run still works, and a warning says so
// (it said nothing). Root writes into any folder, so as root the run is another user's, whose
// own state folder is read-only.
TEST_F(Apply, StateFolderThatCannotBeWrittenIsNamedInAWarning) {
  const std::string state = Path("state");
  std::string prefix;
  if (geteuid() == 0) {
    // Root writes into any folder: the program runs as nobody, which must reach it (a build
    // tree in root's own home folder cannot be reached).
    prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups env ";
    const std::string reach = prefix + "test -x '" + program_ + "'";
    if (std::system(reach.c_str()) != 0) GTEST_SKIP() << "nobody cannot run " << program_;
    ASSERT_EQ(chown(state.c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(chmod(state.c_str(), 0500), 0);
  const ProgramResult r = RunWithPrefix(prefix, {"apply", "--canvas", "16x16", "/dev/null", "--format", "png"});
  chmod(state.c_str(), 0700);
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.err, "vellastrix: warning: the state folder (" + state +
                       ") cannot be written: Permission denied; settings, memory dots and undo are not kept\n");
}

// Standard error here is a file, not a terminal: no bar frames, and with --progress one line
// at every tenth.
TEST_F(Apply, ProgressInALogIsNothingOrALinePerTenth) {
  // The canvas size can carry a fill colour after a colon.
  const ProgramResult plain = Run({"apply", "--canvas", "300x200:#102030", "out.jpg"});
  ASSERT_EQ(plain.exit, 0) << plain.err;
  EXPECT_EQ(plain.err, "");
  const ProgramResult lines = Run({"apply", "--canvas", "300x200:#102030", "out.jpg", "--progress"});
  ASSERT_EQ(lines.exit, 0) << lines.err;
  // A carriage return would mean that the bar was being redrawn in place, which only makes sense
  // on a terminal.
  EXPECT_EQ(lines.err.find('\r'), std::string::npos);
  EXPECT_NE(lines.err.find("vellastrix: 100%\n"), std::string::npos) << lines.err;
  // An upper bound and not an exact count, because a quick render may pass several tenths between
  // two reports.
  EXPECT_LE(std::count(lines.err.begin(), lines.err.end(), '\n'), 10) << lines.err;
  EXPECT_EQ(lines.out, "");
}

// Each case must end with exit status 2, a single line that names the culprit, an empty standard
// output and no output file.
TEST_F(Apply, BadInputIsRefusedWithOneLineAndNoOutput) {
  ASSERT_EQ(app::WriteImage(Path("good.png"), Picture(64, 48, 3, 8)), "");
  // One mask has the wrong width with the right kind of samples, the other the right size with
  // three channels, so each is refused for one reason only.
  ASSERT_EQ(app::WriteImage(Path("small-mask.png"), Picture(32, 48, 1, 8)), "");
  ASSERT_EQ(app::WriteImage(Path("rgb-mask.png"), Picture(64, 48, 3, 8)), "");
  const std::string good = Slurp(Path("good.png"));
  // Half of a valid PNG still begins with a good signature, so the damage shows only once decoding
  // is under way.
  std::ofstream(Path("cut.png"), std::ios::binary) << good.substr(0, good.size() / 2);
  std::ofstream(Path("notes.png")) << "just some text";
  // A folder whose name ends in .png exists and looks like an image by name, but cannot be read as
  // one.
  std::filesystem::create_directories(Path("folder.png"));
  ASSERT_EQ(app::WriteImage(Path("float.tif"), Picture(64, 48, 3, 32)), "");

  struct Case {
    std::vector<std::string> args;
    std::string named;  // the file or option the message must name
  };
  // The picture is 64 x 48, so the rectangle 10,10,60,70 passes both its bottom and its right
  // edge. The --record cases point at the input, at the output, and at standard output when the
  // picture already goes there. The last name has 254 characters, one below the usual limit of 255
  // for a file name, and is still refused.
  const Case cases[] = {
      {{"apply", "missing.png", "out.png"}, "missing.png"},
      {{"apply", "folder.png", "out.png"}, "folder.png"},
      {{"apply", "cut.png", "out.png"}, "cut.png"},
      {{"apply", "notes.png", "out.png"}, "notes.png"},
      {{"apply", "good.png", "out.png", "--mask", "small-mask.png"}, "small-mask.png"},
      {{"apply", "good.png", "out.png", "--mask", "rgb-mask.png"}, "rgb-mask.png"},
      {{"apply", "good.png", "out.png", "--rect", "10,10,60,70"}, "--rect"},
      {{"apply", "good.png", "out.png", "--rect", "10,10,5"}, "--rect"},
      {{"apply", "good.png", "out.png", "--frobnicate"}, "--frobnicate"},
      {{"apply", "good.png", "out.png", "--threads", "zero"}, "--threads"},
      {{"apply", "good.png", "out.png", "--transparency", "maybe"}, "--transparency"},
      {{"apply", "good.png", "out.bmp"}, "out.bmp"},
      {{"apply", "good.png", "nowhere/out.png"}, "nowhere/out.png"},
      {{"apply", "good.png", "out.png", "--module", "nomodule.so"}, "nomodule.so"},
      {{"apply", "good.png", "out.png", "--dialog"}, "--dialog"},
      {{"apply", "--canvas", "12xfoo", "out.png"}, "--canvas"},
      {{"apply", "good.png"}, "apply"},
      {{"apply", "good.png", "out.png", "--set", "color A1 red=300"}, "--set color A1 red"},
      {{"apply", "good.png", "out.png", "--set", "color B1 blue=-1"}, "--set color B1 blue"},
      {{"apply", "good.png", "out.png", "--quality", "0"}, "--quality"},
      {{"apply", "good.png", "out.png", "--quality", "101"}, "--quality"},
      {{"apply", "good.png", "out.png", "--depth", "12"}, "--depth"},
      {{"apply", "good.png", "out.png", "--format", "bmp"}, "--format"},
      {{"apply", "good.png", "out.png", "--compression", "lzw"}, "out.png"},
      {{"apply", "good.png", "out.png", "--depth", "32"}, "out.png"},
      {{"apply", "float.tif", "out.png"}, "out.png"},
      {{"apply", "float.tif", "out.jpg"}, "out.jpg"},
      {{"apply", "good.png", "out.png", "--strip=yes"}, "--strip"},
      {{"apply", "good.png", "out.png", "--record", "good.png"}, "--record good.png"},
      {{"apply", "good.png", "out.png", "--record", "out.png"}, "--record out.png"},
      {{"apply", "good.png", "-", "--record", "-"}, "--record -"},
      {{"apply", "--canvas", "16x16", "-"}, "standard output needs --format"},
      {{"apply", "--canvas", "70000x16", "out.jpg"}, "65500"},
      {{"apply", "good.png", std::string(250, 'n') + ".png"}, "the name is too long"},
  };
  for (const Case& c : cases) {
    const ProgramResult r = Run(c.args);
    // The whole command line is joined for the failure messages, since the cases have no names of
    // their own.
    std::string all;
    for (const std::string& a : c.args) all += a + " ";
    EXPECT_EQ(r.exit, 2) << all << "\n" << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << all << "\n" << r.err;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << all << "\n" << r.err;
    // Looked for after each case, so the first message about a stray file points at the command
    // that left it.
    EXPECT_FALSE(std::filesystem::exists(Path("out.png"))) << all;
    EXPECT_FALSE(std::filesystem::exists(Path("out.bmp"))) << all;
    EXPECT_FALSE(std::filesystem::exists(Path("out.jpg"))) << all;
    EXPECT_EQ(r.out, "") << all;
  }
  // Nothing half-written either: only the files made above are in the folder.
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    // The finished names do not contain .out with a leading dot, so a match here means a leftover
    // working file.
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.find(".out"), std::string::npos) << name;
  }
}

// A damaged image module beside the program: a run that reads or writes an image stops with
// one line that names the module and why, before anything is written; --version needs none.
TEST_F(Apply, BrokenImageModuleIsNamedInOneLine) {
  ASSERT_EQ(app::WriteImage(Path("in.png"), Picture(64, 48, 3, 8)), "");
  std::filesystem::create_directories(Path("bin"));
  std::filesystem::copy_file(program_, Path("bin/vellastrix"));
  const std::string module = Path("bin/libvellastrix_images.so");
  std::ofstream(module) << "not a library";
  program_ = Path("bin/vellastrix");
  const std::vector<std::string> runs[] = {{"apply", "in.png", "out.png", "--quiet"},
                                           {"apply", "--canvas", "64x48", "out.jpg", "--quiet"}};
  for (const std::vector<std::string>& args : runs) {
    const ProgramResult r = Run(args);
    EXPECT_EQ(r.exit, 2) << args[1] << "\n" << r.err;
    EXPECT_EQ(r.err.rfind("vellastrix: image module: " + module + ": cannot load: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(std::filesystem::exists(Path("out.png")) || std::filesystem::exists(Path("out.jpg"))) << args[1];
  }
  EXPECT_EQ(Run({"--version"}).exit, 0);
  // The program writes TIFF and PNG itself.
  for (const std::string output : {"out.tif", "out.png"}) {
    const ProgramResult r = Run({"apply", "--canvas", "64x48", output, "--quiet"});
    EXPECT_EQ(r.exit, 0) << output << "\n" << r.err;
  }
}

TEST_F(Apply, HelpAndVersionNameTheFilter) {
  const ProgramResult help = Run({"--help"});
  EXPECT_EQ(help.exit, 0);
  EXPECT_NE(help.out.find("apply INPUT OUTPUT"), std::string::npos);
  // The filter's name and category must appear in the help text with their quotation marks,
  // exactly as written here.
  EXPECT_NE(help.out.find("\"Vellastrix\" (category \"Orrelwick\")"), std::string::npos) << help.out;
  const ProgramResult version = Run({"--version"});
  EXPECT_EQ(version.exit, 0);
  EXPECT_NE(version.out.find("Orrelwick"), std::string::npos);
}

}  // namespace
}  // namespace vx::test
