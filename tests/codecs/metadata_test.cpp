/*
 * Checks the rules of the keyword list and the exact bytes of the IPTC and Exif blocks built from
 * a MetadataRecord. Tests fill a record, ask a builder for the size alone by passing a null block
 * or for the bytes by passing a real one, compare, and release the block. The release matters for
 * reuse, since a block that still has its buffer is not built again. IPTC data carries the current
 * day, so a fixed time is passed wherever the bytes are compared.
 */
#include "codecs/metadata.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vx {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr int64_t kFixedTime = 1709251199;  // 2024-02-29 23:59:59 UTC

// Only the first keywordCount entries of the array are in use.
std::vector<std::string> Keywords(const MetadataRecord& record) {
  return {record.keywords, record.keywords + record.keywordCount};
}

Bytes Contents(const MetadataBlock& block) { return {block.data, block.data + block.size}; }

void Append(Bytes& bytes, const std::string& text) { bytes.insert(bytes.end(), text.begin(), text.end()); }

// A dataset is the byte 1C, the record number 2, the dataset number and a two-byte length with the
// high byte first, followed by the data. The header is 5 bytes, the 5 that appears in the length
// sums below.
void AppendDataset(Bytes& bytes, int number, const std::string& data) {
  bytes.insert(bytes.end(), {0x1C, 2, static_cast<uint8_t>(number),
                             static_cast<uint8_t>(data.size() >> 8), static_cast<uint8_t>(data.size())});
  Append(bytes, data);
}

TEST(MetadataTest, KeywordRules) {
  // A text is refused when a stored keyword already begins with it, ignoring case, so "hdr" and
  // "H" both give way to "HDR". The opposite is allowed: a longer text that begins with a stored
  // keyword is added.
  MetadataRecord record;
  AddKeyword(&record, "HDR");
  AddKeyword(&record, "hdr");  // a keyword already begins with it
  AddKeyword(&record, "high dynamic range");
  AddKeyword(&record, "high");
  AddKeyword(&record, "H");
  AddKeyword(&record, "");
  AddKeyword(&record, nullptr);
  AddKeyword(&record, std::string(50, 'x').c_str());  // too long
  AddKeyword(&record, "Soft Light");
  AddKeyword(&record, "Soft Light and more");  // longer texts are not prefixes of the list
  EXPECT_EQ(Keywords(record), (std::vector<std::string>{"HDR", "high dynamic range", "Soft Light",
                                                        "Soft Light and more"}));

  ResetMetadata(&record);
  EXPECT_EQ(record.keywordCount, 0);
  // The 25 texts share 48 letters and differ in the last one, so none is a prefix of another and
  // only the limit stops them. The last one kept ends in S, the 19th letter, so the list holds 19.
  // At 49 characters they are as long as a keyword may be; 50 was refused above.
  for (int i = 0; i < 25; ++i) AddKeyword(&record, (std::string(48, 'k') + char('A' + i)).c_str());
  ASSERT_EQ(record.keywordCount, kMaxKeywords);
  EXPECT_EQ(Keywords(record).back(), std::string(48, 'k') + 'S');
  EXPECT_EQ(Keywords(record).back().size(), 49u);
}

TEST(MetadataTest, PsdKeywordsFollowDepthAndGlueMode) {
  using Words = std::vector<std::string>;
  struct Case {
    bool thirtyTwoBit;
    int32_t glueMode;
    Words keywords;
  };
  // Depth and glue mode add their words independently. Mode 1 adds none, mode 9 adds "multiply",
  // and numbers outside the catalogue, 0 and 70, behave like mode 1.
  const Case cases[] = {
      {false, 1, {}},
      {true, 1, {"HDR", "high dynamic range"}},
      {true, 9, {"HDR", "high dynamic range", "multiply"}},
      {false, 4, {"difference"}},
      {false, 0, {}},   // outside the catalogue: composites as normal, has no name
      {true, 70, {"HDR", "high dynamic range"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.thirtyTwoBit) + " " + std::to_string(c.glueMode));
    MetadataRecord record;
    AddKeyword(&record, "left over");  // the record is reset first
    SetPsdKeywords(&record, c.thirtyTwoBit, c.glueMode);
    EXPECT_EQ(Keywords(record), c.keywords);
  }

  // The 32-bit document with a glue mode carries four keywords, the program's name first.
  MetadataRecord record;
  SetPsdKeywords(&record, true, 9);
  MetadataBlock block;
  ASSERT_GT(BuildIptcBlock(&record, false, &block, kFixedTime), 0);
  const std::string data(reinterpret_cast<const char*>(block.data), static_cast<size_t>(block.size));
  Words found;
  // Searches for the header of a keyword dataset, whose number is 25 or 0x19. For 1C 02 19 00 03
  // "HDR" the length 3 is read at offsets 3 and 4 and the text begins at offset 5.
  for (size_t at = data.find("\x1C\x02\x19"); at != std::string::npos;
       at = data.find("\x1C\x02\x19", at + 1)) {
    const size_t length = static_cast<uint8_t>(data[at + 3]) << 8 | static_cast<uint8_t>(data[at + 4]);
    found.push_back(data.substr(at + 5, length));
  }
  EXPECT_EQ(found, (Words{"Vellastrix", "HDR", "high dynamic range", "multiply"}));
  ReleaseBlock(&block);
}

