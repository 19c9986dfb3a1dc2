// The Windows form of the system services: processors, threads with a stack size, the private
// state folder in the system's temporary folder, the message box and the shell's open action.

#include "platform/win32_text.h"  // windows.h, before the system headers that need it

#include <aclapi.h>
#include <objbase.h>
#include <process.h>
#include <sddl.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <memory>
#include <vector>

#include "platform/file.h"
#include "platform/os.h"
#include "platform/system_shared.h"

namespace vx::os {

using win32::Narrow;
using win32::Wide;

long shared::SystemProcessorCount() { return static_cast<long>(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS)); }

long shared::ProcessId() { return static_cast<long>(GetCurrentProcessId()); }

bool shared::ProcessRuns(long pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;  // no such process
  DWORD code = 0;
  const bool runs = !GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
  CloseHandle(process);
  return runs;
}

namespace {

unsigned __stdcall RunThreadBody(void* arg) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
  (*body)();
  return 0;
}

// Starts a thread running body with a stack of at least stackBytes (the system rounds it up to
// its granularity); its handle, or null.
HANDLE CreateThreadWithStack(size_t stackBytes, std::function<void()> body) {
  auto* heapBody = new std::function<void()>(std::move(body));
  const uintptr_t thread = _beginthreadex(nullptr, static_cast<unsigned>(stackBytes), RunThreadBody, heapBody,
                                          STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == 0) {
    delete heapBody;
    return nullptr;
  }
  return reinterpret_cast<HANDLE>(thread);
}

}  // namespace

bool StartThread(size_t stackBytes, std::function<void()> body) {
  HANDLE thread = CreateThreadWithStack(stackBytes, std::move(body));
  if (thread == nullptr) return false;
  CloseHandle(thread);  // detached: nobody waits for it
  return true;
}

struct Thread::Handle {
  HANDLE thread;
};

