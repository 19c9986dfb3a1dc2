#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>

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

FileHandle CreateUniqueFile(const std::string& prefix, std::string* path) {
  static std::atomic<unsigned> counter{0};
  const long pid = static_cast<long>(getpid());
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%ld-%u.tmp", pid, counter.fetch_add(1));
    std::string name = prefix + suffix;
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

bool IsReadOnly(const char* path) {
  struct stat info {};
  if (path == nullptr || stat(path, &info) != 0) return false;
  // No write permission bits at all is the file's own read-only mark, which holds even for a
  // privileged user; otherwise the file is read-only when this process may not write it.
  return (info.st_mode & 0222) == 0 || access(path, W_OK) != 0;
}

}  // namespace vx::os
