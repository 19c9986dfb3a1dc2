#pragma once

// The main dialog: the modal window in which the user sets every parameter, watches the preview,
// keeps and recalls settings and finally confirms or cancels. It is written against the toolkit
// facade only; ShowMainDialog runs it on whichever backend the process uses.

#include <memory>
#include <optional>

#include "core/settings.h"
#include "driver/plugin_state.h"
#include "platform/filter_interface.h"
#include "platform/ui/ui.h"
#include "ui/dialog_context.h"

namespace vx {

// Shows the dialog modally over the running filter; true when it ended with OK. OK leaves the
// dialog's parameters in `settings` and the host result 0; Cancel restores the parameters of
// the opening and sets the host result to -128.
bool ShowMainDialog(FilterRecord& record, Settings& settings, PluginState& state);

// Reads the controls, renders the preview again and draws the pane: the end of every change.
void Refresh(DialogContext& ctx);

// The dialog's event handler; ShowMainDialog runs one, tests drive one directly.
class MainDialog : public ui::DialogHandler {
 public:
  MainDialog(FilterRecord& record, Settings& settings, PluginState& state);
  ~MainDialog() override;

  void OnInit(ui::Dialog& dialog) override;
  void OnPaint(ui::Dialog& dialog, ui::Canvas& canvas) override;
  void OnDrawItem(ui::Dialog& dialog, int id, ui::Canvas& canvas, bool pressed) override;
  void OnCommand(ui::Dialog& dialog, int id, int code) override;
  void OnMouseDown(ui::Dialog& dialog, ui::Point p, bool right, bool ctrl) override;
  void OnMouseMove(ui::Dialog& dialog, ui::Point p) override;
  void OnMouseUp(ui::Dialog& dialog, ui::Point p, bool right) override;
  void OnTimer(ui::Dialog& dialog, int timerId) override;
  void OnWheel(ui::Dialog& dialog, ui::Point p, int steps) override;
  bool OnKey(ui::Dialog& dialog, int focused, ui::DialogKey key) override;
  void OnClose(ui::Dialog& dialog) override;
  std::optional<ui::Point> PointForValue(int id, int value) override;

  DialogContext& Context() { return ctx_; }

  struct Parts;  // the preview pane's, the dots' and the boxes' own state

 private:
  void Dispatch(int id);
  void Commit();
  void Close(int id);
  int HitTest(ui::Point p) const;

  DialogContext ctx_;
  std::unique_ptr<Parts> parts_;
};

}  // namespace vx
