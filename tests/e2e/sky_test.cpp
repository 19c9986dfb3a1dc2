// vellastrix sky: the cube's six files and its layouts show the same faces, and requests that
// cannot be met are refused before anything is rendered.

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "raw_images.h"
#include "run_program.h"

namespace vx::test {
namespace {

class SkyCommand : public ProgramTest {
 protected:
  Raster Sky(const std::string& output, std::vector<std::string> options) {
    std::vector<std::string> args = {"sky", output, "--quiet", "--projection", "cube", "--size", "40", "--set",
                                     "random seed=5"};
    args.insert(args.end(), options.begin(), options.end());
    const ProgramResult run = Run(args);
    EXPECT_EQ(run.exit, 0) << run.err;
    Raster r;
    if (output.find("{face}") == std::string::npos) {
      EXPECT_TRUE(ReadPng(Path(output), r)) << output;
    }
    return r;
  }
  // The n x n cell (column, row) of a picture, turned by a half turn when asked.
  static std::vector<uint8_t> Cell(const Raster& r, int32_t n, int32_t column, int32_t row, bool halfTurn = false) {
    std::vector<uint8_t> cell;
    for (int32_t y = 0; y < n; ++y) {
      for (int32_t x = 0; x < n; ++x) {
        const int32_t sx = halfTurn ? n - 1 - x : x, sy = halfTurn ? n - 1 - y : y;
        const uint8_t* p = &r.samples[(static_cast<size_t>(row * n + sy) * r.width + column * n + sx) * 3];
        cell.insert(cell.end(), p, p + 3);
      }
    }
    return cell;
  }
};

TEST_F(SkyCommand, SixFilesAndEveryLayoutShowTheSameFaces) {
  Sky("face-{face}.png", {});
  const char* names[] = {"px", "nx", "py", "ny", "pz", "nz"};
  std::vector<std::vector<uint8_t>> faces;
  for (const char* name : names) {
    Raster face;
    ASSERT_TRUE(ReadPng(Path(std::string("face-") + name + ".png"), face)) << name;
    ASSERT_EQ(face.width, 40);
    faces.push_back(Cell(face, 40, 0, 0));
  }
  struct Layout {
    const char* name;
    int32_t columns, rows;
    int32_t cell[6][2];
    int32_t halfTurn;
  };
  const Layout layouts[] = {
      {"cross", 4, 3, {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 1}, {3, 1}}, -1},
      {"vcross", 3, 4, {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 1}, {1, 3}}, 5},
      {"strip", 6, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}, -1},
      {"grid3x2", 3, 2, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}, -1},
      {"grid2x3", 2, 3, {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}}, -1},
      // Godot's default import arrangement, cut row by row: X+ X-, Y+ Y-, Z+ Z-.
      {"godot", 2, 3, {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}}, -1},
  };
  for (const Layout& l : layouts) {
    const Raster laid = Sky(std::string(l.name) + ".png", {"--layout", l.name});
    ASSERT_EQ(laid.width, 40 * l.columns) << l.name;
    ASSERT_EQ(laid.height, 40 * l.rows) << l.name;
    for (int32_t f = 0; f < 6; ++f) {
      EXPECT_TRUE(Cell(laid, 40, l.cell[f][0], l.cell[f][1], f == l.halfTurn) == faces[f]) << l.name << " " << names[f];
    }
  }
  // The default is the horizontal cross.
  EXPECT_TRUE(Sky("default.png", {}).samples == Sky("cross.png", {"--layout", "cross"}).samples);
}

// Unity's preset: the six files named by the six-sided skybox's slots are the faces of the cross
// for its cube map import, each in its place (left is +X, right of the front); and the front,
// which looks where our +X face looks, is that face seen from inside the other way: mirrored
// left-right, not copied.
TEST_F(SkyCommand, UnitysFilesAreItsCrossFacesUnmirrored) {
  Sky("u-{face}.png", {"--layout", "unity"});
  const Raster cross = Sky("unity.png", {"--layout", "unity"});
  ASSERT_EQ(cross.width, 160);
  ASSERT_EQ(cross.height, 120);
  const struct {
    const char* name;
    int32_t column, row;
  } slots[] = {{"front", 1, 1}, {"back", 3, 1}, {"left", 2, 1}, {"right", 0, 1}, {"up", 1, 0}, {"down", 1, 2}};
  for (const auto& slot : slots) {
    Raster face;
    ASSERT_TRUE(ReadPng(Path(std::string("u-") + slot.name + ".png"), face)) << slot.name;
    EXPECT_TRUE(Cell(face, 40, 0, 0) == Cell(cross, 40, slot.column, slot.row)) << slot.name;
  }
  Sky("gl-{face}.png", {});
  Raster front, px;
  ASSERT_TRUE(ReadPng(Path("u-front.png"), front));
  ASSERT_TRUE(ReadPng(Path("gl-px.png"), px));
  int32_t mirrored = 0, plain = 0;  // the largest differences
  for (int32_t y = 0; y < 40; ++y) {
    for (int32_t x = 0; x < 40; ++x) {
      for (int32_t c = 0; c < 3; ++c) {
        const int32_t a = front.samples[(y * 40 + x) * 3 + c];
        mirrored = std::max(mirrored, std::abs(a - px.samples[(y * 40 + 39 - x) * 3 + c]));
        plain = std::max(plain, std::abs(a - px.samples[(y * 40 + x) * 3 + c]));
      }
    }
  }
  EXPECT_LE(mirrored, 1) << "the front is +X mirrored";
  EXPECT_GT(plain, 30) << "the front is not +X as it is";
}

