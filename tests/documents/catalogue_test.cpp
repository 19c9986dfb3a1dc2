// The two catalogue pages end to end: the presets page over a folder of settings files and
// the memory dots page rendered inside a filter run.

#include "documents/catalogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "codecs/jpeg.h"
#include "codecs/metadata.h"
#include "core/settings.h"
#include "driver/pixel_access.h"
#include "driver/plugin_state.h"
#include "driver/render_driver.h"
#include "params/settings_file.h"
#include "params/state_files.h"
#include "tests/documents/catalogue_test_support.h"
#include "tests/module/test_host.h"
#include "tests/util/temp_folder.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
using testing::DecodeJpegFile;
using testing::FillThumbnail;
using testing::PageShape;
using testing::ReadText;

bool Contains(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

class PresetsPageTest : public testing::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    ASSERT_TRUE(PrepareStateThumbnail(thumbnail_));
    fs::create_directory(Path("presets"));
    fs::create_directory(Path("site"));
    hooks_.busy = [this](bool busy) { busyCalls_.push_back(busy); };
    hooks_.open = [this](const std::string& path) { opened_.push_back(path); };
  }
  void TearDown() override {
    ReleaseStateThumbnail(thumbnail_);
    TempFolderTest::TearDown();
  }

  // A preset whose thumbnail is one colour; without a colour it has no thumbnail.
  void WritePreset(const std::string& name, float red = -1, float green = 0, float blue = 0) {
    if (red >= 0) FillThumbnail(thumbnail_, red, green, blue);
    ASSERT_EQ(WriteSettingsFile(Path("presets/" + name), Settings{},
                                red >= 0 ? &thumbnail_ : nullptr),
              kSettingsOk);
  }

  std::string MakePage(const std::string& folder = "presets") {
    EXPECT_TRUE(MakePresetsPage(Path(folder), Path("site/page.html"), thumbnail_, hooks_));
    return ReadText(Path("site/page.html"));
  }

  StateThumbnail thumbnail_;
  PageHooks hooks_;
  std::vector<bool> busyCalls_;
  std::vector<std::string> opened_;
};

TEST_F(PresetsPageTest, SevenPresetsFillARowOfFiveAndARowOfTwoWithThreeEmptyCells) {
  for (const char* name : {"a.q9r", "b.q9r", "c.q9r", "d.q9r", "e.q9r", "f.q9r", "G.Q9R"}) {
    WritePreset(name, 0.2f, 0.4f, 0.8f);
  }
  WriteAll(Path("presets/notes.txt"), {'x'});
  fs::create_directory(Path("presets/old.q9r"));  // a folder is no preset
  const std::string page = MakePage();
  EXPECT_EQ(PageShape(page),
            "<tr>PPPPP</tr>\r\n<tr>SSSSS</tr><tr>PPEEE</tr>\r\n<tr>SSSSS</tr></table><br>\r\n"
            "</body></html>");
  // In name order (byte order: upper case first), each with its picture.
  EXPECT_LT(page.find("Arial\">G</font>"), page.find("Arial\">a</font>"));
  for (const char* picture : {"a.jpg", "f.jpg", "G.jpg"}) {
    const testing::Decoded decoded = DecodeJpegFile(Path(std::string("site/web_images/") + picture));
    EXPECT_EQ(decoded.width, 128) << picture;
    EXPECT_EQ(decoded.height, 128) << picture;
    EXPECT_NEAR(decoded.blue, 204, 4) << picture;
  }
  EXPECT_FALSE(fs::exists(Path("site/web_images/notes.jpg")));
  EXPECT_TRUE(Contains(page, "<b>Vellastrix presets from " + Path("presets") + "/<br>"));
  EXPECT_EQ(busyCalls_, (std::vector<bool>{true, false}));
  EXPECT_EQ(opened_, std::vector<std::string>{Path("site/page.html")});
}

