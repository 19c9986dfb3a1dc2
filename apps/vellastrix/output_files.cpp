// Writing files: the encoded image or any bytes put in place whole, and the checks of an
// output's name made before any work.

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <new>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "exr_writer.h"
#include "image_io.h"
#include "image_kinds.h"
#include "image_module.h"
#include "platform/file.h"
#include "png_writer.h"
#include "tiff_writer.h"

namespace vx::app {

namespace {

namespace fs = std::filesystem;

std::string SystemReason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// ---- Writing: putting bytes in place -----------------------------------------------------------

// The temporary file being written, for the signal handler below; only plain data, so that the
// handler may read it at any moment.
char gPendingTemporary[4096];
volatile std::sig_atomic_t gHavePending = 0;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A signal that ends the program while a named temporary file exists removes it first, then
// ends the program as the signal would have.
void RemoveTemporaryAndEnd(int signal) {
  if (gHavePending) unlink(gPendingTemporary);
  gHavePending = 0;
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Installs that handler for every ending signal that would end the program (one ignored, or
// one the program handles itself, such as Ctrl-C while it cancels a render, keeps its
// handling: the program then removes the file on its own way out), and puts the previous
// handlers back when it goes.
class TemporaryGuard {
 public:
  TemporaryGuard() {
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
      struct sigaction action {};
      action.sa_handler = RemoveTemporaryAndEnd;
      sigemptyset(&action.sa_mask);
      sigaction(kEndingSignals[i], nullptr, &previous_[i]);
      const bool ends = (previous_[i].sa_flags & SA_SIGINFO) == 0 && previous_[i].sa_handler == SIG_DFL;
      installed_[i] = ends && sigaction(kEndingSignals[i], &action, nullptr) == 0;
    }
  }
  ~TemporaryGuard() {
    gHavePending = 0;
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
      if (installed_[i]) sigaction(kEndingSignals[i], &previous_[i], nullptr);
    }
  }
  // Names the file to remove if a signal comes; `name` must fit the buffer.
  void Watch(const std::string& name) {
    gHavePending = 0;
    std::memcpy(gPendingTemporary, name.c_str(), name.size() + 1);
    gHavePending = 1;
  }
  void Release() { gHavePending = 0; }
  TemporaryGuard(const TemporaryGuard&) = delete;
  TemporaryGuard& operator=(const TemporaryGuard&) = delete;

 private:
  struct sigaction previous_[std::size(kEndingSignals)] {};
  bool installed_[std::size(kEndingSignals)] = {};
};

using Target = os::WriteTarget;

std::string WriteAll(int fd, Bytes bytes) {
  while (!bytes.empty()) {
    const ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return SystemReason("cannot write");
    bytes = bytes.subspan(static_cast<size_t>(put));
  }
  return {};
}

// What a writer does with the new contents' descriptor or name.
using Writer = std::function<std::string(int fd, const std::string& name)>;

std::string WriteInPlace(const Target& target, const Writer& write) {
  if (target.descriptor >= 0) return write(target.descriptor, "/proc/self/fd/" + std::to_string(target.descriptor));
  const int fd = os::OpenInPlace(target);
  if (fd < 0) return SystemReason("cannot write");
  std::string why = write(fd, target.path);
  if (close(fd) != 0 && why.empty()) why = SystemReason("cannot write");
  return why;
}

// A fresh name beside `path` for a file that will be renamed to it: ".NAME.PID.xxxxxxxx",
// naming the process that writes it, so that one left by a killed run can be told apart.
std::string SiblingName(const fs::path& path) {
  static std::mt19937_64 random{std::random_device{}()};
  char suffix[40];
  std::snprintf(suffix, sizeof suffix, ".%ld.%08llx", static_cast<long>(getpid()),
                static_cast<unsigned long long>(random() & 0xFFFFFFFFu));
  std::string name(".");
  name += path.filename().string();
  name += suffix;
  return (path.parent_path() / name).string();
}

// The process that `entry` names when it is a SiblingName of the file `name`, else 0.
long SiblingOwner(std::string_view entry, std::string_view name) {
  if (entry.size() < name.size() + 2 || entry[0] != '.' || entry.substr(1, name.size()) != name ||
      entry[name.size() + 1] != '.') {
    return 0;
  }
  const std::string_view rest = entry.substr(name.size() + 2);  // PID.xxxxxxxx
  const size_t dot = rest.find('.');
  if (dot == 0 || dot == std::string_view::npos || dot > 9 || rest.size() - dot - 1 != 8) return 0;
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  const std::string_view pid = rest.substr(0, dot), random = rest.substr(dot + 1);
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (!std::all_of(pid.begin(), pid.end(), digit) || !std::all_of(random.begin(), random.end(), hex)) return 0;
  return std::stol(std::string(pid));
}

// Removes the files a killed run left beside `path` while writing it: sibling names whose
// process no longer exists. Those of live processes and every other name stay.
void RemoveStaleSiblings(const fs::path& path) {
  const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  const std::string name = path.filename().string();
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    const long pid = SiblingOwner(entry->d_name, name);
    struct stat info {};
    // A process that no longer exists cannot finish its file; one we may not signal is alive.
    if (pid > 0 && pid != static_cast<long>(getpid()) && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH &&
        fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)) {
      unlinkat(dirfd(dir), entry->d_name, 0);
    }
  }
  closedir(dir);
}