// A transparent sky laid over black is the opaque sky: the light is the colour times alpha.
TEST_F(SkyCommand, ATransparentSkyOverBlackIsTheSky) {
  const Raster opaque = Sky("opaque.png", {"--layout", "strip"});
  Sky("clear.png", {"--layout", "strip", "--transparent"});
  Raster clear;
  ASSERT_TRUE(ReadPng(Path("clear.png"), clear));
  ASSERT_EQ(clear.channels, 4);
  ASSERT_EQ(clear.width * clear.height, opaque.width * opaque.height);
  int32_t worst = 0, seeThrough = 0;
  for (size_t i = 0; i < static_cast<size_t>(opaque.width) * opaque.height; ++i) {
    const uint8_t alpha = clear.samples[4 * i + 3];
    seeThrough += alpha < 128;
    for (int c = 0; c < 3; ++c) {
      const int32_t over = (clear.samples[4 * i + c] * alpha + 127) / 255;
      worst = std::max(worst, std::abs(over - opaque.samples[3 * i + c]));
    }
  }
  EXPECT_LE(worst, 2);
  EXPECT_GT(seeThrough, opaque.width * opaque.height / 2) << "the dark sky is mostly see-through";
}

TEST_F(SkyCommand, RequestsThatCannotBeMetAreRefusedBeforeTheRender) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"sky", "out.png", "--projection", "globe", "--size", "64"}, "--projection: 'globe' is not cube, equirect, dome, tile or plane"},
      {{"sky", "out.png", "--projection", "equirect", "--size", "101"}, "--size: an equirect panorama's width must be even"},
      {{"sky", "out.png", "--projection", "cube", "--size", "0"}, "--size: '0' is not a number from 1 to 65536 or WxH"},
      {{"sky", "out.png", "--projection", "cube", "--size", "64x64"}, "sky --projection cube: --size must be one number"},
      {{"sky", "out.png", "--projection", "plane", "--size", "64"}, "sky --projection plane: --size must be WxH"},
      {{"sky", "out.png", "--projection", "tile", "--size", "64"}, "sky --projection tile: --size must be WxH"},
      {{"sky", "out.png", "--projection", "tile", "--size", "64x70000"}, "--size: a tile's sides are 1 to 65536"},
      {{"sky", "out.png", "--projection", "tile", "--size", "64x64", "--reference", "128"},
       "--reference: a tile is drawn at its own scale"},
      {{"sky", "out.png", "--projection", "cube", "--size", "64", "--layout", "ring"},
       "--layout: 'ring' is not cross, vcross, strip, grid3x2, grid2x3, godot or unity"},
      {{"sky", "f-{face}.png", "--projection", "cube", "--size", "64", "--layout", "strip"},
       "--layout: a cube written as six files ({face} in OUTPUT) is not laid out"},
      {{"sky", "f-{face}.png", "--projection", "cube", "--size", "64", "--layout", "godot"},
       "--layout: a cube written as six files ({face} in OUTPUT) is not laid out; only unity names them"},
      {{"sky", "out.png", "--projection", "dome", "--size", "64", "--layout", "cross"}, "--layout: only a cube is laid out"},
      {{"sky", "out.png", "--projection", "equirect", "--size", "64", "--depth", "32"}, "out.png"},
      {{"sky", "missing/out.png", "--projection", "equirect", "--size", "64"}, "missing/out.png"},
      // Streamed to PNG such a cube would run; a JPEG one is held whole.
      {{"sky", "out-{face}.jpg", "--projection", "cube", "--size", "60000"}, "needs"},
      {{"sky", "--projection", "cube", "--size", "64"}, "sky: needs exactly one OUTPUT"},
  };
  for (const Case& c : cases) {
    const ProgramResult run = Run(c.args);
    EXPECT_EQ(run.exit, 2) << c.args[1] << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(Path("out.png")));
  }
}

}  // namespace
}  // namespace vx::test
