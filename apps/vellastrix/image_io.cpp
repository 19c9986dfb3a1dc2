#include "image_io.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <new>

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

// The temporary file being written, for the signal handler below; only plain data, so that the
// handler may read it at any moment.
char gPendingTemporary[4096];
volatile std::sig_atomic_t gHavePending = 0;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A signal that ends the program while a file is written removes the temporary file first,
// then ends the program as the signal would have.
void RemoveTemporaryAndEnd(int signal) {
  if (gHavePending) unlink(gPendingTemporary);
  gHavePending = 0;
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Installs that handler for every ending signal that is not ignored, and puts the previous
// handlers back when it goes.
class TemporaryGuard {
 public:
  // `pattern` must be shorter than the buffer; mkstemp fills in Name() in place.
  explicit TemporaryGuard(const std::string& pattern) {
    std::memcpy(gPendingTemporary, pattern.c_str(), pattern.size() + 1);
    gHavePending = 1;
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
      struct sigaction action {};
      action.sa_handler = RemoveTemporaryAndEnd;
      sigemptyset(&action.sa_mask);
      sigaction(kEndingSignals[i], nullptr, &previous_[i]);
      installed_[i] = previous_[i].sa_handler != SIG_IGN &&
                      sigaction(kEndingSignals[i], &action, nullptr) == 0;
    }
  }
  ~TemporaryGuard() {
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
      if (installed_[i]) sigaction(kEndingSignals[i], &previous_[i], nullptr);
    }
    gHavePending = 0;
  }
  char* Name() { return gPendingTemporary; }
  TemporaryGuard(const TemporaryGuard&) = delete;
  TemporaryGuard& operator=(const TemporaryGuard&) = delete;

 private:
  struct sigaction previous_[std::size(kEndingSignals)] {};
  bool installed_[std::size(kEndingSignals)] = {};
};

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
  const std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  if (pattern.size() >= sizeof gPendingTemporary) return "cannot create the file: the name is too long";
  std::string why;
  {
    // Guarded from before the file exists until it is renamed or removed.
    TemporaryGuard guard(pattern);
    const int fd = mkstemp(guard.Name());
    if (fd < 0) return SystemReason("cannot create the file");
    const std::string temp = guard.Name();
    // mkstemp makes the file private; give it the usual permissions of a new file.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    close(fd);
    try {
      why = write(temp);
    } catch (const std::bad_alloc&) {
      why = "cannot write: not enough memory";
    }
    if (why.empty() && std::rename(temp.c_str(), path.c_str()) != 0) why = SystemReason("cannot write");
    if (!why.empty()) std::remove(temp.c_str());
  }
  return why;
}

std::string WriteImage(const std::string& path, const Image& image) {
  if (std::string why = CheckWritable(path, image); !why.empty()) return why;
  const ImageFormat* format = FormatForName(path);
  return WriteThroughTemporary(path, [&](const std::string& temp) { return format->Write(temp, image); });
}

}  // namespace vx::app
