#include "ui/memory_dots.h"

#include <algorithm>
#include <iterator>

#include "driver/plugin_state.h"
#include "ui/controls.h"
#include "ui/pictures.h"

namespace vx {

namespace {

// The dot pictures by display state, kept flag and pressed look.
struct DotPicture {
  int32_t display;
  bool kept;
  bool pressed;
  int bitmap;
};
constexpr DotPicture kDotPictures[] = {
    {kDotFilled, false, false, 213},  {kDotFilled, false, true, 214},
    {kDotFilled, true, false, 215},   {kDotFilled, true, true, 216},
    {kDotCurrent, false, false, 202}, {kDotCurrent, false, true, 211},
    {kDotCurrent, true, false, 208},  {kDotCurrent, true, true, 212},
};
constexpr int kEmptyDot = 203;
constexpr int kEmptyDotPressed = 210;
constexpr int kPictureOffset = 2;  // the 8 x 8 picture inside the 12 x 12 rectangle

uint32_t Bit(int dot) { return 1u << dot; }

void InvalidateDots(ui::Dialog& dialog, uint32_t dots) {
  for (int i = 0; i < kDotCount; ++i) {
    if ((dots & Bit(i)) != 0) dialog.Invalidate(DotBox(i));
  }
}

DotCommandResult Restore(ui::Dialog& dialog, MemoryDots& panel, int dot) {
  ApplyDotUpdate(dialog, panel, RestoreDot(dot, *gSettings, gState->dots, gState->thumbnail));
  return {true, true};
}

}  // namespace

ui::Box DotBox(int dot) {
  if (dot < 0 || dot >= kDotCount) return {};
  return LayoutBox(kFirstDot + dot);  // the layout table places the dots
}

int DotAt(ui::Point pointer) {
  for (int i = 0; i < kDotCount; ++i) {
    if (DotBox(i).Contains(pointer)) return i;
  }
  return -1;
}

int DotOfControl(int id) {
  const int dot = id - kFirstDot;
  return dot >= 0 && dot < kDotCount ? dot : -1;
}

int DotBitmap(int32_t display, bool kept, bool pressed) {
  for (const DotPicture& p : kDotPictures) {
    if (p.display == display && p.kept == kept && p.pressed == pressed) return p.bitmap;
  }
  return pressed ? kEmptyDotPressed : kEmptyDot;
}

void ResetDots(MemoryDots& panel) {
  DotTable& dots = gState->dots;
  std::fill(std::begin(dots.display), std::end(dots.display), kDotEmpty);
  dots.hovered = -1;
  panel.previewHasPicture = false;
  panel.pressed = 0;
}

void ShowFilledDots(ui::Dialog& dialog, MemoryDots& panel) {
  OpenDotsPanel(gState->dots);
  uint32_t filled = 0;
  for (int i = 0; i < kDotCount; ++i) {
    if (gState->dots.display[i] != kDotEmpty) filled |= Bit(i);
  }
  ApplyDotUpdate(dialog, panel, DotUpdate{filled, false, false});
}

int KeepCurrentSettingsInDot(ui::Dialog& dialog, MemoryDots& panel) {
  DotUpdate update;
  const int dot = KeepSettingsInFreeDot(*gSettings, gState->dots, gState->thumbnail,
                                        gState->preview, panel.preview, &update);
  ApplyDotUpdate(dialog, panel, update);
  return dot;
}

void PaintDot(ui::Canvas& canvas, const MemoryDots& panel, int dot) {
  const ui::Box box = DotBox(dot);
  if (box.Width() == 0) return;
  const DotTable& dots = gState->dots;
  const int bitmap =
      DotBitmap(dots.display[dot], dots.filled[dot] != 0, (panel.pressed & Bit(dot)) != 0);
  canvas.Draw(ui::ResourceBitmap(bitmap), box.left + kPictureOffset, box.top + kPictureOffset);
}

void PaintDotPreview(ui::Canvas& canvas, const MemoryDots& panel) {
  canvas.Draw(ui::ResourceBitmap(kDotPreviewFrameBitmap), kDotPreviewBox.left, kDotPreviewBox.top);
  if (!panel.previewHasPicture) return;
  const int side = kDotPreviewBox.Width() - 2 * kDotPreviewInset;
  canvas.Draw(PyramidBitmap(panel.preview, side, side), kDotPreviewBox.left + kDotPreviewInset,
              kDotPreviewBox.top + kDotPreviewInset);
}

void ApplyDotUpdate(ui::Dialog& dialog, MemoryDots& panel, const DotUpdate& update) {
  InvalidateDots(dialog, update.repaintDots);
  if (update.previewShown) panel.previewHasPicture = true;
  if (update.previewCleared) panel.previewHasPicture = false;
  if (update.previewShown || update.previewCleared) dialog.Invalidate(kDotPreviewBox);
}

void DotHover(ui::Dialog& dialog, MemoryDots& panel, ui::Point pointer) {
  const int dot = DotAt(pointer);
  if (dot < 0) return;
  ApplyDotUpdate(dialog, panel, HoverDot(dot, gState->dots, gState->thumbnail, panel.preview));
}

void BeginDotPress(MemoryDots& panel) { panel.lastPointer = {-999, -999}; }

void TrackDotPress(ui::Dialog& dialog, MemoryDots& panel, int dot, ui::Point pointer) {
  if (dot < 0 || dot >= kDotCount) return;
  const uint32_t before = panel.pressed;
  panel.pressed &= ~Bit(dot);
  if (DotBox(dot).Contains(pointer)) panel.pressed |= Bit(dot);
  const bool moved = pointer.x != panel.lastPointer.x || pointer.y != panel.lastPointer.y;
  if (moved && before != panel.pressed) dialog.Invalidate(DotBox(dot));
  panel.lastPointer = pointer;
}

void EndDotPress(ui::Dialog& dialog, MemoryDots& panel, int dot) {
  if (dot < 0 || dot >= kDotCount) return;
  if ((panel.pressed & Bit(dot)) != 0) dialog.Invalidate(DotBox(dot));
  panel.pressed &= ~Bit(dot);
}

DotCommandResult DotCommand(ui::Dialog& dialog, MemoryDots& panel, int dot, bool right,
                            bool ctrl) {
  if (dot < 0 || dot >= kDotCount) return {};
  DotTable& dots = gState->dots;
  if (dots.display[dot] == kDotEmpty) {
    ApplyDotUpdate(dialog, panel,
                   StoreDot(dot, !ctrl, *gSettings, dots, gState->thumbnail, gState->preview,
                            panel.preview));
    return {false, !ctrl};
  }
  if (right) {
    ApplyDotUpdate(dialog, panel, ClearDot(dot, dots));
    return {};
  }
  if (ctrl) {
    ApplyDotUpdate(dialog, panel, ForgetDot(dot, dots));
    return {};
  }
  return Restore(dialog, panel, dot);
}

DotPreviewAction DotPreviewCommand(ui::Dialog& dialog, MemoryDots& panel, bool right, bool ctrl,
                                   DotCommandResult* result) {
  if (result != nullptr) *result = {};
  if (right) return DotPreviewAction::MemoryDotsPage;
  if (ctrl) return DotPreviewAction::FolderRefresh;
  const int hovered = gState->dots.hovered;
  if (hovered < 0 || hovered >= kDotCount) return DotPreviewAction::None;
  const DotCommandResult restored = Restore(dialog, panel, hovered);
  if (result != nullptr) *result = restored;
  return DotPreviewAction::Restored;
}

}  // namespace vx
