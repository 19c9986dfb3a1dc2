#pragma once

// The four nebula colour buttons: a swatch of the colour in a sunken or raised frame, and the
// choosing of a new colour through the host's colour services when the host offers them, else
// through the toolkit's colour chooser.

#include <array>

#include "core/settings.h"
#include "platform/ui/ui.h"
#include "ui/dialog_context.h"

namespace vx {

struct ColourButtonLook {
  bool disabled = false;
  bool focused = false;
  bool pressed = false;
};

// The 8-bit colour a button shows: the high byte of each channel word.
ui::Colour DisplayedColour(const Colour& colour);
void DrawColourButton(ui::Canvas& canvas, ui::Box box, const Colour& colour,
                      ColourButtonLook look);

void ReadColourButtons(DialogContext& ctx);   // the buttons' colours into Settings
void WriteColourButtons(DialogContext& ctx);  // Settings into the buttons, repainted

// The command of a colour button: true when a colour was taken (the button then shows it).
bool ChooseButtonColour(DialogContext& ctx, int id);

// The toolkit chooser's custom colours, kept for the life of the process (initially white).
std::array<ui::Colour, 16>& CustomColours();

}  // namespace vx
