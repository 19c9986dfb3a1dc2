#include "glue/catalogue.h"

#include <array>

#include "platform/filter_interface.h"

namespace vx {

namespace {

// One glue mode: its menu name and how the scripting dictionary lists it. A null
// dictionaryName means the dictionary has no entry for the mode (its code is still read and
// written like any other).
struct GlueModeEntry {
  int32_t id;
  const char* name;
  const char* dictionaryName;
};

constexpr const char* kSameName = "";  // the dictionary uses the menu name

constexpr GlueModeEntry kModes[kGlueModeCount] = {
    {1, "normal", kSameName},
    {2, "procedural +", kSameName},
    {3, "procedural -", kSameName},
    {4, "difference", kSameName},
    {5, "lighten", kSameName},
    {6, "darken", kSameName},
    {7, "add", kSameName},
    {8, "subtract", kSameName},
    {9, "multiply", kSameName},
    {10, "screen", kSameName},
    {11, "hard light", kSameName},
    {12, "overlay", kSameName},
    {13, "superlay", kSameName},
    {14, "exclusion", kSameName},
    {15, "color", kSameName},
    {16, "luminance", kSameName},
    {17, "linear light", kSameName},
    {18, "pin light", kSameName},
    {19, "spin light", kSameName},
    {20, "vivid a", kSameName},
    {21, "vivid b", kSameName},
    {22, "saturation", kSameName},
    {23, "hue", kSameName},
    {24, "similarity", kSameName},
    {25, "cross", kSameName},
    {26, "hard diff", "harsh diff"},
    {27, "soft light", kSameName},
    {28, "bright", kSameName},
    {29, "dim", kSameName},
    {30, "dodge", kSameName},
    {31, "burn", kSameName},
    {32, "ace", kSameName},
    {33, "king", kSameName},
    {34, "queen", kSameName},
    {35, "jack", kSameName},
    {36, "and", kSameName},
    {37, "or", kSameName},
    {38, "xor", kSameName},
    {39, "multibright", kSameName},
    {40, "hot", kSameName},
    {41, "cold", kSameName},
    {42, "wet", kSameName},
    {43, "dry", kSameName},
    {44, "up", kSameName},
    {45, "down", kSameName},
    {46, "wax", kSameName},
    {47, "wane", kSameName},
    {48, "north", kSameName},
    {49, "south", kSameName},
    {50, "east", kSameName},
    {51, "west", kSameName},
    {52, "hard mix", kSameName},
    {53, "frontal", kSameName},
    {54, "parietal", kSameName},
    {55, "temporal", kSameName},
    {56, "occipital", kSameName},
    {57, "limbic", kSameName},
    {58, "dextrous", kSameName},
    {59, "sinister", kSameName},
    {60, "anterior", nullptr},
    {61, "posterior", nullptr},
    {62, "screendim", kSameName},
    {63, "starbright", kSameName},
    {64, "glow", nullptr},
    {65, "reflect", nullptr},
    {66, "shimmer", nullptr},
    {67, "lustre", nullptr},
    {68, "negation", nullptr},
    {69, "contrast negate", nullptr},
};

constexpr bool ValidId(int32_t id) { return id >= 1 && id <= kGlueModeCount; }

// "GL" and the id as two decimal digits.
constexpr uint32_t CodeOf(int32_t id) {
  return VX_FOURCC('G', 'L', '0' + id / 10, '0' + id % 10);
}

constexpr bool TableIsInIdOrder() {
  for (int32_t k = 0; k < kGlueModeCount; ++k) {
    if (kModes[k].id != k + 1) return false;
  }
  return true;
}
static_assert(TableIsInIdOrder(), "the mode table is indexed by id - 1");

constexpr size_t CountDictionaryEntries() {
  size_t n = 0;
  for (const GlueModeEntry& m : kModes) n += m.dictionaryName != nullptr;
  return n;
}

constexpr auto BuildDictionary() {
  std::array<GlueDictionaryEntry, CountDictionaryEntries()> out{};
  size_t n = 0;
  for (const GlueModeEntry& m : kModes) {
    if (m.dictionaryName == nullptr) continue;
    std::string_view name = m.dictionaryName[0] != '\0' ? m.dictionaryName : m.name;
    out[n++] = GlueDictionaryEntry{name, CodeOf(m.id), name};
  }
  return out;
}

constexpr auto kDictionary = BuildDictionary();
static_assert(kDictionary.size() == 61);

constexpr auto BuildMenuOrder() {
  std::array<int32_t, kGlueModeCount> out{};
  for (int32_t k = 0; k < kGlueModeCount; ++k) out[k] = kModes[k].id;
  return out;
}

constexpr auto kMenuOrder = BuildMenuOrder();

}  // namespace

std::string_view GlueName(int32_t id) { return ValidId(id) ? kModes[id - 1].name : ""; }

uint32_t GlueCodeFromId(int32_t id) { return ValidId(id) ? CodeOf(id) : kGlueNoCode; }

GlueLookup GlueIdFromCode(uint32_t type, uint32_t code) {
  if (type != kGlueType || (code >> 16) != ((uint32_t{'G'} << 8) | 'L')) return {};
  const uint32_t tens = ((code >> 8) & 0xFF) - '0';
  const uint32_t units = (code & 0xFF) - '0';
  if (tens > 9 || units > 9) return {};
  const int32_t id = static_cast<int32_t>(tens * 10 + units);
  if (!ValidId(id)) return {};
  return GlueLookup{true, id};
}

std::span<const int32_t> GlueMenuOrder() { return kMenuOrder; }

std::span<const GlueDictionaryEntry> GlueDictionary() { return kDictionary; }

}  // namespace vx
