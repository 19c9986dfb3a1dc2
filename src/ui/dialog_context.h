#pragma once

// The main dialog's state while it runs, shared by every part of the dialog (controls, sliders,
// colour buttons, glue menu, preview pane, memory dots, boxes). One DialogContext lives for one
// showing of the dialog; MainDialogContext() reaches it from anywhere while the dialog is open.

#include <array>
#include <cstdint>

#include "core/settings.h"
#include "driver/plugin_state.h"
#include "platform/filter_interface.h"
#include "platform/ui/ui.h"
#include "ui/controls.h"

namespace vx {

// How the dialog ended.
enum DialogResult : int32_t { kDialogRunning = 0, kDialogConfirmed = 1, kDialogCancelled = 2 };

struct DialogContext {
  ui::Dialog* dialog = nullptr;
  FilterRecord* record = nullptr;
  Settings* settings = nullptr;
  PluginState* state = nullptr;

  // Per-control arrays, indexed by identifier 0..199, filled from the control table at opening.
  std::array<int32_t, kControlCount> value{};    // slider value, glue mode, dot pressed bit (2)
  std::array<int32_t, kControlCount> minimum{};  // sliders: 0
  std::array<int32_t, kControlCount> maximum{};  // sliders: 100
  std::array<int32_t, kControlCount> enabled{};  // nonzero: enabled
  std::array<int32_t, kControlCount> trackBitmap{};
  std::array<int32_t, kControlCount> labelText{};  // index into LabelTexts(), -1: none
  std::array<int32_t, kControlCount> icon{};
  std::array<Colour, kControlCount> colour{};    // colour buttons
  std::array<ui::Box, kControlCount> box{};      // each control's rectangle in client pixels

  // Mouse: the control holding the capture (-1: none), the pointer at the last processed drag
  // step and at the current one, and the button of the last press.
  int32_t captureControl = -1;
  ui::Point lastMouse{-999, -999};
  ui::Point mouse;
  bool rightButton = false;
  bool ctrlHeld = false;  // Ctrl with the last left press

  DialogResult result = kDialogRunning;
  bool busy = false;  // a folder refresh runs: OK and Cancel do nothing meanwhile
  Settings cancelSnapshot{};  // the parameters at opening, copied back by Cancel
};

// The context of the open main dialog, or null when none is open. The auxiliary boxes and file
// dialogs use it as their owner and to close themselves when the main dialog is gone.
inline DialogContext*& MainDialogContext() {
  static DialogContext* open = nullptr;
  return open;
}

// Marks a control for painting; the toolkit paints it before the next event.
inline void RepaintControl(DialogContext& ctx, int id) {
  if (id >= 0 && id < kControlCount) ctx.dialog->Invalidate(ctx.box[id]);
}

}  // namespace vx
