#include "runs.h"

#include <cstring>

#include "filter_host.h"
#include "session.h"

namespace vx::python {

namespace {

std::string ResultMeaning(OSErr code) {
  switch (code) {
    case userCanceledErr: return "cancelled";
    case memFullErr: return "out of memory";
    case filterBadParameters: return "bad parameters";
    default: return code > 0 ? "the filter refused to run" : "error";
  }
}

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
                       ResultMeaning(report.result) + ")",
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

app::Image Render(const RenderRequest& request) {
  const VRect& r = request.rect;
  // Pixels lie where they lie in the whole picture: a canvas reaching to the rectangle's far
  // corner, filtered inside the rectangle, holds the same samples there.
  app::Image canvas;
  if (std::string why = app::AllocateImage(canvas, r.right, r.bottom, 3, request.depth); !why.empty()) {
    throw ImageError(why);
  }
  const size_t pixels = static_cast<size_t>(r.right) * static_cast<size_t>(r.bottom);
  for (size_t i = 0; i < pixels; ++i) {
    for (size_t c = 0; c < 3; ++c) {
      const uint8_t v = request.canvas[c];
      const size_t at = 3 * i + c;
      if (request.depth == 8) {
        canvas.bytes[at] = v;
      } else if (request.depth == 16) {
        const uint16_t sample = static_cast<uint16_t>(v * 257);
        std::memcpy(canvas.bytes.data() + 2 * at, &sample, 2);
      } else {
        const float sample = static_cast<float>(v) / 255.0f;
        std::memcpy(canvas.bytes.data() + 4 * at, &sample, 4);
      }
    }
  }
  app::AdoptFileSamples(canvas);
  app::RunOptions options;
  options.filterRect = r;
  RunFilter(canvas, options, request.settings, request.threads, request.abort);
  const std::vector<uint8_t> bytes = canvas.depth == 16 ? app::FileBytes(canvas) : std::move(canvas.bytes);
  app::Image out;
  out.width = r.right - r.left;
  out.height = r.bottom - r.top;
  out.channels = 3;
  out.depth = request.depth;
  out.bytes.resize(out.RowBytes() * static_cast<size_t>(out.height));
  for (int32_t y = 0; y < out.height; ++y) {
    std::memcpy(out.bytes.data() + static_cast<size_t>(y) * out.RowBytes(),
                bytes.data() + static_cast<size_t>(r.top + y) * canvas.RowBytes() +
                    static_cast<size_t>(r.left) * canvas.PixelBytes(),
                out.RowBytes());
  }
  return out;
}

}  // namespace vx::python
