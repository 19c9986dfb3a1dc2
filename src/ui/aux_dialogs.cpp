#include "ui/aux_dialogs.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "codecs/metadata.h"
#include "platform/os.h"
#include "ui/dialog_context.h"
#include "ui/guide.h"

namespace vx {

namespace {

// Pictures of the boxes.
constexpr int kWordmarkBitmap = 127;
constexpr int kSmallLogoBitmap = 136;
constexpr int kBannerBitmap = 175;
constexpr int kQuickReferenceBitmap = 180;
constexpr int kWarningIcon = 148;

constexpr ui::Colour kWhite{255, 255, 255};
constexpr ui::Colour kFace{240, 240, 240};
constexpr ui::Colour kText{0, 0, 0};
constexpr ui::Colour kVersionText{96, 96, 112};

ui::ControlSpec Control(int id, ui::ControlKind kind, ui::Box box, std::string text = {},
                        int picture = 0) {
  ui::ControlSpec c;
  c.id = id;
  c.kind = kind;
  c.box = box;
  c.text = std::move(text);
  c.picture = picture;
  return c;
}

void DrawAt(ui::Canvas& canvas, int picture, ui::Box box) {
  canvas.Draw(ui::ResourceBitmap(picture), box.left, box.top);
}

// Words of `text` in lines no wider than `width` pixels.
std::vector<std::string> WrapText(const std::string& text, int width, ui::Font font) {
  std::vector<std::string> lines;
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    const size_t space = text.find(' ', at);
    const std::string word = text.substr(at, space == std::string::npos ? space : space - at);
    at = space == std::string::npos ? text.size() : space + 1;
    const std::string joined = line.empty() ? word : line + " " + word;
    if (!line.empty() && ui::Canvas::TextWidth(joined, font) > width) {
      lines.push_back(line);
      line = word;
    } else {
      line = joined;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// A box without parent that stays open beside the main dialog until it ends itself or the
// main dialog closes it.
class ModelessBox : public ui::DialogHandler {
 public:
  bool Open() {
    if (dialog_ != nullptr) return false;
    dialog_ = ui::OpenModeless(Spec(), *this);
    return dialog_ != nullptr;
  }
  void RunModal() {
    if (dialog_ != nullptr) return;
    ui::DialogSpec spec = Spec();
    spec.modal = true;
    running_ = true;
    ui::RunDialog(spec, *this);
    running_ = false;
    dialog_ = nullptr;
  }
  bool IsOpen() const { return dialog_ != nullptr || running_; }
  void Close() {
    if (dialog_ == nullptr || running_) return;
    ui::Dialog* d = dialog_;
    dialog_ = nullptr;
    ui::CloseModeless(d);
  }

  void OnInit(ui::Dialog& dialog) override {
    if (running_) dialog_ = &dialog;
  }
  void OnPaint(ui::Dialog&, ui::Canvas& canvas) override {
    canvas.Fill({0, 0, canvas.Target().width, canvas.Target().height}, kWhite);
    PaintPictures(canvas);
  }
  void OnCommand(ui::Dialog& dialog, int id, int code) override {
    if (code == ui::kClicked) Finish(dialog, id);
  }
  void OnClose(ui::Dialog& dialog) override { Finish(dialog, 1); }
  void OnEnd(ui::Dialog&, int) override { dialog_ = nullptr; }

 protected:
  virtual ui::DialogSpec Spec() const = 0;
  virtual void PaintPictures(ui::Canvas& canvas) = 0;
  void Finish(ui::Dialog& dialog, int result) {
    dialog_ = nullptr;
    dialog.End(result);
  }

 private:
  ui::Dialog* dialog_ = nullptr;
  bool running_ = false;
};

class AboutBox final : public ModelessBox {
 public:
  void OnCommand(ui::Dialog& dialog, int id, int code) override {
    if (code != ui::kClicked) return;
    if (id == kAboutWebButton) OpenGuide();
    Finish(dialog, id);
  }

 protected:
  ui::DialogSpec Spec() const override { return AboutBoxSpec(); }
  void PaintPictures(ui::Canvas& canvas) override {
    DrawAt(canvas, kSmallLogoBitmap, DialogUnits(19, 8, 14, 13));
    DrawAt(canvas, kWordmarkBitmap, DialogUnits(37, 11, 73, 9));
    DrawAt(canvas, kBannerBitmap, DialogUnits(17, 29, 203, 46));
    canvas.Text(DialogUnits(120, 12, 100, 9), VersionText(), ui::Font::Small, kVersionText, ui::Align::Right);
  }
};

class QuickReferenceBox final : public ModelessBox {
 public:
  void OnInit(ui::Dialog& dialog) override {
    ModelessBox::OnInit(dialog);
    dialog.StartTimer(kQuickReferenceTimer, 1000);
  }
  // The picture refers the user to the guide: a click on it opens the guide.
  void OnMouseUp(ui::Dialog&, ui::Point p, bool right) override {
    if (!right && DialogUnits(7, 7, 443, 281).Contains(p)) OpenGuide();
  }
  void OnTimer(ui::Dialog& dialog, int timerId) override {
    if (timerId != kQuickReferenceTimer) return;
    dialog.StopTimer(kQuickReferenceTimer);
    if (MainDialogContext() != nullptr) {
      dialog.StartTimer(kQuickReferenceTimer, 1000);
    } else {
      Finish(dialog, 1);
    }
  }

 protected:
  ui::DialogSpec Spec() const override { return QuickReferenceSpec(); }
  void PaintPictures(ui::Canvas& canvas) override {
    DrawAt(canvas, kQuickReferenceBitmap, DialogUnits(7, 7, 443, 281));
  }
};

AboutBox gAboutBox;
QuickReferenceBox gQuickReference;

class ProgressBox final : public ui::DialogHandler {
 public:
  explicit ProgressBox(const std::function<void(const ProgressSink&)>& job) : job_(job) {}

  void OnInit(ui::Dialog& dialog) override {
    dialog_ = &dialog;
    dialog.SetCursor(ui::Cursor::Wait);
    dialog.StartTimer(kProgressTimer, 1000);
  }
  void OnPaint(ui::Dialog& dialog, ui::Canvas& canvas) override {
    canvas.Fill({0, 0, canvas.Target().width, canvas.Target().height}, kFace);
    for (int id : {kProgressCaptionControl, kProgressTextControl}) {
      canvas.Text(dialog.ControlBox(id), dialog.Text(id), ui::Font::Dialog, kText,
                  ui::Align::Centre);
    }
  }
  void OnCommand(ui::Dialog&, int, int) override {}
  void OnTimer(ui::Dialog& dialog, int timerId) override {
    if (timerId != kProgressTimer) return;
    dialog.StopTimer(kProgressTimer);
    if (!ran_) {
      ran_ = true;
      job_([this](double fraction) { SetProgress(fraction); });
    }
    Close(dialog);
  }
  void OnClose(ui::Dialog& dialog) override {
    dialog.StopTimer(kProgressTimer);
    Close(dialog);
  }

 private:
  void SetProgress(double fraction) {
    if (dialog_ == nullptr) return;
    const std::string text = ProgressText(fraction);
    if (text == dialog_->Text(kProgressTextControl)) return;
    dialog_->SetText(kProgressTextControl, text);
    dialog_->Invalidate(dialog_->ControlBox(kProgressTextControl));
    dialog_->PaintNow();
  }
  void Close(ui::Dialog& dialog) {
    dialog.SetCursor(ui::Cursor::Arrow);
    dialog_ = nullptr;
    dialog.End(1);
  }

  const std::function<void(const ProgressSink&)>& job_;
  ui::Dialog* dialog_ = nullptr;
  bool ran_ = false;
};

bool gProgressOpen = false;

class RefusalBox final : public ui::DialogHandler {
 public:
  explicit RefusalBox(const std::string& text) : text_(text) {}
  void OnInit(ui::Dialog&) override {}
  void OnPaint(ui::Dialog&, ui::Canvas& canvas) override {
    canvas.Fill({0, 0, canvas.Target().width, canvas.Target().height}, kFace);
    DrawAt(canvas, kWarningIcon, DialogUnits(11, 17, 21, 20));
    const ui::Box area = DialogUnits(57, 17, 106, 43);
    const int lineHeight = ui::Canvas::TextHeight(ui::Font::Dialog) + 2;
    int top = area.top;
    for (const std::string& line : WrapText(text_, area.Width(), ui::Font::Dialog)) {
      canvas.Text({area.left, top, area.right, top + lineHeight}, line, ui::Font::Dialog, kText);
      top += lineHeight;
    }
  }
  void OnCommand(ui::Dialog& dialog, int id, int code) override {
    if (code == ui::kClicked) dialog.End(id);
  }
  void OnClose(ui::Dialog& dialog) override { dialog.End(1); }

 private:
  const std::string& text_;
};

}  // namespace

ui::Box DialogUnits(int x, int y, int width, int height) {
  // The 8-point dialog font: 1 unit is 1.5 pixels across and 1.625 pixels down.
  const auto across = [](int units) { return units * 3 / 2; };
  const auto down = [](int units) { return units * 13 / 8; };
  return {across(x), down(y), across(x + width), down(y + height)};
}

ui::Point PlaceWindow(int width, int height, ui::Box reference, int screenWidth, int screenHeight,
                      int captionButtonWidth, bool hasSystemMenu) {
  const int b = captionButtonWidth;
  const int correction = hasSystemMenu ? b : b - b / 3;
  int x = reference.left + (std::max(0, reference.Width() - width) >> 1) - correction;
  int y = reference.top + std::max(0, reference.Height() - height) / 3;
  if (x + width > screenWidth) x = std::max(0, screenWidth - width);
  if (y + height > screenHeight) y = std::max(0, screenHeight - height);
  return {x, y};
}

ui::Point CentreOverOwner(int width, int height, ui::Box owner) {
  return {std::max(0, owner.left + (owner.Width() - width) / 2),
          std::max(0, owner.top + (owner.Height() - height) / 2)};
}

namespace {

// A box of the given caption and size in dialog units, without controls yet.
ui::DialogSpec BoxSpec(const char* caption, int width, int height, bool modal = true) {
  ui::DialogSpec spec;
  spec.caption = caption;
  const ui::Box size = DialogUnits(0, 0, width, height);
  spec.width = size.right;
  spec.height = size.bottom;
  spec.modal = modal;
  return spec;
}

}  // namespace

ui::DialogSpec AboutBoxSpec() {
  ui::DialogSpec spec = BoxSpec("About", 237, 109, false);
  spec.controls.push_back(Control(kAboutWebButton, ui::ControlKind::PushButton,
                                  DialogUnits(17, 88, 202, 14), "Visit Orrelwick's website..."));
  spec.controls.back().isDefault = true;
  spec.controls.back().tabStop = true;
  return spec;
}

ui::DialogSpec QuickReferenceSpec() {
  ui::DialogSpec spec = BoxSpec("Info", 458, 302, false);
  spec.controls.push_back(
      Control(100, ui::ControlKind::HiddenStatic, DialogUnits(7, 7, 443, 281)));
  return spec;
}

ui::DialogSpec ProgressBoxSpec() {
  ui::DialogSpec spec = BoxSpec("PSD file progress", 102, 50);
  spec.controls.push_back(Control(kProgressCaptionControl, ui::ControlKind::HiddenStatic,
                                  DialogUnits(7, 12, 90, 11), "Rendering..."));
  spec.controls.push_back(Control(kProgressTextControl, ui::ControlKind::HiddenStatic,
                                  DialogUnits(7, 29, 90, 11), "0%"));
  return spec;
}

ui::DialogSpec RefusalBoxSpec(const std::string&) {
  ui::DialogSpec spec = BoxSpec("Plug-in error", 176, 97);
  spec.controls.push_back(
      Control(1, ui::ControlKind::PushButton, DialogUnits(118, 76, 50, 14), "Cancel"));
  spec.controls.back().isDefault = true;
  spec.controls.back().tabStop = true;
  return spec;
}

bool ShowAboutBox() { return gAboutBox.Open(); }
void RunAboutBox() { gAboutBox.RunModal(); }
bool AboutBoxOpen() { return gAboutBox.IsOpen(); }
bool ShowQuickReference() { return gQuickReference.Open(); }
bool QuickReferenceOpen() { return gQuickReference.IsOpen(); }

void CloseAuxiliaryBoxes() {
  gAboutBox.Close();
  gQuickReference.Close();
}

bool RunInProgressBox(const std::function<void(const ProgressSink&)>& job) {
  if (gProgressOpen) return false;
  gProgressOpen = true;
  ProgressBox box(job);
  ui::RunDialog(ProgressBoxSpec(), box);
  gProgressOpen = false;
  return true;
}

std::string ProgressText(double fraction) {
  char text[16];
  std::snprintf(text, sizeof text, "%d%%", static_cast<int>(fraction * 100.0));
  return text;
}

void ShowRefusalBox(const std::string& text) {
  RefusalBox box(text);
  ui::RunDialog(RefusalBoxSpec(text), box);
}

}  // namespace vx