TEST_F(PresetsPageTest, NamesBecomeFileSrcAltAndCaption) {
#ifdef _WIN32
  GTEST_SKIP() << "a byte that is not UTF-8 cannot be part of a file name on Windows";
#endif
  WritePreset("Blue & Gold.q9r", 0.9f, 0.7f, 0.1f);
  WritePreset("Cr\xe9me.q9r", 0.9f, 0.9f, 0.8f);
  WritePreset("N\xc3\xa9" "buleuse.q9r", 0.2f, 0.1f, 0.5f);
  const std::string page = MakePage();
  // The picture carries the IPTC and EXIF blocks of exported images.
  const std::string picture = ReadText(Path("site/web_images/Blue & Gold.jpg"));
  EXPECT_TRUE(Contains(picture, std::string("Photoshop 3.0\0", 14)));
  EXPECT_TRUE(Contains(picture, std::string("Exif\0\0", 6)));
  EXPECT_TRUE(Contains(page, "<img src=\"web_images/Blue%20%26%20Gold.jpg\" "
                             "alt=\"Blue &amp; Gold.jpg\" width=\"88\" height=\"88\" border=\"0\">"));
  EXPECT_TRUE(Contains(page, "Arial\">Blue &amp; Gold</font>"));
  // The caption keeps the letter; the file name takes the character (233 AND 127) + 32 = 137,
  // written as UTF-8 like every picture name.
  EXPECT_TRUE(Contains(page, "Arial\">Cr&eacute;me</font>"));
  EXPECT_TRUE(fs::exists(Path("site/web_images/Cr\xc2\x89me.jpg")));
  EXPECT_TRUE(Contains(page, "src=\"web_images/Cr%c2%89me.jpg\" alt=\"Cr&#137;me.jpg\""));
  // A UTF-8 name is taken by its characters, for the caption and for the file name alike.
  EXPECT_TRUE(Contains(page, "Arial\">N&eacute;buleuse</font>"));
  EXPECT_TRUE(fs::exists(Path("site/web_images/N\xc2\x89" "buleuse.jpg")));
}

// Names as this system has them: a backslash is a character of the name, and UTF-8 names
// give picture files whose names are UTF-8 too.
TEST_F(PresetsPageTest, BackslashesAndUtf8NamesGiveValidPictureNames) {
#ifdef _WIN32
  GTEST_SKIP() << "a backslash cannot be part of a file name on Windows";
#endif
  WritePreset("back\\slash.q9r", 0.5f, 0.5f, 0.5f);
  WritePreset("\xe6\x98\x9f\xe9\x9b\xb2.q9r", 0.5f, 0.5f, 0.5f);  // two Japanese characters
  WritePreset("caf\xc3\xa9.q9r", 0.5f, 0.5f, 0.5f);
  const std::string page = MakePage();
  EXPECT_TRUE(Contains(page, "Arial\">back\\slash</font>"));
  EXPECT_TRUE(Contains(page, "alt=\"back_slash.jpg\""));
  EXPECT_TRUE(Contains(page, "Arial\">&#26143;&#38642;</font>"));
  int pictures = 0;
  for (const auto& entry : fs::directory_iterator(Path("site/web_images"))) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with(".jpg")) continue;
    ++pictures;
    EXPECT_TRUE(testing::IsUtf8(name)) << name;
  }
  EXPECT_EQ(pictures, 3);
}

// Names whose safe forms are the same, or differ only in case, still get a picture each.
TEST_F(PresetsPageTest, PresetsWhoseSafeNamesCollideEachShowTheirOwnPicture) {
#ifdef _WIN32
  GTEST_SKIP() << "':' and a backslash cannot be part of a file name on Windows";
#endif
  WritePreset("a:b.q9r", 1.0f, 0.0f, 0.0f);
  WritePreset("a\\b.q9r", 0.0f, 1.0f, 0.0f);
  WritePreset("a.Q9R", 0.0f, 0.0f, 1.0f);
  WritePreset("a.q9r", 1.0f, 1.0f, 1.0f);
  const std::string page = MakePage();
  struct Expected {
    const char* caption;
    const char* picture;
    int red, green, blue;
  };
  // In name order: "a.Q9R", "a.q9r", "a:b.q9r", "a\b.q9r".
  const Expected expected[] = {{"a", "a", 0, 0, 255},
                               {"a", "a 2", 255, 255, 255},
                               {"a:b", "a_b", 255, 0, 0},
                               {"a\\b", "a_b 2", 0, 255, 0}};
  size_t at = 0;
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.picture);
    at = page.find(std::string("alt=\"") + e.picture + ".jpg\"", at);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(page.find(std::string("Arial\">") + e.caption + "</font>", at),
              page.find("Arial\">", at));
    const testing::Decoded decoded = DecodeJpegFile(Path(std::string("site/web_images/") + e.picture + ".jpg"));
    EXPECT_NEAR(decoded.red, e.red, 6);
    EXPECT_NEAR(decoded.green, e.green, 6);
    EXPECT_NEAR(decoded.blue, e.blue, 6);
  }
}

