#include "gimp_layer.h"

#include <libgimp/gimp.h>

#include <cstring>

namespace vx::gimp {

namespace {

// How the layer's samples are stored, as the host image and as the babl format that reads
// and writes them without conversion.
struct LayerFormat {
  int32_t depth = 8;       // 8, 16 or 32 (float)
  bool converted = false;  // the layer's precision has no exact counterpart
  std::string babl;        // "R'G'B'A u16", "Y u8", ...
};

LayerFormat FormatOf(gint32 image, gint32 drawable) {
  LayerFormat f;
  const GimpPrecision precision = gimp_image_get_precision(image);
  bool linear = false;
  switch (precision) {
    case GIMP_PRECISION_U8_LINEAR: linear = true; [[fallthrough]];
    case GIMP_PRECISION_U8_GAMMA: f.depth = 8; break;
    case GIMP_PRECISION_U16_LINEAR: linear = true; [[fallthrough]];
    case GIMP_PRECISION_U16_GAMMA: f.depth = 16; break;
    case GIMP_PRECISION_FLOAT_LINEAR: linear = true; [[fallthrough]];
    case GIMP_PRECISION_FLOAT_GAMMA: f.depth = 32; break;
    case GIMP_PRECISION_U32_LINEAR: linear = true; [[fallthrough]];
    case GIMP_PRECISION_U32_GAMMA: f.depth = 16; f.converted = true; break;
    case GIMP_PRECISION_HALF_LINEAR:
    case GIMP_PRECISION_DOUBLE_LINEAR: linear = true; [[fallthrough]];
    default: f.depth = 32; f.converted = true; break;
  }
  const bool grey = gimp_drawable_is_gray(drawable);
  const bool alpha = gimp_drawable_has_alpha(drawable);
  const char* colour = grey ? (linear ? "Y" : "Y'") : (linear ? "RGB" : "R'G'B'");
  f.babl = std::string(colour) + (alpha ? "A" : "") + (f.depth == 8 ? " u8" : f.depth == 16 ? " u16" : " float");
  return f;
}

const char* PrecisionName(int32_t depth) {
  return depth == 8 ? "8-bit integer" : depth == 16 ? "16-bit integer" : "32-bit float";
}

}  // namespace

RunOutcome RunOnLayer(app::FilterHost& host, const LayerRun& run) {
  RunOutcome outcome;
  if (!gimp_item_is_drawable(run.drawable) || !gimp_item_is_layer(run.drawable)) {
    outcome.message = "the filter works on layers";
    return outcome;
  }
  if (gimp_drawable_is_indexed(run.drawable)) {
    outcome.message = "the filter works on RGB and greyscale images; convert this indexed image "
                      "first (Image > Mode > RGB)";
    return outcome;
  }
  const LayerFormat format = FormatOf(run.image, run.drawable);
  if (format.converted) {
    g_message("Vellastrix works on %s samples; this layer is filtered at that precision and "
              "stored back at its own.", PrecisionName(format.depth));
  }
  const Babl* babl = babl_format(format.babl.c_str());
  const gint width = gimp_drawable_width(run.drawable);
  const gint height = gimp_drawable_height(run.drawable);
  const bool grey = gimp_drawable_is_gray(run.drawable);
  const bool alpha = gimp_drawable_has_alpha(run.drawable);

  app::Image image;
  const std::string why = app::AllocateImage(image, width, height, (grey ? 1 : 3) + (alpha ? 1 : 0), format.depth);
  if (!why.empty()) {
    outcome.message = why;
    return outcome;
  }
  GeglBuffer* buffer = gimp_drawable_get_buffer(run.drawable);
  const GeglRectangle whole = {0, 0, width, height};
  gegl_buffer_get(buffer, &whole, 1.0, babl, image.bytes.data(), GEGL_AUTO_ROWSTRIDE, GEGL_ABYSS_NONE);
  g_object_unref(buffer);
  app::AdoptFileSamples(image);  // 16-bit layers come in 0..65535, as files do

  // The selection over this layer, as the mask; no selection filters the whole layer.
  app::Image mask;
  app::RunOptions options;
  if (!gimp_selection_is_empty(run.image)) {
    gint offsetX = 0, offsetY = 0;
    gimp_drawable_offsets(run.drawable, &offsetX, &offsetY);
    app::AllocateImage(mask, width, height, 1, 8);
    GeglBuffer* selection = gimp_drawable_get_buffer(gimp_image_get_selection(run.image));
    const GeglRectangle area = {offsetX, offsetY, width, height};
    gegl_buffer_get(selection, &area, 1.0, babl_format("Y u8"), mask.bytes.data(), GEGL_AUTO_ROWSTRIDE,
                    GEGL_ABYSS_NONE);
    g_object_unref(selection);
    if (app::IsEmpty(app::MaskBounds(mask))) return outcome;  // the selection misses this layer
    options.mask = &mask;
  }
  options.protectTransparency = alpha && gimp_layer_get_lock_alpha(run.drawable);
  // Interactive runs show the module's dialog on GIMP's display.
  HostWindow window{};
  char windowError[512] = "";
  window.kind = hostWindowDesktop;
  window.error = windowError;
  window.errorCapacity = sizeof windowError;
  options.openDialog = run.interactive;
  options.window = run.interactive ? &window : nullptr;
  if (run.play) {
    options.play = run.play;
    options.playInfo = plugInDialogSilent;
  }
  if (const std::string refusal = host.CheckImage(image, options); !refusal.empty()) {
    outcome.message = refusal;
    return outcome;
  }
  gimp_progress_init("Vellastrix");
  options.progress = [](int32_t done, int32_t total) {
    if (total > 0) gimp_progress_update(static_cast<gdouble>(done) / total);
  };
  const app::RunReport report = host.Run(image, options);
  if (!report.refusal.empty()) {
    outcome.message = report.refusal;
    return outcome;
  }
  if (report.result == userCanceledErr) {
    outcome.cancelled = true;
    return outcome;
  }
  if (report.result != noErr) {
    outcome.message = "the filter stopped with code " + std::to_string(report.result);
    return outcome;
  }
  gimp_progress_update(1.0);

  // The result goes back through the shadow buffer: one undo step, the layer as it was until
  // the merge.
  const std::vector<uint8_t> samples = app::FileBytes(image);
  gimp_image_undo_group_start(run.image);
  GeglBuffer* shadow = gimp_drawable_get_shadow_buffer(run.drawable);
  gegl_buffer_set(shadow, &whole, 0, babl, samples.data(), GEGL_AUTO_ROWSTRIDE);
  gegl_buffer_flush(shadow);
  g_object_unref(shadow);
  gimp_drawable_merge_shadow(run.drawable, TRUE);
  gimp_drawable_update(run.drawable, 0, 0, width, height);
  gimp_image_undo_group_end(run.image);
  return outcome;
}

}  // namespace vx::gimp
