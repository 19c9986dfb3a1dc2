// The PSD export of a 3840 x 2160 RGBA image at 8 and 16 bits: the whole export (render and
// file), and its two parts on their own: the full-size render into the export image, and
// writing the document from a finished image (through the same safe replacement, so the
// flush to storage is counted). MB/s is the document's size over the time.
//
// The module is linked in and driven by the host program's FilterHost. The export needs a run
// in progress, so the module's entry point is wrapped: after Prepare the wrapper opens the run
// as the dialog has it during Start and performs the measured step; the later selectors do
// nothing.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "documents/psd_export.h"
#include "driver/plugin_state.h"
#include "driver/render_driver.h"
#include "filter_host.h"
#include "image.h"
#include "image/image_pyramid.h"

extern "C" void PluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result);
extern "C" const PluginResourceList* PluginResources();

namespace vx {
namespace {

constexpr int32_t kWidth = 3840, kHeight = 2160;

std::function<void()> step;  // what the wrapped entry point does inside the run

extern "C" void SteppingMain(int16_t selector, void* record, intptr_t* data, int16_t* result) {
  if (selector != filterSelectorPrepare) {
    *result = noErr;
    return;
  }
  PluginMain(selector, record, data, result);
  if (*result != noErr) return;
  auto* filterRecord = static_cast<FilterRecord*>(record);
  const HandleProcs* handles = filterRecord->handleProcs;
  gRecord = filterRecord;
  gResult = result;
  gSettings = static_cast<Settings*>(handles->lockProc(filterRecord->parameters, 1));
  gState = static_cast<PluginState*>(handles->lockProc(reinterpret_cast<Handle>(*data), 1));
  gState->workspace = new Workspace;
  step();
  delete gState->workspace;
  gState->workspace = nullptr;
  handles->unlockProc(filterRecord->parameters);
  handles->unlockProc(reinterpret_cast<Handle>(*data));
}

// A private folder for the documents and the module's state files, removed at exit.
struct BenchFolder {
  std::string path;
  BenchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vx-psd-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
    setenv("VELLASTRIX_STATE_DIR", path.c_str(), 1);
  }
  ~BenchFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

const std::string& Folder() {
  static const BenchFolder folder;
  return folder.path;
}

// An RGBA source with colour and opacity that vary across the image.
app::Image Source(int32_t depth) {
  app::Image image;
  app::AllocateImage(image, kWidth, kHeight, 4, depth);
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      uint8_t* p = image.Pixel(x, y);
      const uint32_t v[4] = {static_cast<uint32_t>(x * 255 / kWidth),
                             static_cast<uint32_t>(y * 255 / kHeight), 140,
                             static_cast<uint32_t>((x + y) % 256)};
      for (int c = 0; c < 4; ++c) {
        if (depth == 8) {
          p[c] = static_cast<uint8_t>(v[c]);
        } else {
          const uint16_t s = static_cast<uint16_t>(v[c] * 257);  // the file's 0..65535
          std::memcpy(p + 2 * c, &s, 2);
        }
      }
    }
  }
  return image;
}

double DocumentMegabytes(int32_t bytesPerChannel) {
  return static_cast<double>(PsdLength(DescribePsd(kWidth, kHeight, bytesPerChannel), {})) / 1e6;
}

void RunInModule(benchmark::State& state, int32_t depth, const std::function<void()>& measured) {
  Folder();
  app::FilterHost host(app::FilterModule{SteppingMain, PluginResources});
  app::Image image = Source(depth);
  app::RunOptions options;
  options.play = app::Descriptor{};
  step = measured;
  for (auto _ : state) {
    if (host.Run(image, options).result != noErr) state.SkipWithError("the run failed");
  }
  step = nullptr;
  state.counters["MB/s"] =
      benchmark::Counter(DocumentMegabytes(depth / 8) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

void BM_Export(benchmark::State& state) {
  const std::string path = Folder() + "/export.psd";
  RunInModule(state, static_cast<int32_t>(state.range(0)), [&] {
    if (ExportPsd(path) != PsdExportResult::kWritten) std::abort();
  });
}

void BM_ExportRenderOnly(benchmark::State& state) {
  const int32_t depth = static_cast<int32_t>(state.range(0));
  RunInModule(state, depth, [depth] {
    ImagePyramid& image = gState->workspace->offscreen;
    if (!image.Create(kWidth, kHeight, PsdPixelType(depth / 8))) std::abort();
    RenderIntoImage(image);
    image.Release();
  });
}

void BM_ExportWriteOnly(benchmark::State& state) {
  const int32_t bytes = static_cast<int32_t>(state.range(0)) / 8;
  ImagePyramid image;
  if (!image.Create(kWidth, kHeight, PsdPixelType(bytes))) std::abort();
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      image.WritePixel(0, x, y,
                       {x / float(kWidth), y / float(kHeight), 0.5f, ((x ^ y) & 255) / 255.0f});
    }
  }
  const std::string path = Folder() + "/write.psd";
  const PsdDescriptor d = DescribePsd(kWidth, kHeight, bytes);
  for (auto _ : state) {
    const int result = ReplaceFile(path, [&](FileHandle file) {
      BufferedWriter writer;
      StartBuffer(&writer, file);
      PsdOutput out(&writer);
      WritePsd(out, d, {}, image);
      FlushBuffer(&writer);
      return writer.result;
    });
    if (result != kFileOk) state.SkipWithError("writing failed");
  }
  state.counters["MB/s"] =
      benchmark::Counter(DocumentMegabytes(bytes) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Export)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportRenderOnly)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportWriteOnly)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vx