TEST_F(PresetsPageTest, APresetWithoutThumbnailShowsTheBlankRampNotTheOneBefore) {
  WritePreset("a red.q9r", 1.0f, 0.0f, 0.0f);
  WritePreset("b none.q9r");
  MakePage();
  const testing::Decoded red = DecodeJpegFile(Path("site/web_images/a red.jpg"));
  const testing::Decoded none = DecodeJpegFile(Path("site/web_images/b none.jpg"));
  EXPECT_GT(red.red, 240);
  EXPECT_LT(red.green, 15);
  // The ramp is grey 255 - y; its centre row 64 is 191.
  EXPECT_NEAR(none.red, 191, 4);
  EXPECT_NEAR(none.green, 191, 4);
}

// Names that try to leave the images folder or to break the page's markup.
TEST_F(PresetsPageTest, HostileNamesStayInsideTheImagesFolderAndInsideTheirAttributes) {
#ifdef _WIN32
  GTEST_SKIP() << "these names cannot be file names on Windows";
#endif
  const std::vector<std::string> hostile = {
      "..\\..\\escape.q9r",
      "c:\\Windows\\x.q9r",
      "..q9r",
      "\"><img src=x onerror=alert(1)>.q9r",
      "'single' & \"double\".q9r",
      "\x8f..\x8f..\x8fup.q9r",       // 143 maps to '/'
      "\xbc..\xbc""back.q9r",         // 188 maps to '\'
      "\x9a""drive.q9r",              // 154 maps to ':'
      "\x8e\x8e.q9r",                 // 142 maps to '.'
      "tab\tnew\nline.q9r",
  };
  for (const std::string& name : hostile) WritePreset(name, 0.5f, 0.5f, 0.5f);
  const std::string page = MakePage();

  // Every file written lies directly in site/web_images, apart from the page itself.
  int pictures = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder_)) {
    if (!entry.is_regular_file()) continue;
    const fs::path path = entry.path();
    if (path.parent_path() == fs::path(Path("presets"))) continue;
    if (path == fs::path(Path("site/page.html"))) continue;
    EXPECT_EQ(path.parent_path(), fs::path(Path("site/web_images"))) << path;
    pictures += path.extension() == ".jpg";
  }
  EXPECT_EQ(pictures, static_cast<int>(hostile.size()));
  // Each picture element names the file that was written for it.
  int sources = 0;
  for (size_t at = page.find("src=\"web_images/"); at != std::string::npos;
       at = page.find("src=\"web_images/", at + 1)) {
    const size_t start = at + 16;
    const std::string encoded = page.substr(start, page.find('"', start) - start);
    if (encoded.ends_with(".gif")) continue;
    ++sources;
    EXPECT_TRUE(fs::exists(Path("site/web_images/" + testing::UrlDecode(encoded)))) << encoded;
  }
  EXPECT_EQ(sources, static_cast<int>(hostile.size()));

  // The page's markup (its angle brackets and quotes) is that of a page of plain names.
  fs::create_directory(Path("plain"));
  for (size_t i = 0; i < hostile.size(); ++i) {
    FillThumbnail(thumbnail_, 0.5f, 0.5f, 0.5f);
    WriteSettingsFile(Path("plain/p" + std::to_string(i) + ".q9r"), Settings{}, &thumbnail_);
  }
  const std::string plain = MakePage("plain");
  const auto markup = [](const std::string& text) {
    std::string kept;
    for (char c : text) {
      if (c == '<' || c == '>' || c == '"') kept += c;
    }
    return kept;
  };
  EXPECT_EQ(markup(page), markup(plain));
  EXPECT_TRUE(Contains(page, "&quot;&gt;&lt;img src=x onerror=alert(1)&gt;"));
}

