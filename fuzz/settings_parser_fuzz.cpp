// libFuzzer target: the settings record parser and the dot directory parser alone, in memory,
// without thumbnails, so that it runs fast and reaches every version's slot layout.
//
// Besides the sanitizers' checks it asserts that what the parser made of the bytes is written
// and read back with the same 26 parameters and name: a preset saved again reopens as it was.
// (The light directions, stored as hundredths and read back as floats, may lose one hundredth.)

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/parameters.h"
#include "params/settings_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vx::Settings settings;
  vx::SetFactoryDefaults(settings);
  vx::ParseSettings(data, size, settings);

  const std::vector<uint8_t> once = vx::EncodeSettings(settings);
  vx::Settings again;
  vx::SetFactoryDefaults(again);
  vx::ParseSettings(once.data(), once.size(), again);
  for (const vx::Parameter& p : vx::Parameters()) {
    if (vx::ParameterValue(again, p) != vx::ParameterValue(settings, p)) std::abort();
  }
  if (std::strcmp(again.settingsName, settings.settingsName) != 0) std::abort();

  int32_t filled[vx::kDotCount];
  vx::ParseDotDirectory(data, size, filled);
  return 0;
}
