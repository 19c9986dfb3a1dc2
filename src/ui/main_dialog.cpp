#include "ui/main_dialog.h"

#include <cstdlib>

#include <memory>

#include "core/parameters.h"
#include "ui/aux_dialogs.h"
#include "ui/colour_buttons.h"
#include "ui/control_values.h"
#include "ui/controls.h"
#include "ui/file_commands.h"
#include "ui/glue_menu.h"
#include "ui/memory_dots.h"
#include "ui/preview_pane.h"
#include "ui/sliders.h"
#include "ui/tooltips.h"

namespace vx {

namespace {

bool IsFloatImage(const FilterRecord& record) {
  return record.imageMode == plugInModeRGB96 || record.imageMode == plugInModeGray32 ||
         record.depth == 32;
}

void SetHostResult(int16_t code) {
  if (gResult != nullptr) SetResultCode(code);
}

// The undo checkpoint a command takes after it has run.
enum class CheckpointRule { None, Plain, Disk, AsReported };

struct CommandRule {
  int first, last;
  CheckpointRule checkpoint;
};

constexpr CommandRule kCommandRules[] = {
    {kColourA1Button, kColourA2Button, CheckpointRule::Plain},
    {kColourB2Button, kColourB1Button, CheckpointRule::Plain},
    {kOpenButton, kOpenButton, CheckpointRule::Disk},
    {kExportButton, kExportButton, CheckpointRule::Plain},
    {kFirstDot, kLastDot, CheckpointRule::AsReported},
    {kDotPreview, kDotPreview, CheckpointRule::AsReported},
    {kInfoButton, kInfoButton, CheckpointRule::Plain},
    {kNextGlueButton, kNextGlueButton, CheckpointRule::Plain},
    {kRandomSettingsButton, kRandomSettingsButton, CheckpointRule::Plain},
    {kRandomColoursButton, kRandomColoursButton, CheckpointRule::Plain},
    {kNewSeedButton, kNewSeedButton, CheckpointRule::Plain},
    {kResetButton, kResetButton, CheckpointRule::Plain},
    // Every other command (OK, Cancel, zoom, save, web page, logo, undo) takes none.
};

CheckpointRule RuleFor(int id) {
  for (const CommandRule& r : kCommandRules) {
    if (id >= r.first && id <= r.last) return r.checkpoint;
  }
  return CheckpointRule::None;
}

// What a command did: whether the settings changed (the dialog then refreshes) and, for the
// dots and the dot preview, which checkpoint it asks for.
struct CommandOutcome {
  bool changed = false;
  bool diskCheckpoint = false;  // for CheckpointRule::AsReported: a disk checkpoint, else none
};

// The parameter table's entry of a slider's Settings member: it gives the range shown.
const Parameter* ParameterOfMember(int32_t Settings::*member) {
  for (const Parameter& p : Parameters()) {
    if (p.kind == ParameterKind::kInteger && p.value == member) return &p;
  }
  return nullptr;
}

bool Intersects(const ui::Box& a, const ui::Box& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

// The state the preview pane and the memory dots keep while the dialog runs.
struct MainDialog::Parts {
  PreviewPane pane;
  MemoryDots dots;
};

namespace {

MainDialog::Parts* gParts = nullptr;  // the open dialog's parts, for Refresh

int DotIndex(int id) { return id - kFirstDot; }

// Preview area, fit scale, first render. False when the host reported an error meanwhile.
bool OpenPreview(DialogContext& c, PreviewPane& pane) {
  SetUpPreview(pane);
  if (ResultCode() == noErr) RenderPreview(*c.dialog);
  return ResultCode() == noErr;
}

// Save, open, export, the dots, the dot preview and the web page.
CommandOutcome StoreCommand(DialogContext& c, MemoryDots& dots, int id) {
  ui::Dialog& dialog = *c.dialog;
  CommandOutcome out;
  DotCommandResult dot;
  if (id == kSaveButton) SaveSettingsCommand(dialog);
  if (id == kOpenButton) out.changed = OpenSettingsCommand(dialog);
  if (id == kExportButton) ExportPsdCommand(dialog);
  if (id == kWebPageButton) PresetsPageCommand(dialog);
  if (KindOf(id) == ControlKind::MemoryDot) {
    dot = DotCommand(dialog, dots, DotIndex(id), c.rightButton, c.ctrlHeld);
  }
  if (id == kDotPreview) {
    switch (DotPreviewCommand(dialog, dots, c.rightButton, c.ctrlHeld, &dot)) {
      case DotPreviewAction::MemoryDotsPage: MemoryDotsPageCommand(dialog); break;
      case DotPreviewAction::FolderRefresh:
        c.busy = true;
        FolderRefreshCommand(dialog, [&c] { WriteSettingsIntoControls(c); });
        c.busy = false;
        // The refresh showed each file's settings in the controls; the settings set aside
        // before it are back in Settings and go back into the controls, or reading the
        // controls would take the last file's values.
        out.changed = true;
        break;
      default: break;
    }
  }
  out.changed = out.changed || dot.restored;
  out.diskCheckpoint = dot.diskCheckpoint;
  if (out.changed) WriteSettingsIntoControls(c);
  return out;
}

}  // namespace

MainDialog::MainDialog(FilterRecord& record, Settings& settings, PluginState& state)
    : parts_(std::make_unique<Parts>()) {
  ctx_.record = &record;
  ctx_.settings = &settings;
  ctx_.state = &state;
}

MainDialog::~MainDialog() {
  if (MainDialogContext() == &ctx_) MainDialogContext() = nullptr;
  if (gParts == parts_.get()) gParts = nullptr;
}

void Refresh(DialogContext& ctx) {
  ReadControlsIntoSettings(ctx);
  if (gParts != nullptr) RenderPreview(*ctx.dialog);
  RepaintControl(ctx, kPreviewPane);
}

void MainDialog::OnInit(ui::Dialog& dialog) {
  DialogContext& c = ctx_;
  Settings& s = *c.settings;
  c.dialog = &dialog;
  MainDialogContext() = &c;
  gParts = parts_.get();

  // Every control in its rectangle; the toolkit sizes the client area from the spec.
  for (int id = 0; id < kControlCount; ++id) {
    c.box[id] = LayoutBox(id);
    if (id > 0 && dialog.HasControl(id)) dialog.MoveControl(id, c.box[id]);
  }
  InstallTooltips(*c.dialog);
  c.enabled.fill(1);
  s.renderTarget = kTargetPreview;
  c.captureControl = -1;
  CopySnapshot(s, c.cancelSnapshot);

  for (int id = 0; id < kControlCount; ++id) {
    const ControlInfo& info = Control(id);
    c.trackBitmap[id] = info.track;
    c.labelText[id] = info.labelText;
    c.icon[id] = info.icon;
    if (info.kind == ControlKind::IconButton) {
      dialog.SetPicture(id, info.icon);
      dialog.SetText(id, "");
    }
  }
  FillGlueMenu(c);
  for (const SliderPair& pair : SliderPairs()) {
    const Parameter* p = ParameterOfMember(pair.member);
    c.minimum[pair.slider] = p != nullptr ? p->minimum : 0;
    c.maximum[pair.slider] = p != nullptr ? p->maximum : 100;
  }

  // Parameters outside what the controls can show come back clamped.
  WriteSettingsIntoControls(c);
  ReadControlsIntoSettings(c);

  ResetDots(parts_->dots);
  if (IsFloatImage(*c.record)) {
    for (int id : {kGlueMenu, kGlueLabel, kNextGlueButton}) {
      c.enabled[id] = 0;
      if (dialog.HasControl(id)) dialog.Enable(id, false);
      RepaintControl(c, id);
    }
  }
  if (s.livePreviewAllowed && !OpenPreview(c, parts_->pane)) {
    s.livePreviewAllowed = false;
    SetHostResult(noErr);
  }
  ShowFilledDots(*c.dialog, parts_->dots);
  UpdateZoomControls(*c.dialog, parts_->pane);
  c.result = kDialogRunning;
  KeepCurrentSettingsInDot(*c.dialog, parts_->dots);
  ShowSettingsName(c);
  dialog.Invalidate();
}

void MainDialog::OnPaint(ui::Dialog&, ui::Canvas& canvas) {
  DialogContext& c = ctx_;
  const ui::Box clip = canvas.Clip();
  canvas.Fill({0, 0, kDialogWidth, kDialogHeight}, {255, 255, 255});
  canvas.Draw(ui::ResourceBitmap(kBackgroundBitmap), 0, 0);
  if (c.settings->livePreviewAllowed) DrawPane(canvas);
  for (int id = 0; id < kControlCount; ++id) {
    if (!Intersects(c.box[id], clip)) continue;
    switch (KindOf(id)) {
      case ControlKind::Slider: PaintSlider(c, canvas, id); break;
      case ControlKind::Label:
        if (id == kSettingsNameLine) {
          PaintSettingsName(c, canvas);
        } else {
          PaintLabel(c, canvas, id);
        }
        break;
      case ControlKind::MemoryDot: PaintDot(canvas, parts_->dots, DotIndex(id)); break;
      case ControlKind::DotPreview: PaintDotPreview(canvas, parts_->dots); break;
      default: break;  // real windows paint themselves; colour buttons on request
    }
  }
}

void MainDialog::OnDrawItem(ui::Dialog& dialog, int id, ui::Canvas& canvas, bool pressed) {
  if (KindOf(id) != ControlKind::ColourButton) return;
  DrawColourButton(canvas, ctx_.box[id], ctx_.colour[id],
                   {.disabled = ctx_.enabled[id] == 0, .focused = dialog.FocusShown(id),
                    .pressed = pressed});
}

void MainDialog::Commit() {
  ReadControlsIntoSettings(ctx_);
  TakeCheckpoint(ctx_, false);
  ctx_.dialog->StopTimer(kCommitTimer);
  Refresh(ctx_);
}

void MainDialog::OnCommand(ui::Dialog&, int id, int code) {
  DialogContext& c = ctx_;
  if (code == ui::kTextChange) {
    if (KindOf(id) != ControlKind::NumericField) return;
    ApplyTypedValue(c, id);
    c.dialog->StartTimer(kCommitTimer, kCommitDelayMs);
    return;
  }
  if (code == ui::kSelectionChange) {
    if (id != kGlueMenu) return;
    TakeGlueSelection(c);
    ReadControlsIntoSettings(c);
    TakeCheckpoint(c, false);
    c.dialog->StopTimer(kCommitTimer);
    Refresh(c);
    return;
  }
  if (code != ui::kClicked) return;
  if (id == kCommitCommand) {
    Commit();
    return;
  }
  Dispatch(id);
}

// A command's handlers in their fixed order; each acts on its own identifiers only.
void MainDialog::Dispatch(int id) {
  DialogContext& c = ctx_;
  Settings& s = *c.settings;
  CommandOutcome out;
  const auto afterRandom = [&](const char* name) {
    WriteSettingsIntoControls(c);
    SetName(s.settingsName, name);
    RepaintControl(c, kSettingsNameLine);
    out.changed = true;
  };

  if (KindOf(id) == ControlKind::ColourButton) out.changed = ChooseButtonColour(c, id);
  if (id == kZoomInButton || id == kZoomOutButton || id == kZoom100Button) {
    out.changed = ZoomCommand(id, parts_->pane);
  }
  UpdateZoomControls(*c.dialog, parts_->pane);
  if (id == kSaveButton || id == kOpenButton || id == kExportButton ||
      KindOf(id) == ControlKind::MemoryDot || id == kDotPreview || id == kWebPageButton) {
    const CommandOutcome stored = StoreCommand(c, parts_->dots, id);
    out.changed = out.changed || stored.changed;
    out.diskCheckpoint = stored.diskCheckpoint;
  }
  if (id == kLogo) ShowAboutBox();
  if (id == kInfoButton) ShowQuickReference();
  if (id == kUndoButton) {
    UndoCommand(*c.dialog);
    WriteSettingsIntoControls(c);
    out.changed = true;
  }
  if (id == kNextGlueButton) {
    s.glueMode = NextGlueMode(s.glueMode);
    WriteSettingsIntoControls(c);
    out.changed = true;
  } else if (id == kRandomSettingsButton) {
    Dice(s);
    afterRandom("random settings");
  } else if (id == kRandomColoursButton) {
    RandomiseColours(s);
    afterRandom("random settings");
  }
  if (id == kNewSeedButton) {
    RandomiseSeed(s);
    afterRandom("random settings");
  }
  if (id == kResetButton) {
    SetFactoryDefaults(s);
    afterRandom("plain settings");
  }

  ReadControlsIntoSettings(c);
  switch (RuleFor(id)) {
    case CheckpointRule::None: break;
    case CheckpointRule::Plain: TakeCheckpoint(c, false); break;
    case CheckpointRule::Disk: TakeCheckpoint(c, true); break;
    case CheckpointRule::AsReported:
      if (out.diskCheckpoint) TakeCheckpoint(c, true);
      break;
  }
  c.dialog->StopTimer(kCommitTimer);
  if (out.changed) Refresh(c);
  ShowSettingsName(c);  // whichever command named the settings
  if (id == kOkButton || id == kCancelButton) Close(id);
}

void MainDialog::Close(int id) {
  DialogContext& c = ctx_;
  if (c.busy) return;
  c.dialog->StopTimer(kCommitTimer);
  if (id == kOkButton) {
    ReadControlsIntoSettings(c);
  } else {
    CopySnapshot(c.cancelSnapshot, *c.settings);
  }
  MainDialogContext() = nullptr;
  CloseAuxiliaryBoxes();
  SetHostResult(id == kOkButton ? noErr : userCanceledErr);
  c.result = id == kOkButton ? kDialogConfirmed : kDialogCancelled;
  c.dialog->End(id);
}

void MainDialog::OnClose(ui::Dialog& dialog) { OnCommand(dialog, kCancelButton, ui::kClicked); }

int MainDialog::HitTest(ui::Point p) const {
  for (int id = 0; id < kControlCount; ++id) {
    if (ctx_.enabled[id] == 0) continue;
    const ControlKind kind = KindOf(id);
    const bool pressable = kind == ControlKind::Slider || kind == ControlKind::MemoryDot ||
                           kind == ControlKind::DotPreview || kind == ControlKind::Logo ||
                           id == kPreviewPane;
    if (pressable && ctx_.box[id].Contains(p)) return id;
  }
  return -1;
}

void MainDialog::OnMouseDown(ui::Dialog& dialog, ui::Point p, bool right, bool ctrl) {
  DialogContext& c = ctx_;
  c.rightButton = right;
  c.ctrlHeld = !right && ctrl;
  const int id = HitTest(p);
  if (id < 0) return;
  if (id == kPreviewPane) {
    if (CanPan(parts_->pane) && StartPan(parts_->pane, p)) {
      c.captureControl = kPreviewPane;
      dialog.CaptureMouse();
      dialog.SetCursor(ui::Cursor::ClosedHand);
    }
    return;
  }
  dialog.CaptureMouse();
  c.captureControl = id;
  if (KindOf(id) == ControlKind::MemoryDot) BeginDotPress(parts_->dots);
  c.lastMouse.x = -999;  // the first move always counts: a click moves the thumb at once
  dialog.PostMouseMove(p);
}

void MainDialog::OnMouseMove(ui::Dialog& dialog, ui::Point p) {
  DialogContext& c = ctx_;
  const int id = c.captureControl;
  if (id < 0) {
    DotHover(*c.dialog, parts_->dots, p);
    const bool overPane = c.box[kPreviewPane].Contains(p) && CanPan(parts_->pane);
    dialog.SetCursor(overPane ? ui::Cursor::OpenHand : ui::Cursor::Arrow);
  } else if (id == kPreviewPane) {
    dialog.SetCursor(ui::Cursor::ClosedHand);
    PanStep(*c.dialog, parts_->pane, p);
  } else if (KindOf(id) == ControlKind::Slider) {
    DragStep(c, id, p);
  } else if (KindOf(id) == ControlKind::MemoryDot) {
    TrackDotPress(*c.dialog, parts_->dots, DotIndex(id), p);
  }
}

void MainDialog::OnMouseUp(ui::Dialog& dialog, ui::Point, bool) {
  DialogContext& c = ctx_;
  dialog.ReleaseMouse();
  const int id = c.captureControl;
  const ControlKind kind = KindOf(id);
  if (kind == ControlKind::MemoryDot) EndDotPress(*c.dialog, parts_->dots, DotIndex(id));
  if (kind == ControlKind::Logo || kind == ControlKind::MemoryDot ||
      kind == ControlKind::DotPreview) {
    // The command runs wherever the button was released.
    dialog.PostCommand(id);
    c.captureControl = -1;
    return;
  }
  if (id >= 0) {
    ReadControlsIntoSettings(c);
    if (kind == ControlKind::Slider) TakeCheckpoint(c, false);
    if (id == kPreviewPane) EndPan(parts_->pane);
    dialog.StopTimer(kCommitTimer);
    Refresh(c);
  }
  c.captureControl = -1;
}

void MainDialog::OnTimer(ui::Dialog&, int timerId) {
  if (timerId == kCommitTimer) Commit();
}

// The wheel over the preview zooms it, a step a notch: away from the user in, towards out, as
// the zoom buttons do (a disabled one does nothing).
void MainDialog::OnWheel(ui::Dialog& dialog, ui::Point p, int steps) {
  if (ctx_.captureControl >= 0 || !ctx_.box[kPreviewPane].Contains(p)) return;
  const int button = steps < 0 ? kZoomInButton : kZoomOutButton;
  for (int i = 0; i < std::abs(steps) && dialog.IsEnabled(button); ++i) {
    OnCommand(dialog, button, ui::kClicked);
  }
}

// Ctrl+Z is the undo button; in a numeric field the arrows step its value by 1 and the page
// keys by 10, taken one second later as typing is.
bool MainDialog::OnKey(ui::Dialog& dialog, int focused, ui::DialogKey key) {
  if (key == ui::DialogKey::Undo) {
    OnCommand(dialog, kUndoButton, ui::kClicked);
    return true;
  }
  if (KindOf(focused) != ControlKind::NumericField) return false;
  const int step = key == ui::DialogKey::Up ? 1 : key == ui::DialogKey::Down ? -1 : key == ui::DialogKey::PageUp ? 10 : -10;
  StepFieldValue(ctx_, focused, step);
  dialog.StartTimer(kCommitTimer, kCommitDelayMs);
  return true;
}

std::optional<ui::Point> MainDialog::PointForValue(int id, int value) {
  return SliderPointForValue(ctx_, id, value);
}

bool ShowMainDialog(FilterRecord& record, Settings& settings, PluginState& state) {
  MainDialog handler(record, settings, state);
  ui::RunDialog(MainDialogSpec(), handler);
  MainDialogContext() = nullptr;
  return handler.Context().result == kDialogConfirmed;
}

}  // namespace vx
