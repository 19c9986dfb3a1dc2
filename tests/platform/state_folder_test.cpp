// The private state folder: made when missing, never changed when it exists, a private
// subfolder inside a folder others may write into, and no links followed to files inside it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/file.h"
#include "platform/os.h"

namespace vx {
namespace {

class StateFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "vx-state-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    const char* old = std::getenv("VELLASTRIX_STATE_DIR");
    if (old != nullptr) saved_ = old;
  }
  void TearDown() override {
    if (saved_.empty()) unsetenv("VELLASTRIX_STATE_DIR");
    else setenv("VELLASTRIX_STATE_DIR", saved_.c_str(), 1);
    std::filesystem::remove_all(root_);
  }
  static mode_t Mode(const std::string& path) {
    struct stat info {};
    lstat(path.c_str(), &info);
    return info.st_mode & 07777;
  }
  std::string StateAt(const std::string& path) {
    setenv("VELLASTRIX_STATE_DIR", path.c_str(), 1);
    return os::StateFolder();
  }
  std::string root_, saved_;
};

TEST_F(StateFolderTest, MissingFolderIsMadePrivate) {
  EXPECT_EQ(StateAt(root_ + "/a/b/state"), root_ + "/a/b/state/");
  EXPECT_EQ(Mode(root_ + "/a/b/state"), 0700u);
}

TEST_F(StateFolderTest, ExistingFoldersAreNeverChanged) {
  // One of ours that others may read but not write is used as it is.
  mkdir((root_ + "/readable").c_str(), 0755);
  chmod((root_ + "/readable").c_str(), 0755);
  EXPECT_EQ(StateAt(root_ + "/readable"), root_ + "/readable/");
  EXPECT_EQ(Mode(root_ + "/readable"), 0755u);

  // A shared, sticky, world-writable folder keeps its mode; a private subfolder serves.
  mkdir((root_ + "/shared").c_str(), 0777);
  chmod((root_ + "/shared").c_str(), 01777);
  const std::string own = root_ + "/shared/vellastrix-" + std::to_string(geteuid());
  EXPECT_EQ(StateAt(root_ + "/shared"), own + "/");
  EXPECT_EQ(Mode(root_ + "/shared"), 01777u);
  EXPECT_EQ(Mode(own), 0700u);

  // That subfolder, made beforehand by someone else or open to others, is refused.
  chmod(own.c_str(), 0777);
  EXPECT_EQ(StateAt(root_ + "/shared"), "");
  EXPECT_EQ(Mode(own), 0777u);
  if (geteuid() == 0) {
    chmod(own.c_str(), 0700);
    ASSERT_EQ(chown(own.c_str(), 65534, 65534), 0);
    EXPECT_EQ(StateAt(root_ + "/shared"), "");
  }
}

TEST_F(StateFolderTest, LinksAndFilesAreRefused) {
  mkdir((root_ + "/real").c_str(), 0700);
  symlink((root_ + "/real").c_str(), (root_ + "/link").c_str());
  EXPECT_EQ(StateAt(root_ + "/link"), "");
  std::ofstream(root_ + "/file") << "x";
  EXPECT_EQ(StateAt(root_ + "/file"), "");
}

TEST_F(StateFolderTest, FilesInsideAreNotReachedThroughLinks) {
  const std::string state = StateAt(root_ + "/state");
  ASSERT_FALSE(state.empty());
  std::ofstream(root_ + "/elsewhere") << "not settings";
  symlink((root_ + "/elsewhere").c_str(), (state + "cached.q9r").c_str());
  EXPECT_EQ(os::OpenFileForReading((state + "cached.q9r").c_str()), os::kNoFile);
  // Outside the state folder a link is followed as usual.
  symlink((root_ + "/elsewhere").c_str(), (root_ + "/preset.q9r").c_str());
  const os::FileHandle file = os::OpenFileForReading((root_ + "/preset.q9r").c_str());
  EXPECT_NE(file, os::kNoFile);
  os::CloseFile(file);
}

}  // namespace
}  // namespace vx
