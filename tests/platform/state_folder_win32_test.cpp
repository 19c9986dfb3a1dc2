// The private state folder on Windows: in the system's temporary folder unless the
// environment names one, made owner-only when missing, never changed when it exists, a
// private subfolder inside a folder others may write into, and no links followed.

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/file.h"
#include "platform/os.h"
#include "test_system.h"

namespace vx {
namespace {

std::wstring Wide(const std::string& text) { return std::filesystem::path(text).wstring(); }

std::string UserSidText() {
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  unsigned char buffer[256];
  DWORD size = sizeof buffer;
  GetTokenInformation(token, TokenUser, buffer, size, &size);
  CloseHandle(token);
  char* text = nullptr;
  ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text);
  std::string result = text;
  LocalFree(text);
  return result;
}

// The folder's access list in the system's text form.
std::string AccessList(const std::string& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(Wide(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                            nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return "?";
  }
  wchar_t* text = nullptr;
  ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                       &text, nullptr);
  std::string result = std::filesystem::path(text).string();
  LocalFree(text);
  LocalFree(descriptor);
  return result;
}

// The first entry of the folder's list that lets in someone other than this user, the system or
// the administrators, in text form; empty when there is none.
std::string OthersLetIn(const std::string& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL dacl = nullptr;
  if (GetNamedSecurityInfoW(Wide(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                            nullptr, &descriptor) != ERROR_SUCCESS) {
    return "?";
  }
  std::string found = dacl == nullptr ? "no list: everyone" : "";
  for (DWORD i = 0; dacl != nullptr && found.empty() && i < dacl->AceCount; ++i) {
    ACE_HEADER* header = nullptr;
    GetAce(dacl, i, reinterpret_cast<void**>(&header));
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    const PSID who = &reinterpret_cast<ACCESS_ALLOWED_ACE*>(header)->SidStart;
    char* text = nullptr;
    ConvertSidToStringSidA(who, &text);
    const std::string sid = text;
    LocalFree(text);
    if (sid != UserSidText() && sid != "S-1-5-18" && sid != "S-1-5-32-544") found = sid;
  }
  LocalFree(descriptor);
  return found;
}

// Gives everyone full control of the folder (a shared folder, as C:\Windows\Temp is).
bool OpenToEveryone(const std::string& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;OICI;FA;;;WD)", SDDL_REVISION_1, &descriptor,
                                                            nullptr)) {
    return false;
  }
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
  const DWORD rc = SetNamedSecurityInfoW(const_cast<wchar_t*>(Wide(path).c_str()), SE_FILE_OBJECT,
                                         DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl, nullptr);
  LocalFree(descriptor);
  return rc == ERROR_SUCCESS;
}

// Makes a symbolic link; false unless one is then there (Wine reports links made and then
// shows nothing of that name).
bool MakeLink(const std::string& link, const std::string& target, bool folder) {
  const DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE | (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
  if (!CreateSymbolicLinkW(Wide(link).c_str(), Wide(target).c_str(), flags)) return false;
  const DWORD attributes = GetFileAttributesW(Wide(link).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

class StateFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testing::MakeTempFolder("vx-state");
    ASSERT_FALSE(root_.empty());
  }
  void TearDown() override {
    testing::UnsetEnv("VELLASTRIX_STATE_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  std::string StateAt(const std::string& path) {
    testing::SetEnv("VELLASTRIX_STATE_DIR", path);
    return os::StateFolder();
  }
  std::string root_;
};

TEST_F(StateFolderTest, MissingFolderIsMadeOwnerOnly) {
  const std::string state = root_ + "\\a\\b\\state";
  EXPECT_EQ(StateAt(state), state + "\\");
  // Full control for this user; nobody but the system's own accounts is let in besides.
  const std::string list = AccessList(state);
  EXPECT_NE(list.find("(A;OICI;FA;;;" + UserSidText() + ")"), std::string::npos) << list;
  EXPECT_EQ(OthersLetIn(state), "") << list;

  // Without the variable: a folder of that kind in the system's temporary folder.
  testing::UnsetEnv("VELLASTRIX_STATE_DIR");
  const std::string standard = os::StateFolder();
  EXPECT_EQ(standard, std::filesystem::temp_directory_path().string() + "vellastrix\\");
  EXPECT_TRUE(os::IsFolder(standard.c_str()));
}

TEST_F(StateFolderTest, ExistingFoldersAreNeverChanged) {
  // One of ours, made as any folder is, is used as it is.
  const std::string plain = root_ + "\\plain";
  ASSERT_TRUE(std::filesystem::create_directory(plain));
  const std::string plainList = AccessList(plain);
  EXPECT_EQ(StateAt(plain), plain + "\\");
  EXPECT_EQ(AccessList(plain), plainList);

  // A folder everyone may write into keeps its list; a private subfolder serves.
  const std::string shared = root_ + "\\shared";
  ASSERT_TRUE(std::filesystem::create_directory(shared));
  ASSERT_TRUE(OpenToEveryone(shared));
  const std::string sharedList = AccessList(shared);
  const std::string own = shared + "\\vellastrix-" + UserSidText();
  EXPECT_EQ(StateAt(shared), own + "\\");
  EXPECT_EQ(AccessList(shared), sharedList);

  // That subfolder, once open to others, is refused and left as it is.
  ASSERT_TRUE(OpenToEveryone(own));
  const std::string ownList = AccessList(own);
  EXPECT_EQ(StateAt(shared), "");
  EXPECT_EQ(AccessList(own), ownList);
}

TEST_F(StateFolderTest, FilesAndLinksAreRefused) {
  std::ofstream(root_ + "\\file") << "x";
  EXPECT_EQ(StateAt(root_ + "\\file"), "");
  ASSERT_TRUE(std::filesystem::create_directory(root_ + "\\real"));
  if (!MakeLink(root_ + "\\link", root_ + "\\real", true)) {
    GTEST_SKIP() << "no link to a folder can be made here; the file was refused";
  }
  EXPECT_EQ(StateAt(root_ + "\\link"), "");
}

TEST_F(StateFolderTest, FilesInsideAreNotReachedThroughLinks) {
  const std::string state = StateAt(root_ + "\\state");
  ASSERT_FALSE(state.empty());
  std::ofstream(root_ + "\\elsewhere") << "not settings";
  if (!MakeLink(state + "cached.q9r", root_ + "\\elsewhere", false)) {
    GTEST_SKIP() << "no link to a file can be made here";
  }
  EXPECT_EQ(os::OpenFileForReading((state + "cached.q9r").c_str()), os::kNoFile);
}

}  // namespace
}  // namespace vx
