#pragma once

// The preview pane of the main dialog: the filter's result on the user's image, or on the part
// of it that fits, at an integer reduction (the preview scale) that the host supplies directly.
// The user zooms by whole steps and drags the picture; during a drag the pane shows the
// unfiltered source, and the effect is rendered once at the release. The host draws the preview
// buffer into the dialog through its displayPixels service.

#include <cstdint>
#include <string>

#include "core/geometry.h"
#include "core/settings.h"
#include "platform/filter_interface.h"
#include "platform/ui/ui.h"

namespace vx {

constexpr int kPreviewPaneControl = 18;
constexpr int kZoomInControl = 32;
constexpr int kZoomOutControl = 33;
constexpr int kZoom100Control = 34;

// The pane's rectangle, and the inner rectangle the picture lives in (2 pixels inside).
constexpr ui::Box kPaneBox{408, 6, 912, 416};
constexpr ui::Box kPaneInner{410, 8, 910, 414};

// What the dialog keeps of the pane while it runs.
struct PreviewPane {
  int32_t fitScale = 1;     // the smallest scale at which the whole image fits the area
  ui::Point lastPointer;    // the pointer at the last pan step
  bool panning = false;
};

// The host can zoom the preview: it advances, displays pixels and delivers reduced samples.
bool HostHasPreviewService(const FilterRecord& record);

// The preview area for a filter rectangle: the inner rectangle's top-left corner, at most
// 500 x 406, shrunk to an image smaller than that.
Rect PreviewArea(const Rect& filter);
// max(ceil(W / area width), ceil(H / area height)); 1 for an empty image.
int32_t FitScale(const Rect& filter, const Rect& area);
// Raises a negative origin to 0, then lowers it to the largest origin that still fills the area
// at scale s.
void ClampViewOrigin(int32_t& originX, int32_t& originY, const Rect& filter, const Rect& area,
                     int32_t scale);
// Moves the origin so that the point at the view's centre at scale `from` (a view of
// previewWidth x previewHeight preview pixels) is at the centre of the area at scale `to`, then
// clamps it for `to`.
void KeepCentre(int32_t& originX, int32_t& originY, int32_t from, int32_t to, int32_t previewWidth,
                int32_t previewHeight, const Rect& filter, const Rect& area);
// "100%", "50%", "33%", "25%"...: 100 / scale, integer division.
std::string ZoomCaption(int32_t scale);
// The pixel-map mode displayPixels receives for a host image mode: its 8-bit counterpart.
int32_t PixelMapMode(int32_t hostImageMode);
// Top-left corner of a picture of w x h centred in the inner rectangle.
ui::Point PictureOrigin(int32_t width, int32_t height);

// The operations on the running filter (gRecord, gSettings, gState).

// At opening: the preview area and the fit scale; the scale becomes the fit scale and the
// origin 0, 0. Without a preview service the fit scale is 1.
void SetUpPreview(PreviewPane& pane);
// Renders the preview at the current scale into a fresh preview buffer, with the wait cursor.
void RenderPreview(ui::Dialog& dialog);
// Black frame, the picture through the host's displayPixels (which draws into the canvas through
// a ui::DisplayContext), white around it.
void DrawPane(ui::Canvas& canvas);
// Zoom in, zoom out, zoom to 100 % (controls 32, 33, 34); other identifiers do nothing. True
// when the view changed, so that the dialog refreshes.
bool ZoomCommand(int id, const PreviewPane& pane);
// Enables zoom in and out as the scale allows and shows the percentage on control 34.
void UpdateZoomControls(ui::Dialog& dialog, const PreviewPane& pane);
// The whole image does not show, so that the picture can be dragged.
bool CanPan(const PreviewPane& pane);
// A press on the pane starts a pan when the picture can be dragged (the dialog then holds the
// mouse and shows the closed hand).
bool StartPan(PreviewPane& pane, ui::Point pointer);
// A move while panning: the picture follows the pointer, showing the unfiltered source.
void PanStep(ui::Dialog& dialog, PreviewPane& pane, ui::Point pointer);
// The release: the dialog refreshes, which renders the effect at the new place.
void EndPan(PreviewPane& pane);

}  // namespace vx
