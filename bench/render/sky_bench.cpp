// The sky's bodies per direction (the one-point reference and the vector bodies), and whole
// projections at the sizes skies are made at: six 4096 x 4096 cube faces and an 8192 x 4096
// panorama, on every processor.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/parameters.h"
#include "render/sky.h"
#include "render/synthesis_rows.h"

namespace vx {
namespace {

Settings Factory() {
  Settings s;
  SetFactoryDefaults(s);
  return s;
}

const NoiseTables& Tables() {
  static const std::unique_ptr<NoiseTables> t = [] {
    auto p = std::make_unique<NoiseTables>();
    BuildNoiseTables(*p, Factory().randomSeed);
    return p;
  }();
  return *t;
}

const SkyTables& Sky() {
  static const std::unique_ptr<SkyTables> t = [] {
    auto p = std::make_unique<SkyTables>();
    BuildSkyTables(*p, Factory().randomSeed);
    return p;
  }();
  return *t;
}

// 4096 directions of a panorama's row band, as a render meets them.
struct Directions {
  std::vector<float> x, y, z;
  Directions() {
    const SkyView view{Projection::kEquirect, 4096, 2048, 0, 0};
    for (int32_t i = 0; i < 4096; ++i) {
      float d[3];
      SkyDirection(view, i, 700 + i / 1024, d);
      x.push_back(d[0]);
      y.push_back(d[1]);
      z.push_back(d[2]);
    }
  }
};

void BM_SkyPoint(benchmark::State& state) {
  const Directions d;
  const SkyParams p = DeriveSkyParams(Factory(), SkyView{Projection::kEquirect, 4096, 2048, 0, 0});
  size_t i = 0;
  for (auto _ : state) {
    const float at[3] = {d.x[i], d.y[i], d.z[i]};
    benchmark::DoNotOptimize(SkyLight(Tables(), Sky(), p, at));
    i = (i + 1) % d.x.size();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("one-point reference");
}
BENCHMARK(BM_SkyPoint);

// Argument 1: the stars alone (no clouds).
void BM_SkyPoints(benchmark::State& state) {
  const Directions d;
  Settings s = Factory();
  if (state.range(0) == 1) s.a = s.b = 0;
  const SkyParams p = DeriveSkyParams(s, SkyView{Projection::kEquirect, 4096, 2048, 0, 0});
  std::vector<Rgba> out(d.x.size());
  for (auto _ : state) {
    SkyPoints(Tables(), Sky(), p, d.x.data(), d.y.data(), d.z.data(), out.data(), static_cast<int32_t>(out.size()));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(out.size()));
  state.SetLabel(std::string(SynthesisTarget()) + (state.range(0) == 1 ? ", stars alone" : ""));
}
BENCHMARK(BM_SkyPoints)->Arg(0)->Arg(1);

// A whole projection as 8-bit samples on every processor: argument 0 the six 4096 faces, 1 the
// 8192 x 4096 panorama.
void BM_SkyProjection(benchmark::State& state) {
  const bool cube = state.range(0) == 0;
  const Settings s = Factory();
  std::vector<SkyView> views;
  if (cube) {
    for (int32_t f = 0; f < kCubeFaces; ++f) views.push_back({Projection::kCube, 4096, 4096, f, 0});
  } else {
    views.push_back({Projection::kEquirect, 8192, 4096, 0, 0});
  }
  std::vector<uint8_t> out(static_cast<size_t>(views[0].width) * views[0].height * 3);
  WorkerPool pool(WorkerPool::DefaultThreads());
  Composite composite;
  composite.glueMode = s.glueMode;
  for (auto _ : state) {
    for (const SkyView& v : views) {
      RenderSkySamples(s, Tables(), v, Rect{0, 0, v.height, v.width}, composite, out.data(), v.width * 3, pool);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(views.size()) * views[0].width * views[0].height);
  state.SetLabel(cube ? "six 4096 x 4096 cube faces" : "8192 x 4096 panorama");
}
BENCHMARK(BM_SkyProjection)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace vx
