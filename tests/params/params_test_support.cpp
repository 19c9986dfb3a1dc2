#include "params_test_support.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "../test_system.h"

namespace vx::test {

namespace {

int64_t FloatBits(float f) {
  int32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

int64_t TextHash(const char* text) {
  uint64_t h = 1469598103;
  for (size_t i = 0; i < static_cast<size_t>(kPathLength) && text[i] != '\0'; ++i) {
    h = h * 131 + static_cast<unsigned char>(text[i]);
  }
  return static_cast<int64_t>(h >> 1);
}

void AddColour(std::vector<NamedField>& f, const std::string& name, const Colour& c) {
  f.push_back({name + ".red", c.red});
  f.push_back({name + ".green", c.green});
  f.push_back({name + ".blue", c.blue});
}

int32_t DirectionStored(float c) { return static_cast<int32_t>(c * 100.0); }

}  // namespace

std::vector<NamedField> AllFields(const Settings& s) {
  std::vector<NamedField> f;
  f.push_back({"livePreviewAllowed", s.livePreviewAllowed});
  for (int i = 0; i < 3; ++i) f.push_back({"direction1[" + std::to_string(i) + "]", FloatBits(s.direction1[i])});
  for (int i = 0; i < 3; ++i) f.push_back({"direction2[" + std::to_string(i) + "]", FloatBits(s.direction2[i])});
  f.push_back({"glueMode", s.glueMode});
  f.push_back({"previewScale", s.previewScale});
  f.push_back({"renderTarget", s.renderTarget});
  f.push_back({"progressPasses", s.progressPasses});
  f.push_back({"progressPass", s.progressPass});
  f.push_back({"dialogZoomState", s.dialogZoomState});
  f.push_back({"viewOriginX", s.viewOriginX});
  f.push_back({"viewOriginY", s.viewOriginY});
  f.push_back({"randomSeed", s.randomSeed});
  AddColour(f, "colourA1", s.colourA1);
  AddColour(f, "colourA2", s.colourA2);
  AddColour(f, "colourB2", s.colourB2);
  AddColour(f, "colourB1", s.colourB1);
  for (int i = 1; i <= 4; ++i) AddColour(f, "extraColour" + std::to_string(i), s.extraColour[i]);
  for (int i = 1; i <= 18; ++i) f.push_back({"extraValue" + std::to_string(i), s.extraValue[i]});
  f.push_back({"a", s.a});
  f.push_back({"density", s.density});
  f.push_back({"brightness", s.brightness});
  f.push_back({"nebulaScale", s.nebulaScale});
  f.push_back({"texture", s.texture});
  f.push_back({"contrast", s.contrast});
  f.push_back({"starScale", s.starScale});
  f.push_back({"fibrousness", s.fibrousness});
  f.push_back({"depth", s.depth});
  f.push_back({"opacity", s.opacity});
  f.push_back({"b", s.b});
  f.push_back({"color", s.color});
  for (int i = 0; i < 3; ++i) f.push_back({"folder" + std::to_string(i), TextHash(s.folders[i])});
  f.push_back({"dialogFlags", s.dialogFlags});
  f.push_back({"settingsName", TextHash(s.settingsName)});
  return f;
}

void ExpectSameFields(const Settings& expected, const Settings& actual) {
  const std::vector<NamedField> e = AllFields(expected);
  const std::vector<NamedField> a = AllFields(actual);
  ASSERT_EQ(e.size(), a.size());
  for (size_t i = 0; i < e.size(); ++i) {
    EXPECT_EQ(e[i].value, a[i].value) << "field " << e[i].name;
  }
}

Settings Distinct(int base) {
  Settings s;
  int n = base;
  auto next = [&n] { return ++n; };
  auto colour = [&] {
    // Words with a high byte set, so that a lost high byte shows.
    return Colour{static_cast<uint16_t>(0x8000 + next()), static_cast<uint16_t>(0x4000 + next()),
                  static_cast<uint16_t>(0xC000 + next())};
  };
  s.livePreviewAllowed = static_cast<uint8_t>(next() & 0xFF);
  // Directions that are exact in binary and in hundredths.
  const float d1[3] = {-0.5f, 0.25f, 0.75f};
  const float d2[3] = {1.0f, -0.25f, -1.5f};
  for (int i = 0; i < 3; ++i) {
    s.direction1[i] = d1[i] * static_cast<float>(1 + base % 2);
    s.direction2[i] = d2[i] * static_cast<float>(1 + base % 2);
  }
  s.glueMode = next();
  s.previewScale = next();
  s.renderTarget = next();
  s.progressPasses = next();
  s.progressPass = next();
  s.dialogZoomState = next();
  s.viewOriginX = next();
  s.viewOriginY = next();
  s.randomSeed = -1000000 - next();  // negative values survive the two's-complement storage
  s.colourA1 = colour();
  s.colourA2 = colour();
  s.colourB2 = colour();
  s.colourB1 = colour();
  for (int i = 1; i <= 4; ++i) s.extraColour[i] = colour();
  for (int i = 1; i <= 18; ++i) s.extraValue[i] = next();
  s.extraValue[18] = 2000000000 + next();
  s.a = next();
  s.density = next();
  s.brightness = next();
  s.nebulaScale = next();
  s.texture = next();
  s.contrast = next();
  s.starScale = next();
  s.fibrousness = next();
  s.depth = next();
  s.opacity = next();
  s.b = next();
  s.color = next();
  for (int i = 0; i < 3; ++i) {
    SetName(s.folders[i], ("/folder " + std::to_string(i) + "/" + std::to_string(next()) + "/").c_str());
  }
  s.dialogFlags = next();
  SetName(s.settingsName, ("name " + std::to_string(next())).c_str());
  return s;
}

const std::vector<SlotSpec>& SlotTable() {
  using S = const Settings&;
  static const std::vector<SlotSpec> table = [] {
    std::vector<SlotSpec> t;
    int slot = 0;
    auto add = [&](int since, std::function<int32_t(S)> get) { t.push_back({++slot, since, get}); };
    auto colour = [&](int since, std::function<const Colour&(S)> c) {
      add(since, [c](S s) { return int32_t{c(s).red}; });
      add(since, [c](S s) { return int32_t{c(s).green}; });
      add(since, [c](S s) { return int32_t{c(s).blue}; });
    };
    auto extra = [&](int since, int i) { add(since, [i](S s) { return s.extraValue[i]; }); };
    add(1, [](S) { return 50; });
    colour(1, [](S s) -> const Colour& { return s.colourA1; });
    colour(1, [](S s) -> const Colour& { return s.colourA2; });
    colour(1, [](S s) -> const Colour& { return s.extraColour[1]; });
    for (int i = 1; i <= 4; ++i) extra(1, i);
    add(1, [](S s) { return s.a; });
    add(1, [](S s) { return s.density; });
    for (int i = 5; i <= 8; ++i) extra(1, i);
    add(1, [](S s) { return s.brightness; });
    extra(1, 9);
    extra(1, 10);
    add(1, [](S s) { return s.nebulaScale; });
    add(1, [](S s) { return s.texture; });
    add(1, [](S s) { return s.contrast; });
    add(1, [](S s) { return s.starScale; });
    add(1, [](S s) { return s.fibrousness; });
    extra(1, 11);
    extra(1, 12);
    colour(1, [](S s) -> const Colour& { return s.extraColour[2]; });
    colour(1, [](S s) -> const Colour& { return s.extraColour[2]; });
    colour(2, [](S s) -> const Colour& { return s.extraColour[3]; });
    extra(2, 13);
    add(2, [](S s) { return s.depth; });
    extra(2, 14);
    add(3, [](S s) { return s.glueMode; });
    add(3, [](S) { return 1; });
    extra(4, 15);
    add(4, [](S s) { return s.opacity; });
    extra(4, 16);
    add(5, [](S s) { return s.color; });
    extra(5, 17);
    for (int i = 0; i < 3; ++i) add(8, [i](S s) { return DirectionStored(s.direction1[i]); });
    for (int i = 0; i < 3; ++i) add(8, [i](S s) { return DirectionStored(s.direction2[i]); });
    add(12, [](S s) { return s.randomSeed; });
    add(14, [](S s) { return s.b; });
    add(16, [](S) { return 1; });
    extra(17, 18);
    colour(18, [](S s) -> const Colour& { return s.colourB2; });
    colour(18, [](S s) -> const Colour& { return s.colourB1; });
    add(22, [](S) { return 0; });
    colour(23, [](S s) -> const Colour& { return s.extraColour[4]; });
    return t;
  }();
  return table;
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

uint32_t Get32(const std::vector<uint8_t>& bytes, size_t offset) {
  return (uint32_t{bytes.at(offset)} << 24) | (uint32_t{bytes.at(offset + 1)} << 16) |
         (uint32_t{bytes.at(offset + 2)} << 8) | bytes.at(offset + 3);
}

std::vector<uint8_t> FileOfVersion(int32_t version, const Settings& s) {
  std::vector<uint8_t> out;
  for (const SlotSpec& slot : SlotTable()) {
    if (slot.slot == 1) {
      Put32(out, static_cast<uint32_t>(version));
    } else if (slot.since <= version) {
      Put32(out, static_cast<uint32_t>(slot.stored(s)));
    }
  }
  if (version >= 40) Put32(out, 0);
  return out;
}

std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void StateFolderTest::SetUp() {
  const std::string folder = vx::testing::MakeTempFolder("vx-params");
  ASSERT_FALSE(folder.empty());
  folder_ = folder;
  vx::testing::SetEnv("VELLASTRIX_STATE_DIR", folder);
}

void StateFolderTest::TearDown() {
  vx::testing::UnsetEnv("VELLASTRIX_STATE_DIR");
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace vx::test