std::string WriteReplacing(const Target& target, const Writer& write) {
  fs::path path = target.path;
  fs::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  if (path.parent_path().empty()) path = fs::path(".") / path;
  if (SiblingName(path).size() >= sizeof gPendingTemporary) return "cannot create the file: the name is too long";
  RemoveStaleSiblings(path);
  TemporaryGuard guard;
  // An anonymous file cannot outlive the program; it gets a name only once it is complete.
  int fd = access("/proc/self/fd", X_OK) == 0 ? open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666) : -1;
  const bool anonymous = fd >= 0;
  std::string name;
  if (!anonymous) {
    name = SiblingName(path);
    guard.Watch(name);
    fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      guard.Release();
      return SystemReason("cannot create the file");
    }
  }
  if (target.exists) {  // an overwritten file keeps its mode and, where allowed, its owner
    fchmod(fd, target.mode & 07777);
    if (fchown(fd, target.owner, target.group) != 0) fchmod(fd, target.mode & 0777);
  }
  std::string why;
  try {
    why = write(fd, anonymous ? "/proc/self/fd/" + std::to_string(fd) : name);
  } catch (const std::bad_alloc&) {
    why = "cannot write: not enough memory";
  }
  if (why.empty() && anonymous) {
    for (int attempt = 0; attempt < 10; ++attempt) {
      name = SiblingName(path);
      guard.Watch(name);
      const std::string from = "/proc/self/fd/" + std::to_string(fd);
      if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
      guard.Release();
      name.clear();
      if (errno != EEXIST) break;
    }
    if (name.empty()) why = SystemReason("cannot write");
  }
  if (close(fd) != 0 && why.empty()) why = SystemReason("cannot write");
  if (why.empty() && std::rename(name.c_str(), target.path.c_str()) != 0) why = SystemReason("cannot write");
  if (!why.empty() && !name.empty()) unlink(name.c_str());
  guard.Release();
  return why;
}

std::string Place(const std::string& path, const Writer& write) {
  if (path == "-") return write(STDOUT_FILENO, "/dev/stdout");
  Target target;
  if (std::string why = os::ResolveWriteTarget(path, &target); !why.empty()) return why;
  return target.inPlace ? WriteInPlace(target, write) : WriteReplacing(target, write);
}


// A writer's reason as "cannot write: ...", unless it says so already.
std::string CannotWrite(const std::string& why) {
  return why.empty() || why.rfind("cannot ", 0) == 0 ? why : "cannot write: " + why;
}

