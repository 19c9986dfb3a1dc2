// Scripting descriptors read and written through the host program's in-memory descriptor
// suites: factory values before reading, colour and glue conversions, excluded hosts, the
// dialog request, and the published terminology.

#include <gtest/gtest.h>

#include <string_view>

#include "core/parameters.h"
#include "descriptor_store.h"
#include "glue/catalogue.h"
#include "host_memory.h"
#include "params/descriptor.h"
#include "params/terminology.h"

namespace vx {
namespace {

constexpr FourCC Key(const char (&k)[5]) { return FourCCOf(k); }

struct TestHost {
  explicit TestHost(FourCC signature = Key("VXHP")) {
    record.descriptorParameters = suites.Parameters();
    record.handleProcs = &handles;
    record.hostSig = signature;
  }
  ~TestHost() { app::DisposeHostHandle(Parameters().descriptor); }
  PIDescriptorParameters& Parameters() { return *suites.Parameters(); }
  void Play(const app::Descriptor& d, int16_t playInfo = plugInDialogSilent) {
    app::DisposeHostHandle(Parameters().descriptor);
    Parameters().descriptor = app::DescriptorToHandle(d);
    Parameters().playInfo = playInfo;
  }
  app::Descriptor Held() { return app::DescriptorFromHandle(Parameters().descriptor); }

