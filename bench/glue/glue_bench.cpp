// Glue in nanoseconds per pixel, one benchmark per mode ("Glue/07_add"): each iteration
// composites one pixel from a varied set of renderings and sources. GlueRow, as the pixel
// assembly calls it, composites the whole set in each iteration ("GlueRow/07_add"; its items
// are pixels).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "glue/glue.h"

namespace vx {
namespace {

constexpr size_t kPixels = 1024;  // a power of two

struct Inputs {
  std::vector<Rgba> top, bottom;
};

const Inputs& SampleInputs() {
  static const Inputs inputs = [] {
    Inputs in;
    uint32_t seed = 2024;
    auto next = [&] {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (size_t k = 0; k < kPixels; ++k) {
      // One rendering in eight is a bright star core above 1.0.
      const float gain = (k % 8 == 0) ? 2.5f : 1.0f;
      in.top.push_back(Rgba{next() * gain, next() * gain, next() * gain, 1.0f});
      in.bottom.push_back(Rgba{next(), next(), next(), 1.0f});
    }
    return in;
  }();
  return inputs;
}

void BM_Glue(benchmark::State& state, GlueMode mode) {
  const Inputs& in = SampleInputs();
  size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Glue(in.top[k], in.bottom[k], mode));
    k = (k + 1) & (kPixels - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_GlueRow(benchmark::State& state, GlueMode mode) {
  const Inputs& in = SampleInputs();
  std::vector<Rgba> out(kPixels);
  for (auto _ : state) {
    GlueRow(in.top.data(), in.bottom.data(), out.data(), static_cast<int32_t>(kPixels), mode);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPixels));
}

const bool kRegistered = [] {
  for (GlueMode mode = 1; mode <= kGlueModeCount; ++mode) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "Glue/%02d_", mode);
    std::string name = prefix + std::string(GlueName(mode));
    for (char& c : name) {
      if (c == ' ') c = '_';
    }
    benchmark::RegisterBenchmark(name.c_str(), BM_Glue, mode);
    benchmark::RegisterBenchmark(("GlueRow" + name.substr(4)).c_str(), BM_GlueRow, mode);
  }
  return true;
}();

}  // namespace
}  // namespace vx
