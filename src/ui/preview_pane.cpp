#include "ui/preview_pane.h"

#include <algorithm>

#include "driver/host_image.h"
#include "driver/pixel_access.h"
#include "driver/plugin_state.h"
#include "driver/render_driver.h"
#include "driver/run_record.h"

namespace vx {

namespace {

constexpr int32_t kMaxAreaWidth = kPaneInner.right - kPaneInner.left;   // 500
constexpr int32_t kMaxAreaHeight = kPaneInner.bottom - kPaneInner.top;  // 406

int32_t CeilDiv(int32_t a, int32_t b) { return b > 0 ? (a + b - 1) / b : 1; }

// The view's centre, in full-resolution pixels, of a view of w x h preview pixels at scale s
// whose origin is (originX, originY).
ui::Point ViewCentre(int32_t originX, int32_t originY, int32_t s, int32_t w, int32_t h,
                     bool halveByFloat) {
  const int32_t left = (originX / s) * s;
  const int32_t right = (originX / s + w) * s;
  const int32_t top = (originY / s) * s;
  const int32_t bottom = (originY / s + h) * s;
  if (halveByFloat) {
    return {static_cast<int32_t>((left + right) * 0.5), static_cast<int32_t>((top + bottom) * 0.5)};
  }
  return {(left + right) / 2, (top + bottom) / 2};
}

Rect FilterRect() { return HostFilterRect(); }

void ShowSourceAtView() {
  ClampViewOrigin(gSettings->viewOriginX, gSettings->viewOriginY, FilterRect(),
                  gState->previewPane, gSettings->previewScale);
  ComputePreviewGeometry(gSettings->previewScale);
  if (!AllocatePreviewBuffer() || ResultCode() != noErr) return;
  FillPreviewFromHost();
}

}  // namespace

bool HostHasPreviewService(const FilterRecord& record) {
  return record.advanceState != nullptr && record.displayPixels != nullptr &&
         record.samplingSupport != 0;
}

Rect PreviewArea(const Rect& filter) {
  const int32_t w = std::clamp(filter.Width(), 0, kMaxAreaWidth);
  const int32_t h = std::clamp(filter.Height(), 0, kMaxAreaHeight);
  return {kPaneInner.top, kPaneInner.left, kPaneInner.top + h, kPaneInner.left + w};
}

int32_t FitScale(const Rect& filter, const Rect& area) {
  const int32_t w = filter.Width();
  const int32_t h = filter.Height();
  if (w <= 0 || h <= 0) return 1;
  return std::max({CeilDiv(w, std::min(w, area.Width())), CeilDiv(h, std::min(h, area.Height())),
                   1});
}

void ClampViewOrigin(int32_t& originX, int32_t& originY, const Rect& filter, const Rect& area,
                     int32_t scale) {
  const int32_t s = std::max(scale, 1);
  originX = std::max(originX, 0);
  originY = std::max(originY, 0);
  const int32_t widthAtScale = filter.right / s - filter.left / s;
  const int32_t heightAtScale = filter.bottom / s - filter.top / s;
  const int32_t largestX = std::max(s * (widthAtScale - area.Width()), 0);
  const int32_t largestY = std::max(s * (heightAtScale - area.Height()), 0);
  originX = std::min(originX, largestX);
  originY = std::min(originY, largestY);
}

void KeepCentre(int32_t& originX, int32_t& originY, int32_t from, int32_t to, int32_t previewWidth,
                int32_t previewHeight, const Rect& filter, const Rect& area) {
  const int32_t a = std::max(from, 1);
  const int32_t b = std::max(to, 1);
  const ui::Point before = ViewCentre(originX, originY, a, previewWidth, previewHeight, true);
  const ui::Point after = ViewCentre(originX, originY, b, area.Width(), area.Height(), false);
  originX += before.x - after.x;
  originY += before.y - after.y;
  ClampViewOrigin(originX, originY, filter, area, b);
}

std::string ZoomCaption(int32_t scale) { return std::to_string(100 / std::max(scale, 1)) + "%"; }

int32_t PixelMapMode(int32_t hostImageMode) {
  // Host modes of 16 and 32 bits a channel and the 8-bit mode each stands for.
  static constexpr struct {
    int32_t host, eightBit;
  } kModes[] = {
      {plugInModeGray16, plugInModeGrayScale}, {plugInModeGray32, plugInModeGrayScale},
      {plugInModeRGB48, plugInModeRGBColor},   {plugInModeRGB96, plugInModeRGBColor},
      {12 /* Lab48 */, plugInModeLabColor},    {13 /* CMYK64 */, plugInModeCMYKColor},
      {14 /* DeepMultichannel */, plugInModeMultichannel},
      {15 /* Duotone16 */, 8 /* Duotone */},
  };
  for (const auto& m : kModes) {
    if (m.host == hostImageMode) return m.eightBit;
  }
  return hostImageMode;
}

ui::Point PictureOrigin(int32_t width, int32_t height) {
  return {((kPaneInner.left - 1) + kPaneInner.right - width) / 2,
          ((kPaneInner.top - 1) + kPaneInner.bottom - height) / 2};
}

void SetUpPreview(PreviewPane& pane) {
  const Rect filter = FilterRect();
  gState->previewPane = PreviewArea(filter);
  pane.fitScale = HostHasPreviewService(*gRecord) ? FitScale(filter, gState->previewPane) : 1;
  pane.panning = false;
  gSettings->previewScale = pane.fitScale;
  gSettings->viewOriginX = 0;
  gSettings->viewOriginY = 0;
  ComputePreviewGeometry(gSettings->previewScale);
}

void RenderPreview(ui::Dialog& dialog) {
  dialog.SetCursor(ui::Cursor::Wait);
  ComputePreviewGeometry(gSettings->previewScale);
  if (AllocatePreviewBuffer()) {
    gSettings->renderTarget = kTargetPreview;
    Render(kTargetPreview);
  }
  dialog.SetCursor(ui::Cursor::Arrow);
}

void DrawPane(ui::Canvas& canvas) {
  const ui::Box inner = kPaneInner;
  canvas.Frame({inner.left - 1, inner.top - 1, inner.right + 1, inner.bottom + 1},
               ui::Colour{0, 0, 0});
  ComputePreviewGeometry(gSettings->previewScale);
  const PreviewPixels& preview = gState->preview;
  const FilterRecord& record = *gRecord;
  ui::Box picture{};
  if (record.displayPixels != nullptr && preview.pixels != nullptr && preview.width > 0 &&
      preview.height > 0) {
    const ui::Point at = PictureOrigin(preview.width, preview.height);
    const Rect& r = gState->previewRect;
    PSPixelMap map{};
    map.version = 1;
    map.bounds = VRect{r.top, r.left, r.bottom, r.right};
    map.imageMode = PixelMapMode(record.imageMode);
    map.rowBytes = preview.width;
    map.colBytes = 1;
    map.planeBytes = preview.width * preview.height;
    map.baseAddr = preview.pixels;
    // The context ends (on Windows: its pixels go back into the canvas) before the white bands
    // are painted.
    ui::DisplayContext context(canvas);
    if (context.Get() != nullptr &&
        record.displayPixels(&map, &map.bounds, at.y, at.x, context.Get()) == noErr) {
      picture = {at.x, at.y, at.x + preview.width, at.y + preview.height};
    }
  }
  // White around the picture: the bands above, below, left and right of it.
  const ui::Colour white{255, 255, 255};
  if (picture.Width() <= 0 || picture.Height() <= 0) {
    canvas.Fill(inner, white);
    return;
  }
  canvas.Fill({inner.left, inner.top, inner.right, picture.top}, white);
  canvas.Fill({inner.left, picture.bottom, inner.right, inner.bottom}, white);
  canvas.Fill({inner.left, picture.top, picture.left, picture.bottom}, white);
  canvas.Fill({picture.right, picture.top, inner.right, picture.bottom}, white);
}

bool ZoomCommand(int id, const PreviewPane& pane) {
  if (id != kZoomInControl && id != kZoomOutControl && id != kZoom100Control) return false;
  if (!HostHasPreviewService(*gRecord)) return false;
  Settings& s = *gSettings;
  const int32_t scale = s.previewScale;
  int32_t next = scale;
  if (id == kZoomOutControl && scale < pane.fitScale) next = scale + 1;
  if (id == kZoomInControl && scale >= 2) next = scale - 1;
  if (id == kZoom100Control) next = 1;
  if (next == scale && id != kZoom100Control) return false;
  KeepCentre(s.viewOriginX, s.viewOriginY, scale, next, gState->preview.width,
             gState->preview.height, FilterRect(), gState->previewPane);
  s.previewScale = next;
  if (id == kZoomOutControl && next == pane.fitScale) s.viewOriginX = s.viewOriginY = 0;
  ComputePreviewGeometry(next);
  return true;
}

void UpdateZoomControls(ui::Dialog& dialog, const PreviewPane& pane) {
  const bool service = HostHasPreviewService(*gRecord);
  const int32_t scale = gSettings->previewScale;
  dialog.Enable(kZoomInControl, service && scale > 1);
  dialog.Enable(kZoomOutControl, service && scale < pane.fitScale);
  dialog.SetText(kZoom100Control, ZoomCaption(scale));
}

bool CanPan(const PreviewPane& pane) { return gSettings->previewScale != pane.fitScale; }

bool StartPan(PreviewPane& pane, ui::Point pointer) {
  if (!CanPan(pane)) return false;
  pane.panning = true;
  pane.lastPointer = pointer;
  return true;
}

void PanStep(ui::Dialog& dialog, PreviewPane& pane, ui::Point pointer) {
  if (!pane.panning) return;
  const int16_t dx = static_cast<int16_t>(pointer.x - pane.lastPointer.x);
  const int16_t dy = static_cast<int16_t>(pointer.y - pane.lastPointer.y);
  pane.lastPointer = pointer;
  if (dx == 0 && dy == 0) return;
  Settings& s = *gSettings;
  s.viewOriginX -= s.previewScale * dx;
  s.viewOriginY -= s.previewScale * dy;
  ShowSourceAtView();
  dialog.Invalidate(kPaneBox);
  dialog.PaintNow();
}

void EndPan(PreviewPane& pane) { pane.panning = false; }

}  // namespace vx
