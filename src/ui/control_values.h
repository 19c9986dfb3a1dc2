#pragma once

// The exchange between the dialog's controls and Settings: the four colour buttons, the twelve
// slider pairs and the glue menu, in that order; and the undo checkpoint after a change.

#include "ui/dialog_context.h"

namespace vx {

void ReadControlsIntoSettings(DialogContext& ctx);
// Writing repaints every control it sets and does not count as typing.
void WriteSettingsIntoControls(DialogContext& ctx);
// The undo checkpoint after a change; with diskCopy the settings also go to the undo file.
void TakeCheckpoint(DialogContext& ctx, bool diskCopy);

}  // namespace vx
