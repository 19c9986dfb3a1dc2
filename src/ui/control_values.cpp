/*
 * Copies the dialog's values to or from Settings by calling the colour, slider and glue menu
 * exchanges in turn, and records undo checkpoints.
 */
#include "ui/control_values.h"

#include "ui/colour_buttons.h"
#include "ui/glue_menu.h"
#include "ui/sliders.h"

namespace vx {

void ReadControlsIntoSettings(DialogContext& ctx) {
  ReadColourButtons(ctx);
  for (const SliderPair& pair : SliderPairs()) ReadPair(ctx, pair);
  ReadGlueMenu(ctx);
}

void WriteSettingsIntoControls(DialogContext& ctx) {
  WriteColourButtons(ctx);
  for (const SliderPair& pair : SliderPairs()) WritePair(ctx, pair);
  WriteGlueMenu(ctx);
}

void TakeCheckpoint(DialogContext& ctx, bool diskCopy) {
  // Without a workspace there is no undo store to write to.
  if (ctx.state->workspace == nullptr) return;
  Checkpoint(*ctx.settings, ctx.state->workspace->undo, diskCopy);
}

}  // namespace vx
