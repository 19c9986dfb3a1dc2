#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "util/path.h"
#include "util/text.h"

namespace vx {
namespace {

struct PathCase {
  const char* path;
  const char* fileName;
  const char* folder;
  const char* stripped;
  const char* extension;
};

TEST(PathTest, SplitsPaths) {
  const PathCase cases[] = {
      {"preset.q9r", "preset.q9r", "*", "preset", ".q9r"},
      {"/home/u/x.tar.gz", "x.tar.gz", "/home/u/", "/home/u/x.tar", ".gz"},
#ifdef _WIN32
      // '\\' separates too; ':' is no separator of its own.
      {"/p/back\\slash.q9r", "slash.q9r", "/p/back\\", "/p/back\\slash", ".q9r"},
      {"C:\\a\\b.q9r", "b.q9r", "C:\\a\\", "C:\\a\\b", ".q9r"},
      {"/p/a.b\\c", "c", "/p/a.b\\", "/p/a.b\\c", ""},
#else
      // '\\' and ':' are characters of a name here, not separators.
      {"/p/back\\slash.q9r", "back\\slash.q9r", "/p/", "/p/back\\slash", ".q9r"},
      {"C:\\a\\b.q9r", "C:\\a\\b.q9r", "*", "C:\\a\\b", ".q9r"},
      {"/p/a.b\\c", "a.b\\c", "/p/", "/p/a", ".b\\c"},
#endif
      {"/home/u.v/name", "name", "/home/u.v/", "/home/u.v/name", ""},  // folder dot
      {"/folder/", "", "/folder/", "/folder/", ""},
      {".", ".", "*", "", ""},  // too short for an extension
      {"a.", "a.", "*", "a", "."},
      {"", "", "*", "", ""},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FileNamePart(c.path), c.fileName);
    EXPECT_EQ(FolderPart(c.path), c.folder);
    EXPECT_EQ(StripExtension(c.path), c.stripped);
    EXPECT_EQ(Extension(c.path), c.extension);
  }
}

TEST(PathTest, JoinsWithOneSeparator) {
  EXPECT_EQ(JoinPath("/home/a", "b.q9r"), "/home/a/b.q9r");
  EXPECT_EQ(JoinPath("/home/a/", "b.q9r"), "/home/a/b.q9r");
#ifdef _WIN32
  EXPECT_EQ(JoinPath("C:\\home\\a\\", "b"), "C:\\home\\a\\b");
#else
  EXPECT_EQ(JoinPath("/home/a\\", "b"), "/home/a\\/b");
#endif
  EXPECT_EQ(JoinPath("", "b.q9r"), "b.q9r");

  // The result and its terminator must fit in 260 characters.
  const std::string folder(250, 'f');
  EXPECT_EQ(JoinPath(folder, std::string(8, 'n')).size(), 259u);
  EXPECT_EQ(JoinPath(folder, std::string(9, 'n')), "");
  EXPECT_EQ(JoinPath(folder + "/", std::string(9, 'n')), "");
}

TEST(TextTest, LengthAndLowerCase) {
  EXPECT_EQ(TextLength("abc"), 3);
  EXPECT_EQ(TextLength(""), 0);
  EXPECT_EQ(TextLength(nullptr), 0);
  const std::string longText(40000, 'x');
  EXPECT_EQ(TextLength(longText.c_str()), 32767);
  EXPECT_EQ(LowerCase("AZaz@[`{\xC4" "1"), "azaz@[`{\xC4" "1");
}

TEST(TextTest, Find) {
  struct Case {
    const char* needle;
    const char* text;
    bool ignoreCase;
    int position;
  };
  const Case cases[] = {
      {".Q9R", "preset.q9r", true, 6},
      {".Q9R", "preset.q9r", false, -1},
      {"set", "preset.q9r", false, 3},
      {"", "preset", true, -1},
      {"x", "", true, -1},
      {"presets", "preset", true, -1},
      {"preset", "preset", false, 0},
      {"aab", "aaab", false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.needle) + " in " + c.text);
    EXPECT_EQ(FindText(c.needle, c.text, c.ignoreCase), c.position);
  }
}

TEST(TextTest, PascalRoundTrip) {
  char buffer[256] = "Nebula";
  ToPascal(buffer);
  EXPECT_EQ(buffer[0], 6);
  EXPECT_EQ(std::memcmp(buffer + 1, "Nebula", 6), 0);
  FromPascal(buffer);
  EXPECT_STREQ(buffer, "Nebula");

  // A text of more than 255 characters is cut to 255 and stays inside the buffer.
  char longText[300];
  std::memset(longText, 'y', sizeof longText);
  longText[299] = '\0';
  ToPascal(longText);
  EXPECT_EQ(static_cast<unsigned char>(longText[0]), 255);
  FromPascal(longText);
  EXPECT_EQ(std::strlen(longText), 255u);
}

TEST(TextTest, SafeFileName) {
  EXPECT_EQ(SafeFileName("a\\b/c:d\x01\x1F" "e.f"), "a_b_c_d  e.f");
  // From characters: a UTF-8 name's code points are folded, and the result is UTF-8.
  struct Case {
    const char* name;
    const char* safe;
  };
  const Case cases[] = {
      {"\xC3\xA9", "\xC2\x89"},              // "é" (233) gives the character 137
      {"\xC3\x81", "a"},                     // "Á" (193): (193 & 127) + 32
      {"\xE6\x97\xA5\xE6\x9C\xAC", "\xC2\x85L"},  // two Japanese characters, each folded
      {"\xC2\x8E", "_"},                     // would be "."
      {"\xC2\x8F\xC2\xBC\xC2\x9A", "___"},     // would be "/", "\" and ":"
      // Not UTF-8: its bytes are the characters, and the result is still UTF-8.
      {"\xE9t\xE9", "\xC2\x89t\xC2\x89"},
      {"\xC1", "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(SafeFileName(c.name), c.safe) << c.name;
}

}  // namespace
}  // namespace vx
