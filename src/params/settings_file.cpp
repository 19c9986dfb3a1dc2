#include "params/settings_file.h"

#include <algorithm>

#include "platform/file.h"
#include "util/file_io.h"

namespace vx {

bool ReadSettingsBytes(const uint8_t* data, size_t size, Settings& settings, ReadMode mode,
                       StateThumbnail& thumbnail) {
  if (mode == ReadMode::kFull) {
    const ParsedSettings parsed = ParseSettings(data, size, settings);
    return LoadThumbnailBlocks(parsed, data, size, thumbnail);
  }
  // The parameter values are read and dropped: parse into a scratch record.
  Settings discarded = settings;
  const ParsedSettings parsed = ParseSettings(data, size, discarded);
  return LoadThumbnailBlocks(parsed, data, size, thumbnail);
}

int ReadSettingsFile(const std::string& path, Settings& settings, ReadMode mode,
                     StateThumbnail& thumbnail, bool* thumbnailLoaded) {
  if (thumbnailLoaded != nullptr) *thumbnailLoaded = false;
  std::vector<uint8_t> bytes;
  if (ReadFileHead(path, kSettingsFileReadLimit, &bytes) == kFileCannotOpen) {
    return kSettingsCannotOpen;
  }
  // A read error midway leaves the bytes that arrived; they read like a truncated file.
  const bool loaded = ReadSettingsBytes(bytes.data(), bytes.size(), settings, mode, thumbnail);
  if (thumbnailLoaded != nullptr) *thumbnailLoaded = loaded;
  return kSettingsOk;
}

int WriteSettingsFile(const std::string& path, const Settings& settings,
                      const StateThumbnail* thumbnail) {
  EncodedThumbnail encoded;
  if (thumbnail != nullptr) encoded = EncodeStateThumbnail(*thumbnail);
  return ReplaceFileContents(path, EncodeSettings(settings, &encoded));
}

int ReadFileHead(const std::string& path, size_t limit, std::vector<uint8_t>* bytes) {
  bytes->clear();
  FileHandle file = kNoFile;
  if (OpenForReading(path, &file) != kFileOk) return kSettingsCannotOpen;
  int result = kFileOk;
  constexpr size_t kChunk = 16384;
  while (bytes->size() < limit) {
    const size_t want = std::min(kChunk, limit - bytes->size());
    const size_t have = bytes->size();
    bytes->resize(have + want);
    const int64_t got = os::ReadFile(file, bytes->data() + have, want);
    if (got <= 0) {
      bytes->resize(have);
      if (got < 0) result = kFileReadFailed;
      break;
    }
    bytes->resize(have + static_cast<size_t>(got));
  }
  Close(&file);
  return result;
}

int ReplaceFileContents(const std::string& path, const std::vector<uint8_t>& bytes) {
  // Renaming would replace a file that could not be opened for writing: refuse it as such.
  if (os::FileExists(path.c_str()) && os::IsReadOnly(path.c_str())) return kSettingsCannotOpen;
  // A file that holds these very bytes already is left as it is: a run that changes nothing
  // writes nothing and does not wait for the disk.
  std::vector<uint8_t> current;
  if (ReadFileHead(path, bytes.size() + 1, &current) == kFileOk && current == bytes) return kFileOk;
  return ReplaceFile(path, [&bytes](FileHandle file) {
    return WriteBytes(file, bytes.data(), bytes.size());
  });
}

}  // namespace vx