// Places a file that its writer makes under a name it opens and seeks in: a regular file's new
// contents directly, a stream's or device's in a scratch file first, then copied.
std::string PlaceSeekable(const std::string& path, const std::function<std::string(const std::string&)>& encodeInto) {
  return Place(path, [&](int fd, const std::string& name) -> std::string {
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) return CannotWrite(encodeInto(name));
    const std::string folder = fs::temp_directory_path().string();
    const int scratch = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (scratch < 0) return SystemReason("cannot make a scratch file");
    std::string why = CannotWrite(encodeInto("/proc/self/fd/" + std::to_string(scratch)));
    uint8_t chunk[65536];
    for (off_t at = 0; why.empty();) {
      const ssize_t got = pread(scratch, chunk, sizeof chunk, at);
      if (got < 0) why = SystemReason("cannot write");
      if (got <= 0) break;
      why = WriteAll(fd, Bytes(chunk, static_cast<size_t>(got)));
      at += got;
    }
    close(scratch);
    return why;
  });
}

// The program's own writer of an output, if it has one (else the image module writes it).
enum class OwnWriter { kNone, kTiff, kPng, kExr };

OwnWriter OwnWriterFor(const std::string& path, const Image& header, const WriteOptions& options) {
  const FileKind* kind = KindForOutput(path, header, options);
  const std::string_view name = kind != nullptr ? kind->name : "";
  if (name == "tiff") return OwnWriter::kTiff;
  if (name == "png") return OwnWriter::kPng;
  if (name == "exr" && ExrWriterTakes(options)) return OwnWriter::kExr;
  return OwnWriter::kNone;
}

// The attributes that the image library makes of the metadata of an OpenEXR file that the
// program writes, when it needs them; "" or why they could not be had.
std::string LibraryAttributes(const Image& header, const WriteOptions& options, std::vector<uint8_t>& attributes) {
  if (!ExrNeedsLibraryAttributes(header, options)) return {};
  std::string why;
  const ImageModuleFunctions* images = ImageModule(why);
  return images != nullptr ? images->exrAttributes(header, options, attributes) : why;
}

// A picture's rows handed to a writer that opens a file of that name and seeks in it.
template <typename SeekingWriter>
std::string WriteRowsInto(SeekingWriter& writer, const std::string& name,
                          const std::function<std::string(RowSink&)>& produce) {
  if (std::string why = writer.Open(name, false); !why.empty()) return why;
  if (std::string why = produce(writer); !why.empty()) return why;
  return writer.Close();
}

}  // namespace

std::string WriteImage(const std::string& path, const Image& image, const WriteOptions& options) {
  if (std::string why = CheckWritable(path, image, options); !why.empty()) return why;
  const FileKind& kind = *KindForOutput(path, image, options);
  const OwnWriter writer = OwnWriterFor(path, image, options);
  std::string unavailable;
  const ImageModuleFunctions* images = writer != OwnWriter::kNone ? nullptr : ImageModule(unavailable);
  if (writer == OwnWriter::kNone && images == nullptr) return unavailable;
  std::vector<uint8_t> attributes;
  if (writer == OwnWriter::kExr) {
    if (std::string why = LibraryAttributes(image, options, attributes); !why.empty()) return why;
  }
  if (kind.metadata == MetadataHome::kBlocks) {  // written as they are encoded
    return Place(path, [&](int fd, const std::string&) -> std::string {
      std::string why, sent;
      const BlockSplicer::Send send = [&](Bytes bytes) { return (sent = WriteAll(fd, bytes)).empty(); };
      try {
        why = writer == OwnWriter::kPng ? WritePng(image, options, send)
                                        : images->encode(kind.name, image, options, {fd, {}});
      } catch (const std::bad_alloc&) {
        why = "not enough memory";
      }
      if (!sent.empty()) return sent;
      return why.empty() ? why : "cannot write: " + why;
    });
  }
  return PlaceSeekable(path, [&](const std::string& name) {
    if (writer == OwnWriter::kTiff) return WriteTiff(name, image, options);
    if (writer == OwnWriter::kExr) return WriteExr(name, image, options, attributes);
    return images->encode(kind.name, image, options, {-1, name});
  });
}

