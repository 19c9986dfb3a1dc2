#include "platform/ui/font.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace vx::ui {

namespace {

// Where Debian's fonts-liberation2 (and the older fonts-liberation) put the faces.
constexpr std::array<const char*, 2> kFontFolders = {
    "/usr/share/fonts/truetype/liberation2/", "/usr/share/fonts/truetype/liberation/"};

struct FaceSpec {
  const char* file;
  const char* systemFile;  // the face of the same measures among Windows' own fonts
  int pixels;  // em size
};

// One face per Font, in the enum's order.
constexpr std::array<FaceSpec, 4> kFaces = {{
    {"LiberationSans-Regular.ttf", "arial.ttf", 11},  // Dialog
    {"LiberationSans-Regular.ttf", "arial.ttf", 11},  // Label
    {"LiberationSans-Regular.ttf", "arial.ttf", 10},  // Small
    {"LiberationSans-Bold.ttf", "arialbd.ttf", 12},   // Bold
}};

// The faces' files, in the order they are tried: Liberation Sans where Debian puts it, and on
// Windows, which has no such folder, Arial from the system's fonts folder (Liberation Sans is
// drawn to Arial's measures, so the dialogs keep their layout).
std::vector<std::string> FaceFiles(const FaceSpec& spec) {
  std::vector<std::string> files;
  for (const char* folder : kFontFolders) files.push_back(std::string(folder) + spec.file);
#ifdef _WIN32
  const char* windows = std::getenv("SystemRoot");
  if (windows == nullptr) windows = std::getenv("WINDIR");
  if (windows != nullptr) files.push_back(std::string(windows) + "\\Fonts\\" + spec.systemFile);
#endif
  return files;
}

class Library {
 public:
  Library() {
    if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
  }
  ~Library() {
    for (FT_Face face : faces_) {
      if (face != nullptr) FT_Done_Face(face);
    }
    if (library_ != nullptr) FT_Done_FreeType(library_);
  }
  // The face of a font, at its size; null when FreeType or the file is missing.
  FT_Face Face(Font font) {
    const size_t index = static_cast<size_t>(font);
    if (!tried_[index]) {
      tried_[index] = true;
      faces_[index] = Open(kFaces[index]);
    }
    return faces_[index];
  }
  std::map<char32_t, Glyph>& Cache(Font font) { return caches_[static_cast<size_t>(font)]; }

 private:
  FT_Face Open(const FaceSpec& spec) {
    if (library_ == nullptr) return nullptr;
    for (const std::string& path : FaceFiles(spec)) {
      FT_Face face = nullptr;
      if (FT_New_Face(library_, path.c_str(), 0, &face) != 0) continue;
      if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(spec.pixels)) != 0) {
        FT_Done_Face(face);
        continue;
      }
      return face;
    }
    return nullptr;
  }

  FT_Library library_ = nullptr;
  std::array<FT_Face, 4> faces_{};
  std::array<bool, 4> tried_{};
  std::array<std::map<char32_t, Glyph>, 4> caches_;
};

Library& TheLibrary() {
  static Library library;
  return library;
}

Glyph Render(FT_Face face, char32_t codePoint, int pixels) {
  Glyph glyph;
  glyph.advance64 = pixels * 64 / 4;  // an empty glyph still moves the pen a little
  if (face == nullptr) return glyph;
  FT_UInt index = FT_Get_Char_Index(face, codePoint);
  if (index == 0 && codePoint != U'?') index = FT_Get_Char_Index(face, U'?');
  if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_NORMAL) != 0) return glyph;
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return glyph;
  const FT_Bitmap& bitmap = face->glyph->bitmap;
  glyph.left = face->glyph->bitmap_left;
  glyph.top = face->glyph->bitmap_top;
  glyph.width = static_cast<int>(bitmap.width);
  glyph.height = static_cast<int>(bitmap.rows);
  glyph.advance64 = static_cast<int>(face->glyph->advance.x);
  glyph.coverage.resize(static_cast<size_t>(glyph.width) * static_cast<size_t>(glyph.height));
  for (int y = 0; y < glyph.height; ++y) {
    const unsigned char* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
    for (int x = 0; x < glyph.width; ++x) {
      glyph.coverage[static_cast<size_t>(y * glyph.width + x)] = row[x];
    }
  }
  return glyph;
}

}  // namespace

const Glyph& GlyphFor(Font font, char32_t codePoint) {
  Library& library = TheLibrary();
  auto& cache = library.Cache(font);
  auto found = cache.find(codePoint);
  if (found != cache.end()) return found->second;
  const int pixels = kFaces[static_cast<size_t>(font)].pixels;
  return cache.emplace(codePoint, Render(library.Face(font), codePoint, pixels)).first->second;
}

FontMetrics MetricsOf(Font font) {
  FT_Face face = TheLibrary().Face(font);
  const int pixels = kFaces[static_cast<size_t>(font)].pixels;
  if (face == nullptr) return {pixels, pixels + pixels / 4};
  const FT_Size_Metrics& m = face->size->metrics;
  const int ascent = static_cast<int>((m.ascender + 63) >> 6);
  const int descent = static_cast<int>((-m.descender + 63) >> 6);
  return {ascent, ascent + descent};
}

std::vector<size_t> CodePointStarts(std::string_view text) {
  std::vector<size_t> starts;
  size_t i = 0;
  while (i < text.size()) {
    starts.push_back(i);
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length = 1;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
    bool valid = i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k) {
      valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    }
    i += valid ? length : 1;
  }
  starts.push_back(text.size());
  return starts;
}

std::vector<char32_t> CodePoints(std::string_view text) {
  const std::vector<size_t> starts = CodePointStarts(text);
  std::vector<char32_t> points;
  for (size_t k = 0; k + 1 < starts.size(); ++k) {
    const size_t begin = starts[k];
    const size_t length = starts[k + 1] - begin;
    const auto lead = static_cast<unsigned char>(text[begin]);
    if (length == 1) {
      points.push_back(lead);
      continue;
    }
    char32_t cp = lead & (0x7F >> length);
    for (size_t j = 1; j < length; ++j) cp = (cp << 6) | (static_cast<unsigned char>(text[begin + j]) & 0x3F);
    points.push_back(cp);
  }
  return points;
}

}  // namespace vx::ui