Thread::Thread(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

Thread::~Thread() {
  if (handle_ == nullptr) return;
  WaitForSingleObject(handle_->thread, INFINITE);
  CloseHandle(handle_->thread);
}

std::unique_ptr<Thread> StartJoinableThread(size_t stackBytes, std::function<void()> body) {
  HANDLE thread = CreateThreadWithStack(stackBytes, std::move(body));
  if (thread == nullptr) return nullptr;
  return std::unique_ptr<Thread>(new Thread(std::make_unique<Thread::Handle>(Thread::Handle{thread})));
}

namespace {

// The security identifier of the user this process runs as, in a buffer of its own.
std::vector<unsigned char> UserSid() {
  std::vector<unsigned char> sid;
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return sid;
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    const PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    sid.resize(GetLengthSid(user));
    CopySid(static_cast<DWORD>(sid.size()), sid.data(), user);
  }
  CloseHandle(token);
  return sid;
}

std::wstring SidText(const std::vector<unsigned char>& sid) {
  wchar_t* text = nullptr;
  if (sid.empty() || !ConvertSidToStringSidW(const_cast<unsigned char*>(sid.data()), &text)) return {};
  std::wstring result = text;
  LocalFree(text);
  return result;
}

// The system's own accounts, which may reach every folder anyway.
bool IsSystemAccount(PSID sid) {
  return IsWellKnownSid(sid, WinLocalSystemSid) || IsWellKnownSid(sid, WinBuiltinAdministratorsSid);
}

// The attributes of the file or folder itself, a link not followed; INVALID_FILE_ATTRIBUTES
// when it cannot be reached.
DWORD OwnAttributes(const std::wstring& path) {
  HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return INVALID_FILE_ATTRIBUTES;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(handle, &info) != FALSE;
  CloseHandle(handle);
  return known ? info.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

// A real folder: no file, no link (nor any other reparse point).
bool IsPlainFolder(const std::wstring& path) {
  const DWORD attributes = OwnAttributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A folder this user owns, not a link (or any other reparse point), whose access list lets
// nobody else write into it (othersMayRead false: lets nobody else in at all).
bool IsPrivateFolder(const std::wstring& path, const std::vector<unsigned char>& user, bool othersMayRead) {
  if (!IsPlainFolder(path) || user.empty()) return false;
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                            &owner, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const PSID self = const_cast<unsigned char*>(user.data());
  // No access list at all lets everyone in.
  bool ok = owner != nullptr && EqualSid(owner, self) && dacl != nullptr;
  constexpr DWORD kWriting = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                             WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
  for (DWORD i = 0; ok && i < dacl->AceCount; ++i) {
    ACE_HEADER* header = nullptr;
    if (!GetAce(dacl, i, reinterpret_cast<void**>(&header))) {
      ok = false;
      break;
    }
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;
    auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
    const PSID who = &ace->SidStart;
    if (EqualSid(who, self) || IsSystemAccount(who)) continue;
    if (!othersMayRead || (ace->Mask & kWriting) != 0) ok = false;
  }
  LocalFree(descriptor);
  return ok;
}

// Creates a folder that only this user (and the system's own accounts) may reach.
void CreatePrivateFolder(const std::wstring& path, const std::vector<unsigned char>& user) {
  const std::wstring sid = SidText(user);
  if (sid.empty()) return;
  // A protected list (nothing inherited from the folder above): full control for this user,
  // for the system and for administrators, passed on to everything made inside.
  const std::wstring sddl = L"O:" + sid + L"D:P(A;OICI;FA;;;" + sid + L")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                            &attributes.lpSecurityDescriptor, nullptr)) {
    return;
  }
  CreateDirectoryW(path.c_str(), &attributes);
  LocalFree(attributes.lpSecurityDescriptor);
}

// The folder at `path` (UTF-8, no trailing separator), made private when missing (its missing
// parents as ordinary folders). An existing folder is never changed: one that others may write
// into (a shared temporary folder) holds a private subfolder of this user's instead. Empty
// when neither can be had safely.
std::string PrivateFolder(const std::string& path) {
  const std::vector<unsigned char> user = UserSid();
  for (size_t pos = 1; pos < path.size(); ++pos) {
    if (IsPathSeparator(path[pos]) && path[pos - 1] != ':') CreateDirectoryW(Wide(path.substr(0, pos)).c_str(), nullptr);
  }
  const std::wstring wide = Wide(path);
  if (wide.empty()) return {};
  CreatePrivateFolder(wide, user);
  if (!IsPlainFolder(wide)) return {};
  if (IsPrivateFolder(wide, user, true)) return path;
  const std::string own = path + "\\vellastrix-" + Narrow(SidText(user).c_str());
  CreatePrivateFolder(Wide(own), user);
  return IsPrivateFolder(Wide(own), user, false) ? own : std::string();
}

// The system's temporary folder, with its trailing separator.
std::string TemporaryFolder() {
  wchar_t buffer[MAX_PATH + 2];
  const DWORD n = GetTempPathW(MAX_PATH + 2, buffer);
  if (n == 0 || n > MAX_PATH + 1) return "C:\\Windows\\Temp\\";
  return Narrow(buffer);
}

}  // namespace

std::string StateFolder() {
  std::string folder;
  if (const char* over = std::getenv("VELLASTRIX_STATE_DIR"); over != nullptr && *over) {
    folder = over;
  } else {
    folder = TemporaryFolder() + "vellastrix";
  }
  while (folder.size() > 1 && IsPathSeparator(folder.back()) && folder[folder.size() - 2] != ':') folder.pop_back();
  folder = PrivateFolder(folder);
  if (folder.empty()) return folder;
  if (!IsPathSeparator(folder.back())) folder += '\\';
  shared::RememberStateFolder(folder);
  return folder;
}

void ShowMessageBox(const char* title, const char* text) {
  // A program with a console, a file or a pipe for its errors gets the text there (which also
  // keeps tests and batch runs from waiting for a click); a windowed host gets a box.
  const HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
  if (errors != nullptr && errors != INVALID_HANDLE_VALUE && GetFileType(errors) != FILE_TYPE_UNKNOWN) {
    std::fprintf(stderr, "%s: %s\n", title, text);
    return;
  }
  MessageBoxW(nullptr, Wide(text).c_str(), Wide(title).c_str(), MB_OK | MB_ICONINFORMATION | MB_TASKMODAL);
}

namespace {

bool EndsWithPage(const std::wstring& path) {
  std::wstring lower;
  for (const wchar_t c : path) lower += static_cast<wchar_t>(std::towlower(c));
  return lower.ends_with(L".html") || lower.ends_with(L".htm");
}

// What the shell may be asked to open: a web address (http or https, no control character
// or space in it) as it is, or the full path of an existing page file (.html or .htm) that
// is no folder and no link. Empty for anything else: the shell's open action runs programs
// and scripts, so no other name may reach it.
std::wstring OpenableTarget(const std::string& path) {
  const bool webAddress = path.rfind("https://", 0) == 0 || path.rfind("http://", 0) == 0;
  if (webAddress) {
    for (const char c : path) {
      if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F || c == '"') return {};
    }
    return Wide(path);
  }
  const std::wstring wide = Wide(path);
  if (wide.empty()) return {};
  wchar_t full[MAX_PATH];
  const DWORD n = GetFullPathNameW(wide.c_str(), MAX_PATH, full, nullptr);
  if (n == 0 || n >= MAX_PATH) return {};
  const DWORD attributes = GetFileAttributesW(full);
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0 ||
      !EndsWithPage(full)) {
    return {};
  }
  return full;
}

}  // namespace

bool OpenInBrowser(const std::string& path) {
  const std::wstring target = OpenableTarget(path);
  if (target.empty()) return false;
  if (const char* off = std::getenv("VELLASTRIX_NO_BROWSER"); off != nullptr && std::strcmp(off, "1") == 0) {
    return true;
  }
  // The shell's open action may use COM; it is started here for this thread if nobody did.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = target.c_str();
  info.nShow = SW_SHOWNORMAL;
  const bool started = ShellExecuteExW(&info) != FALSE;
  if (SUCCEEDED(com)) CoUninitialize();
  return started;
}

}  // namespace vx::os
