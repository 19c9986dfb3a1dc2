#pragma once

// The memory dots panel: 25 dots on an arc around the dot preview, in which the user keeps and
// recalls settings with single clicks. An empty dot stores the current settings (a temporary,
// square dot with Ctrl), a filled dot restores them, a right click empties it and a Ctrl-click
// makes it temporary. The dot preview shows the thumbnail of the last filled dot under the
// pointer; a click on it restores that dot, a right click writes the memory dots page and a
// Ctrl-click refreshes a folder of presets. The dots' files are those of params/state_files.h.

#include <cstdint>

#include "image/image_pyramid.h"
#include "params/state_files.h"
#include "platform/ui/ui.h"

namespace vx {

constexpr ui::Box kDotPreviewBox{418, 430, 514, 526};
constexpr int kDotPreviewInset = 4;
constexpr int kDotPreviewFrameBitmap = 217;

// The rectangle of dot i (0..24): 12 x 12 on the arc.
ui::Box DotBox(int dot);
// The dot under the pointer, or -1.
int DotAt(ui::Point pointer);
// Is `id` a dot control (121..145)? Its dot index, or -1.
int DotOfControl(int id);
// The 8 x 8 picture of a dot: its display state, whether its flag keeps it across runs, and
// whether it is pressed under the pointer.
int DotBitmap(int32_t display, bool kept, bool pressed);

// What the dialog keeps of the panel while it runs.
struct MemoryDots {
  ImagePyramid preview;          // the dot preview's 88 x 88 picture
  bool previewHasPicture = false;
  uint32_t pressed = 0;          // bit i: dot i is held down under the pointer
  ui::Point lastPointer{-999, -999};
};

// At opening: every dot empty on screen, nothing hovered, the dot preview empty.
void ResetDots(MemoryDots& panel);
// Then, after the first preview: every dot whose flag is set shows as filled.
void ShowFilledDots(ui::Dialog& dialog, MemoryDots& panel);
// After the first preview: the current settings go into the first dot whose flag is 0, as a
// temporary current dot whose thumbnail the dot preview shows. The dot, or -1 when every dot
// is kept.
int KeepCurrentSettingsInDot(ui::Dialog& dialog, MemoryDots& panel);

void PaintDot(ui::Canvas& canvas, const MemoryDots& panel, int dot);
void PaintDotPreview(ui::Canvas& canvas, const MemoryDots& panel);
// Repaints what a dot operation changed.
void ApplyDotUpdate(ui::Dialog& dialog, MemoryDots& panel, const DotUpdate& update);

// A mouse move while nothing holds the mouse.
void DotHover(ui::Dialog& dialog, MemoryDots& panel, ui::Point pointer);
// A press on a dot begins tracking it (the pressed look while the pointer stays on it).
void BeginDotPress(MemoryDots& panel);
// A mouse move while dot `dot` holds the mouse.
void TrackDotPress(ui::Dialog& dialog, MemoryDots& panel, int dot, ui::Point pointer);
// The release: the dot takes its plain look again.
void EndDotPress(ui::Dialog& dialog, MemoryDots& panel, int dot);

// What a click on a dot or on the dot preview did.
struct DotCommandResult {
  bool restored = false;        // a dot's settings are now in Settings: write them into controls
  bool diskCheckpoint = false;  // the command's undo checkpoint is one with a disk copy
};

// The command of dot i after its release: `right` and `ctrl` as recorded at the press.
DotCommandResult DotCommand(ui::Dialog& dialog, MemoryDots& panel, int dot, bool right,
                            bool ctrl);

// What a click on the dot preview asks for besides restoring the hovered dot.
enum class DotPreviewAction { None, Restored, MemoryDotsPage, FolderRefresh };
DotPreviewAction DotPreviewCommand(ui::Dialog& dialog, MemoryDots& panel, bool right, bool ctrl,
                                   DotCommandResult* result);

}  // namespace vx
