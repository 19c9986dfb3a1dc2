#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/parameters.h"
#include "driver/plugin_state.h"
#include "params/settings_file.h"
#include "platform/os.h"
#include "tests/module/test_host.h"
#include "tests/test_system.h"

namespace vx {
namespace {

using testing::TestHost;
using testing::TestImage;

// A final render through PluginMain with the given parameters in place of the cached ones.
TestImage RenderWith(const Settings& parameters) {
  const std::string folder = testing::MakeTempFolder("vx-settings-render");
  EXPECT_FALSE(folder.empty());
  testing::SetEnv("VELLASTRIX_STATE_DIR", folder);
  TestHost host;
  host.SetImage(TestImage::Filled(260, 150, 3, 16, 9000));
  EXPECT_EQ(host.Call(filterSelectorPrepare), noErr);
  auto* s = static_cast<Settings*>(host.record.handleProcs->lockProc(host.record.parameters, 1));
  CopySnapshot(parameters, *s);
  host.record.handleProcs->unlockProc(host.record.parameters);
  for (int16_t selector : {filterSelectorStart, filterSelectorContinue, filterSelectorFinish}) {
    EXPECT_EQ(host.Call(selector), noErr);
  }
  return host.image;
}

TEST(SettingsFileRender, WrittenAndReadBackGivesTheSamePicture) {
  os::SeedRandom(4242);
  Settings original;
  SetFactoryDefaults(original);
  Dice(original);
  original.glueMode = 10;
  const TestImage before = RenderWith(original);

  const std::string folder = testing::MakeTempFolder("vx-settings-file");
  ASSERT_FALSE(folder.empty());
  const std::string path = folder + "/diced.q9r";
  ASSERT_EQ(WriteSettingsFile(path, original, nullptr), 0);
  Settings reread;
  SetFactoryDefaults(reread);
  StateThumbnail thumbnail;
  ASSERT_EQ(ReadSettingsFile(path, reread, ReadMode::kFull, thumbnail), 0);
  ASSERT_EQ(reread.density, original.density);

  const TestImage after = RenderWith(reread);
  EXPECT_EQ(after.bytes, before.bytes);
  // And the parameters did change the picture: the factory settings render differently.
  Settings factory;
  SetFactoryDefaults(factory);
  EXPECT_NE(RenderWith(factory).bytes, before.bytes);
}

}  // namespace
}  // namespace vx
