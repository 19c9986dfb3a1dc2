// libFuzzer target: the host program's image reader (ReadImageFile, the image module's side of
// ReadImage, as INPUT and --mask are read), fed arbitrary files: PNG, JPEG, TIFF, OpenEXR and
// WebP with their metadata blocks.
//
// Each input is a file in memory (a memfd) that the reader opens by name like any other, so the
// whole path runs: opening once, mapping, sniffing the kind, the header checks, decoding and the
// metadata. Besides the sanitizers' checks it asserts the shape of what it returns: on success
// a consistent image, on failure a reason and an empty image.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "image_module.h"

namespace {

int File() {
  static const int fd = [] {
    const int made = memfd_create("fuzz-image", MFD_CLOEXEC);
    if (made < 0) std::abort();
    return made;
  }();
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = File();
  if (ftruncate(fd, 0) != 0 || (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))) std::abort();
  vx::app::Image image;
  const std::string why = vx::app::ReadImageFile("/proc/self/fd/" + std::to_string(fd), image);
  if (!why.empty()) {
    if (!image.bytes.empty() || image.width != 0) std::abort();
    return 0;
  }
  if (image.width < 1 || image.height < 1 || image.channels < 1 || image.channels > 4) std::abort();
  if (image.depth != 8 && image.depth != 16 && image.depth != 32) std::abort();
  if (image.bytes.size() != image.SampleCount() * image.SampleBytes()) std::abort();
  if (!image.fileSamples.empty() && image.fileSamples.size() != image.SampleCount()) std::abort();
  if (image.kind.empty()) std::abort();
  return 0;
}
