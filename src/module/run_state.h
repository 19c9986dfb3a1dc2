#pragma once

// The dialog and the boxes as the selector handlers see them. Each takes the record's
// platformData, the host's window: where the dialogs show, on the desktop, from a headless
// script, or nowhere.

namespace vx {

// Forgets what the dialog kept of its last session (zoom, pan, pressed controls).
void ClearDialogState();
// Runs the main dialog; true when it ends with OK.
bool RunMainDialog(const void* platformData);
// The about box for the host's About call; without a window it is a line on standard error.
void ShowAbout(const void* platformData);
// The refusal box of a host the filter cannot run on; without a window a line on standard
// error.
void ShowRefusal(const void* platformData, const char* text);

}  // namespace vx