TEST_F(PresetsPageTest, APageThatCannotBeOpenedIsNeitherWrittenNorOpened) {
  WritePreset("a.q9r", 0.5f, 0.5f, 0.5f);
  fs::create_directory(Path("site/page.html"));  // a folder stands in the way
  EXPECT_FALSE(MakePresetsPage(Path("presets"), Path("site/page.html"), thumbnail_, hooks_));
  EXPECT_TRUE(opened_.empty());
  EXPECT_FALSE(fs::exists(Path("site/web_images/a.jpg")));
}

// Whoever may write into the images folder (a shared folder) cannot point the pictures at
// other files: links there are replaced, not followed, and an images folder that is a link is
// not used.
TEST_F(PresetsPageTest, LinksInTheImagesFolderAreReplacedNotFollowed) {
#ifdef _WIN32
  GTEST_SKIP() << "the standard library makes no links on Windows";
#endif
  WritePreset("a.q9r", 0.5f, 0.5f, 0.5f);
  WriteAll(Path("victim"), {'v'});
  fs::create_directories(Path("site/web_images"));
  fs::create_symlink(Path("victim"), Path("site/web_images/a.jpg"));
  fs::create_symlink(Path("victim"), Path("site/web_images/top.gif"));
  fs::create_directories(Path("linked/elsewhere"));
  fs::create_symlink("elsewhere", Path("linked/web_images"));
  EXPECT_TRUE(MakePresetsPage(Path("presets"), Path("site/page.html"), thumbnail_, hooks_));
  EXPECT_TRUE(MakePresetsPage(Path("presets"), Path("linked/page.html"), thumbnail_, hooks_));
  EXPECT_EQ(ReadAll(Path("victim")), std::vector<uint8_t>{'v'});
  for (const char* name : {"a.jpg", "top.gif"}) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Path(std::string("site/web_images/") + name)))) << name;
  }
  EXPECT_EQ(DecodeJpegFile(Path("site/web_images/a.jpg")).width, kThumbnailSize);
  EXPECT_TRUE(fs::is_empty(Path("linked/elsewhere")));
  EXPECT_TRUE(fs::exists(Path("linked/page.html")));
}

// Ctrl-C stops a page between pictures; the old page stays as it was and nothing is opened.
TEST_F(PresetsPageTest, ACancelledPageLeavesTheOldPage) {
  WritePreset("a.q9r", 0.5f, 0.5f, 0.5f);
  WriteAll(Path("site/page.html"), {'o', 'l', 'd'});
  FilterRecord record{};
  record.abortProc = []() -> Boolean { return true; };
  gRecord = &record;
  EXPECT_FALSE(MakePresetsPage(Path("presets"), Path("site/page.html"), thumbnail_, hooks_));
  gRecord = nullptr;
  EXPECT_EQ(ReadText(Path("site/page.html")), "old");
  EXPECT_TRUE(opened_.empty());
  EXPECT_EQ(busyCalls_, (std::vector<bool>{true, false}));
  for (const auto& entry : fs::directory_iterator(Path("site"))) {  // no fresh page left beside it
    EXPECT_TRUE(entry.path().filename() == "page.html" || entry.path().filename() == "web_images") << entry.path();
  }
}

TEST_F(PresetsPageTest, ASecondStartWhileOneRunsIsRefused) {
  WritePreset("a.q9r", 0.5f, 0.5f, 0.5f);
  bool inner = true;
  hooks_.busy = [&](bool busy) {
    if (busy) inner = MakePresetsPage(Path("presets"), Path("site/other.html"), thumbnail_, {});
  };
  EXPECT_TRUE(MakePresetsPage(Path("presets"), Path("site/page.html"), thumbnail_, hooks_));
  EXPECT_FALSE(inner);
  EXPECT_FALSE(fs::exists(Path("site/other.html")));
}

