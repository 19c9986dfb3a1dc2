#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vx {

constexpr int32_t kGlueModeCount = 69;  // valid glue ids are 1..kGlueModeCount

// Packs four characters into a 32-bit code, the first character in the most significant byte
// ("GL62" is 0x474C3632). Anything that is not exactly four characters gives 0.
constexpr uint32_t FourCharCode(std::string_view text) {
  if (text.size() != 4) return 0;
  uint32_t code = 0;
  for (char c : text) code = (code << 8) | static_cast<uint8_t>(c);
  return code;
}

constexpr uint32_t kGlueKey = FourCharCode("GLUE");   // descriptor key of the glue mode
constexpr uint32_t kGlueType = FourCharCode("GLty");  // its enumerated type
constexpr uint32_t kGlueNoCode = FourCharCode("<NO>");  // the code of an id outside 1..69

// The menu name of a glue id, or "" for an id outside 1..69.
std::string_view GlueName(int32_t id);

// "GL01".."GL69" for ids 1..69; kGlueNoCode for any other id.
uint32_t GlueCodeFromId(int32_t id);

// Reads an enumerated descriptor value: for the type kGlueType and a code "GL01".."GL69",
// ok and that id; anything else is not ok with id 0 (which composites like "normal").
struct GlueLookup {
  bool ok = false;
  int32_t id = 0;
};
GlueLookup GlueIdFromCode(uint32_t type, uint32_t code);

// The glue menu's items in order: item k (0-based) selects the id GlueMenuOrder()[k].
std::span<const int32_t> GlueMenuOrder();

// One entry of the enumerated type "GLty" in the published scripting dictionary. The
// description is the same text as the name.
struct GlueDictionaryEntry {
  std::string_view name;
  uint32_t code = 0;
  std::string_view description;
};

// The 61 dictionary entries, in id order.
std::span<const GlueDictionaryEntry> GlueDictionary();

}  // namespace vx
