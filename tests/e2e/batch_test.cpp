// The host program's batch commands: the PSD document of an apply run, the presets page of a
// folder and the page of the memory dots kept in the state folder, and whether pages are opened.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "core/parameters.h"
#include "image_io.h"
#include "page_check.h"
#include "params/settings_file.h"
#include "params/state_files.h"
#include "run_program.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;

// A picture file's size and centre pixel.
struct Picture {
  int32_t width = 0, height = 0;
  uint8_t red = 0;
};
Picture ReadPicture(const std::string& path) {
  app::Image image;
  if (!app::ReadImage(path, image).empty()) return {};
  return {image.width, image.height, image.Pixel(image.width / 2, image.height / 2)[0]};
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class BatchTest : public ProgramTest {
 protected:
  // A settings file with a one-colour thumbnail, as the dialog's Save writes it.
  void WritePreset(const std::string& path, int32_t seed, float red) {
    Settings s;
    SetFactoryDefaults(s);
    s.randomSeed = seed;
    StateThumbnail thumbnail;
    ASSERT_TRUE(PrepareStateThumbnail(thumbnail));
    for (int32_t y = 0; y < kThumbnailSize; ++y) {
      for (int32_t x = 0; x < kThumbnailSize; ++x) {
        thumbnail.image.WritePixel(0, x, y, Rgba{red, 0.3f, 0.6f, 1.0f});
      }
    }
    thumbnail.recordedSize = kThumbnailSize;
    ASSERT_EQ(WriteSettingsFile(path, s, &thumbnail), 0) << path;
  }
};

TEST_F(BatchTest, ExportPsdIsTheRunsResult) {
  if (!HavePsdTools()) GTEST_SKIP() << "psd-tools (python3-psd-tools) is not installed";
  const ProgramResult r = Run({"apply", "--canvas", "160x90:#304870", "out.png", "--quiet",
                               "--set", "density=80", "--set", "random seed=5", "--export-psd",
                               "result.psd"});
  ASSERT_EQ(r.exit, 0) << r.err;
  const std::string info = ReadPsd(Path("result.psd"), Path("layer.bin"));
  EXPECT_NE(info.find("\"width\": 160"), std::string::npos) << info;
  EXPECT_NE(info.find("\"height\": 90"), std::string::npos) << info;
  EXPECT_NE(info.find("\"name\": \"layer 1\""), std::string::npos) << info;

  // The layer holds the same pixels as the image the run wrote.
  app::Image out;
  ASSERT_EQ(app::ReadImage(Path("out.png"), out), "");
  EXPECT_EQ(LayerDifferences(out, Slurp(Path("layer.bin"))), 0);
}

// An image with alpha: the layer holds the run's result with its transparency, whether the
// filter may change the transparency or the host keeps it. Starbright glue leaves the result
// partly transparent, which the host lays over the source when it keeps the transparency.
TEST_F(BatchTest, ExportPsdOfAnImageWithAlphaHoldsTheOutputsTransparency) {
  if (!HavePsdTools()) GTEST_SKIP() << "psd-tools (python3-psd-tools) is not installed";
  app::Image in;
  in.width = 120;
  in.height = 80;
  in.channels = 4;
  in.depth = 8;
  in.bytes.resize(in.RowBytes() * in.height);
  for (int32_t y = 0; y < in.height; ++y) {
    for (int32_t x = 0; x < in.width; ++x) {
      uint8_t* p = in.Pixel(x, y);
      p[0] = static_cast<uint8_t>(x * 2);
      p[1] = static_cast<uint8_t>(y * 3);
      p[2] = 90;
      p[3] = static_cast<uint8_t>(255 - x * 2);  // from opaque to nearly clear
    }
  }
  ASSERT_EQ(app::WriteImage(Path("in.png"), in), "");
  for (const char* transparency : {"editable", "protected"}) {
    for (const char* glue : {"normal", "starbright"}) {
      SCOPED_TRACE(std::string(transparency) + ", " + glue);
      const ProgramResult r = Run({"apply", "in.png", "out.png", "--quiet", "--transparency", transparency,
                                   "--set", std::string("glue=") + glue, "--export-psd", "result.psd"});
      ASSERT_EQ(r.exit, 0) << r.err;
      ReadPsd(Path("result.psd"), Path("layer.bin"));
      app::Image out;
      ASSERT_EQ(app::ReadImage(Path("out.png"), out), "");
      ASSERT_EQ(out.channels, 4);
      EXPECT_EQ(LayerDifferences(out, Slurp(Path("layer.bin"))), 0);
    }
  }
}

TEST_F(BatchTest, ExportPsdThatCannotBeWrittenFailsBeforeOutput) {
  std::ofstream(Path("locked.psd")) << "kept";
  chmod(Path("locked.psd").c_str(), 0444);
  struct Case {
    const char* psd;
    int exit;
    const char* says;
  };
  const Case cases[] = {
      {"missing/result.psd", 2, "missing/result.psd: the folder missing does not exist"},
      {"locked.psd", 1, "locked.psd: could not be written; out.png was not written"},
  };
  for (const Case& c : cases) {
    const ProgramResult r =
        Run({"apply", "--canvas", "64x64", "out.png", "--quiet", "--export-psd", c.psd});
    EXPECT_EQ(r.exit, c.exit) << c.psd << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(Path("out.png"))) << c.psd;
  }
  EXPECT_EQ(Slurp(Path("locked.psd")), "kept");
}

