#include "tests/documents/catalogue_test_support.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "codecs/jpeg.h"
#include "core/rgba.h"
#include "util/text.h"

namespace vx::testing {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool IsUtf8(const std::string& text) {
  // Read as bytes when it is not UTF-8, the text then comes back as other bytes.
  std::string again;
  for (const uint32_t code : CharacterCodes(text)) again += Utf8Character(code);
  return again == text;
}

std::string PageShape(const std::string& page) {
  const std::string cell = "<td align=\"center\" valign=\"top\" width=\"20%\">";
  const std::string spacer = cell + "<p>&nbsp;</p></td>";
  const std::string tableStart = "align=\"center\">";
  std::string shape;
  size_t at = page.find(tableStart);
  if (at == std::string::npos) return shape;
  at += tableStart.size();
  const auto skipCell = [&](size_t from) {
    const size_t end = page.find("\r\n\r\n", from);
    return end == std::string::npos ? page.size() : end + 4;
  };
  while (at < page.size()) {
    if (page.compare(at, spacer.size(), spacer) == 0) {
      shape += 'S';
      at += spacer.size();
    } else if (page.compare(at, cell.size() + 8, cell + "\r\n<table") == 0) {
      shape += 'P';
      at = skipCell(at);
    } else if (page.compare(at, cell.size() + 7, cell + "<p></p>") == 0) {
      shape += 'E';
      at = skipCell(at);
    } else {
      shape += page[at++];
    }
  }
  return shape;
}

std::string UrlDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

Decoded DecodeJpegFile(const std::string& path) {
  const std::string bytes = ReadText(path);
  ImagePyramid image;
  // The stream's own size, from its frame header (SOF0 or SOF2).
  for (size_t i = 0; i + 9 < bytes.size(); ++i) {
    const auto b = [&](size_t k) { return static_cast<uint8_t>(bytes[k]); };
    if (b(i) == 0xFF && (b(i + 1) == 0xC0 || b(i + 1) == 0xC2)) {
      const int height = b(i + 5) << 8 | b(i + 6);
      const int width = b(i + 7) << 8 | b(i + 8);
      if (!image.Create(width, height, 3)) return {};
      const Rect all{0, 0, height, width};
      if (DecodeJpeg(image, all, reinterpret_cast<const uint8_t*>(bytes.data()),
                     bytes.size()) != kJpegDecoded) {
        return {};
      }
      const Rgba centre = image.ReadPixel(0, width / 2, height / 2);
      const auto byte = [](float v) { return static_cast<uint8_t>(v * 255.0f + 0.5f); };
      return {width, height, byte(centre.red), byte(centre.green), byte(centre.blue)};
    }
  }
  return {};
}

void FillThumbnail(StateThumbnail& thumbnail, float red, float green, float blue) {
  if (!thumbnail.image.HasTiles()) PrepareStateThumbnail(thumbnail);
  for (int y = 0; y < kThumbnailSize; ++y) {
    for (int x = 0; x < kThumbnailSize; ++x) {
      thumbnail.image.WritePixel(0, x, y, Rgba{red, green, blue, 1.0f});
    }
  }
}

}  // namespace vx::testing
