#include "image_module.h"

#include <algorithm>
#include <filesystem>
#include <future>
#include <mutex>

#include <dlfcn.h>
#include <stdlib.h>

#include "module_loader.h"

namespace vx::app {

namespace {

struct Loaded {
  const ImageModuleFunctions* functions = nullptr;
  std::string why;
};

std::vector<std::string> ImageModulePaths() {
#ifdef VX_BUILD_TREE_IMAGE_MODULE
  return LibraryPaths(kImageModuleFileName, VX_BUILD_TREE_IMAGE_MODULE);
#else
  return LibraryPaths(kImageModuleFileName, "");
#endif
}

std::string NotFound() {
  return std::string(kImageModuleFileName) + ": not found beside the program, in its library folder or in the build tree";
}

bool AnyExists(const std::vector<std::string>& paths) {
  return std::any_of(paths.begin(), paths.end(), [](const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
  });
}

Loaded Load(const std::vector<std::string>& paths) {
  Loaded loaded;
  loaded.functions = LoadImageModule(paths, loaded.why);
  return loaded;
}

// The process's one load of the module, begun by StartLoadingImageModule or by the first use.
std::mutex gMutex;
std::shared_future<Loaded> gLoad;

}  // namespace

void KeepUnusedThreadPoolsFromStarting() {
  // One thread is the calling thread: OpenBLAS then starts none. The program makes no BLAS
  // call, so a value the user set for other programs is not kept.
  setenv("OPENBLAS_NUM_THREADS", "1", 1);
}

const ImageModuleFunctions* LoadImageModule(const std::vector<std::string>& paths, std::string& why) {
  for (const std::string& path : paths) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) continue;
    // Lazy binding: the image library's own libraries are many, and most of their functions
    // are never called.
    void* library = OpenLibrary(path, RTLD_LAZY | RTLD_LOCAL, why);
    if (library == nullptr) {
      why = path + ": " + why;
      return nullptr;
    }
    using Entry = const ImageModuleFunctions* (*)();
    const auto entry = reinterpret_cast<Entry>(dlsym(library, kImageModuleEntry));
    const ImageModuleFunctions* functions = entry != nullptr ? entry() : nullptr;
    if (functions == nullptr) {
      why = path + ": not the program's image module (it exports no " + kImageModuleEntry + ")";
    } else if (functions->version != kImageModuleVersion || functions->imageBytes != sizeof(Image) ||
               functions->optionsBytes != sizeof(WriteOptions)) {
      why = path + ": the image module of another build of the program";
    } else {
      why.clear();
      return functions;
    }
    dlclose(library);
    return nullptr;
  }
  why = NotFound();
  return nullptr;
}

std::string LocateImageModule() { return AnyExists(ImageModulePaths()) ? "" : NotFound(); }

void StartLoadingImageModule() {
  std::lock_guard lock(gMutex);
  if (!gLoad.valid()) gLoad = std::async(std::launch::async, Load, ImageModulePaths()).share();
}

const ImageModuleFunctions* ImageModule(std::string& why) {
  std::shared_future<Loaded> load;
  {
    std::lock_guard lock(gMutex);
    if (!gLoad.valid()) {
      std::promise<Loaded> now;
      now.set_value(Load(ImageModulePaths()));
      gLoad = now.get_future().share();
    }
    load = gLoad;
  }
  const Loaded& loaded = load.get();
  why = loaded.why;
  return loaded.functions;
}

std::string ReadImage(const std::string& path, Image& image) {
  std::string why;
  const ImageModuleFunctions* images = ImageModule(why);
  if (images == nullptr) {
    image = Image{};
    return why;
  }
  return images->read(path, image);
}

}  // namespace vx::app
