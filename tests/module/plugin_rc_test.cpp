// The module's terminology read back from the binary form of its Windows resource: the
// Windows host program takes the parameters' names, keys and enumerations from there.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "module/plugin_rc.h"
#include "params/terminology.h"

namespace vx {
namespace {

TEST(TerminologyResource, ReadsBackWhatIsWritten) {
  const Terminology& t = ScriptingTerminology();
  const std::vector<uint8_t> bytes = TerminologyBytes(t);
  TerminologyRecords read;
  ASSERT_EQ(ReadTerminologyBytes(bytes, read), "");
  const Terminology& r = read.terminology;
  EXPECT_EQ(r.leadingWord, t.leadingWord);
  EXPECT_EQ(r.version, t.version);
  EXPECT_EQ(r.language, t.language);
  EXPECT_EQ(r.script, t.script);
  EXPECT_STREQ(r.suiteName, t.suiteName);
  EXPECT_STREQ(r.suiteDescription, t.suiteDescription);
  EXPECT_EQ(r.suiteId, t.suiteId);
  EXPECT_EQ(r.suiteLevel, t.suiteLevel);
  EXPECT_EQ(r.suiteVersion, t.suiteVersion);
  EXPECT_STREQ(r.eventName, t.eventName);
  EXPECT_STREQ(r.eventDescription, t.eventDescription);
  EXPECT_EQ(r.eventClass, t.eventClass);
  EXPECT_EQ(r.eventId, t.eventId);
  EXPECT_EQ(r.replyType, t.replyType);
  EXPECT_EQ(r.replyFlags, t.replyFlags);
  EXPECT_EQ(r.directParameterType, t.directParameterType);
  EXPECT_EQ(r.directParameterFlags, t.directParameterFlags);
  ASSERT_EQ(r.parameterCount, t.parameterCount);
  for (int32_t i = 0; i < t.parameterCount; ++i) {
    SCOPED_TRACE(t.parameters[i].name);
    EXPECT_STREQ(r.parameters[i].name, t.parameters[i].name);
    EXPECT_STREQ(r.parameters[i].description, t.parameters[i].description);
    EXPECT_EQ(r.parameters[i].key, t.parameters[i].key);
    EXPECT_EQ(r.parameters[i].type, t.parameters[i].type);
    EXPECT_EQ(r.parameters[i].flags, t.parameters[i].flags);
  }
  ASSERT_EQ(r.enumerationCount, t.enumerationCount);
  for (int32_t i = 0; i < t.enumerationCount; ++i) {
    const TerminologyEnumeration &a = r.enumerations[i], &b = t.enumerations[i];
    EXPECT_EQ(a.type, b.type);
    ASSERT_EQ(a.count, b.count);
    for (int32_t j = 0; j < b.count; ++j) {
      EXPECT_STREQ(a.entries[j].name, b.entries[j].name);
      EXPECT_STREQ(a.entries[j].description, b.entries[j].description);
      EXPECT_EQ(a.entries[j].code, b.entries[j].code);
    }
  }
  // The resource script pads an odd length with a zero byte, which is no fault.
  std::vector<uint8_t> padded = bytes;
  padded.push_back(0);
  EXPECT_EQ(ReadTerminologyBytes(padded, read), "");
}

// A resource cut anywhere, or with a count that runs past its end, is refused; nothing is read
// beyond the bytes given (the sanitizer build shows that).
TEST(TerminologyResource, RefusesDamagedBytes) {
  const std::vector<uint8_t> bytes = TerminologyBytes(ScriptingTerminology());
  TerminologyRecords read;
  for (size_t n = 0; n < bytes.size(); ++n) {
    const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_NE(ReadTerminologyBytes(cut, read), "") << "cut to " << n << " bytes";
  }
  std::vector<uint8_t> twoSuites = bytes;
  twoSuites[8] = 2;  // the suite count follows the four header words
  EXPECT_EQ(ReadTerminologyBytes(twoSuites, read), "it holds other than one suite");
  std::vector<uint8_t> longer = bytes;
  longer.insert(longer.end(), {1, 2});
  EXPECT_EQ(ReadTerminologyBytes(longer, read), "it has bytes past its end");
}

}  // namespace
}  // namespace vx
