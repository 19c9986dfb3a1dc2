// Opening a page on Windows goes through the shell's open action, which also runs programs and
// scripts: only a web address or an existing page file may reach it. The tests' switch
// (VELLASTRIX_NO_BROWSER=1, set for every test) keeps the shell from being asked at all, after
// the name has been checked.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/os.h"
#include "util/temp_folder.h"

namespace vx {
namespace {

class BrowserTest : public testing::TempFolderTest {};

TEST_F(BrowserTest, OnlyWebAddressesAndExistingPagesAreOpened) {
  for (const char* name : {"page.html", "PAGE.HTM", "run.bat", "tool.exe", "page.html.lnk", "notes.txt"}) {
    WriteAll(Path(name), {'x'});
  }
  std::filesystem::create_directory(Path("site.html"));
  std::filesystem::current_path(folder_);
  const struct {
    std::string target;
    bool opened;
  } cases[] = {
      {Path("page.html"), true},
      {"page.html", true},  // made absolute
      {Path("PAGE.HTM"), true},
      {"https://vellastrix.example.org", true},
      {"http://vellastrix.example.org/guide?a=1&b=2", true},
      {Path("missing.html"), false},
      {Path("run.bat"), false},
      {Path("tool.exe"), false},
      {Path("page.html.lnk"), false},
      {Path("notes.txt"), false},
      {Path("site.html"), false},  // a folder
      {"calc", false},
      {"ftp://vellastrix.example.org", false},
      {"file:///C:/Windows/System32/calc.exe", false},
      {"javascript:alert(1)", false},
      {"https://vellastrix.example.org/a b", false},
      {"https://vellastrix.example.org/\"x", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(os::OpenInBrowser(c.target), c.opened) << c.target;
  std::filesystem::current_path(std::filesystem::temp_directory_path());
}

}  // namespace
}  // namespace vx
