#pragma once

// The dialog's tooltips: one line of text per control, kept as the string table 700 + control
// identifier (controls 1 to 200); a control without a string has no tooltip.

#include <string>

#include "platform/ui/ui.h"

namespace vx {

// The tooltip text of a control; empty when it has none or the identifier is outside 1..200.
std::string TooltipText(int id);
// Gives every control of the dialog that has a text its tooltip.
void InstallTooltips(ui::Dialog& dialog);

}  // namespace vx
