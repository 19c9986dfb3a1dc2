#pragma once

// Typed file routines shared by every file format of the filter. Every multi-byte number in
// the filter's own files is big-endian. Each routine returns one of the result codes below;
// reads and writes go ahead even after an earlier one failed, so a caller may test only the
// last result, or none.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file.h"

namespace vx {

using os::FileHandle;
using os::kNoFile;

constexpr int kFileOk = 0;
constexpr int kFileCannotOpen = 99;
constexpr int kFileReadFailed = -19;
constexpr int kFileWriteFailed = -20;

// The file must exist; others may read it at the same time.
int OpenForReading(const std::string& path, FileHandle* file);
// Creates the file when absent; an existing file is opened at its start and not truncated.
int OpenForWriting(const std::string& path, FileHandle* file);
// Closes the file (nothing for kNoFile) and sets the handle to kNoFile.
void Close(FileHandle* file);
// Sets the end of the file at the current position.
int Cut(FileHandle file);

int Write32(FileHandle file, uint32_t value);  // most significant byte first
int Write16(FileHandle file, uint32_t value);  // the low 16 bits, most significant first
int WriteByte(FileHandle file, uint32_t value);  // the low 8 bits
int WriteZeros(FileHandle file, int64_t count);  // nothing when count <= 0
int WriteText(FileHandle file, const char* text);  // without the terminator; 99 for no text
int WriteBytes(FileHandle file, const void* data, size_t count);

// Reads fill in what arrived; bytes missing at the end of the file read as 0 and give
// kFileReadFailed.
int Read32(FileHandle file, uint32_t* value);
int ReadByte(FileHandle file, uint8_t* value);
int ReadBytes(FileHandle file, void* data, size_t count);
int Skip(FileHandle file, int64_t count);  // reads and discards; nothing when count <= 0

// A byte writer that collects 400 bytes before each write to the file.
struct BufferedWriter {
  static constexpr int kCapacity = 400;
  FileHandle file = kNoFile;
  int fill = 0;
  int result = kFileOk;  // the last failed write, or kFileOk
  uint8_t buffer[kCapacity] = {};
};

void StartBuffer(BufferedWriter* writer, FileHandle file);
int FlushBuffer(BufferedWriter* writer);
// Inline: documents put every sample through it.
inline int PutByte(BufferedWriter* writer, uint32_t value) {
  writer->buffer[writer->fill++] = static_cast<uint8_t>(value);
  return writer->fill == BufferedWriter::kCapacity ? FlushBuffer(writer) : kFileOk;
}
int Put16(BufferedWriter* writer, uint32_t value);
int Put32(BufferedWriter* writer, uint32_t value);

// Replaces a file safely (os::BeginReplace says how): begin, let `write` fill the file (a
// result other than kFileOk abandons), then commit. kFileCannotOpen when the fresh file cannot
// be made or the target may not be replaced, kFileWriteFailed when committing fails.
template <typename Writer>
int ReplaceFile(const std::string& target, Writer&& write) {
  os::FileReplacement replacement;
  if (!os::BeginReplace(target, &replacement)) return kFileCannotOpen;
  const int result = write(replacement.file);
  if (result != kFileOk) {
    os::AbandonReplace(&replacement);
    return result;
  }
  return os::CommitReplace(&replacement) ? kFileOk : kFileWriteFailed;
}

}  // namespace vx
