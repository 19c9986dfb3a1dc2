#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/os.h"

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

namespace {

std::atomic<unsigned> uniqueCounter{0};

// prefix + ".PID-N.tmp" for the next N.
std::string UniqueName(const std::string& prefix) {
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, ".%ld-%u.tmp", static_cast<long>(getpid()),
                uniqueCounter.fetch_add(1));
  return prefix + suffix;
}

// The process id in a name made by UniqueName from `prefix`, or 0 when it is not one.
long OwnerOfUniqueName(const std::string& name, const std::string& prefix) {
  if (name.size() <= prefix.size() + 1 || name.compare(0, prefix.size(), prefix) != 0 ||
      name[prefix.size()] != '.' || !name.ends_with(".tmp")) {
    return 0;
  }
  char* end = nullptr;
  const long pid = std::strtol(name.c_str() + prefix.size() + 1, &end, 10);
  return end != nullptr && *end == '-' && pid > 0 ? pid : 0;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

FileHandle CreateUniqueFile(const std::string& prefix, std::string* path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = UniqueName(prefix);
    const int fd = Retry(
        [&] { return open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
    if (fd >= 0) {
      if (path != nullptr) *path = std::move(name);
      return fd;
    }
    if (errno != EEXIST) break;
  }
  return kNoFile;
}

FileHandle CreateUnnamedFile(const std::string& besidePath) {
  const std::string folder = FolderOf(besidePath);
  return Retry([&] { return open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666); });
}

bool NameUnnamedFile(FileHandle file, const std::string& prefix, std::string* path) {
  const std::string self = "/proc/self/fd/" + std::to_string(file);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = UniqueName(prefix);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      *path = std::move(name);
      return true;
    }
    if (errno != EEXIST) break;
  }
  return false;
}

void RemoveStaleUniqueFiles(const std::string& prefix) {
  const std::string folder = FolderOf(prefix);
  const size_t slash = prefix.rfind('/');
  const std::string base = slash == std::string::npos ? prefix : prefix.substr(slash + 1);
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    const long pid = OwnerOfUniqueName(entry->d_name, base);
    // A process that no longer exists cannot finish its file; one we may not signal is alive.
    if (pid != 0 && pid != static_cast<long>(getpid()) && kill(static_cast<pid_t>(pid), 0) != 0 &&
        errno == ESRCH) {
      unlink((folder + "/" + entry->d_name).c_str());
    }
  }
  closedir(dir);
}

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

bool CopyPermissions(const char* path, FileHandle file) {
  struct stat info {};
  if (path == nullptr || stat(path, &info) != 0) return false;
  return fchmod(file, info.st_mode & 07777) == 0;
}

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

bool BeginReplace(const std::string& path, FileReplacement* replacement) {
  *replacement = FileReplacement{};
  if (path.empty() || path.back() == '/') return false;
  std::string target = path;
  if (!InStateFolder(path.c_str())) {
    WriteTarget where;
    if (!ResolveWriteTarget(path, &where).empty()) return false;
    if (where.inPlace) {
      replacement->file = OpenInPlace(where);
      replacement->inPlace = true;
      replacement->target = where.path;
      return replacement->file != kNoFile;
    }
    target = where.path;
  }
  if (IsReadOnly(target.c_str())) return false;
  // The fresh file sits beside the target, so that the rename stays within one file system.
  // It has no name while it is written, so that a run killed meanwhile leaves nothing; where
  // the file system cannot do that it gets a unique name, and leftovers of runs that died are
  // removed here.
  RemoveStaleUniqueFiles(target);
  replacement->file = CreateUnnamedFile(target);
  if (replacement->file == kNoFile) replacement->file = CreateUniqueFile(target, &replacement->temporary);
  if (replacement->file == kNoFile) return false;
  CopyPermissions(target.c_str(), replacement->file);
  replacement->target = target;
  return true;
}

bool CommitReplace(FileReplacement* replacement) {
  if (replacement->file == kNoFile) return false;
  if (replacement->inPlace) {
    const bool closed = close(replacement->file) == 0;
    replacement->file = kNoFile;
    return closed && !replacement->failed;
  }
  bool ok = !replacement->failed && SyncFile(replacement->file);
  if (ok && replacement->temporary.empty()) {
    ok = NameUnnamedFile(replacement->file, replacement->target, &replacement->temporary);
  }
  CloseFile(replacement->file);
  replacement->file = kNoFile;
  ok = ok && RenameFile(replacement->temporary.c_str(), replacement->target.c_str());
  if (!ok) {
    if (!replacement->temporary.empty()) RemoveFile(replacement->temporary.c_str());
    return false;
  }
  return true;
}

void AbandonReplace(FileReplacement* replacement) {
  if (replacement->file == kNoFile) return;
  CloseFile(replacement->file);
  replacement->file = kNoFile;
  if (!replacement->temporary.empty()) RemoveFile(replacement->temporary.c_str());
}

}  // namespace vx::os