TEST(DotPictureSize, TheLongerSideBecomes300) {
  struct Case {
    int areaWidth, areaHeight, width, height;
  };
  const Case cases[] = {{1000, 500, 300, 150}, {500, 1000, 150, 300}, {300, 300, 300, 300},
                        {7, 3, 300, 128},       {2000, 3, 300, 1},      {0, 0, 1, 1}};
  for (const Case& c : cases) {
    const PictureSize size = DotPictureSize(c.areaWidth, c.areaHeight);
    EXPECT_EQ(size.width, c.width) << c.areaWidth << " x " << c.areaHeight;
    EXPECT_EQ(size.height, c.height) << c.areaWidth << " x " << c.areaHeight;
  }
}

// A filter run over a 1000 x 500 image, with the module's pointers set as while the dialog
// is open, and the state folder in the test's folder.
class DotsPageTest : public testing::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    fs::create_directory(Path("state"));
    fs::permissions(Path("state"), fs::perms::owner_all);
    vx::testing::SetEnv("VELLASTRIX_STATE_DIR", Path("state"));
    fs::create_directory(Path("site"));
    testing::TestImage image = testing::TestImage::Filled(1000, 500, 3, 8, 0);
    for (int y = 0; y < 500; ++y) {
      for (int x = 0; x < 1000; ++x) {
        image.SetSample(x, y, 0, x * 255 / 1000);
        image.SetSample(x, y, 1, y * 255 / 500);
        image.SetSample(x, y, 2, 90);
      }
    }
    host_.SetImage(image);
    run_.emplace(host_);
    ASSERT_EQ(run_->prepared, noErr);
    ASSERT_TRUE(PrepareStateThumbnail(gState->thumbnail));
    hooks_.open = [this](const std::string& path) { opened_.push_back(path); };
  }
  void TearDown() override {
    if (run_->prepared == noErr) ReleaseStateThumbnail(gState->thumbnail);
    run_.reset();
    vx::testing::UnsetEnv("VELLASTRIX_STATE_DIR");
    TempFolderTest::TearDown();
  }

  // Fills dot `dot` with settings of its own (a seed and a glue mode) and shows it filled.
  void FillDot(int dot, int32_t seed) {
    Settings s = *gSettings;
    s.randomSeed = seed;
    s.extraValue[18] = seed;
    FillThumbnail(gState->thumbnail, 0.3f, 0.3f, 0.3f);
    ASSERT_EQ(WriteSettingsFile(DotFilePath(dot), s, &gState->thumbnail), kSettingsOk);
    gState->dots.display[dot] = kDotFilled;
  }

  testing::TestHost host_;
  std::optional<testing::ModuleRun> run_;
  PageHooks hooks_;
  std::vector<std::string> opened_;
};

