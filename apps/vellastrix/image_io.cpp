#include "image_io.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx::app {

namespace {

const ImageFormat* const kFormats[] = {&PngFormat(), &JpegFormat(), &TiffFormat()};

std::string Extension(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  std::string ext = name.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

std::string SystemReason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

const ImageFormat* FormatForName(const std::string& path) {
  const std::string ext = Extension(path);
  for (const ImageFormat* format : kFormats) {
    if (format->MatchesExtension(ext)) return format;
  }
  return nullptr;
}

std::string ReadImage(const std::string& path, Image& image) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return "cannot open: it is a folder";
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return SystemReason("cannot open");
  std::array<uint8_t, 16> head{};
  const size_t got = std::fread(head.data(), 1, head.size(), file);
  std::fclose(file);
  if (got == 0) return "the file is empty";
  for (const ImageFormat* format : kFormats) {
    if (format->MatchesSignature(std::span<const uint8_t>(head.data(), got))) {
      return format->Read(path, image);
    }
  }
  return "unsupported image format (PNG, JPEG and TIFF can be read)";
}

std::string CheckWritable(const std::string& path, const Image& image) {
  const ImageFormat* format = FormatForName(path);
  if (format == nullptr) {
    return "unknown output format: the name must end in .png, .jpg, .jpeg, .tif or .tiff";
  }
  return format->CheckWritable(image);
}

std::string WriteThroughTemporary(const std::string& path,
                                  const std::function<std::string(const std::string&)>& write) {
  // A unique temporary name beside the target, so that the final rename stays on one file
  // system and replaces the target in one step.
  std::filesystem::path target(path);
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(temp.data());
  if (fd < 0) return SystemReason("cannot create the file");
  // mkstemp makes the file private; give it the usual permissions of a new file.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  close(fd);
  std::string why = write(temp);
  if (why.empty() && std::rename(temp.c_str(), path.c_str()) != 0) why = SystemReason("cannot write");
  if (!why.empty()) std::remove(temp.c_str());
  return why;
}

std::string WriteImage(const std::string& path, const Image& image) {
  if (std::string why = CheckWritable(path, image); !why.empty()) return why;
  const ImageFormat* format = FormatForName(path);
  return WriteThroughTemporary(path, [&](const std::string& temp) { return format->Write(temp, image); });
}

}  // namespace vx::app
