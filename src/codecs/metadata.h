#pragma once

// The metadata blocks that exported images carry: an IPTC block (caption, keywords, creation
// date and source) wrapped as an image resource, and an EXIF block that names the software.
// Each block is built either in counting mode (the size only) or in writing mode (the bytes).

#include <cstdint>

namespace vx {

// The maker's web address: the source of every exported image.
const char* MakerUrl();

constexpr int kMetadataBufferBytes = 1000;
constexpr int kMaxKeywords = 19;       // extra keywords; the program's name always comes first
constexpr int kMaxKeywordLength = 49;  // characters

// The keyword list of one exported file.
struct MetadataRecord {
  int keywordCount = 0;
  char keywords[kMaxKeywords][kMaxKeywordLength + 1] = {};
};

// A block built in writing mode. `data` is a heap buffer of `capacity` bytes (at least
// kMetadataBufferBytes) of which `size` hold the block; ReleaseBlock frees it.
struct MetadataBlock {
  uint8_t* data = nullptr;
  int capacity = 0;
  int position = 0;  // write position
  int size = 0;      // bytes written
};

// Empties the keyword list.
void ResetMetadata(MetadataRecord* record);

// Appends a keyword unless the list is full, the text is empty or 50 characters or longer, or
// a keyword already in the list begins with the text (ignoring letter case).
void AddKeyword(MetadataRecord* record, const char* text);

// Resets the record and lists the keywords of a PSD document: "HDR" and "high dynamic range"
// for a 32-bit document, then the glue mode's name when the mode is not normal (1). A mode
// outside the catalogue has no name and adds nothing.
void SetPsdKeywords(MetadataRecord* record, bool thirtyTwoBit, int32_t glueMode);

// Builds the IPTC resource block ("8BIM", resource 0x0404, the IPTC datasets), with the
// "Photoshop 3.0" prefix of its JPEG form when jpegPrefix is set. With block == nullptr only
// counts. Returns the block's size: 0 without a record, when the block already has a buffer
// (it is left unchanged) or when no buffer can be had. The creation date is today in UTC;
// the second form takes the clock reading (seconds since 1970) to use.
int BuildIptcBlock(const MetadataRecord* record, bool jpegPrefix, MetadataBlock* block);
int BuildIptcBlock(const MetadataRecord* record, bool jpegPrefix, MetadataBlock* block,
                   int64_t nowSeconds);

// Builds the EXIF block (38 bytes, 44 with the "Exif" identifier of its JPEG form). Counting
// and writing as above.
int BuildExifBlock(const MetadataRecord* record, bool jpegPrefix, MetadataBlock* block);

// Frees the buffer of a block built in writing mode; the block can be built again.
void ReleaseBlock(MetadataBlock* block);

// The calendar date in UTC of a clock reading, as "YYYYMMDD".
void UtcDate(int64_t seconds, char text[9]);

}  // namespace vx
