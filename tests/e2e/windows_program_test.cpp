// The Windows program against the Linux program: every pinned run the Windows program can make
// (PNG in and out, with settings, a mask, a rectangle or protected transparency) gives the very
// samples the Linux program gives, by the pinned table's hashes of them; so do settings played
// from an action file.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pins.h"
#include "tests/test_system.h"

namespace vx::test {
namespace {

// Whether the Windows program takes the pin's run: a PNG picture in and out and no options but
// those it knows.
bool WindowsProgramRuns(const Pin& pin) {
  const Input png[] = {Input::Rgb8, Input::Grey8, Input::Rgb16, Input::Rgba8, Input::GreyAlpha16};
  if (std::find(std::begin(png), std::end(png), pin.input) == std::end(png)) return false;
  if (!std::string(pin.output).ends_with(".png")) return false;
  for (size_t i = 0; i < pin.options.size(); i += 2) {
    const std::string& option = pin.options[i];
    if (option != "--mask" && option != "--rect" && option != "--transparency" && option != "--threads" &&
        option != "--set") {
      return false;
    }
  }
  return true;
}

// Runs the program in `folder` with `args` (none holds a space or a quote) and its exit status.
DWORD RunProgram(const std::string& folder, const std::vector<std::string>& args) {
  std::wstring line = L"\"" + std::filesystem::path(VX_VELLASTRIX).wstring() + L"\"";
  for (const std::string& arg : args) line += L" \"" + std::filesystem::path(arg).wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      std::filesystem::path(folder).wstring().c_str(), &startup, &process)) {
    return 1000;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1001;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

TEST(WindowsProgram, GivesTheLinuxProgramsSamples) {
  int runs = 0;
  for (const Pin& pin : kPins) {
    if (!WindowsProgramRuns(pin)) continue;
    SCOPED_TRACE(pin.name);
    ++runs;
    const std::string folder = vx::testing::MakeTempFolder("vx-windows-program");
    ASSERT_FALSE(folder.empty());
    vx::testing::SetEnv("VELLASTRIX_STATE_DIR", folder + "/state");  // no cached settings: the factory's
    std::vector<std::string> args;
    ASSERT_TRUE(PrepareRun(pin, folder, args));
    args.insert(args.end(), {"--module", VX_FILTER_MODULE});
    ASSERT_EQ(RunProgram(folder, args), 0u);
    Raster out;
    ASSERT_TRUE(ReadPng(folder + "/" + pin.output, out));
    EXPECT_EQ(Fnv1a(out), pin.hash) << out.width << " x " << out.height;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  vx::testing::UnsetEnv("VELLASTRIX_STATE_DIR");
  EXPECT_GT(runs, 0);  // the selection above found the table's PNG runs
}

// The diced run's numbers played from an action file (by name and by key), its colours given
// with --set after it: the diced pin's samples.
TEST(WindowsProgram, PlaysAnActionFile) {
  const auto diced = std::find_if(std::begin(kPins), std::end(kPins),
                                  [](const Pin& pin) { return std::string(pin.name) == "diced rgb 8-bit"; });
  ASSERT_NE(diced, std::end(kPins));
  const std::string folder = vx::testing::MakeTempFolder("vx-windows-play");
  ASSERT_FALSE(folder.empty());
  vx::testing::SetEnv("VELLASTRIX_STATE_DIR", folder + "/state");
  std::string entries;
  std::vector<std::string> colours;
  for (size_t i = 1; i < diced->options.size(); i += 2) {
    const std::string& setting = diced->options[i];
    const size_t equals = setting.find('=');
    const std::string name = setting.substr(0, equals), value = setting.substr(equals + 1);
    if (value.starts_with("#")) {
      colours.insert(colours.end(), {"--set", setting});
      continue;
    }
    // "density" by its key, as the program records it; the others by name.
    const std::string subject = name == "density" ? R"("key": "0008")" : R"("name": ")" + name + "\"";
    entries += std::string(entries.empty() ? "" : ",\n") + "  {" + subject + R"(, "type": "long", "value": )" + value + "}";
  }
  { std::ofstream(folder + "/diced.json") << "{\"parameters\": [\n" << entries << "\n]}\n"; }
  std::vector<std::string> args;
  ASSERT_TRUE(PrepareRun(Pin{diced->name, diced->input, {}, diced->output, diced->hash}, folder, args));
  args.insert(args.end(), {"--play", "diced.json", "--module", VX_FILTER_MODULE});
  args.insert(args.end(), colours.begin(), colours.end());
  ASSERT_EQ(RunProgram(folder, args), 0u);
  Raster out;
  ASSERT_TRUE(ReadPng(folder + "/" + diced->output, out));
  EXPECT_EQ(Fnv1a(out), diced->hash);
  vx::testing::UnsetEnv("VELLASTRIX_STATE_DIR");
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

// What the Windows program cannot do ends with exit status 2 before anything is written, and an
// existing OUTPUT is left as it was.
TEST(WindowsProgram, RefusesBadRequestsAndLeavesOutputAlone) {
  const std::string folder = vx::testing::MakeTempFolder("vx-windows-refusals");
  ASSERT_FALSE(folder.empty());
  vx::testing::SetEnv("VELLASTRIX_STATE_DIR", folder + "/state");
  ASSERT_TRUE(WritePng(folder + "/in.png", Picture(60, 40, 3, 8)));
  ASSERT_TRUE(WritePng(folder + "/small-mask.png", Mask(30, 20)));
  ASSERT_TRUE(WritePng(folder + "/locked.png", Picture(60, 40, 3, 8)));
  SetFileAttributesW(std::filesystem::path(folder + "/locked.png").wstring().c_str(), FILE_ATTRIBUTE_READONLY);
  { std::ofstream(folder + "/text.png") << "not a picture"; }
  { std::ofstream(folder + "/wrong-type.json") << R"({"parameters": [{"name": "density", "type": "GLty", "value": 5}]})"; }
  const std::vector<std::vector<std::string>> cases = {
      {"apply", "missing.png", "out.png"},
      {"apply", "text.png", "out.png"},
      {"apply", "in.png", "out.png", "--mask", "small-mask.png"},
      {"apply", "in.png", "out.png", "--set", "no-such-parameter=5"},
      {"apply", "in.png", "out.png", "--set", "density=5", "--set", "density=far"},
      {"apply", "in.png", "out.png", "--play", "missing.json"},
      {"apply", "in.png", "out.png", "--play", "wrong-type.json"},
      {"apply", "in.png", "out.png", "--rect", "1,2,3"},
      {"apply", "in.png", "out.png", "--module", "missing.8bf"},
      {"apply", "in.png", "locked.png"},
  };
  for (std::vector<std::string> args : cases) {
    SCOPED_TRACE(args[1] + " " + args.back());
    if (std::find(args.begin(), args.end(), "--module") == args.end()) args.insert(args.end(), {"--module", VX_FILTER_MODULE});
    EXPECT_EQ(RunProgram(folder, args), 2u);
    EXPECT_FALSE(std::filesystem::exists(folder + "/out.png"));
  }
  Raster locked;
  ASSERT_TRUE(ReadPng(folder + "/locked.png", locked));
  EXPECT_EQ(locked.samples, Picture(60, 40, 3, 8).samples);
  SetFileAttributesW(std::filesystem::path(folder + "/locked.png").wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
  vx::testing::UnsetEnv("VELLASTRIX_STATE_DIR");
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace
}  // namespace vx::test