TEST(MetadataTest, IptcBlockOfTheProgramKeywordOnly) {
  const std::string url = MakerUrl();
  MetadataRecord record;
  // Each term is one dataset, 5 header bytes plus data: the version (2), the address, the date
  // (8), the caption (20) and the program's own keyword (10).
  const int dataLength = 7 + (5 + static_cast<int>(url.size())) + 13 + 25 + 15;
  const int padded = dataLength + dataLength % 2;

  // With a null block the builder only returns the size. The 12 bytes are the resource header:
  // "8BIM", a two-byte id, a two-byte empty name and a four-byte length. The flag adds 14 more,
  // "Photoshop 3.0" with its zero.
  EXPECT_EQ(BuildIptcBlock(&record, false, nullptr), 12 + padded);
  EXPECT_EQ(BuildIptcBlock(&record, true, nullptr), 14 + 12 + padded);

  Bytes expected;
  Append(expected, std::string("Photoshop 3.0", 14));
  Append(expected, "8BIM");
  // 0x0404 is the id of the IPTC resource. The length written here includes the pad byte.
  expected.insert(expected.end(), {0x04, 0x04, 0x00, 0x00, 0, 0, static_cast<uint8_t>(padded >> 8),
                                   static_cast<uint8_t>(padded)});
  AppendDataset(expected, 0, std::string("\x00\x02", 2));
  AppendDataset(expected, 115, url);
  AppendDataset(expected, 55, "20240229");
  AppendDataset(expected, 120, "Made with Vellastrix");
  AppendDataset(expected, 25, "Vellastrix");
  if (dataLength % 2 != 0) expected.push_back(0);

  MetadataBlock block;
  EXPECT_EQ(BuildIptcBlock(&record, true, &block, kFixedTime), 14 + 12 + padded);
  EXPECT_EQ(Contents(block), expected);
  EXPECT_GE(block.capacity, kMetadataBufferBytes);

  // A block that has its buffer is not built again.
  EXPECT_EQ(BuildIptcBlock(&record, false, &block, kFixedTime), 0);
  EXPECT_EQ(Contents(block), expected);
  ReleaseBlock(&block);
  EXPECT_EQ(block.data, nullptr);
  EXPECT_EQ(BuildIptcBlock(&record, false, &block, kFixedTime), 12 + padded);
  // The variant without the flag is the same data minus the 14-byte signature at the front.
  EXPECT_EQ(Contents(block), Bytes(expected.begin() + 14, expected.end()));
  ReleaseBlock(&block);

  EXPECT_EQ(BuildIptcBlock(nullptr, true, nullptr), 0);
  EXPECT_EQ(BuildIptcBlock(nullptr, true, &block), 0);
  EXPECT_EQ(block.data, nullptr);
}

