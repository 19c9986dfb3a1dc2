#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/os.h"
#include "platform/system_shared.h"

namespace vx::os {

namespace {

// Retries a system call that was interrupted by a signal.
template <typename Call>
auto Retry(Call call) {
  auto result = call();
  while (result == -1 && errno == EINTR) result = call();
  return result;
}

// Opens without blocking, keeps the descriptor only for a regular file (a pipe or device
// found in a folder of presets must not hang or feed the readers), then makes it blocking.
FileHandle OpenRegularFile(const char* path, int flags) {
  if (path == nullptr || *path == '\0') return kNoFile;
  if (InStateFolder(path)) flags |= O_NOFOLLOW;
  const int fd = Retry([&] { return open(path, flags | O_NONBLOCK | O_CLOEXEC, 0666); });
  if (fd < 0) return kNoFile;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(fd);
    return kNoFile;
  }
  return fd;
}

}  // namespace

FileHandle OpenFileForReading(const char* path) { return OpenRegularFile(path, O_RDONLY); }

FileHandle OpenFileForWriting(const char* path) { return OpenRegularFile(path, O_WRONLY | O_CREAT); }

void CloseFile(FileHandle file) {
  if (file >= 0) close(file);
}

int64_t ReadFile(FileHandle file, void* data, size_t count) {
  auto* bytes = static_cast<unsigned char*>(data);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = Retry([&] { return read(file, bytes + done, count - done); });
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

bool WriteFile(FileHandle file, const void* data, size_t count) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = Retry([&] { return write(file, bytes + done, count - done); });
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool CutFile(FileHandle file) {
  struct stat info {};
  if (fstat(file, &info) == 0 && !S_ISREG(info.st_mode)) return true;  // a stream has no end to set
  const off_t position = lseek(file, 0, SEEK_CUR);
  if (position < 0) return false;
  return Retry([&] { return ftruncate(file, position); }) == 0;
}

int64_t FilePosition(FileHandle file) { return static_cast<int64_t>(lseek(file, 0, SEEK_CUR)); }

bool SeekFile(FileHandle file, int64_t position) {
  return position >= 0 && lseek(file, static_cast<off_t>(position), SEEK_SET) == position;
}

bool SyncFile(FileHandle file) { return Retry([&] { return fsync(file); }) == 0; }

bool CreateFolder(const char* path) {
  return path != nullptr && *path != '\0' && mkdir(path, 0777) == 0;
}

std::vector<FolderEntry> ListFolder(const char* path) {
  std::vector<FolderEntry> entries;
  if (path == nullptr || *path == '\0') return entries;
  DIR* folder = opendir(path);
  if (folder == nullptr) return entries;
  std::string base = path;
  if (base.back() != '/') base += '/';
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    const bool isFolder = stat((base + name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    entries.push_back({name, isFolder});
  }
  closedir(folder);
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return entries;
}

bool RenameFile(const char* from, const char* to) {
  return from != nullptr && to != nullptr && rename(from, to) == 0;
}

bool RemoveFile(const char* path) { return path != nullptr && unlink(path) == 0; }

bool FileExists(const char* path) { return path != nullptr && access(path, F_OK) == 0; }

bool IsFolder(const char* path) {
  struct stat info {};
  return path != nullptr && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsReadOnly(const char* path) {
  struct stat info {};
  if (path == nullptr || stat(path, &info) != 0) return false;
  // No write permission bits at all is the file's own read-only mark, which holds even for a
  // privileged user; otherwise the file is read-only when this process may not write it.
  return (info.st_mode & 0222) == 0 || access(path, W_OK) != 0;
}

namespace {

std::string SystemReason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The program's own descriptor that a /proc/self/fd/N name stands for, or -1.
int OwnDescriptor(const std::string& path) {
  for (const std::string& prefix : {std::string("/proc/self/fd/"), "/proc/" + std::to_string(getpid()) + "/fd/"}) {
    if (path.rfind(prefix, 0) != 0) continue;
    const std::string number = path.substr(prefix.size());
    if (number.empty() || number.size() > 6 || !std::all_of(number.begin(), number.end(), ::isdigit)) return -1;
    return std::stoi(number);
  }
  return -1;
}

void Describe(const struct stat& info, WriteTarget* target) {
  target->exists = true;
  target->mode = info.st_mode;
  target->owner = info.st_uid;
  target->group = info.st_gid;
  target->device = info.st_dev;
  target->inode = info.st_ino;
}

}  // namespace

std::string ResolveWriteTarget(const std::string& path, WriteTarget* target) {
  namespace fs = std::filesystem;
  fs::path p = path;
  for (int hop = 0; hop < 40; ++hop) {
    *target = WriteTarget{};
    target->path = p.string();
    struct stat info {};
    if (const int fd = OwnDescriptor(target->path); fd >= 0) {
      if (fstat(fd, &info) != 0) return SystemReason("cannot write");
      Describe(info, target);
      target->inPlace = true;
      target->descriptor = fd;
      return {};
    }
    if (lstat(target->path.c_str(), &info) != 0) {
      if (errno == ENOENT) return {};  // a new file
      return SystemReason("cannot write");
    }
    if (S_ISLNK(info.st_mode)) {
      std::error_code ec;
      const fs::path next = fs::read_symlink(p, ec);
      if (ec) return "cannot write: " + ec.message();
      p = next.is_absolute() ? next : p.parent_path() / next;
      continue;
    }
    Describe(info, target);
    if (S_ISDIR(info.st_mode)) return "it is a folder";
    if (S_ISBLK(info.st_mode)) return "it is a block device; nothing is written over one";
    if (S_ISSOCK(info.st_mode)) return "it is a socket";
    target->inPlace = !S_ISREG(info.st_mode);
    return {};
  }
  return "cannot write: too many levels of links";
}

FileHandle OpenInPlace(const WriteTarget& target) {
  if (target.descriptor >= 0) return Retry([&] { return fcntl(target.descriptor, F_DUPFD_CLOEXEC, 0); });
  return Retry([&] { return open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC); });
}

namespace {

using shared::FolderOf;
using shared::NameOf;
using shared::UniqueName;

// Removes the files UniqueName made from `name` in the folder for processes that no longer
// exist: they cannot finish them (one we may not signal is alive).
void RemoveStaleUniqueFiles(FileHandle folder, const std::string& name) {
  const int copy = fcntl(folder, F_DUPFD_CLOEXEC, 0);
  DIR* dir = copy >= 0 ? fdopendir(copy) : nullptr;
  if (dir == nullptr) {
    if (copy >= 0) close(copy);
    return;
  }
  while (const dirent* entry = readdir(dir)) {
    if (shared::IsStaleUniqueName(entry->d_name, name)) unlinkat(folder, entry->d_name, 0);
  }
  closedir(dir);
}

// Gives the fresh file a unique name in its folder, unless it has one.
bool NameFreshFile(FileReplacement* r) {
  if (!r->temporary.empty()) return true;
  const std::string self = "/proc/self/fd/" + std::to_string(r->file);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = UniqueName(r->name);
    if (linkat(AT_FDCWD, self.c_str(), r->folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      r->temporary = std::move(name);
      return true;
    }
    if (errno != EEXIST) break;
  }
  return false;
}

void CloseFolder(FileReplacement* r) {
  if (r->ownFolder && r->folder != kNoFile) close(r->folder);
  r->folder = kNoFile;
  r->ownFolder = false;
}

}  // namespace

std::string FreshName(const std::string& path) {
  const FileHandle folder = Retry([&] { return open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (folder != kNoFile) {
    RemoveStaleUniqueFiles(folder, NameOf(path));
    close(folder);
  }
  return UniqueName(path);
}

FileHandle OpenFolderForWriting(const std::string& path) {
  if (path.empty()) return kNoFile;
  mkdir(path.c_str(), 0777);
  return Retry([&] { return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
}

bool BeginReplaceIn(FileHandle folder, const std::string& name, FileReplacement* replacement) {
  *replacement = FileReplacement{};
  if (folder == kNoFile || name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    return false;
  }
  struct stat info {};
  const bool exists = fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) return false;
  // No write permission bits at all is the file's own read-only mark, which holds even for a
  // privileged user; otherwise the file is read-only when this process may not write it.
  if (exists && S_ISREG(info.st_mode) &&
      ((info.st_mode & 0222) == 0 || faccessat(folder, name.c_str(), W_OK, AT_SYMLINK_NOFOLLOW) != 0)) {
    return false;
  }
  replacement->folder = folder;
  replacement->name = name;
  replacement->file = Retry([&] { return openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666); });
  if (replacement->file == kNoFile) RemoveStaleUniqueFiles(folder, name);
  for (int attempt = 0; replacement->file == kNoFile && attempt < 100; ++attempt) {
    std::string unique = UniqueName(name);
    replacement->file = Retry([&] {
      return openat(folder, unique.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    });
    if (replacement->file != kNoFile) replacement->temporary = std::move(unique);
    if (replacement->file == kNoFile && errno != EEXIST) break;
  }
  if (replacement->file == kNoFile) return false;
  if (exists && S_ISREG(info.st_mode)) fchmod(replacement->file, info.st_mode & 07777);
  return true;
}

bool BeginReplace(const std::string& path, FileReplacement* replacement) {
  std::string target;
  if (!shared::ReplacementTarget(path, replacement, &target)) return false;
  if (replacement->inPlace) return true;
  // The fresh file sits beside the target, so that the rename stays within one file system.
  const FileHandle folder = Retry([&] { return open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (folder == kNoFile) return false;
  RemoveStaleUniqueFiles(folder, NameOf(target));
  if (!BeginReplaceIn(folder, NameOf(target), replacement)) {
    close(folder);
    return false;
  }
  replacement->ownFolder = true;
  return true;
}

bool CommitReplace(FileReplacement* replacement) {
  if (replacement->file == kNoFile) return false;
  if (replacement->inPlace) {
    const bool closed = close(replacement->file) == 0;
    replacement->file = kNoFile;
    return closed && !replacement->failed;
  }
  bool ok = !replacement->failed && (!replacement->sync || SyncFile(replacement->file)) && NameFreshFile(replacement);
  CloseFile(replacement->file);
  replacement->file = kNoFile;
  ok = ok && renameat(replacement->folder, replacement->temporary.c_str(), replacement->folder,
                      replacement->name.c_str()) == 0;
  if (!ok && !replacement->temporary.empty()) unlinkat(replacement->folder, replacement->temporary.c_str(), 0);
  CloseFolder(replacement);
  return ok;
}

void AbandonReplace(FileReplacement* replacement) {
  if (replacement->file == kNoFile) return;
  CloseFile(replacement->file);
  replacement->file = kNoFile;
  if (!replacement->inPlace && !replacement->temporary.empty()) {
    unlinkat(replacement->folder, replacement->temporary.c_str(), 0);
  }
  CloseFolder(replacement);
}

}  // namespace vx::os
