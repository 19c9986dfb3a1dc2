/*
 * Builds the scripting terminology once from the parameter table and the glue dictionary and hands
 * out a reference to it. The finished record holds pointers into two static objects, the parameter
 * list and the glue enumeration, so both are built before it and neither may move afterwards.
 */
#include "params/terminology.h"

#include <array>
#include <string>

#include "core/parameters.h"
#include "glue/catalogue.h"

namespace vx {

namespace {

constexpr FourCC kSuite = FourCCOf("Qxmt");
constexpr FourCC kLong = typeInteger;
constexpr FourCC kGlty = FourCCOf("GLty");
constexpr uint16_t kIntegerFlags = 0x8000;
constexpr uint16_t kEnumeratedFlags = 0xA000;

// The parameters in the order they stand in the resource (and are written in descriptors).
struct ParameterList {
  std::array<TerminologyParameter, kParameterCount> entries{};
  // The index is not checked here, so Parameters() must yield no more than kParameterCount items.
  ParameterList() {
    size_t i = 0;
    for (const Parameter& p : Parameters()) {
      const bool glue = p.kind == ParameterKind::kGlue;
      entries[i++] = {p.name, p.key, glue ? kGlty : kLong, p.description,
                      glue ? kEnumeratedFlags : kIntegerFlags};
    }
  }
};

constexpr size_t kGlueEntries = 61;

// The glue enumeration, made from the glue catalogue's dictionary; the texts are copied so
// that each is terminated.
struct GlueEnumeration {
  std::array<std::string, kGlueEntries> names;
  std::array<TerminologyEnumEntry, kGlueEntries> entries{};
  TerminologyEnumeration enumeration{};

  // The entries point into this object's own strings and the enumeration into its own entries, so
  // a copied or moved object would still point at the old one.
  GlueEnumeration() {
    size_t n = 0;
    for (const GlueDictionaryEntry& e : GlueDictionary()) {
      // Dictionary items past the 61st are dropped; with fewer, the count n published below covers
      // just the filled entries.
      if (n == kGlueEntries) break;
      names[n] = std::string(e.name);
      entries[n] = {names[n].c_str(), e.code, names[n].c_str()};  // description = name
      ++n;
    }
    enumeration = {kGlty, static_cast<int32_t>(n), entries.data()};
  }
};

// Stores the addresses of its arguments' data, so both must outlive the result.
Terminology MakeTerminology(const ParameterList& parameters, const TerminologyEnumeration* glue) {
  Terminology t{};
  t.leadingWord = 1;
  t.version = 1;
  t.language = 0;
  t.script = 0;
  t.suiteName = "Orrelwick";
  t.suiteDescription = "Vellastrix";
  t.suiteId = kSuite;
  t.suiteLevel = 1;
  t.suiteVersion = 1;
  t.eventName = "Vellastrix";
  t.eventDescription = "Makes stars and nebulae";
  t.eventClass = kSuite;
  t.eventId = kSuite;
  t.replyType = FourCCOf("null");
  t.replyFlags = 0;
  t.directParameterType = FourCCOf("#ImR");
  t.directParameterFlags = 0xB000;
  t.parameterCount = static_cast<int32_t>(parameters.entries.size());
  t.parameters = parameters.entries.data();
  t.enumerationCount = 1;
  t.enumerations = glue;
  return t;
}

}  // namespace

const Terminology& ScriptingTerminology() {
  static const ParameterList parameters;
  static const GlueEnumeration glue;
  static const Terminology terminology = MakeTerminology(parameters, &glue.enumeration);
  return terminology;
}

}  // namespace vx