TEST_F(DotsPageTest, EachFilledDotIsRenderedAfreshAndTheParametersComeBack) {
  FillDot(0, 11);
  FillDot(2, 33);
  gState->dots.display[2] = kDotCurrent;
  FillDot(4, 55);
  gState->dots.display[4] = kDotEmpty;  // cleared: its file stays, but it is not shown
  gSettings->randomSeed = 77;
  gSettings->direction1[0] = 0.123f;  // a file keeps two decimals only
  gSettings->extraValue[18] = 5;      // a snapshot leaves this one out
  SetName(gSettings->settingsName, "my settings");
  const Settings before = *gSettings;

  ASSERT_TRUE(MakeMemoryDotsPage(Path("site/dots.html"), hooks_));
  const std::string page = ReadText(Path("site/dots.html"));
  EXPECT_EQ(PageShape(page),
            "<tr>PPEE</tr>\r\n<tr>SSSS</tr></table><br>\r\n</body></html>");
  EXPECT_TRUE(Contains(page, "Arial\">dot 1</font>"));
  EXPECT_TRUE(Contains(page, "Arial\">dot 3</font>"));
  EXPECT_FALSE(Contains(page, "dot 5"));
  EXPECT_TRUE(Contains(page, "<table id=\"Table_01\" width=\"306\" border=\"0\" cellspacing=\"0\" "
                             "cellpadding=\"0\" height=\"157\">"));
  EXPECT_TRUE(Contains(page, "<img src=\"web_images/dot%203.jpg\" alt=\"dot 3.jpg\" "
                             "width=\"300\" height=\"150\" border=\"0\">"));
  EXPECT_EQ(opened_, std::vector<std::string>{Path("site/dots.html")});

  // The parameters, the name and the run state are as they were; dot 25 holds them.
  EXPECT_EQ(std::memcmp(&before, gSettings, sizeof(Settings)), 0);
  EXPECT_EQ(run_->result, noErr);
  Settings scratch{};
  StateThumbnail unused;
  ASSERT_EQ(ReadSettingsFile(DotFilePath(kScratchDot), scratch, ReadMode::kFull, unused),
            kSettingsOk);
  EXPECT_EQ(scratch.randomSeed, 77);

  // Dot 3's picture is the render of dot 3's settings over the top-left 300 x 150 pixels.
  const testing::Decoded dot3 = DecodeJpegFile(Path("site/web_images/dot 3.jpg"));
  EXPECT_EQ(dot3.width, 300);
  EXPECT_EQ(dot3.height, 150);
  gSettings->randomSeed = 33;
  ImagePyramid& offscreen = gState->workspace->offscreen;
  ASSERT_TRUE(offscreen.Create(300, 150, PixelTypeForHost()));
  RenderIntoImage(offscreen);
  FileHandle file = kNoFile;
  ASSERT_EQ(OpenForWriting(Path("expected.jpg"), &file), kFileOk);
  MetadataRecord record;
  ResetMetadata(&record);
  ASSERT_EQ(WriteJpegFile(offscreen, file, 80, &record), kFileOk);
  Close(&file);
  offscreen.Release();
  EXPECT_EQ(ReadAll(Path("site/web_images/dot 3.jpg")), ReadAll(Path("expected.jpg")));
  EXPECT_NE(ReadAll(Path("site/web_images/dot 1.jpg")), ReadAll(Path("expected.jpg")));
}

TEST_F(DotsPageTest, WithoutAScratchDotTheParametersStillComeBack) {
  FillDot(1, 22);
  fs::create_directory(DotFilePath(kScratchDot));  // dot 25 can be neither written nor read
  gSettings->extraValue[18] = 5;
  const Settings before = *gSettings;
  ASSERT_TRUE(MakeMemoryDotsPage(Path("site/dots.html"), hooks_));
  EXPECT_EQ(std::memcmp(&before, gSettings, sizeof(Settings)), 0);
  EXPECT_EQ(DecodeJpegFile(Path("site/web_images/dot 2.jpg")).width, 300);
}

TEST_F(DotsPageTest, APageWithoutDotsHasTheHeadTheTableAndTheEndOnly) {
  ASSERT_TRUE(MakeMemoryDotsPage(Path("site/dots.html"), hooks_));
  const std::string page = ReadText(Path("site/dots.html"));
  EXPECT_FALSE(Contains(page, "<tr>"));
  const std::string tail =
      "<table width=\"100%\" border=\"0\" cellspacing=\"12\" cellpadding=\"0\" "
      "align=\"center\"></table><br>\r\n</body></html>";
  ASSERT_GE(page.size(), tail.size());
  EXPECT_EQ(page.substr(page.size() - tail.size()), tail);
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(Path("site/web_images"))) ++files;
  EXPECT_EQ(files, 4);  // the frame images
}

TEST_F(DotsPageTest, APictureThatCannotBeRenderedIsLeftEmptyAndItsCellStands) {
  FillDot(0, 11);
  fs::create_directory(Path("site/web_images"));
  WriteAll(Path("site/web_images/dot 1.jpg"), std::vector<uint8_t>(300, 1));  // an old picture
  Workspace* workspace = gState->workspace;
  gState->workspace = nullptr;  // no image can be made
  const bool written = MakeMemoryDotsPage(Path("site/dots.html"), hooks_);
  gState->workspace = workspace;
  ASSERT_TRUE(written);
  EXPECT_EQ(fs::file_size(Path("site/web_images/dot 1.jpg")), 0u);
  EXPECT_TRUE(Contains(ReadText(Path("site/dots.html")), "Arial\">dot 1</font>"));
}

}  // namespace
}  // namespace vx