bool WritesRows(const std::string& path, const Image& header, const WriteOptions& options) {
  return OwnWriterFor(path, header, options) != OwnWriter::kNone;
}

uint64_t RowWriterMemory(const std::string& path, const Image& header, const WriteOptions& options) {
  switch (OwnWriterFor(path, header, options)) {
    case OwnWriter::kPng: return PngWriterMemory(header, options);
    case OwnWriter::kExr: return ExrWriterMemory(header, options);
    default: return TiffWriterMemory(header, options);
  }
}

std::string WriteImageRows(const std::string& path, const Image& header, const WriteOptions& options,
                           const std::function<std::string(RowSink&)>& produce) {
  if (std::string why = CheckWritable(path, header, options); !why.empty()) return why;
  const OwnWriter writer = OwnWriterFor(path, header, options);
  if (writer == OwnWriter::kNone) return "this kind of file is not written row by row";
  if (writer == OwnWriter::kPng) {  // written from start to end
    return Place(path, [&](int fd, const std::string&) -> std::string {
      std::string sent;
      PngWriter png(header, options, [&](Bytes bytes) { return (sent = WriteAll(fd, bytes)).empty(); });
      std::string why = png.Open(false);
      if (why.empty()) why = produce(png);
      if (why.empty()) why = png.Close();
      return !sent.empty() ? sent : CannotWrite(why);
    });
  }
  std::vector<uint8_t> attributes;
  if (writer == OwnWriter::kExr) {
    if (std::string why = LibraryAttributes(header, options, attributes); !why.empty()) return why;
  }
  return PlaceSeekable(path, [&](const std::string& name) {
    if (writer == OwnWriter::kExr) {
      ExrWriter exr(header, options, attributes);
      return WriteRowsInto(exr, name, produce);
    }
    TiffWriter tiff(header, options);
    return WriteRowsInto(tiff, name, produce);
  });
}

bool WritingNeedsImageModule(const std::string& path, const Image& image, const WriteOptions& options) {
  const OwnWriter writer = OwnWriterFor(path, image, options);
  return writer == OwnWriter::kNone || (writer == OwnWriter::kExr && ExrNeedsLibraryAttributes(image, options));
}

std::string WriteFileBytes(const std::string& path, std::span<const uint8_t> bytes) {
  return Place(path, [&](int fd, const std::string&) { return WriteAll(fd, bytes); });
}

std::string WriteThroughTemporary(const std::string& path,
                                  const std::function<std::string(const std::string&)>& write) {
  return Place(path, [&](int, const std::string& name) { return write(name); });
}

std::string CheckOutputPath(const std::string& path) {
  if (path == "-") return {};
  Target target;
  if (std::string why = os::ResolveWriteTarget(path, &target); !why.empty()) return why;
  if (target.inPlace) {
    if (target.descriptor < 0 && access(target.path.c_str(), W_OK) != 0) return SystemReason("cannot write");
    return {};
  }
  const fs::path name(target.path);
  const fs::path folder = name.parent_path().empty() ? fs::path(".") : name.parent_path();
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return "the folder " + folder.string() + " does not exist";
  if (access(folder.c_str(), W_OK) != 0) return "the folder " + folder.string() + " is not writable";
  // The new contents get a name beside the file before they take its place.
  if (SiblingName(name).size() >= sizeof gPendingTemporary ||
      SiblingName(name.filename()).size() > static_cast<size_t>(NAME_MAX)) {
    return "the name is too long";
  }
  return {};
}

bool SameFile(const std::string& a, const std::string& b) {
  if (a == "-" || b == "-") return a == b;
  Target ta, tb;
  if (!os::ResolveWriteTarget(a, &ta).empty() || !os::ResolveWriteTarget(b, &tb).empty()) return false;
  // Devices and FIFOs are shared by nature; only files take each other's place.
  if (ta.exists && tb.exists) {
    return S_ISREG(ta.mode) && ta.device == tb.device && ta.inode == tb.inode;
  }
  std::error_code ec;
  return fs::weakly_canonical(ta.path, ec) == fs::weakly_canonical(tb.path, ec);
}

}  // namespace vx::app
