// The filter inside GIMP: GIMP itself in batch mode runs the plug-in through Script-Fu on the
// same files as `vellastrix apply`, and the pixels must agree byte for byte.

#include <cmath>
#include <fstream>

#include "raw_images.h"
#include "run_program.h"

namespace vx::test {
namespace {

// The 26 parameters in the order of the filter's terminology, with the key each one has for
// `vellastrix --set`, and values that differ from the factory settings.
struct Value {
  const char* key;
  int value;
};
const Value kValues[] = {
    {"0001", 200}, {"0002", 120}, {"0003", 40},  {"0004", 30},   {"0005", 90},  {"0006", 210},
    {"0007", 60},  {"0008", 75},  {"0009", 70},  {"0010", 25},   {"0011", 40},  {"0012", 55},
    {"0013", 50},  {"0014", 45},  {"0015", 20},  {"GLUE", 10},   {"0017", 30},  {"0018", 50},
    {"0019", 4242}, {"0020", 35}, {"0021", 100}, {"0022", 20},   {"0023", 140}, {"0024", 240},
    {"0025", 220}, {"0026", 180}};

std::string ValuesAsArguments() {
  std::string args;
  for (const Value& v : kValues) args += " " + std::to_string(v.value);
  return args;
}

std::vector<std::string> ValuesAsSettings() {
  std::vector<std::string> args;
  for (const Value& v : kValues) {
    args.push_back("--set");
    args.push_back(std::string(v.key) + "=" + std::to_string(v.value));
  }
  return args;
}

Raster Picture(int32_t w, int32_t h, int32_t channels, int32_t depth) {
  Raster r{w, h, channels, depth, {}};
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      for (int32_t c = 0; c < channels; ++c) {
        const bool alpha = (channels == 2 || channels == 4) && c == channels - 1;
        const double v = alpha ? 1.0 - 0.7 * x / w : 0.5 + 0.45 * std::sin(x * 0.04 + 2 * c) * std::cos(y * 0.05);
        const uint32_t s = static_cast<uint32_t>(v * (depth == 8 ? 255 : 65535));
        if (depth == 16) r.samples.push_back(static_cast<uint8_t>(s >> 8));
        r.samples.push_back(static_cast<uint8_t>(s));
      }
    }
  }
  return r;
}

class Gimp : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    if (std::system("command -v gimp-console >/dev/null 2>&1") != 0) GTEST_SKIP() << "GIMP is not installed";
    // A GIMP of its own: a fresh profile folder that holds the plug-in and nothing else.
    const std::string plugins = Path("home/.config/GIMP/2.10/plug-ins");
    std::filesystem::create_directories(plugins);
    std::filesystem::create_symlink(VX_GIMP_PLUGIN, plugins + "/vellastrix-gimp");
  }

  // Runs Script-Fu in GIMP's batch mode; returns what GIMP printed.
  ProgramResult Batch(const std::string& script, const std::string& environment = "") {
    std::ofstream(Path("batch.scm")) << script << "\n(gimp-quit 0)\n";
    const std::string command = "cd '" + dir_.string() + "' && HOME='" + Path("home") +
                                "' VELLASTRIX_STATE_DIR='" + Path("state") + "' " + environment +
                                // A sanitizer build's plug-in would report GLib's and GEGL's
                                // allocations kept until exit as leaks and fail every call.
                                " ASAN_OPTIONS=detect_leaks=0" +
                                " gimp-console -i -d -f -b - < batch.scm > gimp.out 2>&1";
    ProgramResult r;
    const int status = std::system(command.c_str());
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = Slurp(Path("gimp.out"));
    return r;
  }

  Raster Read(const std::string& name) {
    Raster r;
    EXPECT_TRUE(ReadPng(Path(name), r)) << name;
    return r;
  }
};

// Script-Fu that loads IN, optionally selects a rectangle, runs the plug-in in MODE and
// exports the layer to OUT.
std::string FilterFile(const std::string& in, const std::string& out, const std::string& mode,
                       bool select, const std::string& arguments = ValuesAsArguments()) {
  return "(let* ((image (car (gimp-file-load RUN-NONINTERACTIVE \"" + in + "\" \"" + in + "\")))"
         " (drawable (car (gimp-image-get-active-layer image))))" +
         (select ? " (gimp-image-select-rectangle image CHANNEL-OP-REPLACE 40 30 150 100)" : "") +
         " (plug-in-vellastrix " + mode + " image drawable" + arguments + ")"
         " (file-png-save2 RUN-NONINTERACTIVE image drawable \"" + out + "\" \"" + out +
         "\" 0 9 0 0 0 0 0 0 1))\n";
}

