#pragma once

// The small windows beside the main dialog: the about box, the quick reference box, the
// progress box of the PSD export and the refusal box, with the placement rule they share.
// The about and quick reference boxes have no parent: the main dialog keeps working while one
// is open, a second copy is refused, and OK or Cancel of the main dialog closes them.

#include <functional>
#include <string>

#include "platform/ui/ui.h"

namespace vx {

constexpr int kAboutWebButton = 5;
constexpr int kQuickReferenceTimer = 997;
constexpr int kProgressTimer = 993;
constexpr int kProgressTextControl = 2;
constexpr int kProgressCaptionControl = 3;

// A box in dialog units of the dialogs' 8-point font, in client pixels.
ui::Box DialogUnits(int x, int y, int width, int height);

// Where a window of width x height goes: centred horizontally and a third of the way down in
// the reference rectangle (its parent's client area, or the desktop), shifted left by the
// caption-button correction, and kept on the screen.
ui::Point PlaceWindow(int width, int height, ui::Box reference, int screenWidth, int screenHeight,
                      int captionButtonWidth, bool hasSystemMenu);
// Centres a window over its owner's rectangle, never above or left of the owner's origin.
ui::Point CentreOverOwner(int width, int height, ui::Box owner);

// The templates of the boxes.
ui::DialogSpec AboutBoxSpec();
ui::DialogSpec QuickReferenceSpec();
ui::DialogSpec ProgressBoxSpec();
ui::DialogSpec RefusalBoxSpec(const std::string& text);

// The about box from the main dialog's logo: opens without blocking; false when one is open
// already or it could not be shown.
bool ShowAboutBox();
// The about box for the host's About call: modal, returns when it closes.
void RunAboutBox();
bool AboutBoxOpen();
// The quick reference box from the info button: like the about box; it closes itself within a
// second once the main dialog is gone.
bool ShowQuickReference();
bool QuickReferenceOpen();
// OK or Cancel of the main dialog: closes the about and quick reference boxes if open.
void CloseAuxiliaryBoxes();

// Runs `job` inside the progress box ("PSD file progress"): the box shows the wait cursor and
// "0%", runs the job at the first tick of its one-second timer and closes when it ends. The job
// receives the progress sink. False when a progress box is open already (nothing runs).
using ProgressSink = std::function<void(double fraction)>;
bool RunInProgressBox(const std::function<void(const ProgressSink&)>& job);
// The percentage text for a fraction done: "50%" at 0.5.
std::string ProgressText(double fraction);

// The refusal box of an unsuitable host: modal, any button closes it.
void ShowRefusalBox(const std::string& text);

}  // namespace vx
