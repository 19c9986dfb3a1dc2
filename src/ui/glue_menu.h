#pragma once

// The glue menu (control 73): the 69 glue modes by name in the catalogue's menu order, and the
// next-glue-mode button beside it.

#include <cstdint>

#include "ui/dialog_context.h"

namespace vx {

void FillGlueMenu(DialogContext& ctx);
// Settings' glue mode into the menu: its entry selected, none for a mode outside the menu.
void WriteGlueMenu(DialogContext& ctx);
void ReadGlueMenu(DialogContext& ctx);
// The menu's selection changed: the menu's value becomes the selected mode.
void TakeGlueSelection(DialogContext& ctx);
// The mode after `mode`: 69 and anything outside 1..69 go on with 1.
int32_t NextGlueMode(int32_t mode);

}  // namespace vx
