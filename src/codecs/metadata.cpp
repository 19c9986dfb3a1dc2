#include "codecs/metadata.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "glue/catalogue.h"
#include "platform/os.h"
#include "util/text.h"

#ifndef VX_MAKER_URL
#error "VX_MAKER_URL must name the maker's web address"
#endif

namespace vx {

namespace {

constexpr char kProgramName[] = "Vellastrix";
constexpr char kCaption[] = "Made with Vellastrix";
constexpr uint8_t kIptcPrefix[14] = {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0', 0};
constexpr uint8_t kExifPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};

// Bytes go either nowhere (counting) or into a block's buffer (writing); both count.
struct Sink {
  MetadataBlock* block = nullptr;
  int count = 0;

  void Byte(uint32_t value) {
    if (block != nullptr) block->data[block->position++] = static_cast<uint8_t>(value);
    ++count;
  }
  void Word16(uint32_t value) {
    Byte(value >> 8);
    Byte(value);
  }
  void Word32(uint32_t value) {
    Word16(value >> 16);
    Word16(value);
  }
  void Bytes(const void* data, int length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (int i = 0; i < length; ++i) Byte(bytes[i]);
  }
};

// One IPTC-IIM dataset of the application record (record 2).
void Dataset(Sink& sink, int number, const void* data, int length) {
  sink.Byte(0x1C);
  sink.Byte(2);
  sink.Byte(static_cast<uint32_t>(number));
  sink.Word16(static_cast<uint32_t>(length));
  sink.Bytes(data, length);
}

void TextDataset(Sink& sink, int number, const char* text) {
  Dataset(sink, number, text, TextLength(text));
}

// The datasets and the pad byte that makes their length even.
void IptcData(Sink& sink, const MetadataRecord& record, const char* date) {
  const int start = sink.count;
  const uint8_t version[2] = {0x00, 0x02};
  Dataset(sink, 0, version, 2);
  TextDataset(sink, 115, MakerUrl());
  TextDataset(sink, 55, date);
  TextDataset(sink, 120, kCaption);
  TextDataset(sink, 25, kProgramName);
  for (int i = 0; i < record.keywordCount; ++i) {
    if (record.keywords[i][0] != '\0') TextDataset(sink, 25, record.keywords[i]);
  }
  if ((sink.count - start) % 2 != 0) sink.Byte(0);
}

void IptcBlock(Sink& sink, const MetadataRecord& record, bool jpegPrefix, const char* date) {
  if (jpegPrefix) sink.Bytes(kIptcPrefix, sizeof kIptcPrefix);
  sink.Bytes("8BIM", 4);
  sink.Word16(0x0404);
  sink.Word16(0);
  Sink counter;
  IptcData(counter, record, date);
  sink.Word32(static_cast<uint32_t>(counter.count));
  IptcData(sink, record, date);
}

void ExifBlock(Sink& sink, bool jpegPrefix) {
  if (jpegPrefix) sink.Bytes(kExifPrefix, sizeof kExifPrefix);
  sink.Bytes("MM", 2);
  sink.Word16(42);
  sink.Word32(8);       // first directory
  sink.Word16(1);       // one entry:
  sink.Word16(0x0131);  //   Software
  sink.Word16(2);       //   ASCII
  sink.Word32(sizeof kProgramName);
  sink.Word32(26);      //   value offset
  sink.Word32(0);       // no next directory
  sink.Bytes(kProgramName, sizeof kProgramName);
  sink.Byte(0);
}

// Counts with `build`, then, in writing mode, gives the block a buffer that fits and writes.
template <typename Build>
int BuildBlock(const MetadataRecord* record, MetadataBlock* block, Build build) {
  if (record == nullptr) return 0;
  Sink counter;
  build(counter);
  if (block == nullptr) return counter.count;
  if (block->data != nullptr) return 0;
  const int capacity = counter.count > kMetadataBufferBytes ? counter.count : kMetadataBufferBytes;
  block->data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(capacity)));
  if (block->data == nullptr) return 0;
  block->capacity = capacity;
  block->position = 0;
  Sink writer{block, 0};
  build(writer);
  block->size = writer.count;
  return block->size;
}

}  // namespace

const char* MakerUrl() { return VX_MAKER_URL; }

void ResetMetadata(MetadataRecord* record) {
  if (record != nullptr) *record = MetadataRecord{};
}

void AddKeyword(MetadataRecord* record, const char* text) {
  if (record == nullptr || text == nullptr || record->keywordCount >= kMaxKeywords) return;
  const int length = TextLength(text);
  if (length == 0 || length > kMaxKeywordLength) return;
  for (int i = 0; i < record->keywordCount; ++i) {
    if (FindText(text, record->keywords[i], true) == 0) return;
  }
  std::memcpy(record->keywords[record->keywordCount], text, static_cast<size_t>(length));
  record->keywords[record->keywordCount][length] = '\0';
  ++record->keywordCount;
}

void SetPsdKeywords(MetadataRecord* record, bool thirtyTwoBit, int32_t glueMode) {
  ResetMetadata(record);
  if (thirtyTwoBit) {
    AddKeyword(record, "HDR");
    AddKeyword(record, "high dynamic range");
  }
  if (glueMode != 1) AddKeyword(record, std::string(GlueName(glueMode)).c_str());
}

int BuildIptcBlock(const MetadataRecord* record, bool jpegPrefix, MetadataBlock* block,
                   int64_t nowSeconds) {
  char date[9];
  UtcDate(nowSeconds, date);
  return BuildBlock(record, block,
                    [&](Sink& sink) { IptcBlock(sink, *record, jpegPrefix, date); });
}

int BuildIptcBlock(const MetadataRecord* record, bool jpegPrefix, MetadataBlock* block) {
  return BuildIptcBlock(record, jpegPrefix, block, os::NowSeconds());
}

int BuildExifBlock(const MetadataRecord* record, bool jpegPrefix, MetadataBlock* block) {
  return BuildBlock(record, block, [&](Sink& sink) { ExifBlock(sink, jpegPrefix); });
}

void ReleaseBlock(MetadataBlock* block) {
  if (block == nullptr) return;
  std::free(block->data);
  *block = MetadataBlock{};
}

void UtcDate(int64_t seconds, char text[9]) {
  // Days since 1970-01-01 to a civil date in the proleptic Gregorian calendar.
  int64_t days = seconds / 86400;
  if (seconds % 86400 < 0) --days;
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t dayOfEra = z - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t monthIndex = (5 * dayOfYear + 2) / 153;  // from March
  const int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  const int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  if (year < 0) year = 0;
  if (year > 9999) year = 9999;
  std::snprintf(text, 9, "%04d%02d%02d", static_cast<int>(year), static_cast<int>(month),
                static_cast<int>(day));
}

}  // namespace vx
