// The embedded pictures: every picture the dialogs look up is there, once, as a PNG of the size
// the dialog's geometry is built on.
#include "resources/embedded.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string_view>

namespace vx::resources {
namespace {

struct PngHeader {
  uint32_t width = 0;
  uint32_t height = 0;
  int colourType = -1;  // 2 RGB, 6 RGBA
};

uint32_t BigEndian32(const unsigned char* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// The signature and the IHDR chunk, which a PNG file must begin with.
bool ReadHeader(const EmbeddedResource& r, PngHeader& header) {
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (r.size < 33) return false;
  for (int i = 0; i < 8; ++i) {
    if (r.data[i] != kSignature[i]) return false;
  }
  if (std::string_view(reinterpret_cast<const char*>(r.data + 12), 4) != "IHDR") return false;
  header.width = BigEndian32(r.data + 16);
  header.height = BigEndian32(r.data + 20);
  header.colourType = r.data[25];
  return r.data[24] == 8;  // 8 bits per sample
}

struct Expected {
  uint32_t width;
  uint32_t height;
  int colourType;  // -1: either RGB or RGBA
};

// Resource number -> size. The tracks are plain 24-bit pictures; icons, dots, cursors, the logo
// and the marks carry alpha.
const std::map<int, Expected> kExpected = {
    {5, {14, 14, 6}},     {101, {135, 12, 2}},  {102, {135, 12, 2}},  {107, {32, 32, 6}},
    {108, {32, 32, 6}},   {120, {12, 10, 6}},   {127, {110, 15, 6}},  {136, {21, 21, 6}},
    {148, {32, 32, 6}},   {169, {14, 14, 6}},   {175, {303, 75, -1}}, {180, {665, 456, -1}},
    {181, {60, 29, 6}},
    {183, {32, 32, 6}},   {186, {60, 29, 6}},   {202, {8, 8, 6}},     {203, {8, 8, 6}},
    {208, {8, 8, 6}},     {210, {8, 8, 6}},     {211, {8, 8, 6}},     {212, {8, 8, 6}},
    {213, {8, 8, 6}},     {214, {8, 8, 6}},     {215, {8, 8, 6}},     {216, {8, 8, 6}},
    {217, {96, 96, -1}},  {225, {60, 29, 6}},   {231, {15, 14, 6}},   {232, {60, 29, 6}},
    {235, {22, 22, 6}},   {236, {22, 22, 6}},   {237, {60, 29, 6}},   {239, {923, 573, -1}},
    {240, {60, 29, 6}},   {241, {60, 29, 6}},   {242, {60, 29, 6}},
};

TEST(EmbeddedResources, EveryPictureIsThereOnceInOrderWithItsSize) {
  std::set<int> seen;
  int previous = -1;
  for (const EmbeddedResource& r : EmbeddedResources()) {
    SCOPED_TRACE(r.name);
    EXPECT_GT(r.id, previous) << "ids must ascend";
    previous = r.id;
    seen.insert(r.id);
    PngHeader header;
    ASSERT_TRUE(ReadHeader(r, header)) << "not an 8-bit PNG";
    auto expected = kExpected.find(r.id);
    ASSERT_NE(expected, kExpected.end()) << "a picture no dialog uses";
    EXPECT_EQ(header.width, expected->second.width);
    EXPECT_EQ(header.height, expected->second.height);
    if (expected->second.colourType >= 0) {
      EXPECT_EQ(header.colourType, expected->second.colourType);
    } else {
      EXPECT_TRUE(header.colourType == 2 || header.colourType == 6);
    }
  }
  for (const auto& [id, size] : kExpected) EXPECT_TRUE(seen.count(id)) << "missing picture " << id;
}

}  // namespace
}  // namespace vx::resources
