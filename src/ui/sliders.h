#pragma once

// The twelve slider and numeric-field pairs, the labels and the settings-name line. A slider and
// its field always show the same value; the parameter in Settings changes only when the dialog
// reads its controls (a release after a drag, the commit one second after typing, a command).

#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/ui.h"
#include "ui/controls.h"
#include "ui/dialog_context.h"

namespace vx {

// The leading decimal number of a field's text ("43.7" -> 43.7, "12abc" -> 12), 0 when the text
// does not start with one. Leading white space and a sign are allowed; infinities, NaNs and
// hexadecimal forms are not numbers here. At most the first 255 characters are read.
double ParseFieldNumber(std::string_view text);
// A value as a field shows it: "%g" (43 -> "43").
std::string FormatFieldValue(double value);

// Geometry of a slider of width w over minimum..maximum: the thumb's left edge for a value, and
// the value for a pointer at x (after the 4-pixel correction of the drag), clamped.
int ThumbLeft(const ui::Box& slider, int32_t value, int32_t minimum, int32_t maximum);
int32_t SliderValueAt(const ui::Box& slider, int x, int32_t minimum, int32_t maximum);
// The point at which a press on the slider sets `value` (values outside the range give points
// outside the track, which clamp). Null for a control that is not a slider.
std::optional<ui::Point> SliderPointForValue(const DialogContext& ctx, int id, int value);

void PaintSlider(const DialogContext& ctx, ui::Canvas& canvas, int id);
void PaintLabel(const DialogContext& ctx, ui::Canvas& canvas, int id);
void PaintSettingsName(const DialogContext& ctx, ui::Canvas& canvas);
// Gives the settings-name line the settings' name as its text (what `expect text 76` reads)
// and repaints it when the name changed.
void ShowSettingsName(DialogContext& ctx);

// A mouse move while slider `id` holds the capture: the thumb follows the pointer and the field
// shows the value; Settings is not changed.
void DragStep(DialogContext& ctx, int id, ui::Point pointer);
// The field's text changed: its slider shows the typed value at once; the field keeps the text.
void ApplyTypedValue(DialogContext& ctx, int field);
// Steps a numeric field's value (its text read as typing is) by `step`, within the slider's
// range, and shows it in the field and the slider.
void StepFieldValue(DialogContext& ctx, int field, int step);
// Reads the pair into Settings: the field's number, clamped (the field is corrected when the
// clamp changed it), truncated toward zero.
void ReadPair(DialogContext& ctx, const SliderPair& pair);
// Shows the Settings value in the slider and the field, without counting as typing.
void WritePair(DialogContext& ctx, const SliderPair& pair);
// Sets a field's text from the program and stops the commit timer.
void SetFieldText(DialogContext& ctx, int field, std::string_view text);

}  // namespace vx
