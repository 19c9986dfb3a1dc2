// Pinned pictures: a table of whole-program runs, each with the hash of the pixels it writes.
// One seed gives one picture, so any change that moves a pixel shows here at once. The files
// are read back with libpng and libtiff directly (raw samples, no conversion), so that the hash
// follows the pixels, not the host program's encoder.
//
// To re-pin after an intended change: VX_PRINT_PINS=1 prints the new table lines.

#include <cstdio>
#include <cstdlib>

#include "pins.h"
#include "run_program.h"

namespace vx::test {
namespace {

class Pinned : public ProgramTest, public ::testing::WithParamInterface<Pin> {};

TEST_P(Pinned, PictureIsUnchanged) {
  const Pin& pin = GetParam();
  std::vector<std::string> args;
  ASSERT_TRUE(PrepareRun(pin, dir_.string(), args));
  const ProgramResult run = Run(args);
  ASSERT_EQ(run.exit, 0) << run.err;
  Raster out;
  const std::string path = Path(pin.output);
  ASSERT_TRUE(path.ends_with(".tif") ? ReadTiff(path, out) : ReadPng(path, out)) << path;
  const uint64_t hash = Fnv1a(out);
  if (std::getenv("VX_PRINT_PINS")) std::printf("PIN \"%s\" 0x%016llxull\n", pin.name, static_cast<unsigned long long>(hash));
  EXPECT_EQ(hash, pin.hash) << pin.name << ": the picture changed (" << out.width << " x " << out.height << ")";
}

INSTANTIATE_TEST_SUITE_P(Table, Pinned, ::testing::ValuesIn(kPins), [](const auto& test) {
  std::string name = test.param.name;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
});

}  // namespace
}  // namespace vx::test
