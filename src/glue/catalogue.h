#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/filter_interface.h"

namespace vx {

constexpr int32_t kGlueModeCount = 69;  // valid glue ids are 1..kGlueModeCount

constexpr uint32_t kGlueKey = FourCCOf("GLUE");     // descriptor key of the glue mode
constexpr uint32_t kGlueType = FourCCOf("GLty");    // its enumerated type
constexpr uint32_t kGlueNoCode = FourCCOf("<NO>");  // the code of an id outside 1..69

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
