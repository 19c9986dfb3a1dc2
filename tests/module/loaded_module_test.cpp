// The built filter module loaded as an image editor loads it, and driven through the filter
// interface alone: on Linux the shared library (its entry point named by PluginResources), on
// Windows Vellastrix.8bf (its entry point named by the property list resource, which the
// editor reads before it loads the code). The same table of runs, with the same digests of the
// pixels written, holds on both, so that the two platforms give the same pictures byte for
// byte. VX_PRINT_DIGESTS=1 prints the table's digests.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "tests/module/test_host.h"

namespace vx::testing {
namespace {

#if defined(_WIN32)
// The entry point's name from the property list: the '8664' property's text.
std::string EntryPointOf(HMODULE module) {
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(kPropertyListResourceId), L"PIPL");
  HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
  const auto* data = static_cast<const uint8_t*>(loaded != nullptr ? LockResource(loaded) : nullptr);
  if (data == nullptr) return {};
  const uint32_t size = SizeofResource(module, found);
  auto u32 = [&](uint32_t at) {
    uint32_t v = 0;
    if (at + 4 <= size) std::memcpy(&v, data + at, 4);
    return v;
  };
  const uint32_t count = u32(6);
  uint32_t at = 10;
  for (uint32_t i = 0; i < count && at + 16 <= size; ++i) {
    const uint32_t key = u32(at + 4), length = u32(at + 12);
    if (key == FourCCOf("8664") && at + 16 + length <= size) {
      const char* text = reinterpret_cast<const char*>(data + at + 16);
      return std::string(text, strnlen(text, length));
    }
    at += 16 + ((length + 3) & ~3u);
  }
  return {};
}

PluginMainProc LoadFilter(const char* path, std::string& why) {
  std::wstring wide;
  for (const char* c = path; *c != '\0'; ++c) wide.push_back(*c == '/' ? L'\\' : static_cast<wchar_t>(*c));
  HMODULE module = LoadLibraryW(wide.c_str());
  if (module == nullptr) {
    why = "LoadLibrary failed with " + std::to_string(GetLastError());
    return nullptr;
  }
  const std::string name = EntryPointOf(module);
  if (name.empty()) why = "the property list names no 64-bit entry point";
  if (name.empty()) return nullptr;
  // A procedure's address comes as a generic function type; through void (*)() to the entry's.
  return reinterpret_cast<PluginMainProc>(reinterpret_cast<void (*)()>(GetProcAddress(module, name.c_str())));
}
#else
PluginMainProc LoadFilter(const char* path, std::string& why) {
  void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    why = dlerror();
    return nullptr;
  }
  auto resources = reinterpret_cast<PluginResourcesProc>(dlsym(module, kPluginResourcesName));
  if (resources == nullptr || resources()->properties == nullptr) {
    why = "no property list";
    return nullptr;
  }
  return reinterpret_cast<PluginMainProc>(dlsym(module, resources()->properties->entryPoint));
}
#endif

PluginMainProc Filter() {
  static std::string why;
  static const PluginMainProc entry = LoadFilter(VX_FILTER_MODULE, why);
  EXPECT_NE(entry, nullptr) << VX_FILTER_MODULE << ": " << why;
  return entry;
}

// A smooth picture with detail in every plane; the alpha plane of editable transparency falls
// from opaque at the top to a quarter at the bottom.
TestImage Picture(int32_t w, int32_t h, int32_t planes, int32_t depth, bool alpha) {
  TestImage image = TestImage::Filled(w, h, planes, depth, 0);
  const double full = depth == 8 ? 255 : depth == 16 ? 32768 : 1;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      for (int32_t p = 0; p < planes; ++p) {
        const double v = alpha && p == planes - 1 ? 1.0 - 0.75 * y / h
                                                  : 0.5 + 0.4 * std::sin(x * 0.05 + p) * std::cos(y * 0.07 - p);
        image.SetSample(x, y, p, depth == 32 ? v : std::floor(v * full));
      }
    }
  }
  return image;
}

