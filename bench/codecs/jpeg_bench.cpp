// Encoding and decoding of a 128 x 128 thumbnail and a 300 x 300 catalogue picture at the
// quality both callers use.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "codecs/jpeg.h"

namespace vx {
namespace {

// A smooth picture with some fine detail, like a rendered star field over nebulae.
void FillPicture(ImagePyramid& image) {
  for (int32_t y = 0; y < image.Height(); ++y) {
    for (int32_t x = 0; x < image.Width(); ++x) {
      const float u = static_cast<float>(x) / static_cast<float>(image.Width());
      const float v = static_cast<float>(y) / static_cast<float>(image.Height());
      const uint32_t h = (static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u) * 2654435761u;
      const float star = (h >> 24) > 250 ? 1.0f : 0.0f;
      image.WritePixel(0, x, y,
                       Rgba{0.3f * u + star, 0.2f + 0.3f * std::sin(6.0f * v) + star,
                            0.5f * (1.0f - u) + star, 1.0f});
    }
  }
}

void BM_Encode(benchmark::State& state) {
  const int32_t side = static_cast<int32_t>(state.range(0));
  ImagePyramid image;
  image.Create(side, side, kPixel8);
  FillPicture(image);
  std::vector<uint8_t> out(static_cast<size_t>(side) * side * 6);
  size_t length = 0;
  for (auto _ : state) {
    length = EncodeJpeg(image, image.LevelRectangle(0), out.data(), out.size(), kThumbnailQuality,
                        nullptr, nullptr);
    benchmark::DoNotOptimize(length);
  }
  state.counters["bytes"] = static_cast<double>(length);
  state.SetItemsProcessed(state.iterations() * side * side);
}

void BM_Decode(benchmark::State& state) {
  const int32_t side = static_cast<int32_t>(state.range(0));
  ImagePyramid image;
  image.Create(side, side, kPixel8);
  FillPicture(image);
  std::vector<uint8_t> stream(static_cast<size_t>(side) * side * 6);
  stream.resize(EncodeJpeg(image, image.LevelRectangle(0), stream.data(), stream.size(),
                           kThumbnailQuality, nullptr, nullptr));
  ImagePyramid target;
  target.Create(side, side, kPixel8);
  for (auto _ : state) {
    benchmark::DoNotOptimize(DecodeJpeg(target, target.LevelRectangle(0), stream.data(), stream.size()));
  }
  state.SetItemsProcessed(state.iterations() * side * side);
}

BENCHMARK(BM_Encode)->Arg(128)->Arg(300);
BENCHMARK(BM_Decode)->Arg(128)->Arg(300);

}  // namespace
}  // namespace vx
