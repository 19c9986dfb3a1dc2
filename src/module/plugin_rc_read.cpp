#include <cstring>

#include "module/plugin_rc.h"

namespace vx {

namespace {

// Reads the little-endian form that TerminologyBytes writes; every read checks the end, and
// the first one past it marks the whole reading failed.
struct Reader {
  std::span<const uint8_t> bytes;
  size_t at = 0;
  bool failed = false;

  bool Has(size_t n) {
    if (!failed && bytes.size() - at >= n) return true;
    failed = true;
    return false;
  }
  uint32_t U8() { return Has(1) ? bytes[at++] : 0; }
  uint32_t U16() {
    const uint32_t lo = U8();
    return lo | (U8() << 8);
  }
  uint32_t U32() {
    const uint32_t lo = U16();
    return lo | (U16() << 16);
  }
  std::string Counted() {
    const size_t n = U8();
    if (!Has(n)) return {};
    std::string text(reinterpret_cast<const char*>(bytes.data() + at), n);
    at += n;
    return text;
  }
};

}  // namespace

std::string ReadTerminologyBytes(std::span<const uint8_t> bytes, TerminologyRecords& out) {
  Reader r{bytes};
  auto text = [&](const std::string& s) { return out.texts.emplace_back(s).c_str(); };
  Terminology& t = out.terminology;
  t = Terminology{};
  out.texts.clear();
  out.parameters.clear();
  out.entries.clear();
  out.enumerations.clear();
  t.leadingWord = static_cast<int16_t>(r.U16());
  t.version = static_cast<int16_t>(r.U16());
  t.language = static_cast<int16_t>(r.U16());
  t.script = static_cast<int16_t>(r.U16());
  if (r.U16() != 1 && !r.failed) return "it holds other than one suite";
  t.suiteName = text(r.Counted());
  t.suiteDescription = text(r.Counted());
  t.suiteId = r.U32();
  t.suiteLevel = static_cast<int16_t>(r.U16());
  t.suiteVersion = static_cast<int16_t>(r.U16());
  if (r.U16() != 1 && !r.failed) return "its suite holds other than one event";
  t.eventName = text(r.Counted());
  t.eventDescription = text(r.Counted());
  t.eventClass = r.U32();
  t.eventId = r.U32();
  t.replyType = r.U32();
  r.Counted();
  t.replyFlags = static_cast<uint16_t>(r.U16());
  t.directParameterType = r.U32();
  r.Counted();
  t.directParameterFlags = static_cast<uint16_t>(r.U16());
  const uint32_t parameterCount = r.U16();
  for (uint32_t i = 0; i < parameterCount && !r.failed; ++i) {
    TerminologyParameter p{};
    p.name = text(r.Counted());
    p.key = r.U32();
    p.type = r.U32();
    p.description = text(r.Counted());
    p.flags = static_cast<uint16_t>(r.U16());
    out.parameters.push_back(p);
  }
  if ((r.U16() != 0 || r.U16() != 0) && !r.failed) return "it holds classes or comparison operators";
  const uint32_t enumerationCount = r.U16();
  for (uint32_t i = 0; i < enumerationCount && !r.failed; ++i) {
    const FourCC type = r.U32();
    const uint32_t count = r.U16();
    std::vector<TerminologyEnumEntry>& entries = out.entries.emplace_back();
    for (uint32_t j = 0; j < count && !r.failed; ++j) {
      TerminologyEnumEntry e{};
      e.name = text(r.Counted());
      e.code = r.U32();
      e.description = text(r.Counted());
      entries.push_back(e);
    }
    out.enumerations.push_back({type, static_cast<int32_t>(entries.size()), entries.data()});
  }
  if (r.failed) return "it ends early";
  // An odd length is padded with one zero byte in the resource script.
  if (bytes.size() - r.at > 1) return "it has bytes past its end";
  t.parameterCount = static_cast<int32_t>(out.parameters.size());
  t.parameters = out.parameters.data();
  t.enumerationCount = static_cast<int32_t>(out.enumerations.size());
  t.enumerations = out.enumerations.data();
  return {};
}

}  // namespace vx
