#pragma once

// Settings files on disk: presets (".q9r"), memory dots, the cached settings and the undo
// files all share the layout of settings_codec.h. Writing builds the whole file in memory and
// replaces the old file in one step (a fresh file in the same folder, renamed over it), so a
// failure midway never leaves a settings file unreadable. Reading takes the file into memory
// (no more than the bytes the layout can use) and parses it there.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/settings.h"
#include "params/settings_codec.h"
#include "params/thumbnail.h"

namespace vx {

enum class ReadMode {
  kFull,           // parameters and thumbnail
  kThumbnailOnly,  // only the thumbnail; no parameter changes
};

// Results of the file routines (the same numbers as util/file_io.h).
constexpr int kSettingsOk = 0;
constexpr int kSettingsCannotOpen = 99;

// Reads a settings file held in memory. In full mode the parameters are read over the
// current ones (see ParseSettings); in thumbnail-only mode they are left exactly as they are.
// The thumbnail blocks go into `thumbnail` in both modes. True when a thumbnail from the bytes
// now stands in the state thumbnail.
bool ReadSettingsBytes(const uint8_t* data, size_t size, Settings& settings, ReadMode mode,
                       StateThumbnail& thumbnail);

// Reads the file at `path`. kSettingsCannotOpen (nothing changed) when it cannot be opened.
// `thumbnailLoaded`, when given, tells whether a thumbnail from the file was loaded.
int ReadSettingsFile(const std::string& path, Settings& settings, ReadMode mode,
                     StateThumbnail& thumbnail, bool* thumbnailLoaded = nullptr);

// Writes a version 50 file with the state thumbnail as its JPEG thumbnail when `thumbnail` is
// given and holds an image, else with an empty thumbnail block. kSettingsCannotOpen when the
// file cannot be created or is read-only (nothing written); kFileWriteFailed when writing
// fails midway (the old file, if any, is untouched).
int WriteSettingsFile(const std::string& path, const Settings& settings,
                      const StateThumbnail* thumbnail);

// The first `limit` bytes of a file (fewer when it is shorter). kSettingsCannotOpen when it
// cannot be opened; a read error keeps what arrived and gives kFileReadFailed.
int ReadFileHead(const std::string& path, size_t limit, std::vector<uint8_t>* bytes);
// Replaces the file's contents by `bytes` in one step (see above); a file that holds them
// already is not touched.
int ReplaceFileContents(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace vx
