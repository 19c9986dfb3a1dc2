#include "module/plugin_rc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "module/resources.h"
#include "params/terminology.h"

namespace vx {

namespace {

constexpr FourCC kVendor = FourCCOf("8BIM");

struct Bytes {
  std::vector<uint8_t> data;

  void U8(uint32_t v) { data.push_back(static_cast<uint8_t>(v)); }
  void U16(uint32_t v) {
    U8(v & 0xFF);
    U8(v >> 8);
  }
  void U32(uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  // A length-prefixed text of at most 255 characters.
  void Counted(const char* text) {
    const size_t n = std::min<size_t>(std::strlen(text), 255);
    U8(static_cast<uint32_t>(n));
    data.insert(data.end(), text, text + n);
  }
  void Terminated(const char* text) { data.insert(data.end(), text, text + std::strlen(text) + 1); }
  void PadTo4() {
    while (data.size() % 4 != 0) U8(0);
  }
};

// One property: vendor, key, index, then its data padded to four bytes with the padded length.
template <typename Fill>
void Property(Bytes& out, FourCC key, uint32_t index, Fill fill) {
  Bytes value;
  fill(value);
  value.PadTo4();
  out.U32(kVendor);
  out.U32(key);
  out.U32(index);
  out.U32(static_cast<uint32_t>(value.data.size()));
  out.data.insert(out.data.end(), value.data.begin(), value.data.end());
}

}  // namespace

std::vector<uint8_t> PropertyListBytes(const PropertyList& p) {
  Bytes props;
  uint32_t count = 0;
  auto add = [&](FourCC key, uint32_t index, auto fill) {
    Property(props, key, index, fill);
    ++count;
  };
  add(FourCCOf("kind"), 0, [&](Bytes& b) { b.U32(p.kind); });
  add(FourCCOf("name"), 0, [&](Bytes& b) { b.Counted(p.name); });
  add(FourCCOf("catg"), 0, [&](Bytes& b) { b.Counted(p.category); });
  add(FourCCOf("vers"), 0, [&](Bytes& b) {
    b.U32((static_cast<uint32_t>(p.interfaceMajor) << 16) | static_cast<uint16_t>(p.interfaceMinor));
  });
  add(FourCCOf("8664"), 0, [&](Bytes& b) { b.Terminated(p.entryPoint); });
  add(FourCCOf("hstm"), 0, [&](Bytes& b) {
    b.U32(static_cast<uint32_t>(p.terminologyVersion));
    b.U32(p.terminologyClass);
    b.U32(p.terminologyEvent);
    b.U16(static_cast<uint16_t>(p.terminologyResourceId));
    b.Terminated(p.terminologyScope);
  });
  // The flag word's first byte holds the lower modes: it is written high byte first.
  add(FourCCOf("mode"), 0, [&](Bytes& b) {
    b.U8((p.supportedModes >> 8) & 0xFF);
    b.U8(p.supportedModes & 0xFF);
  });
  for (uint32_t i = 0; i < 2; ++i) {
    add(FourCCOf("enbl"), i, [&](Bytes& b) { b.Terminated(p.enableExpressions[i]); });
  }
  add(FourCCOf("fici"), 0, [&](Bytes& b) {
    for (const FilterCaseInfo& c : p.filterCases) {
      b.U8(static_cast<uint8_t>(c.inputHandling));
      b.U8(static_cast<uint8_t>(c.outputHandling));
      b.U8(static_cast<uint8_t>(c.flags));
      b.U8(0);
    }
  });
  Bytes out;
  out.U16(1);  // the leading word of every property list
  out.U32(0);  // the property list's version
  out.U32(count);
  out.data.insert(out.data.end(), props.data.begin(), props.data.end());
  return out.data;
}

std::vector<uint8_t> TerminologyBytes(const Terminology& t) {
  Bytes b;
  b.U16(static_cast<uint16_t>(t.leadingWord));
  b.U8(t.version & 0xFF);  // major, then minor
  b.U8((t.version >> 8) & 0xFF);
  b.U16(static_cast<uint16_t>(t.language));
  b.U16(static_cast<uint16_t>(t.script));
  b.U16(1);  // one suite
  b.Counted(t.suiteName);
  b.Counted(t.suiteDescription);
  b.U32(t.suiteId);
  b.U16(static_cast<uint16_t>(t.suiteLevel));
  b.U16(static_cast<uint16_t>(t.suiteVersion));
  b.U16(1);  // one event
  b.Counted(t.eventName);
  b.Counted(t.eventDescription);
  b.U32(t.eventClass);
  b.U32(t.eventId);
  b.U32(t.replyType);
  b.Counted("");
  b.U16(t.replyFlags);
  b.U32(t.directParameterType);
  b.Counted("");
  b.U16(t.directParameterFlags);
  b.U16(static_cast<uint16_t>(t.parameterCount));
  for (int32_t i = 0; i < t.parameterCount; ++i) {
    const TerminologyParameter& p = t.parameters[i];
    b.Counted(p.name);
    b.U32(p.key);
    b.U32(p.type);
    b.Counted(p.description);
    b.U16(p.flags);
  }
  b.U16(0);  // classes
  b.U16(0);  // comparison operators
  b.U16(static_cast<uint16_t>(t.enumerationCount));
  for (int32_t i = 0; i < t.enumerationCount; ++i) {
    const TerminologyEnumeration& e = t.enumerations[i];
    b.U32(e.type);
    b.U16(static_cast<uint16_t>(e.count));
    for (int32_t j = 0; j < e.count; ++j) {
      b.Counted(e.entries[j].name);
      b.U32(e.entries[j].code);
      b.Counted(e.entries[j].description);
    }
  }
  return b.data;
}

namespace {

// A raw resource in 16-bit words, eight a line; an odd length gets a zero byte at the end.
std::string RawResource(int id, const char* type, std::vector<uint8_t> bytes) {
  if (bytes.size() % 2 != 0) bytes.push_back(0);
  std::string text = std::to_string(id) + " " + type + "\nBEGIN\n";
  char word[16];
  for (size_t i = 0; i < bytes.size(); i += 2) {
    std::snprintf(word, sizeof word, "0x%04X", bytes[i] | (bytes[i + 1] << 8));
    text += (i % 16 == 0 ? "  " : " ");
    text += word;
    text += (i + 2 < bytes.size() ? "," : "");
    if (i % 16 == 14 || i + 2 >= bytes.size()) text += "\n";
  }
  return text + "END\n";
}

}  // namespace

std::string PluginResourceScript() {
  return "// The module's property list and scripting terminology, made by vx_make_plugin_rc from\n"
         "// the records the module hands over on Linux (a test compares them): do not edit.\n\n" +
         RawResource(kPropertyListResourceId, "PiPL", PropertyListBytes(FilterProperties())) + "\n" +
         RawResource(kTerminologyResourceId, "AETE", TerminologyBytes(ScriptingTerminology()));
}

}  // namespace vx