TEST_F(Gimp, SameResultAsTheHostProgram) {
  struct Case {
    const char* name;
    int channels, depth;
    bool select;
  };
  const Case cases[] = {{"rgb8", 3, 8, false},  {"rgb8-selection", 3, 8, true}, {"rgb16", 3, 16, false},
                        {"rgb16-selection", 3, 16, true}, {"grey", 1, 8, false}, {"grey-selection", 1, 8, true},
                        {"rgba", 4, 8, false},  {"rgba-selection", 4, 8, true}};
  Raster mask{300, 200, 1, 8, std::vector<uint8_t>(300 * 200, 0)};
  for (int y = 30; y < 130; ++y) {
    for (int x = 40; x < 190; ++x) mask.samples[static_cast<size_t>(y) * 300 + x] = 255;
  }
  ASSERT_TRUE(WritePng(Path("mask.png"), mask));
  std::string script;
  for (const Case& c : cases) {
    const std::string in = std::string(c.name) + ".png";
    ASSERT_TRUE(WritePng(Path(in), Picture(300, 200, c.channels, c.depth)));
    std::vector<std::string> args = {"apply", in, std::string("expected-") + c.name + ".png", "--quiet"};
    if (c.select) args.insert(args.end(), {"--mask", "mask.png"});
    const auto values = ValuesAsSettings();
    args.insert(args.end(), values.begin(), values.end());
    const ProgramResult expected = Run(args);
    ASSERT_EQ(expected.exit, 0) << expected.err;
    script += FilterFile(in, std::string("gimp-") + c.name + ".png", "RUN-NONINTERACTIVE", c.select);
  }
  // "With last values" repeats the last run's settings, whatever arguments come with it: here
  // all 0 but the glue mode 1 (0 names no mode and is refused), which as played values would
  // give another picture.
  std::string zeros;
  for (size_t i = 0; i < std::size(kValues); ++i) zeros += std::string(kValues[i].key) == "GLUE" ? " 1" : " 0";
  script += FilterFile("rgb8.png", "gimp-last-values.png", "RUN-WITH-LAST-VALS", false, zeros);
  script += FilterFile("rgb8.png", "gimp-zeros.png", "RUN-NONINTERACTIVE", false, zeros);
  const ProgramResult gimp = Batch(script);
  ASSERT_EQ(gimp.exit, 0) << gimp.err;
  for (const Case& c : cases) {
    const Raster expected = Read(std::string("expected-") + c.name + ".png");
    const Raster got = Read(std::string("gimp-") + c.name + ".png");
    EXPECT_EQ(got.width, expected.width) << c.name;
    EXPECT_EQ(got.channels, expected.channels) << c.name;
    EXPECT_EQ(got.depth, expected.depth) << c.name;
    EXPECT_TRUE(got.samples == expected.samples) << c.name << ": GIMP's result differs from vellastrix apply";
  }
  const Raster lastValues = Read("gimp-last-values.png");
  // The runs before it all played the same values.
  EXPECT_TRUE(lastValues.samples == Read("gimp-rgb8.png").samples)
      << "with last values did not repeat the previous run's settings";
  EXPECT_FALSE(lastValues.samples == Read("gimp-zeros.png").samples) << "the arguments were played";
}

TEST_F(Gimp, RefusalsLeaveTheImageAsItWas) {
  ASSERT_TRUE(WritePng(Path("in.png"), Picture(120, 80, 3, 8)));
  // An indexed image: GIMP reports the plug-in's error; the layer is exported unchanged.
  // (Batch mode reads one form at a time and goes on after a failed one.)
  const std::string open =
      "(define image (car (gimp-file-load RUN-NONINTERACTIVE \"in.png\" \"in.png\")))\n"
      "(define drawable (car (gimp-image-get-active-layer image)))\n";
  const std::string call = "(plug-in-vellastrix RUN-NONINTERACTIVE image drawable" + ValuesAsArguments() + ")\n";
  const ProgramResult refused = Batch(
      open +
      "(gimp-image-convert-indexed image CONVERT-DITHER-NONE CONVERT-PALETTE-GENERATE 64 FALSE FALSE \"\")\n"
      "(file-png-save2 RUN-NONINTERACTIVE image drawable \"before.png\" \"before.png\" 0 9 0 0 0 0 0 0 1)\n" +
      call + "(file-png-save2 RUN-NONINTERACTIVE image drawable \"after.png\" \"after.png\" 0 9 0 0 0 0 0 0 1)\n");
  EXPECT_NE(refused.err.find("convert this indexed image"), std::string::npos) << refused.err;
  EXPECT_TRUE(Read("before.png").samples == Read("after.png").samples);

  // Values the host program refuses are GIMP's calling error here, the layer untouched (a
  // channel of 256 became 0, -1 became 255, and glue 0 or 70 mode 0).
  struct Bad {
    size_t index;
    int value;
    const char* says;
  };
  const Bad bads[] = {{0, 256, "256 is not from 0 to 255"}, {0, -1, "-1 is not from 0 to 255"},
                      {15, 0, "0 is not a glue mode number from 1 to 69"}, {15, 70, "70 is not a glue mode number"}};
  std::string calls = open +
                      "(file-png-save2 RUN-NONINTERACTIVE image drawable \"before.png\" \"before.png\" 0 9 0 0 0 0 0 0 1)\n";
  for (const Bad& bad : bads) {
    std::string args;
    for (size_t i = 0; i < std::size(kValues); ++i) args += " " + std::to_string(i == bad.index ? bad.value : kValues[i].value);
    calls += "(plug-in-vellastrix RUN-NONINTERACTIVE image drawable" + args + ")\n";
  }
  calls += "(file-png-save2 RUN-NONINTERACTIVE image drawable \"after.png\" \"after.png\" 0 9 0 0 0 0 0 0 1)\n";
  const ProgramResult wrong = Batch(calls);
  for (const Bad& bad : bads) EXPECT_NE(wrong.err.find(bad.says), std::string::npos) << bad.says << "\n" << wrong.err;
  EXPECT_TRUE(Read("before.png").samples == Read("after.png").samples);

  // A module that cannot be loaded is a clear message, not a crash.
  const ProgramResult missing = Batch(open + call, "VELLASTRIX_MODULE=/nonexistent/libvellastrix_filter.so");
  EXPECT_NE(missing.err.find("the filter module cannot be loaded"), std::string::npos) << missing.err;
  EXPECT_EQ(missing.err.find("crashed"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace vx::test