// The PSD is written as OUTPUT is: through links, which stay (a link to a PSD was replaced
// by the document, and /dev/stdout by a regular file), and into a character device in place.
TEST_F(BatchTest, ExportPsdGoesWhereItsNameLeads) {
  std::ofstream(Path("real.psd")) << "old";
  fs::create_symlink("real.psd", Path("link.psd"));
  fs::create_symlink("/dev/stdout", Path("stdout.psd"));
  const bool device = mknod(Path("null.psd").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;  // root only
  for (const char* psd : {"link.psd", "stdout.psd", "null.psd"}) {
    if (std::string(psd) == "null.psd" && !device) continue;
    const ProgramResult r = Run({"apply", "--canvas", "64x64", "out.png", "--quiet", "--export-psd", psd});
    ASSERT_EQ(r.exit, 0) << psd << ": " << r.err;
    struct stat info {};
    ASSERT_EQ(lstat(Path(psd).c_str(), &info), 0) << psd;
    EXPECT_EQ(S_ISLNK(info.st_mode), std::string(psd) != "null.psd") << psd;
    if (std::string(psd) == "stdout.psd") {
      EXPECT_EQ(r.out.substr(0, 4), "8BPS");
    }
    if (std::string(psd) == "null.psd") {
      EXPECT_TRUE(S_ISCHR(info.st_mode));
    }
  }
  EXPECT_EQ(Slurp(Path("real.psd")).substr(0, 4), "8BPS");
}

// The PSD takes its file's place only when the whole run succeeds: OUTPUT that cannot be
// written (a full device) leaves the old document, and no fresh one beside it. A canvas too wide
// for the format is named as such.
TEST_F(BatchTest, ExportPsdOfARunThatFailsLeavesTheOldDocument) {
  std::ofstream(Path("old.psd")) << "old";
  const ProgramResult full = Run({"apply", "--canvas", "64x64", "/dev/full", "--format", "png", "--quiet",
                                  "--export-psd", "old.psd"});
  EXPECT_EQ(full.exit, 2) << full.err;
  EXPECT_NE(full.err.find("vellastrix: /dev/full: "), std::string::npos) << full.err;
  EXPECT_EQ(Slurp(Path("old.psd")), "old");
  const ProgramResult wide = Run({"apply", "--canvas", "30001x2", "out.png", "--quiet", "--export-psd", "old.psd"});
  EXPECT_EQ(wide.exit, 1) << wide.err;
  EXPECT_EQ(wide.err, "vellastrix: old.psd: the picture is too large for a PSD document (at most 30000 pixels a "
                      "side); out.png was not written\n");
  EXPECT_EQ(Slurp(Path("old.psd")), "old");
  for (const auto& entry : fs::directory_iterator(dir_)) {
    EXPECT_EQ(entry.path().filename().string().find("old.psd."), std::string::npos) << entry.path();
  }
  // A run that succeeds puts the document in place.
  ASSERT_EQ(Run({"apply", "--canvas", "64x64", "out.png", "--quiet", "--export-psd", "old.psd"}).exit, 0);
  EXPECT_EQ(Slurp(Path("old.psd")).substr(0, 4), "8BPS");
}

// The PSD may not take the place of a picture of the run or of the recording, also through a
// link (INPUT was replaced by the PSD with exit status 0).
TEST_F(BatchTest, ExportPsdNamingAnotherFileOfTheRunIsRefused) {
  ASSERT_EQ(app::WriteImage(Path("in.png"), app::MakeCanvas(64, 48, 30, 60, 90)), "");
  app::Image mask;
  ASSERT_EQ(app::AllocateImage(mask, 64, 48, 1, 8), "");
  std::fill(mask.bytes.begin(), mask.bytes.end(), uint8_t{255});
  ASSERT_EQ(app::WriteImage(Path("mask.png"), mask), "");
  fs::create_symlink("in.png", Path("in-link.psd"));
  const std::string picture = Slurp(Path("in.png"));
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const std::vector<std::string> base = {"apply", "in.png", "out.png", "--quiet", "--mask", "mask.png"};
  const Case cases[] = {
      {{"--export-psd", "in.png"}, "vellastrix: --export-psd in.png: names INPUT; give another file"},
      {{"--export-psd", "in-link.psd"}, "vellastrix: --export-psd in-link.psd: names INPUT; give another file"},
      {{"--export-psd", "out.png"}, "vellastrix: --export-psd out.png: names OUTPUT; give another file"},
      {{"--export-psd", "mask.png"}, "vellastrix: --export-psd mask.png: names the mask; give another file"},
      {{"--export-psd", "run.json", "--record", "run.json"},
       "vellastrix: --export-psd run.json: names the recording; give another file"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = base;
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramResult r = Run(args);
    EXPECT_EQ(r.exit, 2) << c.args[1] << ": " << r.err;
    EXPECT_EQ(r.err, c.says + "\n") << c.args[1];
    EXPECT_FALSE(fs::exists(Path("out.png")));
    EXPECT_FALSE(fs::exists(Path("run.json")));
  }
  EXPECT_EQ(Slurp(Path("in.png")), picture);
}

TEST_F(BatchTest, PresetsPageShowsEveryPresetOfTheFolder) {
  fs::create_directories(Path("presets"));
  WritePreset(Path("presets/Blue & Gold.q9r"), 1, 0.1f);
  WritePreset(Path("presets/warm.q9r"), 2, 0.9f);
  std::ofstream(Path("presets/notes.txt")) << "not a preset";
  const ProgramResult r = Run({"page", "presets", "presets", "page.html", "--quiet"});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out, "page.html\n");
  const std::string page = Slurp(Path("page.html"));
  EXPECT_EQ(Count(page, ".jpg\" alt="), 2);
  EXPECT_NE(page.find("web_images/Blue%20%26%20Gold.jpg"), std::string::npos);
  const Picture warm = ReadPicture(Path("web_images/warm.jpg"));
  EXPECT_EQ(warm.width, 128);
  EXPECT_GT(warm.red, 200);  // the preset's own thumbnail
  if (!HaveChromium()) GTEST_SKIP() << "chromium is not installed";
  // 4 frame strips around each of the 2 pictures.
  EXPECT_EQ(PictureLoadStates(Path("page.html")), "ok ok ok ok ok ok ok ok ok ok");
}

// A page without a name is refused before the run; its pictures went into the current folder.
TEST_F(BatchTest, PageWithoutANameIsRefused) {
  fs::create_directories(Path("presets"));
  const ProgramResult r = Run({"page", "presets", "presets", "", "--no-browser"});
  EXPECT_EQ(r.exit, 2) << r.err;
  EXPECT_EQ(r.err, "vellastrix: PAGE: the name is empty\n");
  EXPECT_FALSE(fs::exists(Path("web_images")));
}

// A page of many presets stopped by a signal once its pictures are being written: Ctrl-C
// (SIGINT) stops it and names the page that was not written; SIGTERM ends the program. Either
// way no page is left (an empty page.html was).
TEST_F(BatchTest, PageStoppedBySignalLeavesNoPage) {
  fs::create_directories(Path("presets"));
  WritePreset(Path("presets/p0.q9r"), 1, 0.5f);
  for (int i = 1; i < 3000; ++i) fs::copy_file(Path("presets/p0.q9r"), Path("presets/p" + std::to_string(i) + ".q9r"));
  for (const char* signal : {"INT", "TERM"}) {
    fs::remove_all(Path("web_images"));
    const std::string command = "cd '" + dir_.string() + "' && set -m && (VELLASTRIX_STATE_DIR='" + Path("state") +
                                "' '" + program_ + "' page presets presets page.html --no-browser 2>err.txt & p=$!; " +
                                "while kill -0 $p 2>/dev/null && [ \"$(ls web_images 2>/dev/null | wc -l)\" -lt 20 ]; do sleep 0.02; done; " +
                                "kill -" + signal + " $p; wait $p; echo $? > status.txt)";
    ASSERT_EQ(std::system(command.c_str()), 0) << signal;
    const std::string status = Slurp(Path("status.txt"));
    EXPECT_FALSE(fs::exists(Path("page.html"))) << signal;
    if (std::string(signal) == "INT") {
      EXPECT_EQ(status, "1\n");
      EXPECT_EQ(Slurp(Path("err.txt")),
                "vellastrix: the filter stopped with code -128 (cancelled); page.html was not written\n");
    } else {
      EXPECT_EQ(status, "143\n");
    }
  }
}

TEST_F(BatchTest, MemoryDotsPageRendersTheKeptDots) {
  // Dots 1 and 5 (indices 0 and 4) kept in the state folder.
  setenv("VELLASTRIX_STATE_DIR", Path("state").c_str(), 1);
  DotTable dots;
  for (int i : {0, 4}) {
    dots.filled[i] = 1;
    WritePreset(DotFilePath(i), 10 + i, 0.5f);
  }
  SaveDotDirectory(dots);
  unsetenv("VELLASTRIX_STATE_DIR");
  const ProgramResult r = Run({"page", "dots", "dots.html", "--quiet"});
  ASSERT_EQ(r.exit, 0) << r.err;
  const std::string page = Slurp(Path("dots.html"));
  EXPECT_EQ(Count(page, ".jpg\" alt="), 2);
  // The built-in 1280 x 720 canvas: pictures of 300 x 168.
  const Picture first = ReadPicture(Path("web_images/dot 1.jpg"));
  EXPECT_EQ(first.width, 300);
  EXPECT_EQ(first.height, 168);
  EXPECT_EQ(ReadPicture(Path("web_images/dot 5.jpg")).width, 300);
  EXPECT_FALSE(fs::exists(Path("web_images/dot 2.jpg")));
  if (!HaveChromium()) GTEST_SKIP() << "chromium is not installed";
  EXPECT_EQ(PictureLoadStates(Path("dots.html")), "ok ok ok ok ok ok ok ok ok ok");
}

// A memory dots page over a huge canvas renders only what its pictures show: the same pictures
// as over a canvas of their size, within an address-space limit that the whole canvas exceeds
// (30000 x 30000 took 22 s and 2.6 GB).
TEST_F(BatchTest, MemoryDotsPageOverAHugeCanvasRendersOnlyItsPictures) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers cannot run under an address-space limit";
#endif
  setenv("VELLASTRIX_STATE_DIR", Path("state").c_str(), 1);
  DotTable dots;
  dots.filled[1] = 1;
  WritePreset(DotFilePath(1), 21, 0.5f);
  SaveDotDirectory(dots);
  unsetenv("VELLASTRIX_STATE_DIR");
  fs::create_directories(Path("huge"));
  fs::create_directories(Path("small"));
  const ProgramResult huge = RunWithPrefix("ulimit -v 1500000; ", {"page", "dots", "huge/dots.html", "--canvas",
                                                                    "30000x20000:#304870", "--no-browser", "--quiet"});
  ASSERT_EQ(huge.exit, 0) << huge.err;
  ASSERT_EQ(Run({"page", "dots", "small/dots.html", "--canvas", "300x200:#304870", "--no-browser", "--quiet"}).exit, 0);
  EXPECT_EQ(ReadPicture(Path("huge/web_images/dot 2.jpg")).width, 300);
  EXPECT_EQ(Slurp(Path("huge/web_images/dot 2.jpg")), Slurp(Path("small/web_images/dot 2.jpg")));
}

