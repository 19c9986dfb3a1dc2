#pragma once

// The image module (libvellastrix_images.so): the readers and writers built on the image
// library. That library brings a few hundred shared libraries with it, so the program loads
// the module only when it reads or writes an image, and early, on a thread of its own, so that
// the load overlaps the filter's run.
//
// The module is found like the filter module: beside the program, in its library folder,
// then in the build tree. It is built with the program and exchanges the program's own types.

#include <cstdint>
#include <string>
#include <vector>

#include "image.h"
#include "image_io.h"

namespace vx::app {

// Where encoded pixels go: JPEG and WebP to a descriptor, written from start to end; OpenEXR,
// whose writer seeks and whose header the library writes only to files, into the file of that
// name. (TIFF and PNG are the program's own to write.)
struct Destination {
  int fd = -1;
  std::string fileName;
};

struct ImageModuleFunctions {
  uint32_t version;  // kImageModuleVersion
  // sizeof(Image) and sizeof(WriteOptions) where the module was built: a module of another
  // build of the program is refused.
  uint32_t imageBytes, optionsBytes;
  // ReadImage (image_io.h).
  std::string (*read)(const std::string& path, Image& image);
  // Encodes the image as a file of the kind named ("jpeg", "exr", "webp") for WriteImage.
  std::string (*encode)(const std::string& kind, const Image& image, const WriteOptions& options,
                        const Destination& to);
  // ExrMetadataAttributes (below).
  std::string (*exrAttributes)(const Image& header, const WriteOptions& options, std::vector<uint8_t>& attributes);
};

inline constexpr uint32_t kImageModuleVersion = 3;
inline constexpr const char* kImageModuleEntry = "VellastrixImageModule";
inline constexpr const char* kImageModuleFileName = "libvellastrix_images.so";

// In the module: its functions. (The module's own code, image_io.cpp, defines them.)
std::string ReadImageFile(const std::string& path, Image& image);
std::string EncodeImage(const std::string& kind, const Image& image, const WriteOptions& options,
                        const Destination& to);
// The attributes that the image library writes into an OpenEXR header for the picture's
// metadata, one after another as the header holds them (name, type, size, value), with those
// every file has but the channels, the compression and the windows, which follow the picture;
// the time of writing only when the metadata gives it. "" or why they could not be had.
std::string ExrMetadataAttributes(const Image& header, const WriteOptions& options, std::vector<uint8_t>& attributes);

// "" when a file of the image module is found, else why not; nothing is loaded.
std::string LocateImageModule();

// Begins loading the image module on a thread of its own, once. A thread that the program
// starts meanwhile waits for the load to end (the system's loader holds its lock), so the
// load is best begun once the render's threads are running.
void StartLoadingImageModule();

// The module's functions, loading it or waiting for the load under way; null, with the reason
// in `why` ("PATH: cannot load: ..."), when it cannot be had.
const ImageModuleFunctions* ImageModule(std::string& why);

// Whether WriteImage needs the module for this output (TIFF and PNG are the program's own).
bool WritingNeedsImageModule(const std::string& path, const Image& image, const WriteOptions& options);

// Keeps the thread pools of libraries that the image library brings in but the program never
// calls from starting when the module is loaded: OpenBLAS starts a thread per processor as it
// is loaded, which under a memory limit (ulimit -v, a container) fails and hangs the run.
// Changes the environment, so it is called before the program starts any thread.
void KeepUnusedThreadPoolsFromStarting();

// Loads the module from the first of `paths` that exists; null and the reason on failure.
const ImageModuleFunctions* LoadImageModule(const std::vector<std::string>& paths, std::string& why);

}  // namespace vx::app
