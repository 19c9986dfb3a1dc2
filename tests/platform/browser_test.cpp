// Opening a page in the browser: the path reaches the opener as one argument, untouched by any
// shell, and the tests' switch keeps the opener from starting at all.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/os.h"
#include "util/temp_folder.h"

namespace vx {
namespace {

class BrowserTest : public testing::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    // A stand-in opener first on the PATH: it records how many arguments it got and each of
    // them on a line of its own.
    const std::string fake = Path("xdg-open");
    std::ofstream(fake) << "#!/bin/sh\n"
                           "{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } >> '"
                        << Path("calls") << "'\n";
    chmod(fake.c_str(), 0755);
    const char* oldPath = getenv("PATH");
    savedPath_ = oldPath ? oldPath : "";
    setenv("PATH", (folder_ + ":" + savedPath_).c_str(), 1);
    unsetenv("VELLASTRIX_NO_BROWSER");
  }
  void TearDown() override {
    setenv("PATH", savedPath_.c_str(), 1);
    setenv("VELLASTRIX_NO_BROWSER", "1", 1);
    TempFolderTest::TearDown();
  }

  // The calls recorded so far, once `lines` lines have arrived (or after ten seconds).
  std::string WaitForCalls(int lines) {
    std::string text;
    for (int tries = 0; tries < 1000; ++tries) {
      std::ifstream in(Path("calls"));
      std::stringstream all;
      all << in.rdbuf();
      text = all.str();
      if (std::count(text.begin(), text.end(), '\n') >= lines) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return text;
  }

  std::string savedPath_;
};

TEST_F(BrowserTest, PassesThePathAsOneArgumentWithoutAShell) {
  const std::string page = Path("my page; $(touch pwned) `x` 'q' \"d\" & | > <.html");
  ASSERT_TRUE(os::OpenInBrowser(page));
  EXPECT_EQ(WaitForCalls(2), "1\n" + page + "\n");
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST_F(BrowserTest, MakesARelativePathAbsoluteSoItCannotPassForAnOption) {
  ASSERT_TRUE(os::OpenInBrowser("--help.html"));
  EXPECT_EQ(WaitForCalls(2),
            "1\n" + std::filesystem::current_path().string() + "/--help.html\n");
}

TEST_F(BrowserTest, AWebAddressGoesAsItIs) {
  ASSERT_TRUE(os::OpenInBrowser("https://vellastrix.example.org"));
  EXPECT_EQ(WaitForCalls(2), "1\nhttps://vellastrix.example.org\n");
}

TEST_F(BrowserTest, TheTestSwitchStartsNothing) {
  setenv("VELLASTRIX_NO_BROWSER", "1", 1);
  EXPECT_TRUE(os::OpenInBrowser(Path("first.html")));
  unsetenv("VELLASTRIX_NO_BROWSER");
  // The opener records only the second call.
  ASSERT_TRUE(os::OpenInBrowser(Path("second.html")));
  EXPECT_EQ(WaitForCalls(2), "1\n" + Path("second.html") + "\n");
}

TEST_F(BrowserTest, NoOpenerIsAFailure) {
  setenv("PATH", Path("nowhere").c_str(), 1);
  EXPECT_FALSE(os::OpenInBrowser(Path("page.html")));
}

}  // namespace
}  // namespace vx
