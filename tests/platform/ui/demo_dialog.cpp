#include "demo_dialog.h"

#include <algorithm>
#include <cstdlib>

namespace vx::ui::demo {

namespace {

constexpr Box kSliderBox{20, 40, 155, 52};
constexpr Box kAreaBox{20, 160, 200, 200};

std::string Describe(Point p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

}  // namespace

DialogSpec MainSpec() {
  DialogSpec spec;
  spec.caption = "Toolkit demo";
  spec.width = kWidth;
  spec.height = kHeight;
  spec.controls = {
      {kSlider, ControlKind::HiddenStatic, kSliderBox, "", 0, false, false},
      {kField, ControlKind::Edit, {165, 40, 189, 52}, "40", 0, true, false},
      {kList, ControlKind::DropDown, {20, 80, 160, 96}, "", 0, true, false},
      {kColour, ControlKind::OwnerDrawn, {180, 78, 200, 98}, "", 0, false, false},
      {kIcon, ControlKind::IconButton, {220, 78, 280, 107}, "", 237, false, false},
      {kOpenTwo, ControlKind::PushButton, {20, 120, 100, 143}, "Open &two", 0, true, false},
      {kPoster, ControlKind::PushButton, {110, 120, 170, 143}, "&Post", 0, true, false},
      {kAsk, ControlKind::PushButton, {180, 120, 240, 143}, "&Ask", 0, true, false},
      {kDisabled, ControlKind::PushButton, {250, 120, 330, 143}, "Disabled", 0, true, false},
      {kAbout, ControlKind::PushButton, {340, 120, 400, 143}, "A&bout", 0, true, false},
      {kArea, ControlKind::HiddenStatic, kAreaBox, "", 0, false, false},
      {kCancel, ControlKind::PushButton, {270, 200, 330, 229}, "&Cancel", 0, true, false},
      {kOk, ControlKind::PushButton, {340, 200, 400, 229}, "&OK", 0, true, true},
  };
  return spec;
}

DialogSpec AboutSpec() {
  DialogSpec spec;
  spec.caption = "About";
  spec.width = 220;
  spec.height = 90;
  spec.modal = false;
  spec.controls = {{5, ControlKind::PushButton, {80, 52, 140, 75}, "Close", 0, true, true}};
  return spec;
}

void DemoHandler::OnInit(Dialog& dialog) {
  Log("init");
  for (int i = 1; i <= 12; ++i) dialog.AddListItem(kList, "Entry " + std::to_string(i));
  dialog.SetSelection(kList, 2);
  dialog.Enable(kDisabled, false);
  dialog.SetTooltip(kIcon, "An icon button");
}

void DemoHandler::OnPaint(Dialog& dialog, Canvas& canvas) {
  const Box all = dialog.ControlBox(0);
  // A soft vertical ramp as the background picture.
  for (int y = all.top; y < all.bottom; ++y) {
    const uint8_t v = static_cast<uint8_t>(236 - y * 24 / std::max(1, all.bottom));
    canvas.Fill({all.left, y, all.right, y + 1}, {v, v, static_cast<uint8_t>(std::min(255, v + 10))});
  }
  canvas.Text({20, 22, 155, 35}, "Amount", Font::Label, {0, 0, 0});
  canvas.Text({20, 64, 160, 77}, "Glue", Font::Label, {0, 0, 0});
  // The slider: a grey track and a dark thumb.
  const Box s = kSliderBox;
  canvas.Fill(s, {170, 180, 190});
  canvas.Frame(s, {90, 100, 110});
  const int thumb = s.left + 1 + shown * (s.Width() - 15) / 100;
  canvas.Fill({thumb, s.top + 1, thumb + 12, s.top + 11}, {40, 50, 70});
  canvas.Fill(kAreaBox, dragging_ ? Colour{250, 235, 200} : Colour{245, 245, 240});
  canvas.Frame(kAreaBox, {120, 120, 120});
  canvas.Text(kAreaBox, "Press and drag here", Font::Small, {60, 60, 60}, Align::Centre);
}

void DemoHandler::OnDrawItem(Dialog&, int id, Canvas& canvas, bool pressed) {
  if (id != kColour) return;
  const Box b = {180, 78, 200, 98};
  canvas.Fill(b, pressed ? Colour{128, 128, 128} : Colour{0, 0, 0});
  canvas.Fill({b.left + 2, b.top + 2, b.right - 2, b.bottom - 2}, colour);
}

int DemoHandler::ValueAt(int x) const {
  const int v = (x - 4 - (kSliderBox.left + 1)) * 100 / (kSliderBox.Width() - 14);
  return std::clamp(v, 0, 100);
}

std::optional<Point> DemoHandler::PointForValue(int id, int v) {
  if (id != kSlider) return std::nullopt;
  const int offset = (std::clamp(v, 0, 100) * (kSliderBox.Width() - 14) + 99) / 100;
  return Point{kSliderBox.left + 1 + offset + 4, kSliderBox.top + 6};
}

void DemoHandler::OnCommand(Dialog& dialog, int id, int code) {
  Log("command " + std::to_string(id) + " " + std::to_string(code));
  if (id == kField && code == kTextChange) {
    const std::string text = dialog.Text(kField);
    Log("text '" + text + "'");
    shown = std::clamp(std::atoi(text.c_str()), 0, 100);
    dialog.Invalidate(kSliderBox);
    dialog.StartTimer(kCommitTimer, 1000);
    return;
  }
  if (id == kList && code == kSelectionChange) {
    Log("selection " + std::to_string(dialog.Selection(kList)));
    return;
  }
  if (code != kClicked) return;
  switch (id) {
    case kOk:
    case kCancel:
      dialog.End(id);
      break;
    case kPoster:
      dialog.PostCommand(kPosted);
      dialog.PostMouseMove({7, 9});
      Log("posted");
      break;
    case kColour: {
      static std::array<Colour, 16> custom{};
      if (ChooseColour(colour, custom, "Choose the colour.")) {
        Log("colour " + std::to_string(colour.r) + " " + std::to_string(colour.g) + " " + std::to_string(colour.b));
        dialog.Invalidate({180, 78, 200, 98});
      } else {
        Log("colour cancelled");
      }
      break;
    }
    case kOpenTwo:
      for (int i = 0; i < 2; ++i) {
        FileRequest request;
        request.title = i == 0 ? "First" : "Second";
        request.save = i == 1;
        request.defaultExtension = "q9r";
        request.previewWidth = 96;
        request.previewHeight = 72;
        // The preview shows the demo's colour inside a frame, so a screenshot shows it was painted.
        request.preview = [this](const std::string& path, Bitmap& preview) {
          Log("preview " + path);
          Canvas canvas(preview);
          canvas.Fill({8, 8, preview.width - 8, preview.height - 8}, colour);
          canvas.Frame({8, 8, preview.width - 8, preview.height - 8}, {0, 0, 0, 255});
        };
        const std::optional<std::string> path = ChooseFile(request);
        files.push_back(path ? *path : "(cancelled)");
        Log("file " + files.back());
      }
      break;
    case kAsk:
      Log(ShowMessage("Really?", "Question", MessageKind::Question) ? "answer yes" : "answer no");
      break;
    case kAbout:
      if (about == nullptr) {
        aboutHandler_.owner = &about;
        about = OpenModeless(AboutSpec(), aboutHandler_);
      }
      break;
    default:
      break;
  }
}

void DemoHandler::OnMouseDown(Dialog& dialog, Point p, bool right, bool ctrl) {
  Log("down " + Describe(p) + (right ? " right" : "") + (ctrl ? " ctrl" : ""));
  if (kSliderBox.Contains(p) || kAreaBox.Contains(p)) {
    dialog.CaptureMouse();
    dragging_ = true;
    dialog.PostMouseMove(p);
    dialog.Invalidate(kAreaBox);
  }
}

void DemoHandler::OnMouseMove(Dialog& dialog, Point p) {
  Log("move " + Describe(p));
  if (!dragging_) return;
  if (p.y >= kSliderBox.top - 20 && p.y < kSliderBox.bottom + 20) {
    shown = ValueAt(p.x);
    dialog.SetText(kField, std::to_string(shown));
    dialog.Invalidate(kSliderBox);
  }
}

void DemoHandler::OnMouseUp(Dialog& dialog, Point p, bool right) {
  Log("up " + Describe(p) + (right ? " right" : ""));
  if (!dragging_) return;
  dragging_ = false;
  dialog.ReleaseMouse();
  value = shown;
  dialog.Invalidate(kAreaBox);
}

void DemoHandler::OnTimer(Dialog& dialog, int timerId) {
  Log("timer " + std::to_string(timerId));
  if (timerId != kCommitTimer) return;
  dialog.StopTimer(kCommitTimer);
  value = shown;
  dialog.SetText(kField, std::to_string(value));
}

void DemoHandler::OnClose(Dialog& dialog) {
  Log("close");
  if (about != nullptr) CloseModeless(about);
  about = nullptr;
  dialog.End(kCancel);
}

void AboutHandler::OnPaint(Dialog& dialog, Canvas& canvas) {
  canvas.Fill(dialog.ControlBox(0), {255, 255, 255});
  canvas.Text({0, 16, 220, 30}, "A demo of the toolkit", Font::Bold, {0, 0, 0}, Align::Centre);
}

void AboutHandler::OnCommand(Dialog& dialog, int id, int code) {
  if (code == kClicked && (id == 5 || id == 2)) dialog.End(id);
}

}  // namespace vx::ui::demo
