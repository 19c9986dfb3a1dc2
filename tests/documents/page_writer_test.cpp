// The catalogue page writer: the page text byte for byte, its encodings, the frame images.

#include "documents/page_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "documents/frame_images.h"
#include "tests/documents/catalogue_test_support.h"
#include "tests/util/temp_folder.h"

namespace vx {
namespace {

using testing::ReadText;

// The page's line ends are CR LF; the expected texts below are written with LF.
std::string Crlf(std::string text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

class PageWriterTest : public testing::TempFolderTest {};

TEST_F(PageWriterTest, WritesThePageByteForByte) {
  PageWriter page;
  ASSERT_TRUE(StartPage(page, PageKind::kPresets, 2, Path("page.html"), "/presets"));
  WritePictureCell(page, "a b.q9r", ClaimPictureName(page, "a b.q9r"), 88, 88);
  ASSERT_TRUE(FinishPage(page));
  const std::string expected = Crlf(R"(<!DOCTYPE html PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN">

<html>
<head>
<meta http-equiv="content-type" content="text/html;charset=ISO-8859-1">
<meta name="generator" content="Orrelwick Vellastrix"><title>Vellastrix presets</title>
</head>

<body bgcolor="#ffffff">
<p><br>

<font size="4" face="Gill Sans,Verdana,Helvetica,Arial,Geneva"><b>Vellastrix presets from /presets/<br>
</b></font></p><table width="100%" border="0" cellspacing="12" cellpadding="0" align="center"><tr><td align="center" valign="top" width="20%">
<table id="Table_01" width="94" border="0" cellspacing="0" cellpadding="0" height="95">
<tr>
<td colspan="3"><img src="web_images/top.gif" width="94" height="2" border="0"></td>
</tr>
<tr>
<td><img src="web_images/left.gif" width="3" height="88" border="0"></td>
<td><img src="web_images/a%20b.jpg" alt="a b.jpg" width="88" height="88" border="0"></td>
<td><img src="web_images/right.gif" width="3" height="88" border="0"></td>
</tr>
<tr>
<td colspan="3"><img src="web_images/bottom.gif" width="94" height="5" border="0"></td>
</tr>
</table>
<div align="center">
<br><font  size="3" face="Gill Sans,Verdana,Helvetica,Arial">a b</font></div></td>

<td align="center" valign="top" width="20%"><p></p>
<div align="center">
<p><font face="Hoefler Text,Times New Roman,Georgia,Times"><b></b></font></p>
</div>
</td>

</tr>
<tr><td align="center" valign="top" width="20%"><p>&nbsp;</p></td><td align="center" valign="top" width="20%"><p>&nbsp;</p></td></tr></table><br>
</body></html>)");
  EXPECT_EQ(ReadText(Path("page.html")), expected);
}

TEST_F(PageWriterTest, MemoryDotsHeadingAndBoldCaptions) {
  PageWriter page;
  ASSERT_TRUE(StartPage(page, PageKind::kMemoryDots, 4, Path("dots.html"), ""));
  page.boldCaptions = true;
  WritePictureCell(page, "dot 3.jpg", ClaimPictureName(page, "dot 3.jpg"), 300, 150);
  ASSERT_TRUE(FinishPage(page));
  const std::string text = ReadText(Path("dots.html"));
  EXPECT_NE(text.find("<title>Vellastrix memory dots</title>"), std::string::npos);
  EXPECT_NE(text.find("<b>Vellastrix images from  memory dots <br>\r\n</b>"), std::string::npos);
  EXPECT_NE(text.find("<table id=\"Table_01\" width=\"306\" border=\"0\" cellspacing=\"0\" "
                      "cellpadding=\"0\" height=\"157\">"),
            std::string::npos);
  EXPECT_NE(text.find("<img src=\"web_images/dot%203.jpg\" alt=\"dot 3.jpg\" width=\"300\" "
                      "height=\"150\" border=\"0\">"),
            std::string::npos);
  EXPECT_NE(text.find("Arial\"><b>dot 3</b></font>"), std::string::npos);
}

TEST_F(PageWriterTest, RowsOfFiveWithSpacersAndEmptyCellsToFinish) {
  struct Case {
    int cells;
    const char* shape;
  };
  const Case cases[] = {
      {0, "</table><br>\r\n</body></html>"},
      {5, "<tr>PPPPP</tr>\r\n<tr>SSSSS</tr></table><br>\r\n</body></html>"},
      {7, "<tr>PPPPP</tr>\r\n<tr>SSSSS</tr><tr>PPEEE</tr>\r\n<tr>SSSSS</tr></table><br>\r\n"
          "</body></html>"},
  };
  for (const Case& c : cases) {
    PageWriter page;
    ASSERT_TRUE(StartPage(page, PageKind::kPresets, kPresetsColumns, Path("p.html"), "/f/"));
    for (int i = 0; i < c.cells; ++i) WritePictureCell(page, "x.q9r", ClaimPictureName(page, "x.q9r"), 88, 88);
    ASSERT_TRUE(FinishPage(page));
    EXPECT_EQ(testing::PageShape(ReadText(Path("p.html"))), c.shape) << c.cells << " cells";
  }
}

TEST(PageText, EscapesNamesForThePage) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"Blue & Gold", "Blue &amp; Gold"},
      {"<b \"x\">'y'", "&lt;b &quot;x&quot;&gt;'y'"},
      {"a{|}~\x7f", "a&#123;&#124;&#125;&#126;&#127;"},
      {"\x80\x89\x9f", "&#128;&#137;&#159;"},
      {"\xa0\xa9\xd7\xe9\xff", "&nbsp;&copy;&times;&eacute;&yuml;"},
      {"plain 09 AZ az _-./\\:", "plain 09 AZ az _-./\\:"},
      // Names that are valid UTF-8 are taken by their characters.
      {"Cr\xc3\xa8me \xc2\xa0\xc2\x89", "Cr&egrave;me &nbsp;&#137;"},
      {"\xe6\x98\x9f \xf0\x9f\x8c\x8c", "&#26143; &#127756;"},
      // Any other text by its bytes: a stray, an overlong form, a surrogate, a cut sequence.
      {"\xc3\xa8\xe9", "&Atilde;&uml;&eacute;"},
      {"\xc0\xaf", "&Agrave;&macr;"},
      {"\xed\xa0\x80", "&iacute;&nbsp;&#128;"},
      {"a\xe6\x98", "a&aelig;&#152;"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapePageText(c.in), c.out) << c.in;
}

TEST(PageText, UrlEncodesEverythingButLettersAndDigits) {
  EXPECT_EQ(UrlEncodeName("Blue & Gold"), "Blue%20%26%20Gold");
  EXPECT_EQ(UrlEncodeName("a_b-c.d/\xe9\xff"), "a%5fb%2dc%2ed%2f%e9%ff");
  EXPECT_EQ(UrlEncodeName("AZaz09"), "AZaz09");
}

TEST(PageText, PageFolderKeepsTheLastSeparator) {
  EXPECT_EQ(PageFolder("/a/b/page.html"), "/a/b/");
#ifdef _WIN32
  EXPECT_EQ(PageFolder("C:\\a\\b\\c.html"), "C:\\a\\b\\");
#else
  EXPECT_EQ(PageFolder("/a/b\\c.html"), "/a/");  // a backslash is part of the name here
#endif
  EXPECT_EQ(PageFolder("page.html"), "");
}

TEST_F(PageWriterTest, FrameImagesAreWrittenUnchangedOverLongerFiles) {
  std::filesystem::create_directory(Path("web_images"));
  WriteAll(Path("web_images/top.gif"), std::vector<uint8_t>(5000, 'x'));
  PageWriter page;
  ASSERT_TRUE(StartPage(page, PageKind::kPresets, 5, Path("p.html"), ""));
  FinishPage(page);
  struct Expected {
    const char* name;
    size_t bytes;
    int width, height;
  };
  const Expected expected[] = {
      {"top.gif", 125, 94, 2}, {"left.gif", 155, 3, 88}, {"right.gif", 154, 3, 88},
      {"bottom.gif", 224, 94, 5}};
  ASSERT_EQ(FrameImages().size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const FrameImage& image = FrameImages()[i];
    EXPECT_STREQ(image.fileName, expected[i].name);
    EXPECT_EQ(image.size, expected[i].bytes);
    const std::vector<uint8_t> written = ReadAll(Path(std::string("web_images/") + image.fileName));
    EXPECT_EQ(written, std::vector<uint8_t>(image.data, image.data + image.size)) << image.fileName;
    // GIF89a, the stated size, a 16-entry global palette of greys.
    ASSERT_GE(written.size(), 13u + 48u);
    EXPECT_EQ(std::string(written.begin(), written.begin() + 6), "GIF89a");
    EXPECT_EQ(written[6] | written[7] << 8, expected[i].width);
    EXPECT_EQ(written[8] | written[9] << 8, expected[i].height);
    EXPECT_EQ(written[10], 0xB3);
    for (int entry = 0; entry < 16; ++entry) {
      const uint8_t* rgb = &written[13 + 3 * entry];
      EXPECT_TRUE(rgb[0] == rgb[1] && rgb[1] == rgb[2]) << image.fileName << " entry " << entry;
    }
    EXPECT_EQ(written.back(), 0x3B);
  }
}

TEST_F(PageWriterTest, APageThatCannotBeOpenedWritesNothing) {
  std::filesystem::create_directory(Path("page.html"));  // a folder stands in the way
  PageWriter page;
  EXPECT_FALSE(StartPage(page, PageKind::kPresets, 5, Path("page.html"), ""));
  EXPECT_FALSE(FinishPage(page));
}

}  // namespace
}  // namespace vx
