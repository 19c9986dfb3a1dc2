// The Windows form of the file services. Paths are UTF-8 and go to the system's wide calls as
// UTF-16; files are binary and their offsets 64-bit. A FileHandle is a C runtime descriptor
// that wraps the system's handle, so that the callers keep one type on every system. A file
// opened here may be read, written and renamed over by others at the same time, as on Linux.

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/file.h"
#include "platform/os.h"
#include "platform/system_shared.h"
#include "platform/win32_text.h"

namespace vx::os {

using win32::Narrow;
using win32::Wide;

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE SystemHandle(FileHandle file) {
  return file < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(file));
}

// A descriptor for the handle (which it then owns), or kNoFile (the handle closed).
FileHandle Adopt(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE) return kNoFile;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  if (fd < 0) CloseHandle(handle);
  return fd < 0 ? kNoFile : fd;
}

bool IsLink(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Opens a regular file only (a folder, pipe or device found among presets must not hang or feed
// the readers); in the state folder a link is refused, never followed.
FileHandle OpenRegularFile(const char* path, DWORD access, DWORD disposition) {
  const std::wstring wide = Wide(path);
  if (wide.empty()) return kNoFile;
  const bool noLinks = InStateFolder(path);
  HANDLE handle = CreateFileW(wide.c_str(), access, kShareAll, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL | (noLinks ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
  if (handle == INVALID_HANDLE_VALUE) return kNoFile;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      (noLinks && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)) {
    CloseHandle(handle);
    return kNoFile;
  }
  return Adopt(handle);
}

}  // namespace

FileHandle OpenFileForReading(const char* path) { return OpenRegularFile(path, GENERIC_READ, OPEN_EXISTING); }

FileHandle OpenFileForWriting(const char* path) { return OpenRegularFile(path, GENERIC_WRITE, OPEN_ALWAYS); }

void CloseFile(FileHandle file) {
  if (file >= 0) _close(file);
}

int64_t ReadFile(FileHandle file, void* data, size_t count) {
  const HANDLE handle = SystemHandle(file);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  auto* bytes = static_cast<unsigned char*>(data);
  size_t done = 0;
  while (done < count) {
    const DWORD part = static_cast<DWORD>(std::min<size_t>(count - done, 1u << 30));
    DWORD n = 0;
    if (!::ReadFile(handle, bytes + done, part, &n, nullptr)) {
      if (GetLastError() == ERROR_BROKEN_PIPE) break;  // the writer's end closed: the end of the data
      return -1;
    }
    if (n == 0) break;
    done += n;
  }
  return static_cast<int64_t>(done);
}

bool WriteFile(FileHandle file, const void* data, size_t count) {
  const HANDLE handle = SystemHandle(file);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const auto* bytes = static_cast<const unsigned char*>(data);
  size_t done = 0;
  while (done < count) {
    const DWORD part = static_cast<DWORD>(std::min<size_t>(count - done, 1u << 30));
    DWORD n = 0;
    if (!::WriteFile(handle, bytes + done, part, &n, nullptr) || n == 0) return false;
    done += n;
  }
  return true;
}

bool CutFile(FileHandle file) {
  const HANDLE handle = SystemHandle(file);
  if (handle == INVALID_HANDLE_VALUE) return false;
  if (GetFileType(handle) != FILE_TYPE_DISK) return true;  // a stream has no end to set
  return SetEndOfFile(handle) != FALSE;
}

int64_t FilePosition(FileHandle file) {
  LARGE_INTEGER position{};
  if (!SetFilePointerEx(SystemHandle(file), LARGE_INTEGER{}, &position, FILE_CURRENT)) return -1;
  return position.QuadPart;
}

bool SeekFile(FileHandle file, int64_t position) {
  LARGE_INTEGER to{};
  to.QuadPart = position;
  return position >= 0 && SetFilePointerEx(SystemHandle(file), to, nullptr, FILE_BEGIN) != FALSE;
}

bool SyncFile(FileHandle file) { return FlushFileBuffers(SystemHandle(file)) != FALSE; }

bool CreateFolder(const char* path) {
  const std::wstring wide = Wide(path);
  return !wide.empty() && CreateDirectoryW(wide.c_str(), nullptr) != FALSE;
}

namespace {

// Calls found(name, isFolder) for each entry of the folder other than "." and "..".
template <typename Found>
bool EachEntry(const std::wstring& folder, Found found) {
  if (folder.empty()) return false;
  std::wstring pattern = folder;
  if (!IsPathSeparator(static_cast<char>(pattern.back()))) pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW entry{};
  HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return false;
  do {
    const std::wstring name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    found(name, (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return true;
}

}  // namespace

std::vector<FolderEntry> ListFolder(const char* path) {
  std::vector<FolderEntry> entries;
  EachEntry(Wide(path), [&](const std::wstring& name, bool isFolder) { entries.push_back({Narrow(name.c_str()), isFolder}); });
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return entries;
}

bool RenameFile(const char* from, const char* to) {
  const std::wstring a = Wide(from), b = Wide(to);
  return !a.empty() && !b.empty() && MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool RemoveFile(const char* path) {
  const std::wstring wide = Wide(path);
  return !wide.empty() && DeleteFileW(wide.c_str()) != FALSE;
}

bool FileExists(const char* path) {
  const std::wstring wide = Wide(path);
  return !wide.empty() && GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsFolder(const char* path) {
  const std::wstring wide = Wide(path);
  if (wide.empty()) return false;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsReadOnly(const char* path) {
  const std::wstring wide = Wide(path);
  if (wide.empty()) return false;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return true;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  // Otherwise read-only when this process may not open it for writing (sharing apart).
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_ACCESS_DENIED;
  CloseHandle(handle);
  return false;
}

namespace {

// A full path as the system gives it back, without its "\\?\" prefix.
std::string PlainPath(const std::wstring& path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return "\\\\" + Narrow(path.c_str() + 8);
  if (path.rfind(L"\\\\?\\", 0) == 0) return Narrow(path.c_str() + 4);
  return Narrow(path.c_str());
}

// The full path of an open file or folder, through any links that led to it.
std::string FinalPath(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
  if (n >= path.size()) {
    path.resize(n + 1);
    n = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
  }
  if (n == 0 || n >= path.size()) return {};
  path.resize(n);
  return PlainPath(path);
}

std::string SystemReason(const char* what) {
  wchar_t* text = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 GetLastError(), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason = Narrow(text);
  LocalFree(text);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) reason.pop_back();
  return std::string(what) + ": " + (reason.empty() ? "system error" : reason);
}

}  // namespace

std::string ResolveWriteTarget(const std::string& path, WriteTarget* target) {
  *target = WriteTarget{};
  target->path = path;
  const std::wstring wide = Wide(path);
  if (wide.empty()) return "cannot write: the name is not valid UTF-8";
  // Opened for its attributes only, through links, so that the file at the end is described.
  HANDLE handle = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return {};  // a new file
    return SystemReason("cannot write");
  }
  std::string reason;
  const DWORD type = GetFileType(handle);
  BY_HANDLE_FILE_INFORMATION info{};
  if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
    target->exists = true;
    target->inPlace = true;
  } else if (!GetFileInformationByHandle(handle, &info)) {
    reason = SystemReason("cannot write");
  } else {
    target->exists = true;
    target->mode = info.dwFileAttributes;
    target->device = info.dwVolumeSerialNumber;
    target->inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) reason = "it is a folder";
    if (const std::string final = FinalPath(handle); !final.empty()) target->path = final;
  }
  CloseHandle(handle);
  return reason;
}

FileHandle OpenInPlace(const WriteTarget& target) {
  const std::wstring wide = Wide(target.path);
  if (wide.empty()) return kNoFile;
  return Adopt(CreateFileW(wide.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
}

namespace {

// Removes the fresh files left for `name` in the folder by runs that no longer run.
void RemoveStaleUniqueFiles(const std::wstring& folder, const std::string& name) {
  std::vector<std::wstring> stale;
  EachEntry(folder, [&](const std::wstring& entry, bool isFolder) {
    if (!isFolder && shared::IsStaleUniqueName(Narrow(entry.c_str()), name)) stale.push_back(entry);
  });
  for (const std::wstring& entry : stale) DeleteFileW((folder + L'\\' + entry).c_str());
}

// The full path of an open folder (FileHandle), as UTF-16.
std::wstring FolderPath(FileHandle folder) {
  const HANDLE handle = SystemHandle(folder);
  return handle == INVALID_HANDLE_VALUE ? std::wstring() : Wide(FinalPath(handle));
}

// The folder, held open so that it cannot be renamed or removed while the files are written.
FileHandle OpenFolder(const std::wstring& path) {
  if (path.empty()) return kNoFile;
  HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return kNoFile;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    CloseHandle(handle);
    return kNoFile;
  }
  return Adopt(handle);
}

void CloseFolder(FileReplacement* r) {
  if (r->ownFolder && r->folder != kNoFile) CloseFile(r->folder);
  r->folder = kNoFile;
  r->ownFolder = false;
}

bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos;
}

}  // namespace

std::string FreshName(const std::string& path) {
  RemoveStaleUniqueFiles(Wide(shared::FolderOf(path)), shared::NameOf(path));
  return shared::UniqueName(path);
}

FileHandle OpenFolderForWriting(const std::string& path) {
  const std::wstring wide = Wide(path);
  if (wide.empty()) return kNoFile;
  CreateDirectoryW(wide.c_str(), nullptr);
  return OpenFolder(wide);
}

bool BeginReplaceIn(FileHandle folder, const std::string& name, FileReplacement* replacement) {
  *replacement = FileReplacement{};
  const std::wstring folderPath = FolderPath(folder);
  if (folderPath.empty() || !IsPlainName(name)) return false;
  const std::wstring target = folderPath + L'\\' + Wide(name);
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && !IsLink(attributes)) {
    // A folder or device of that name is refused, and so is a read-only file.
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_READONLY)) != 0) return false;
    if (IsReadOnly(Narrow(target.c_str()).c_str())) return false;
  }
  replacement->folder = folder;
  replacement->name = name;
  // The system has no file without a name: the fresh file gets a unique one at once, which
  // the next replacement removes should this run not get to finish it.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string unique = shared::UniqueName(name);
    HANDLE handle = CreateFileW((folderPath + L'\\' + Wide(unique)).c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      replacement->file = Adopt(handle);
      if (replacement->file != kNoFile) replacement->temporary = std::move(unique);
      break;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  return replacement->file != kNoFile;
}

bool BeginReplace(const std::string& path, FileReplacement* replacement) {
  std::string target;
  if (!shared::ReplacementTarget(path, replacement, &target)) return false;
  if (replacement->inPlace) return true;
  // The fresh file sits beside the target, so that the rename stays within one volume.
  const std::wstring folderPath = Wide(shared::FolderOf(target));
  const FileHandle folder = OpenFolder(folderPath);
  if (folder == kNoFile) return false;
  RemoveStaleUniqueFiles(folderPath, shared::NameOf(target));
  if (!BeginReplaceIn(folder, shared::NameOf(target), replacement)) {
    CloseFile(folder);
    return false;
  }
  replacement->ownFolder = true;
  return true;
}

bool CommitReplace(FileReplacement* replacement) {
  if (replacement->file == kNoFile) return false;
  if (replacement->inPlace) {
    const bool closed = _close(replacement->file) == 0;
    replacement->file = kNoFile;
    return closed && !replacement->failed;
  }
  bool ok = !replacement->failed && (!replacement->sync || SyncFile(replacement->file));
  CloseFile(replacement->file);
  replacement->file = kNoFile;
  const std::wstring folder = FolderPath(replacement->folder);
  const std::wstring fresh = folder + L'\\' + Wide(replacement->temporary);
  // One step that replaces an existing file (or a link of that name) and reaches the storage
  // before it returns.
  ok = ok && !folder.empty() &&
       MoveFileExW(fresh.c_str(), (folder + L'\\' + Wide(replacement->name)).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
  if (!ok) DeleteFileW(fresh.c_str());
  CloseFolder(replacement);
  return ok;
}

void AbandonReplace(FileReplacement* replacement) {
  if (replacement->file == kNoFile) return;
  CloseFile(replacement->file);
  replacement->file = kNoFile;
  if (!replacement->inPlace && !replacement->temporary.empty()) {
    DeleteFileW((FolderPath(replacement->folder) + L'\\' + Wide(replacement->temporary)).c_str());
  }
  CloseFolder(replacement);
}

}  // namespace vx::os