std::vector<uint8_t> Disc(int32_t w, int32_t h) {
  std::vector<uint8_t> mask(static_cast<size_t>(w) * h);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const double d = std::hypot(x - w * 0.5, y - h * 0.5) / (h * 0.4);
      mask[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(std::clamp(1.5 - d, 0.0, 1.0) * 255);
    }
  }
  return mask;
}

// FNV-1a over the picture's size, planes and depth, then its samples: the hash the host
// program's pinned pictures carry, so that a run here that matches one of them writes the
// pixels the host program writes.
uint64_t Digest(const TestImage& image) {
  uint64_t h = 1469598103934665603ull;  // as the pinned pictures' hash starts
  auto mix = [&h](uint8_t b) { h = (h ^ b) * 0x100000001b3ull; };
  for (int32_t v : {image.width, image.height, image.planes, image.depth}) {
    for (int i = 0; i < 4; ++i) mix(static_cast<uint8_t>(v >> (8 * i)));
  }
  for (uint8_t b : image.bytes) mix(b);
  return h;
}

using Item = TestHost::DescriptorItem;
Item Integer(const char (&key)[5], int32_t value) { return {FourCCOf(key), typeInteger, value}; }
Item Glue(const char (&code)[5]) { return {FourCCOf("GLUE"), FourCCOf("GLty"), static_cast<int32_t>(FourCCOf(code))}; }

const std::vector<Item> kScreen = {Glue("GL10")};
// The host program's "diced" settings: colour A1 #ff7030, B2 #203080, and eleven sliders.
const std::vector<Item> kDiced = {
    Integer("0019", 1234), Integer("0007", 70), Integer("0020", 25), Integer("0010", 30),
    Integer("0011", 80),   Integer("0014", 65), Integer("0012", 40), Integer("0017", 20),
    Integer("0008", 90),   Integer("0009", 75), Integer("0013", 70), Integer("0015", 35),
    Integer("0018", 60),   Integer("0001", 255), Integer("0002", 112), Integer("0003", 48),
    Integer("0021", 32),   Integer("0022", 48), Integer("0023", 128)};
constexpr VRect kWhole{0, 0, 0, 0};

struct Case {
  const char* name;
  int32_t planes, depth;
  bool alpha, mask;
  VRect rect;  // kWhole: the whole image
  std::vector<Item> played;
  bool only16BitCoordinates;
  uint64_t digest;  // for the first eight, the host program's pinned hash of the same run
};

const Case kCases[] = {
    // The host program's pinned pictures.
    {"factory rgb 8-bit", 3, 8, false, false, kWhole, {}, false, 0x4d333933fa1f4746ull},
    {"factory grey", 1, 8, false, false, kWhole, {}, false, 0x70e9615bed3274daull},
    {"factory float", 3, 32, false, false, kWhole, {}, false, 0x8f4961b1fc57f22cull},
    {"factory rgba editable", 4, 8, true, false, kWhole, {}, false, 0x1b6a380defd16e5bull},
    {"diced rgb 8-bit", 3, 8, false, false, kWhole, kDiced, false, 0x6672dd71f37c6f60ull},
    {"glue screen", 1, 8, false, false, kWhole, kScreen, false, 0x898f8e45da2de009ull},
    {"mask", 3, 8, false, true, kWhole, {}, false, 0x992d4b1dfcb82461ull},
    {"rectangle", 1, 8, false, false, {10, 5, 120, 200}, {}, false, 0x2418978669b55f2bull},
    // The same with only the record's 16-bit coordinates.
    {"factory rgb 8-bit, 16-bit coordinates", 3, 8, false, false, kWhole, {}, true, 0x4d333933fa1f4746ull},
    // 16 bits a channel in the interface's own scale (the host program's files are 0..65535).
    {"rgb 16-bit, mask and rectangle", 3, 16, false, true, {20, 30, 150, 260}, {}, false, 0x1062e59f32150366ull},
    {"grey and alpha 16-bit, diced", 2, 16, true, false, kWhole, kDiced, false, 0x68f7e7282b2b46f1ull},
};
class LoadedModule : public ::testing::TestWithParam<Case> {};

