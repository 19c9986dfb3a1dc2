#include "glue/catalogue.h"

#include <array>

#include "glue/modes.h"
#include "platform/filter_interface.h"

namespace vx {

namespace {

using glue::kModes;
using glue::ValidId;

// "GL" and the id as two decimal digits.
constexpr uint32_t CodeOf(int32_t id) {
  return VX_FOURCC('G', 'L', '0' + id / 10, '0' + id % 10);
}

constexpr size_t CountDictionaryEntries() {
  size_t n = 0;
  for (const glue::Mode& m : kModes) n += m.dictionaryName != nullptr;
  return n;
}

constexpr auto BuildDictionary() {
  std::array<GlueDictionaryEntry, CountDictionaryEntries()> out{};
  size_t n = 0;
  for (const glue::Mode& m : kModes) {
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
