// DialogCore: timers on the backend's clock (the handler's and its own), tooltips, the caret's
// blink and the cursor.
#include "platform/ui/dialog_core_shared.h"

#include <climits>

namespace vx::ui {

namespace {

constexpr int kTipTimer = 1;    // internal: the tooltip's delay, then its time on screen
constexpr int kCaretTimer = 2;  // internal: the caret's blink
constexpr int kTipDelay = 500;
constexpr int kTipShown = 5000;
constexpr int kCaretBlink = 530;
constexpr int kMinimumPeriod = 10;

}  // namespace

void DialogCore::InputTimers() {
  if (!open_ || depth_ > 0) return;
  const int64_t now = host_.Now();
  for (;;) {
    auto next = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      if (it->due > now) continue;
      if (next == timers_.end() || it->due < next->due || (it->due == next->due && it->order < next->order)) next = it;
    }
    if (next == timers_.end() || !open_) break;
    const Timer timer = *next;
    next->due = now + timer.period;
    next->order = ++timerOrder_;
    Dispatch([&] {
      if (timer.internal) InternalTimer(timer.id);
      else handler_.OnTimer(*this, timer.id);
    });
  }
  host_.TimersChanged();
}
void DialogCore::StartTimer(int timerId, int milliseconds) { ArmTimer(timerId, false, milliseconds); }

void DialogCore::StartInternalTimer(int id, int milliseconds) { ArmTimer(id, true, milliseconds); }

void DialogCore::ArmTimer(int id, bool internal, int milliseconds) {
  const int period = std::max(milliseconds, kMinimumPeriod);
  auto it = std::find_if(timers_.begin(), timers_.end(),
                         [&](const Timer& t) { return t.id == id && t.internal == internal; });
  if (it == timers_.end()) it = timers_.insert(timers_.end(), Timer{id, internal, 0, 0, 0});
  it->period = period;
  it->due = host_.Now() + period;
  it->order = ++timerOrder_;
  host_.TimersChanged();
}

void DialogCore::StopTimer(int timerId) {
  std::erase_if(timers_, [&](const Timer& t) { return t.id == timerId && !t.internal; });
  host_.TimersChanged();
}

int64_t DialogCore::NextTimer() const {
  int64_t next = INT64_MAX;
  if (!open_) return next;
  for (const Timer& t : timers_) next = std::min(next, t.due);
  return next;
}
void DialogCore::TrackTooltip(Point p) {
  int under = 0;
  for (const Control& c : controls_) {
    if (!c.tooltip.empty() && OuterBox(c).Contains(p)) {
      under = c.spec.id;
      break;
    }
  }
  if (under == tipControl_) return;
  HideTooltip();
  tipControl_ = under;
  if (under != 0) StartInternalTimer(kTipTimer, kTipDelay);
}

void DialogCore::HideTooltip() {
  std::erase_if(timers_, [](const Timer& t) { return t.internal && t.id == kTipTimer; });
  if (!tipShown_) return;
  tipShown_ = false;
  ShowOverlayChange(tipBox_, {});
}

void DialogCore::InternalTimer(int id) {
  if (id == kCaretTimer) {
    caretOn_ = !caretOn_;
    if (Control* c = Find(focus_); c != nullptr && c->spec.kind == ControlKind::Edit) {
      Invalidate(OuterBox(*c));
    } else {
      std::erase_if(timers_, [](const Timer& t) { return t.internal && t.id == kCaretTimer; });
      caretOn_ = true;
    }
    return;
  }
  if (tipShown_) {
    HideTooltip();
    return;
  }
  const Control* c = Find(tipControl_);
  if (c == nullptr || c->tooltip.empty()) return;
  const int width = Canvas::TextWidth(c->tooltip, Font::Small) + 8;
  const int height = Canvas::TextHeight(Font::Small) + 4;
  int x = std::clamp(pointer_.x, 0, std::max(0, back_.width - width));
  int y = pointer_.y + 20;
  if (y + height > back_.height) y = std::max(0, pointer_.y - height - 4);
  tipBox_ = {x, y, x + width, y + height};
  tipShown_ = true;
  StartInternalTimer(kTipTimer, kTipShown);
  ShowOverlayChange({}, tipBox_);
}

void DialogCore::RestartCaretBlink() {
  caretOn_ = true;
  if (host_.CaretBlinks()) StartInternalTimer(kCaretTimer, kCaretBlink);
}

void DialogCore::UpdateCursor(Point p) {
  Cursor cursor = handlerCursor_;
  if (!captured_) {
    if (list_.control != 0) {
      cursor = Cursor::Arrow;
    } else if (const Control* c = ChildAt(p)) {
      cursor = c->spec.kind == ControlKind::Edit ? Cursor::IBeam : Cursor::Arrow;
    }
  }
  if (cursor == shownCursor_) return;
  shownCursor_ = cursor;
  host_.ShowCursor(cursor);
}

}  // namespace vx::ui
