// The dialog's preview render: 500 x 406 preview pixels at factory settings, rendered into the
// preview buffer the way the dialog does after every change, at scale 1 and at scale 4 (a
// 2000 x 1624 image). Argument: the preview scale.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "driver/pixel_access.h"
#include "driver/plugin_state.h"
#include "driver/render_driver.h"
#include "driver/run_record.h"
#include "render/synthesis_rows.h"
#include "tests/module/test_host.h"

namespace vx {
namespace {

using testing::TestHost;
using testing::TestImage;

void BM_PreviewRender(benchmark::State& state) {
  const int32_t scale = static_cast<int32_t>(state.range(0));
  TestHost host;
  host.SetImage(TestImage::Filled(500 * scale, 406 * scale, 3, 8, 90));
  testing::ModuleRun run(host);
  if (run.prepared != noErr) return state.SkipWithError("prepare failed");
  gState->previewPane = {0, 0, 406, 500};
  ComputePreviewGeometry(scale);
  if (!AllocatePreviewBuffer()) return state.SkipWithError("no preview buffer");
  gSettings->renderTarget = kTargetPreview;
  for (auto _ : state) {
    Render(kTargetPreview);
    benchmark::DoNotOptimize(gState->preview.pixels);
  }
  if (run.result != noErr) state.SkipWithError("render failed");
  state.SetItemsProcessed(state.iterations() * gState->preview.width * gState->preview.height);
  state.SetLabel(SynthesisTarget());
  FreePreviewBuffer();
}
BENCHMARK(BM_PreviewRender)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vx
