#pragma once

// File services of the operating system, in one place: opening, reading, writing, cutting,
// folders, renaming and the read-only test. Everything else reaches files through these.
//
// Files are plain descriptors (on Windows C runtime descriptors over the system's handles,
// opened in binary with 64-bit offsets, their UTF-8 paths passed as UTF-16). A file opened
// here can always be read by others at the same time, which is what every caller asks for;
// on Windows it is shared for reading, writing and renaming over.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vx::os {

using FileHandle = int;

// Whether c separates the components of a path on this system: '/' on POSIX systems, where
// '\' and ':' are ordinary characters of a file name; '/' and '\' on Windows.
constexpr bool IsPathSeparator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}
constexpr FileHandle kNoFile = -1;

// Opens an existing regular file for reading; kNoFile when it does not exist, cannot be read
// or is not a regular file (a folder, pipe or device).
FileHandle OpenFileForReading(const char* path);

// Opens a file for writing, creating it when absent; an existing file is opened at its start
// and keeps its contents (it is not truncated). kNoFile on failure or for anything but a
// regular file.
FileHandle OpenFileForWriting(const char* path);

void CloseFile(FileHandle file);

// Reads up to `count` bytes; the number read (less at the end of the file), or -1 on error.
int64_t ReadFile(FileHandle file, void* data, size_t count);

// Writes all `count` bytes; false when not all of them could be written.
bool WriteFile(FileHandle file, const void* data, size_t count);

// Sets the end of the file at the current position (nothing for a stream or device).
bool CutFile(FileHandle file);

// The current position, or -1.
int64_t FilePosition(FileHandle file);

// Moves to an absolute position; false on failure.
bool SeekFile(FileHandle file, int64_t position);

// Forces the written data to the storage device.
bool SyncFile(FileHandle file);

// Creates a folder (mode 0777 less the user's mask); false when it exists or cannot be made.
bool CreateFolder(const char* path);

struct FolderEntry {
  std::string name;  // name only, without the folder
  bool isFolder = false;
};

// The entries of a folder other than "." and "..", sorted by name (byte order); empty when
// the folder cannot be read.
std::vector<FolderEntry> ListFolder(const char* path);

// Renames a file; an existing file at `to` is replaced in one step.
bool RenameFile(const char* from, const char* to);

// Removes a file; false when it could not be removed.
bool RemoveFile(const char* path);

bool FileExists(const char* path);

// True when the path names a folder (through links).
bool IsFolder(const char* path);

// True when the file exists and has no write permission bits, or this process may not write it.
bool IsReadOnly(const char* path);

// Where writing to a name lands. Links are followed to the file they end at, which is written
// while the links stay; a character device or FIFO is written in place; a folder, block device
// or socket is refused.
struct WriteTarget {
  std::string path;      // the name at the end of the links
  bool exists = false;
  bool inPlace = false;  // a character device, FIFO or this program's own descriptor
  int descriptor = -1;   // for /proc/self/fd/N (where /dev/stdout leads): that descriptor
  uint32_t mode = 0, owner = 0, group = 0;  // of an existing file
  uint64_t device = 0, inode = 0;
};

// Empty when `path` may be written, else the reason ("it is a folder", ...).
std::string ResolveWriteTarget(const std::string& path, WriteTarget* target);

// A descriptor of its own for writing an in-place target; kNoFile on failure.
FileHandle OpenInPlace(const WriteTarget& target);

// Replaces a file safely: the new contents go to a fresh file in the folder of the file the
// name leads to, which is renamed over that file only once everything was written and flushed
// to storage (on Windows in one MoveFileEx that replaces and writes through). A failure at any point leaves the old file as it was and removes the fresh one;
// a run killed meanwhile leaves nothing (the fresh file has no name until it is complete, or
// where the file system cannot do that a unique one that the next replacement removes). A
// device or FIFO is written in place. Names in the state folder are not followed: a link there
// is replaced.
struct FileReplacement {
  FileHandle file = kNoFile;    // write the new contents here
  FileHandle folder = kNoFile;  // the folder of the replaced file
  bool ownFolder = false;       // the replacement closes `folder`
  std::string name;             // the replaced file's name in `folder` (the path when in place)
  std::string temporary;        // the fresh file's name in `folder`, once it has one
  bool inPlace = false;
  bool sync = true;     // flushed to storage before it takes the old file's place
  bool failed = false;  // set by the caller to have CommitReplace give up instead
};

// Creates the fresh file (with the target's permissions when it exists), or opens the device;
// false when the target is read-only, of a kind that is refused, or nothing can be created.
bool BeginReplace(const std::string& path, FileReplacement* replacement);

// A fresh name beside `path` for a file that takes its place later, of the form BeginReplace
// gives its fresh files: those that runs which no longer exist left are removed here and by
// the next replacement.
std::string FreshName(const std::string& path);

// A folder for a set of files written without following links: created when missing; kNoFile
// when it is a link, no folder or cannot be opened.
FileHandle OpenFolderForWriting(const std::string& path);
// Begins replacing the file `name` of that folder (which the caller keeps open): a link of
// that name is replaced, never followed; a folder or device of that name is refused.
bool BeginReplaceIn(FileHandle folder, const std::string& name, FileReplacement* replacement);
// Flushes, closes and renames over the target; false (target untouched) when the replacement
// was marked failed or any step fails.
bool CommitReplace(FileReplacement* replacement);
// Closes and removes the fresh file; the target is untouched.
void AbandonReplace(FileReplacement* replacement);

}  // namespace vx::os