  app::DescriptorSuites suites;
  HandleProcs handles = app::HostHandleProcs();
  FilterRecord record{};
};

app::DescriptorItem Int(const char (&k)[5], int32_t v) { return {Key(k), typeInteger, false, v}; }
app::DescriptorItem Glue(FourCC code) { return {kGlueKey, kGlueType, true, static_cast<int32_t>(code)}; }

Settings Factory() {
  Settings s;
  SetFactoryDefaults(s);
  return s;
}

// Every keyed value of the settings, as WriteDescriptor puts them.
app::Descriptor Written(const Settings& s) {
  TestHost host;
  WriteDescriptor(host.record, s);
  return host.Held();
}

const app::DescriptorItem* Find(const app::Descriptor& d, FourCC key) {
  for (const auto& item : d) {
    if (item.key == key) return &item;
  }
  return nullptr;
}

Settings Read(const app::Descriptor& d, Settings start = Settings{}) {
  TestHost host;
  host.Play(d);
  bool dialog = true;
  ReadDescriptor(host.record, start, dialog);
  return start;
}

TEST(ReadDescriptor, OneKeyOverFactoryValues) {
  Settings s;
  s.brightness = 3;
  s.glueMode = 40;
  s.extraValue[2] = 99;
  s = Read({Int("0008", 80)}, s);
  EXPECT_EQ(s.density, 80);
  EXPECT_EQ(s.brightness, 62);
  EXPECT_EQ(s.glueMode, 1);
  Settings expected = Factory();
  expected.density = 80;
  EXPECT_EQ(Written(s), Written(expected));
  EXPECT_EQ(s.extraValue[2], Factory().extraValue[2]);
}

TEST(ReadDescriptor, ConsumesTheDescriptorAndFollowsThePlayRequest) {
  for (int16_t play : {plugInDialogDisplay, plugInDialogSilent, plugInDialogDontDisplay}) {
    TestHost host;
    const int32_t handles = app::LiveHostHandles();
    host.Play({Int("0009", 10)}, play);
    EXPECT_TRUE(DescriptorWaiting(host.record));
    Settings s;
    bool dialog = !(play == plugInDialogDisplay);
    ReadDescriptor(host.record, s, dialog);
    EXPECT_EQ(dialog, play == plugInDialogDisplay);
    EXPECT_EQ(host.Parameters().descriptor, nullptr);
    EXPECT_EQ(app::LiveHostHandles(), handles);  // disposed with the handle suite
    EXPECT_FALSE(DescriptorWaiting(host.record));
  }
}

TEST(Descriptor, ColourChannels) {
  EXPECT_EQ(Read({Int("0001", 255)}).colourA1.red, 0xFF00);
  EXPECT_EQ(Read({Int("0026", 1)}).colourB1.blue, 0x0100);
  EXPECT_EQ(Read({Int("0002", 300)}).colourA1.green, static_cast<uint16_t>(300 * 256));
  Settings s = Factory();
  s.colourA1.red = 0xFF00;
  s.colourB2.green = 0xE3E3;
  const app::Descriptor d = Written(s);
  EXPECT_EQ(Find(d, Key("0001"))->value, 255);
  EXPECT_EQ(Find(d, Key("0022"))->value, 227);
}

TEST(Descriptor, GlueCodes) {
  for (int32_t id = 1; id <= kGlueModeCount; ++id) {
    Settings s = Factory();
    s.glueMode = id;
    const app::Descriptor d = Written(s);
    const app::DescriptorItem* glue = Find(d, kGlueKey);
    ASSERT_NE(glue, nullptr);
    EXPECT_TRUE(glue->enumerated);
    EXPECT_EQ(glue->type, kGlueType);
    EXPECT_EQ(Read(d).glueMode, id);
  }
  Settings s = Factory();
  s.glueMode = 62;
  EXPECT_EQ(static_cast<FourCC>(Find(Written(s), kGlueKey)->value), Key("GL62"));
  for (int32_t id : {0, 70, -3}) {
    s.glueMode = id;
    const app::Descriptor d = Written(s);
    EXPECT_EQ(static_cast<FourCC>(Find(d, kGlueKey)->value), Key("<NO>"));
    EXPECT_EQ(Read(d).glueMode, 0);
  }
  EXPECT_EQ(Read({Glue(Key("GL70"))}).glueMode, 0);
  EXPECT_EQ(Read({Glue(Key("GL00"))}).glueMode, 0);
}

TEST(Descriptor, ValuesOutsideTheSlidersRangeAreKept) {
  Settings s = Read({Int("0008", -5), Int("0009", 1000), Int("0019", 123456789), Int("0020", 101)});
  EXPECT_EQ(s.density, -5);
  EXPECT_EQ(s.brightness, 1000);
  EXPECT_EQ(s.randomSeed, 123456789);
  EXPECT_EQ(s.b, 101);
  EXPECT_EQ(Read(Written(s)).brightness, 1000);
}

TEST(Descriptor, UnknownKeysAndWrongTypesArePassedOver) {
  const Settings s = Read({Int("ZZZZ", 5), {Key("0008"), kGlueType, true, 7}, Int("0010", 12)});
  EXPECT_EQ(s.density, Factory().density);
  EXPECT_EQ(s.nebulaScale, 12);
}

TEST(Descriptor, ExcludedHostIsNeverReadButStillWritten) {
  for (const char* signature : {"PSP8", "PSP9"}) {
    TestHost host(VX_FOURCC(signature[0], signature[1], signature[2], signature[3]));
    host.Play({Int("0008", 80)}, plugInDialogDisplay);
    EXPECT_FALSE(DescriptorWaiting(host.record));
    Settings s;
    s.density = 7;
    bool dialog = false;
    ReadDescriptor(host.record, s, dialog);
    EXPECT_EQ(s.density, 7);
    EXPECT_FALSE(dialog);
    EXPECT_NE(host.Parameters().descriptor, nullptr);  // left to the host
    const int32_t handles = app::LiveHostHandles();
    WriteDescriptor(host.record, Factory());
    EXPECT_EQ(app::LiveHostHandles(), handles);  // the old descriptor was replaced
    EXPECT_EQ(host.Held().size(), 26u);
    EXPECT_EQ(host.Parameters().recordInfo, plugInDialogOptional);
  }
}

TEST(Descriptor, UnusableSuitesAreLeftAlone) {
  TestHost host;
  host.Play({Int("0008", 80)});
  host.suites.Parameters()->readDescriptorProcs->numReadDescriptorProcs = 17;
  EXPECT_FALSE(DescriptorsUsable(host.record));
  Settings s;
  bool dialog = true;
  ReadDescriptor(host.record, s, dialog);
  EXPECT_EQ(s.density, 0);
  EXPECT_TRUE(dialog);
  WriteDescriptor(host.record, Factory());
  EXPECT_EQ(host.Held(), (app::Descriptor{Int("0008", 80)}));
}

TEST(Terminology, ParametersInWriteOrderAndTheGlueEnumeration) {
  const Terminology& t = ScriptingTerminology();
  ASSERT_EQ(t.parameterCount, 26);
  const app::Descriptor d = Written(Factory());
  ASSERT_EQ(d.size(), 26u);
  for (int32_t i = 0; i < 26; ++i) {
    EXPECT_EQ(d[static_cast<size_t>(i)].key, t.parameters[i].key) << i;
    EXPECT_EQ(DescriptorKeyList()[i], t.parameters[i].key) << i;
    EXPECT_EQ(t.parameters[i].flags, t.parameters[i].type == typeInteger ? 0x8000 : 0xA000);
  }
  EXPECT_EQ(DescriptorKeyList()[26], 0u);
  EXPECT_EQ(std::string_view(t.parameters[7].name), "density");
  EXPECT_EQ(std::string_view(t.parameters[15].name), "glue");
  EXPECT_EQ(t.parameters[15].type, kGlueType);
  EXPECT_EQ(std::string_view(t.eventDescription), "Makes stars and nebulae");
  EXPECT_EQ(t.directParameterFlags, 0xB000);
  ASSERT_EQ(t.enumerationCount, 1);
  const TerminologyEnumeration& e = t.enumerations[0];
  EXPECT_EQ(e.type, kGlueType);
  ASSERT_EQ(e.count, 61);
  EXPECT_EQ(std::string_view(e.entries[25].name), "harsh diff");
  EXPECT_EQ(e.entries[25].code, Key("GL26"));
  EXPECT_EQ(e.entries[58].code, Key("GL59"));
  EXPECT_EQ(std::string_view(e.entries[59].name), "screendim");
  EXPECT_EQ(e.entries[60].code, Key("GL63"));
  EXPECT_EQ(std::string_view(e.entries[60].description), "starbright");
}

}  // namespace
}  // namespace vx
