#pragma once

// The dialog as the selector handlers see it.

namespace vx {

// Forgets what the dialog kept of its last session (zoom, pan, pressed controls).
void ClearDialogState();
// Runs the main dialog; true when it ends with OK.
bool RunMainDialog(void* parentWindow);

}  // namespace vx
