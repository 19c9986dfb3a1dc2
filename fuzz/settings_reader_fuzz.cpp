// libFuzzer target: the settings file reader, fed arbitrary bytes in memory.
//
// The bytes go through the whole reader, thumbnails included (JPEG decoding, legacy pixels,
// resampling into the state thumbnail), in one of its two modes: the low bit of the first byte
// picks it, so that the picture work is done once per input. Besides the sanitizers' checks it
// asserts what the reader promises: thumbnail-only mode changes no stored parameter, and the
// recorded thumbnail size stays within 0..128. The record and dot directory parsers alone have
// a faster target of their own (settings_parser_fuzz).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/parameters.h"
#include "params/settings_codec.h"
#include "params/settings_file.h"
#include "params/thumbnail.h"

namespace {

vx::StateThumbnail& Thumbnail() {
  static vx::StateThumbnail* thumbnail = [] {
    auto* t = new vx::StateThumbnail();
    if (!vx::PrepareStateThumbnail(*t)) std::abort();
    return t;
  }();
  return *thumbnail;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vx::StateThumbnail& thumbnail = Thumbnail();

  if (size == 0) return 0;
  const bool thumbnailOnly = (data[0] & 1) != 0;
  ++data;
  --size;

  vx::Settings settings;
  vx::SetFactoryDefaults(settings);
  if (thumbnailOnly) {
    const std::vector<uint8_t> before = vx::EncodeSettings(settings);
    vx::ReadSettingsBytes(data, size, settings, vx::ReadMode::kThumbnailOnly, thumbnail);
    if (vx::EncodeSettings(settings) != before) std::abort();
  } else {
    vx::ReadSettingsBytes(data, size, settings, vx::ReadMode::kFull, thumbnail);
  }
  if (thumbnail.recordedSize < 0 || thumbnail.recordedSize > vx::kThumbnailSide) std::abort();
  return 0;
}
