// The look of the toolkit's own controls: one classic desktop style of light grey raised
// buttons, white sunken fields and dark text, shared by every control the toolkit paints.
#pragma once

#include "platform/ui/ui.h"

namespace vx::ui {

constexpr Colour kFace{222, 222, 222};
constexpr Colour kWhite{255, 255, 255};
constexpr Colour kBlack{0, 0, 0};
constexpr Colour kLight{240, 240, 240};
constexpr Colour kShadow{128, 128, 128};
constexpr Colour kDarkShadow{64, 64, 64};
constexpr Colour kGreyText{128, 128, 128};
constexpr Colour kSelection{49, 106, 197};
constexpr Colour kTooltip{255, 255, 225};
constexpr Colour kCaption{10, 36, 106};
constexpr Colour kCaptionEnd{90, 130, 200};

// A frame with its top and left edges in one colour and its bottom and right in another;
// returns the box inside it.
Box Bevel(Canvas& canvas, Box box, Colour topLeft, Colour bottomRight);
// A raised button face (pressed: sunk), with a black outer frame for the default button;
// returns the content area.
Box PaintButtonFace(Canvas& canvas, Box box, bool pressed, bool defaultFrame);
// The two-pixel sunken edge of fields; returns the box inside it.
Box Sunken(Canvas& canvas, Box box);
// Text, embossed grey when disabled.
void PaintLabel(Canvas& canvas, Box line, std::string_view text, bool enabled, Align align);
void DottedFrame(Canvas& canvas, Box box, Colour colour = kBlack);
// A small triangle pointing down (or up) centred in the area.
void DropArrow(Canvas& canvas, Box area, int shift, Colour colour, bool up = false);
// The dotted track of a scroll bar.
void ScrollTrack(Canvas& canvas, Box box);
// A picture as a disabled control shows it: grey and faded.
Bitmap GreyedOut(const Bitmap& picture);
// A window frame with its caption bar around a client area of the given size; returns the
// client area's box within the frame.
Box PaintWindowFrame(Canvas& canvas, Box window, std::string_view caption);
constexpr int kFrameBorder = 3;
constexpr int kCaptionHeight = 18;

}  // namespace vx::ui
