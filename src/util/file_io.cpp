#include "util/file_io.h"

#include <cstring>


namespace vx {

namespace {

int Put(FileHandle file, const void* data, size_t count) {
  return os::WriteFile(file, data, count) ? kFileOk : kFileWriteFailed;
}

int Get(FileHandle file, void* data, size_t count) {
  const int64_t got = os::ReadFile(file, data, count);
  const size_t delivered = got < 0 ? 0 : static_cast<size_t>(got);
  if (delivered == count) return kFileOk;
  std::memset(static_cast<uint8_t*>(data) + delivered, 0, count - delivered);
  return kFileReadFailed;
}

}  // namespace

int OpenForReading(const std::string& path, FileHandle* file) {
  *file = os::OpenFileForReading(path.c_str());
  return *file == kNoFile ? kFileCannotOpen : kFileOk;
}

int OpenForWriting(const std::string& path, FileHandle* file) {
  *file = os::OpenFileForWriting(path.c_str());
  return *file == kNoFile ? kFileCannotOpen : kFileOk;
}

void Close(FileHandle* file) {
  os::CloseFile(*file);
  *file = kNoFile;
}

int Cut(FileHandle file) { return os::CutFile(file) ? kFileOk : kFileWriteFailed; }

int Write32(FileHandle file, uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                            static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  return Put(file, bytes, sizeof bytes);
}

int Write16(FileHandle file, uint32_t value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  return Put(file, bytes, sizeof bytes);
}

int WriteByte(FileHandle file, uint32_t value) {
  const uint8_t byte = static_cast<uint8_t>(value);
  return Put(file, &byte, 1);
}

int WriteZeros(FileHandle file, int64_t count) {
  static const uint8_t zeros[256] = {};
  int result = kFileOk;
  while (count > 0) {
    const size_t block = count > 256 ? 256 : static_cast<size_t>(count);
    if (Put(file, zeros, block) != kFileOk) result = kFileWriteFailed;
    count -= static_cast<int64_t>(block);
  }
  return result;
}

int WriteText(FileHandle file, const char* text) {
  if (text == nullptr) return kFileCannotOpen;
  return Put(file, text, std::strlen(text));
}

int WriteBytes(FileHandle file, const void* data, size_t count) {
  if (count == 0) return kFileOk;
  return Put(file, data, count);
}

int Read32(FileHandle file, uint32_t* value) {
  uint8_t bytes[4];
  const int result = Get(file, bytes, sizeof bytes);
  *value = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
  return result;
}

int ReadByte(FileHandle file, uint8_t* value) { return Get(file, value, 1); }

int ReadBytes(FileHandle file, void* data, size_t count) {
  if (count == 0) return kFileOk;
  return Get(file, data, count);
}

int Skip(FileHandle file, int64_t count) {
  uint8_t discard[256];
  int result = kFileOk;
  while (count > 0) {
    const size_t block = count > 256 ? 256 : static_cast<size_t>(count);
    if (Get(file, discard, block) != kFileOk) result = kFileReadFailed;
    count -= static_cast<int64_t>(block);
  }
  return result;
}

void StartBuffer(BufferedWriter* writer, FileHandle file) {
  writer->file = file;
  writer->fill = 0;
  writer->result = kFileOk;
}

int FlushBuffer(BufferedWriter* writer) {
  int result = kFileOk;
  if (writer->fill > 0) result = Put(writer->file, writer->buffer, static_cast<size_t>(writer->fill));
  writer->fill = 0;
  if (result != kFileOk) writer->result = result;
  return result;
}

int Put16(BufferedWriter* writer, uint32_t value) {
  const int first = PutByte(writer, value >> 8);
  const int second = PutByte(writer, value);
  return first != kFileOk ? first : second;
}

int Put32(BufferedWriter* writer, uint32_t value) {
  const int first = Put16(writer, value >> 16);
  const int second = Put16(writer, value);
  return first != kFileOk ? first : second;
}

}  // namespace vx
