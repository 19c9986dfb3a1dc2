// A canvas written row by row as the filter finishes its bands: the same file as the run over
// the same picture held in memory, a crop of it the same as a run over that rectangle only, and
// nothing left behind by a run that is killed or cannot write its file.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "image_io.h"
#include "raw_images.h"
#include "run_program.h"

extern char** environ;

namespace vx::test {
namespace {

class Streaming : public ProgramTest {
 protected:
  // Every file of the test's folder but the state folder and the program's output texts.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (name != "state" && name != "stdout.txt" && name != "stderr.txt" && name != "progress.txt") {
        names.push_back(name);
      }
    }
    return names;
  }
  // Runs with a fixed time of writing, so that two runs can give the same bytes.
  ProgramResult RunFixed(const std::vector<std::string>& args) const {
    return RunWithPrefix("SOURCE_DATE_EPOCH=1700000000 ", args);
  }
};

// The canvas colour as a PNG file: the run over it holds the picture in memory.
Raster Flat(int32_t w, int32_t h) {
  Raster r{w, h, 3, 8, {}};
  for (int32_t i = 0; i < w * h; ++i) r.samples.insert(r.samples.end(), {0x30, 0x48, 0x70});
  return r;
}

TEST_F(Streaming, CanvasFileIsTheFileOfThePictureInMemory) {
  ASSERT_TRUE(WritePng(Path("flat.png"), Flat(700, 530)));
  const std::vector<std::vector<std::string>> writings = {
      {".tif", "--threads", "3"},                           // deflate, 8 bits
      {".tif", "--depth", "16", "--compression", "lzw"},    // converted to 16 bits, libtiff's encoder
      {".tif", "--depth", "32", "--compression", "none", "--threads", "1"},
      {".tif", "--rect", "100,250,400,520", "--compression", "packbits"},
      {".png", "--threads", "3"},                           // pieces of rows, each led by the row above
      {".png", "--depth", "16", "--compression", "deflate:1", "--threads", "1"},
      {".png", "--rect", "100,250,400,520"},
      {".exr", "--threads", "3"},                           // blocks of 16 rows, the last one short
      {".exr", "--rect", "100,250,400,520", "--compression", "rle"},
      {".exr", "--compression", "none", "--threads", "1"},
  };
  for (const std::vector<std::string>& writing : writings) {
    const std::string& ext = writing[0];
    std::vector<std::string> streamed = {"apply", "--canvas", "700x530:#304870", "streamed" + ext, "--quiet",
                                         "--set", "random seed=12"};
    std::vector<std::string> whole = {"apply", "flat.png", "whole" + ext, "--quiet", "--set", "random seed=12"};
    streamed.insert(streamed.end(), writing.begin() + 1, writing.end());
    whole.insert(whole.end(), writing.begin() + 1, writing.end());
    const ProgramResult s = RunFixed(streamed);
    const ProgramResult w = RunFixed(whole);
    ASSERT_EQ(s.exit, 0) << s.err;
    ASSERT_EQ(w.exit, 0) << w.err;
    EXPECT_TRUE(Slurp(Path("streamed" + ext)) == Slurp(Path("whole" + ext))) << ext << " " << writing[1] << " " << writing[2];
  }
}

// A sky to TIFF, PNG or OpenEXR is rendered and written band by band (here four bands of float
// samples for the panorama; a cube's layout with its half-turned face, six face files, a tile);
// WebP holds it whole. The pictures are the same: TIFF's and OpenEXR's come through writers of
// their own, PNG's and WebP's one streamed and one whole.
TEST_F(Streaming, SkyIsThePictureHeldWhole) {
  struct Case {
    std::string streamed, whole;
    std::vector<std::string> options;
  };
  // A cube's faces are compared by their last file, "nz", written while the others stay open.
  const Case cases[] = {
      {"sky.tif", "sky.exr", {"--projection", "equirect", "--size", "4096", "--depth", "32", "--transparent"}},
      {"sky.png", "sky.webp", {"--projection", "equirect", "--size", "1024", "--quality", "100"}},
      {"vcross.png", "vcross.webp", {"--projection", "cube", "--size", "200", "--layout", "vcross", "--quality", "100"}},
      {"face-{face}.tif", "face-{face}.webp", {"--projection", "cube", "--size", "150", "--quality", "100"}},
      {"tile.png", "tile.webp", {"--projection", "tile", "--size", "300x170", "--quality", "100"}},
  };
  auto file = [this](std::string name) {
    if (const size_t at = name.find("{face}"); at != std::string::npos) name.replace(at, 6, "nz");
    return Path(name);
  };
  for (const Case& c : cases) {
    for (const std::string& output : {c.streamed, c.whole}) {
      std::vector<std::string> args = {"sky", output, "--quiet", "--set", "random seed=5"};
      args.insert(args.end(), c.options.begin(), c.options.end());
      const ProgramResult r = Run(args);
      ASSERT_EQ(r.exit, 0) << output << ": " << r.err;
    }
    app::Image a, b;
    ASSERT_EQ(app::ReadImage(file(c.streamed), a), "");
    ASSERT_EQ(app::ReadImage(file(c.whole), b), "");
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.channels, b.channels);
    EXPECT_TRUE(a.bytes == b.bytes) << c.streamed;
  }
}

