#include "params/terminology.h"

#include <array>
#include <string>

#include "glue/catalogue.h"

namespace vx {

namespace {

constexpr FourCC kSuite = VX_FOURCC('Q', 'x', 'm', 't');
constexpr FourCC kLong = typeInteger;
constexpr FourCC kGlty = VX_FOURCC('G', 'L', 't', 'y');
constexpr uint16_t kIntegerFlags = 0x8000;
constexpr uint16_t kEnumeratedFlags = 0xA000;

// The parameters in the order they stand in the resource (and are written in descriptors).
constexpr TerminologyParameter kParameters[] = {
    {"color A1 red", VX_FOURCC('0', '0', '0', '1'), kLong, "color d red", kIntegerFlags},
    {"color A1 green", VX_FOURCC('0', '0', '0', '2'), kLong, "color d green", kIntegerFlags},
    {"color A1 blue", VX_FOURCC('0', '0', '0', '3'), kLong, "color d blue", kIntegerFlags},
    {"color A2 red", VX_FOURCC('0', '0', '0', '4'), kLong, "color e red", kIntegerFlags},
    {"color A2 green", VX_FOURCC('0', '0', '0', '5'), kLong, "color e green", kIntegerFlags},
    {"color A2 blue", VX_FOURCC('0', '0', '0', '6'), kLong, "color e blue", kIntegerFlags},
    {"A", VX_FOURCC('0', '0', '0', '7'), kLong, "unk1", kIntegerFlags},
    {"density", VX_FOURCC('0', '0', '0', '8'), kLong, "density", kIntegerFlags},
    {"brightness", VX_FOURCC('0', '0', '0', '9'), kLong, "brightness", kIntegerFlags},
    {"nebula scale", VX_FOURCC('0', '0', '1', '0'), kLong, "nebula scale", kIntegerFlags},
    {"texture", VX_FOURCC('0', '0', '1', '1'), kLong, "texture", kIntegerFlags},
    {"contrast", VX_FOURCC('0', '0', '1', '2'), kLong, "contrast", kIntegerFlags},
    {"star scale", VX_FOURCC('0', '0', '1', '3'), kLong, "star scale", kIntegerFlags},
    {"fibrousness", VX_FOURCC('0', '0', '1', '4'), kLong, "fibrousness", kIntegerFlags},
    {"depth", VX_FOURCC('0', '0', '1', '5'), kLong, "depth", kIntegerFlags},
    {"glue", VX_FOURCC('G', 'L', 'U', 'E'), kGlty, "glue", kEnumeratedFlags},
    {"opacity", VX_FOURCC('0', '0', '1', '7'), kLong, "opacity", kIntegerFlags},
    {"color", VX_FOURCC('0', '0', '1', '8'), kLong, "color", kIntegerFlags},
    {"random seed", VX_FOURCC('0', '0', '1', '9'), kLong, "random seed", kIntegerFlags},
    {"B", VX_FOURCC('0', '0', '2', '0'), kLong, "unk13", kIntegerFlags},
    {"color B2 red", VX_FOURCC('0', '0', '2', '1'), kLong, "color f red", kIntegerFlags},
    {"color B2 green", VX_FOURCC('0', '0', '2', '2'), kLong, "color f green", kIntegerFlags},
    {"color B2 blue", VX_FOURCC('0', '0', '2', '3'), kLong, "color f blue", kIntegerFlags},
    {"color B1 red", VX_FOURCC('0', '0', '2', '4'), kLong, "color g red", kIntegerFlags},
    {"color B1 green", VX_FOURCC('0', '0', '2', '5'), kLong, "color g green", kIntegerFlags},
    {"color B1 blue", VX_FOURCC('0', '0', '2', '6'), kLong, "color g blue", kIntegerFlags},
};

constexpr size_t kGlueEntries = 61;

// The glue enumeration, made from the glue catalogue's dictionary; the texts are copied so
// that each is terminated.
struct GlueEnumeration {
  std::array<std::string, kGlueEntries> names;
  std::array<TerminologyEnumEntry, kGlueEntries> entries{};
  TerminologyEnumeration enumeration{};

  GlueEnumeration() {
    size_t n = 0;
    for (const GlueDictionaryEntry& e : GlueDictionary()) {
      if (n == kGlueEntries) break;
      names[n] = std::string(e.name);
      entries[n] = {names[n].c_str(), e.code, names[n].c_str()};  // description = name
      ++n;
    }
    enumeration = {kGlty, static_cast<int32_t>(n), entries.data()};
  }
};

Terminology MakeTerminology(const TerminologyEnumeration* glue) {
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
  t.replyType = VX_FOURCC('n', 'u', 'l', 'l');
  t.replyFlags = 0;
  t.directParameterType = VX_FOURCC('#', 'I', 'm', 'R');
  t.directParameterFlags = 0xB000;
  t.parameterCount = static_cast<int32_t>(std::size(kParameters));
  t.parameters = kParameters;
  t.enumerationCount = 1;
  t.enumerations = glue;
  return t;
}

}  // namespace

const Terminology& ScriptingTerminology() {
  static const GlueEnumeration glue;
  static const Terminology terminology = MakeTerminology(&glue.enumeration);
  return terminology;
}

}  // namespace vx
