#pragma once

// The settings file as bytes: the versioned big-endian record of the parameters, followed by
// an optional JPEG thumbnail. This layer knows nothing of files or images: it turns Settings
// into the bytes of a version 50 file and parses the bytes of any version back, so that the
// reader can be driven from memory (tests, fuzzing) and a writer never half-writes a file.
//
// Every stored value is a 32-bit big-endian two's-complement number. Slot k of a file starts
// at byte 4 * (k - 1). Slots 1 to 65 and 67 to 69 hold the parameters, slot 66 is the legacy
// thumbnail block (always written as the single value 0) and the thumbnail block follows
// slot 69.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/settings.h"

namespace vx {

constexpr int32_t kSettingsFileVersion = 50;
// Slots 1..69 with an empty legacy block, without the thumbnail block.
constexpr size_t kSettingsSlotBytes = 69 * 4;
// Thumbnails are at most 128 x 128; a JPEG stream longer than 128 x 128 x 3 bytes is skipped.
constexpr int32_t kThumbnailSide = 128;
constexpr int32_t kThumbnailDataLimit = kThumbnailSide * kThumbnailSide * 3;
// No byte past this many can influence the reader: slots 2..65, the largest legacy block,
// slots 67..69 and the largest thumbnail block. The file reader reads no more than this.
constexpr size_t kSettingsFileReadLimit =
    4 + 64 * 4 + (12 + kThumbnailDataLimit) + 3 * 4 + (16 + kThumbnailDataLimit);

// The thumbnail that goes into the thumbnail block: a complete baseline JPEG stream.
struct EncodedThumbnail {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> jpeg;  // empty: the block holds no thumbnail
};

// The bytes of a version 50 settings file for `settings`, with the thumbnail when one is
// given and not empty (else the thumbnail block is the single value 0).
std::vector<uint8_t> EncodeSettings(const Settings& settings,
                                    const EncodedThumbnail* thumbnail = nullptr);

// Where a thumbnail block stands in the parsed bytes.
struct ThumbnailBlock {
  bool begun = false;        // the file's version has this block: the recorded size resets
  bool hasFlag = false;      // the flag could be read
  int32_t flag = 0;          // 0 none, 1 JPEG (or legacy pixels), other values unknown kinds
  bool hasSize = false;      // the width (and, for the JPEG block, height and length) was read
  int32_t width = 0;         // clamped to 0..128
  int32_t height = 0;        // clamped to 0..128 (JPEG block only)
  int32_t length = 0;        // JPEG block: the stored data length, unclamped
  size_t dataOffset = 0;     // first data byte
  size_t dataAvailable = 0;  // data bytes present in the buffer, at most the stated length
};

struct ParsedSettings {
  bool hasVersion = false;  // false: fewer than 4 bytes; nothing was changed
  int32_t version = 0;      // as stored
  ThumbnailBlock legacy;    // versions 22 to 49 (and later, where it is always flag 0)
  ThumbnailBlock jpeg;      // versions 40 and later
};

// Reads the parameters of a settings file of any version into `settings` and applies the
// upgrade rules of older versions; fields whose slots the version lacks keep their values.
// A version above 50 reads as 50; bytes after the last block are ignored.
//
// A truncated buffer: every value past the end is left unread and its field keeps its value.
// The upgrade rules that compute a field from its stored value (texture, extra values 1, 14
// and 17) apply only when that value was read; those that set a field to a constant apply by
// version. With fewer than 4 bytes there is no version and nothing changes.
ParsedSettings ParseSettings(const uint8_t* data, size_t size, Settings& settings);

// The memory-dot directory: the version and one filled flag per visible dot.
constexpr int kDotCount = 25;          // visible dots 0..24
constexpr size_t kDotDirectoryBytes = 4 + 4 * kDotCount;
std::vector<uint8_t> EncodeDotDirectory(const int32_t (&filled)[kDotCount]);
// Sets every flag to 0, then reads the flags that the bytes hold (the version is skipped).
void ParseDotDirectory(const uint8_t* data, size_t size, int32_t (&filled)[kDotCount]);

}  // namespace vx