// Prepare, Start (the final render, tile by tile through advanceState, with progress),
// Continue and Finish, which records the run's descriptor.
TEST_P(LoadedModule, RendersTheSamePicture) {
  const Case& c = GetParam();
  const PluginMainProc entry = Filter();
  ASSERT_NE(entry, nullptr);
  const int32_t w = 300, h = 200;
  TestHost host;
  host.entry = entry;
  host.KeepDescriptors();
  host.offer32BitCoordinates = !c.only16BitCoordinates;
  host.SetImage(Picture(w, h, c.planes, c.depth, c.alpha), c.alpha);
  if (c.mask) host.SetMask(Disc(w, h));
  if (c.rect.bottom > 0) host.SetFilterRect(c.rect.top, c.rect.left, c.rect.bottom, c.rect.right);
  // A descriptor always waits (for the factory cases an empty one), so that the settings the
  // last run left in the state folder are not taken.
  host.Play(c.played, plugInDialogDontDisplay);
  ASSERT_EQ(host.Call(filterSelectorParameters), noErr);
  ASSERT_EQ(host.Run(), noErr);
  EXPECT_GT(host.advanceCalls, 0);
  EXPECT_FALSE(host.progress.empty());
  // The filter reports the finished share plus one, so a report after the last tile reads
  // total + 1.
  for (const auto& [done, total] : host.progress) {
    EXPECT_TRUE(done >= 1 && done <= total + 1) << done << " of " << total;
  }

  // Finish recorded the run's parameters: 26 keys, the played ones among them.
  const std::vector<Item> recorded = host.Recorded();
  EXPECT_EQ(recorded.size(), 26u);
  for (const Item& played : c.played) {
    const bool found = std::any_of(recorded.begin(), recorded.end(), [&](const Item& r) {
      return r.key == played.key && r.type == played.type && r.value == played.value;
    });
    EXPECT_TRUE(found) << "key " << std::hex << played.key;
  }
  const uint64_t digest = Digest(host.image);
  if (std::getenv("VX_PRINT_DIGESTS")) std::printf("DIGEST \"%s\" 0x%016llxull\n", c.name, static_cast<unsigned long long>(digest));
  EXPECT_EQ(digest, c.digest) << c.name << ": the picture differs";
}

INSTANTIATE_TEST_SUITE_P(Table, LoadedModule, ::testing::ValuesIn(kCases), [](const auto& test) {
  std::string name = test.param.name;
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
});

// The host's abort test fires after the first tile: the run ends with the user's cancel, with
// the tiles finished before it in the image.
TEST(LoadedModuleAbort, StopsTheRenderWithUserCanceled) {
  const PluginMainProc entry = Filter();
  ASSERT_NE(entry, nullptr);
  TestHost host;
  host.entry = entry;
  host.KeepDescriptors();
  host.Play({}, plugInDialogDontDisplay);
  const TestImage before = Picture(600, 400, 3, 8, false);
  host.SetImage(before);
  host.abortAfterCompletions = 1;
  EXPECT_EQ(host.Run(), userCanceledErr);
  EXPECT_GE(host.abortCalls, 2);
  EXPECT_FALSE(host.progress.empty());
  EXPECT_NE(host.image.bytes, before.bytes);  // some tiles were composited
}

// About shows its box (with no window: a line on standard error), leaves the result as it
// was and creates no handle.
TEST(LoadedModuleAbout, AnswersWithoutAWindow) {
  const PluginMainProc entry = Filter();
  ASSERT_NE(entry, nullptr);
  TestHost host;
  host.entry = entry;
  EXPECT_EQ(host.About(), TestHost::kUntouchedResult);
  EXPECT_EQ(host.dataSlot, 0);
}

}  // namespace
}  // namespace vx::testing