TEST_F(BatchTest, PagesOpenInTheBrowserUnlessTold) {
  // A stand-in opener that records the page it was asked to show.
  fs::create_directories(Path("bin"));
  std::ofstream(Path("bin/xdg-open")) << "#!/bin/sh\necho \"$1\" >> '" << Path("opened.txt")
                                      << "'\n";
  chmod(Path("bin/xdg-open").c_str(), 0755);
  fs::create_directories(Path("presets"));
  const std::string env = "env -u VELLASTRIX_NO_BROWSER PATH='" + Path("bin") + ":/usr/bin:/bin' ";
  struct Case {
    std::string prefix;
    std::vector<std::string> extra;
    bool opens;
  };
  const Case cases[] = {
      {env, {}, true},
      {env, {"--no-browser"}, false},
      {env + "VELLASTRIX_NO_BROWSER=1 ", {}, false},
  };
  for (const Case& c : cases) {
    fs::remove(Path("opened.txt"));
    std::vector<std::string> args = {"page", "presets", "presets", "page.html", "--quiet"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const ProgramResult r = RunWithPrefix(c.prefix, args);
    ASSERT_EQ(r.exit, 0) << r.err;
    // The opener runs detached; on a busy machine it can take seconds to write.
    const std::string expected = Path("page.html") + "\n";
    for (int i = 0; i < 1000 && c.opens && Slurp(Path("opened.txt")) != expected; ++i) usleep(20000);
    EXPECT_EQ(fs::exists(Path("opened.txt")), c.opens) << c.prefix;
    if (c.opens) {
      EXPECT_EQ(Slurp(Path("opened.txt")), expected);
    }
  }
}

}  // namespace
}  // namespace vx::test
