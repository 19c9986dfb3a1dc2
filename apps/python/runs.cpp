#include "runs.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>

#include "filter_host.h"
#include "render/region_render.h"
#include "render/sky.h"
#include "session.h"
#include "settings_map.h"

namespace vx::python {

namespace {

void RunFilter(app::Image& image, app::RunOptions& options, const app::Descriptor& settings, int threads,
               const std::function<bool()>& abort) {
  // Settings are always played: the filter starts from its factory values, never from the
  // cached settings of an earlier run.
  options.play = settings;
  options.playInfo = plugInDialogSilent;
  if (abort) options.abort = abort;
  Session& session = Session::Get();
  if (std::string why = session.CheckImage(image, options); !why.empty()) throw ImageError(why);
  const app::RunReport report = session.Run(image, options, threads);
  if (!report.refusal.empty()) throw ImageError(report.refusal);
  if (report.result != noErr) {
    throw RunError("the filter stopped with code " + std::to_string(report.result) + " (" +
                       app::ResultMeaning(report.result) + ")",
                   report.result);
  }
}

}  // namespace

void Apply(ApplyRequest& request) {
  app::Image& image = request.image;
  app::AdoptFileSamples(image);
  app::RunOptions options;
  options.protectTransparency = request.protectTransparency;
  if (request.mask) {
    options.mask = &*request.mask;
    // A mask that selects nothing leaves the image as it is, as the host program does.
    if (app::IsEmpty(app::MaskBounds(*request.mask))) {
      if (std::string why = Session::Get().CheckImage(image, options); !why.empty()) throw ImageError(why);
      image.bytes = app::FileBytes(image);
      return;
    }
  }
  RunFilter(image, options, request.settings, request.threads, request.abort);
  if (image.depth == 16) image.bytes = app::FileBytes(image);
}

namespace {

// Noise tables are built from the seed and only read: the last few seeds' are kept, so that
// the chunks of one picture, and threads rendering at once, share one set.
std::shared_ptr<const NoiseTables> TablesFor(int32_t seed) {
  static std::mutex mutex;
  static std::list<std::pair<int32_t, std::shared_ptr<const NoiseTables>>> kept;
  constexpr size_t kKept = 4;
  {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = kept.begin(); it != kept.end(); ++it) {
      if (it->first == seed) {
        kept.splice(kept.begin(), kept, it);
        return kept.front().second;
      }
    }
  }
  auto tables = std::make_shared<NoiseTables>();
  BuildNoiseTables(*tables, seed);
  std::lock_guard<std::mutex> lock(mutex);
  kept.emplace_front(seed, tables);
  if (kept.size() > kKept) kept.pop_back();
  return tables;
}

// Rows rendered between two looks at the abort test: whole tiles, about four megapixels.
int32_t BandRows(int32_t width) {
  constexpr int64_t kBandPixels = int64_t{4} << 20;
  const int64_t rows = std::max<int64_t>(1, kBandPixels / std::max(width, 1));
  return static_cast<int32_t>(std::min<int64_t>((rows + 127) / 128 * 128, int64_t{1} << 20));
}

// 16-bit samples from the filter's 0..32768 to the files' scale, as the host program writes an
// image it read: a sample still at the canvas's value gets the canvas's file value back.
void ToFileScale(app::Image& image, const uint16_t (&canvas)[3], const std::array<uint8_t, 3>& file) {
  const size_t samples = image.SampleCount();
  for (size_t i = 0; i < samples; ++i) {
    uint16_t v;
    std::memcpy(&v, image.bytes.data() + 2 * i, 2);
    const size_t c = i % 3;
    v = v == canvas[c] ? static_cast<uint16_t>(file[c] * 257) : app::ToFileScale(v);
    std::memcpy(image.bytes.data() + 2 * i, &v, 2);
  }
}

}  // namespace

app::Image Render(const RenderRequest& request) {
  const bool plane = request.projection == static_cast<int32_t>(Projection::kPlane);
  // The sky command renders the settings its run of the filter records (colour channels to
  // their high byte); the plane those the filter plays.
  const Settings settings = plane ? SettingsOf(request.settings) : SettingsOf(DescriptorOf(SettingsOf(request.settings)));
  SkyView view;
  view.projection = static_cast<Projection>(request.projection);
  view.width = request.width;
  view.height = request.height;
  view.face = request.face;
  view.reference = request.reference;
  const std::shared_ptr<const NoiseTables> tables = TablesFor(settings.randomSeed);
  Composite composite;
  composite.depth = request.depth;
  composite.glueMode = settings.glueMode;
  // The canvas colour as the filter reads it from an image of that depth: an 8-bit sample v
  // as v / 255, a 16-bit file sample on the filter's 0..32768 scale, a float sample as it is.
  uint16_t canvas16[3] = {};
  float* channel[] = {&composite.canvas.red, &composite.canvas.green, &composite.canvas.blue};
  for (size_t c = 0; c < 3; ++c) {
    const uint8_t v = request.canvas[c];
    canvas16[c] = app::FromFileScale(static_cast<uint16_t>(v * 257));
    *channel[c] = request.depth == 8    ? static_cast<float>(v) * (1.0f / 255.0f)
                  : request.depth == 16 ? static_cast<float>(canvas16[c]) * (1.0f / 32768.0f)
                                        : static_cast<float>(v) / 255.0f;
  }
  const VRect& r = request.rect;
  app::Image out;
  if (std::string why = app::AllocateImage(out, r.right - r.left, r.bottom - r.top, 3, request.depth);
      !why.empty()) {
    throw ImageError(why);
  }
  WorkerPool pool(request.threads > 0 ? request.threads : Session::Get().DefaultThreads());
  const int32_t band = BandRows(out.width);
  for (int32_t top = r.top; top < r.bottom; top += band) {
    if (request.abort && request.abort()) throw RunError("the render was cancelled", userCanceledErr);
    const Rect rows{top, r.left, std::min(r.bottom, top + band), r.right};
    uint8_t* at = out.Pixel(0, top - r.top);
    const auto rowBytes = static_cast<ptrdiff_t>(out.RowBytes());
    if (!(plane ? RenderRegionSamples(settings, *tables, rows, composite, at, rowBytes, pool)
                : RenderSkySamples(settings, *tables, view, rows, composite, at, rowBytes, pool))) {
      throw RunError("the render found no memory for its tiles", memFullErr);
    }
  }
  if (request.depth == 16) ToFileScale(out, canvas16, request.canvas);
  return out;
}

}  // namespace vx::python