TEST_F(Streaming, CropOfTheCanvasIsTheRunOverThatRectangle) {
  const ProgramResult full = Run({"apply", "--canvas", "900x600:#304870", "full.tif", "--quiet", "--compression", "none"});
  const ProgramResult part = Run({"apply", "--canvas", "900x600:#304870", "part.tif", "--quiet", "--compression", "none",
                                  "--rect", "130,270,455,611"});
  ASSERT_EQ(full.exit, 0) << full.err;
  ASSERT_EQ(part.exit, 0) << part.err;
  Raster a, b;
  ASSERT_TRUE(ReadTiff(Path("full.tif"), a));
  ASSERT_TRUE(ReadTiff(Path("part.tif"), b));
  ASSERT_EQ(a.samples.size(), b.samples.size());
  constexpr uint8_t kCanvas[] = {0x30, 0x48, 0x70};
  int64_t inside = 0, changed = 0;
  for (int32_t y = 0; y < 600; ++y) {
    for (int32_t x = 0; x < 900; ++x) {
      const size_t at = (static_cast<size_t>(y) * 900 + static_cast<size_t>(x)) * 3;
      const bool in = y >= 130 && y < 455 && x >= 270 && x < 611;
      for (size_t c = 0; c < 3; ++c) {
        const uint8_t expected = in ? a.samples[at + c] : kCanvas[c];
        if (b.samples[at + c] != expected && changed++ < 5) ADD_FAILURE() << x << "," << y << " channel " << c;
      }
      inside += in && a.samples[at] != 0x30;
    }
  }
  EXPECT_GT(inside, 1000);  // the rectangle holds stars and nebulae, not the bare canvas
}

TEST_F(Streaming, FileThatCannotBeWrittenIsReportedAndLeavesNothing) {
  // A file size limit stands in for a full disk: writing past it fails (File too large).
  for (const std::string output : {"out.tif", "out.png", "out.exr"}) {
    const ProgramResult r = RunWithPrefix("trap '' XFSZ; ulimit -f 300; ",
                                          {"apply", "--canvas", "2000x1500", output, "--compression", "none"});
    EXPECT_EQ(r.exit, 2) << r.err;
    EXPECT_NE(r.err.find("vellastrix: " + output + ": cannot write: File too large\n"), std::string::npos) << r.err;
    EXPECT_TRUE(Files().empty()) << Files().front();
  }
}

// A run under an address-space limit far below the canvas's size: it never holds the canvas.
TEST_F(Streaming, MemoryCheckCountsTheRowsInFlightOnly) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers cannot run under an address-space limit";
  // 1.2 GB of samples; the render only in a corner, so that the run is quick. Each thread's
  // malloc arena reserves address space, so the threads are few.
  for (const std::string output : {"out.tif", "out.png", "out.exr"}) {
    const ProgramResult r = RunWithPrefix("ulimit -v 1000000; ", {"apply", "--canvas", "20000x20000", output,
                                                                  "--rect", "0,0,300,300", "--progress", "--threads", "4"});
    EXPECT_EQ(r.exit, 0) << output << ": " << r.err;
    EXPECT_NE(r.err.find("vellastrix: 100%, 20000 of 20000 rows, 0:00 left\n"), std::string::npos) << r.err;
    EXPECT_EQ(std::filesystem::file_size(Path(output)) < (uint64_t{100} << 20), true) << output;
  }
  // A canvas too wide for the rows in flight is refused before anything is written.
  const ProgramResult wide = RunWithPrefix("ulimit -v 1000000; ", {"apply", "--canvas", "1048576x64", "wide.tif"});
  EXPECT_EQ(wide.exit, 2) << wide.err;
  EXPECT_NE(wide.err.find("vellastrix: --canvas: the 1048576x64 canvas needs "), std::string::npos) << wide.err;
  EXPECT_FALSE(std::filesystem::exists(Path("wide.tif")));
}

TEST_F(Streaming, KillInTheMiddleLeavesNothing) {
  std::vector<std::string> args = {VX_VELLASTRIX, "apply", "--canvas", "4000x4000", Path("big.tif"),
                                   "--threads", "2", "--progress"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  std::string state = "VELLASTRIX_STATE_DIR=" + Path("state");
  env.push_back(state.data());
  env.push_back(nullptr);
  const std::string progress = Path("progress.txt");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, progress.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, VX_VELLASTRIX, &actions, nullptr, argv.data(), env.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  // Killed once the first tenth of the rows is in the file.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (Slurp(progress).find(" rows") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_NE(Slurp(progress).find(" of 4000 rows, "), std::string::npos) << Slurp(progress);
  EXPECT_TRUE(Files().empty()) << Files().front();
}

}  // namespace
}  // namespace vx::test