TEST(MetadataTest, IptcDataLengthIsAlwaysEven) {
  // The datasets without extra keywords, before any pad byte.
  const int base = 7 + (5 + static_cast<int>(std::strlen(MakerUrl()))) + 13 + 25 + 15;
  // Lengths 1, 2 and 3 produce both odd and even totals, whatever the length of the address.
  for (const std::string keyword : {"a", "ab", "abc"}) {
    SCOPED_TRACE(keyword);
    MetadataRecord record;
    AddKeyword(&record, keyword.c_str());
    MetadataBlock block;
    const int size = BuildIptcBlock(&record, false, &block, kFixedTime);
    const int unpadded = base + 5 + static_cast<int>(keyword.size());
    // The length field follows "8BIM", the id and the empty name, so it is at bytes 8 to 11, high
    // byte first.
    const int dataLength = block.data[8] << 24 | block.data[9] << 16 | block.data[10] << 8 | block.data[11];
    EXPECT_EQ(dataLength, unpadded + unpadded % 2);
    EXPECT_EQ(size, 12 + dataLength);
    // The datasets end with the keyword, followed by one zero byte when their length was odd.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data) + 12 + unpadded - keyword.size(),
                          keyword.size()),
              keyword);
    if (unpadded % 2 != 0) {
      EXPECT_EQ(block.data[size - 1], 0);
    }
    ReleaseBlock(&block);
  }
}

TEST(MetadataTest, LongKeywordListsGetABufferThatFits) {
  MetadataRecord record;
  for (int i = 0; i < kMaxKeywords; ++i) {
    // Each keyword begins with a different letter, so none is dropped as a prefix. At 5 + 49 = 54
    // bytes each, 19 of them add 1026 bytes and exceed the usual buffer size.
    AddKeyword(&record, (std::string(48, 'a' + i) + 'z').c_str());
  }
  const int counted = BuildIptcBlock(&record, true, nullptr);
  ASSERT_GT(counted, kMetadataBufferBytes);
  MetadataBlock block;
  EXPECT_EQ(BuildIptcBlock(&record, true, &block, kFixedTime), counted);
  EXPECT_GE(block.capacity, counted);
  const std::string last = std::string(48, 'a' + kMaxKeywords - 1) + 'z';
  const std::string written(reinterpret_cast<const char*>(block.data), static_cast<size_t>(counted));
  EXPECT_EQ(written.find(last), written.size() - last.size() - 1);  // then the pad byte
  ReleaseBlock(&block);
}

TEST(MetadataTest, ExifBlock) {
  MetadataRecord record;
  // After the "Exif" signature, MM selects big-endian order, 42 is the TIFF mark and 8 the offset
  // of the directory. Its single entry is tag 0x0131, text, 11 bytes with the zero, stored at
  // offset 26. That is 8 + 2 for the entry count + 12 for the entry + 4 for the link to the next
  // directory.
  Bytes expected = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x31, 0, 2,
                    0, 0, 0, 11, 0, 0, 0, 26, 0, 0, 0, 0};
  Append(expected, std::string("Vellastrix\0\0", 12));
  // 6 signature bytes, 26 up to the text and 12 for the text with its zero and a pad byte make 44.
  EXPECT_EQ(BuildExifBlock(&record, true, nullptr), 44);
  EXPECT_EQ(BuildExifBlock(&record, false, nullptr), 38);
  MetadataBlock block;
  EXPECT_EQ(BuildExifBlock(&record, true, &block), 44);
  EXPECT_EQ(Contents(block), expected);
  ReleaseBlock(&block);
  EXPECT_EQ(BuildExifBlock(&record, false, &block), 38);
  // Offsets count from MM and not from the signature, so the short form has the same bytes and
  // needs no adjustment.
  EXPECT_EQ(Contents(block), Bytes(expected.begin() + 6, expected.end()));
  ReleaseBlock(&block);
  EXPECT_EQ(BuildExifBlock(nullptr, true, nullptr), 0);
}

TEST(MetadataTest, DateIsTheUtcCalendarDay) {
  struct Case {
    int64_t seconds;
    const char* date;
  };
  // The second before 1970 must fall on the previous day; a division that rounds towards zero
  // would put it on 1 January. The two times around kFixedTime lie on either side of a midnight at
  // the end of February in a leap year.
  const Case cases[] = {
      {0, "19700101"},
      {-1, "19691231"},
      {kFixedTime, "20240229"},  // leap day
      {kFixedTime + 1, "20240301"},
      {951825600, "20000229"},
      // 00:30 on 1 January in UTC+9 is still 31 December in UTC.
      {1704036600, "20231231"},
  };
  for (const Case& c : cases) {
    // Eight digits and the terminating zero.
    char text[9];
    UtcDate(c.seconds, text);
    EXPECT_STREQ(text, c.date) << c.seconds;
  }
}

}  // namespace
}  // namespace vx
