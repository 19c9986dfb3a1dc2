#include "platform/ui/dialog_core.h"

#include <algorithm>
#include <climits>

#include "platform/ui/font.h"
#include "platform/ui/look.h"

namespace vx::ui {

namespace {

constexpr int kTipTimer = 1;    // internal: the tooltip's delay, then its time on screen
constexpr int kCaretTimer = 2;  // internal: the caret's blink
constexpr int kTipDelay = 500;
constexpr int kTipShown = 5000;
constexpr int kCaretBlink = 530;
constexpr int kMinimumPeriod = 10;
constexpr int kMaxListRows = 30;
constexpr int kScrollBarWidth = 16;
constexpr int kEditBorder = 2;

Box Union(Box a, Box b) {
  if (a.Width() <= 0 || a.Height() <= 0) return b;
  if (b.Width() <= 0 || b.Height() <= 0) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

Box Intersect(Box a, Box b) {
  Box r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
        std::min(a.bottom, b.bottom)};
  if (r.right <= r.left || r.bottom <= r.top) return {};
  return r;
}

bool Empty(Box b) { return b.Width() <= 0 || b.Height() <= 0; }

Box Inset(Box b, int by) { return {b.left + by, b.top + by, b.right - by, b.bottom - by}; }

// The caption without its mnemonic marks ("&OK" shows "OK"; "&&" is one ampersand).
std::string Caption(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    else if (text[i] == '&') continue;
    out += text[i];
  }
  return out;
}

// The mnemonic letter of a caption, lower case, or 0.
char32_t Mnemonic(std::string_view text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    const char c = text[i + 1];
    return static_cast<char32_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return 0;
}

size_t PreviousPoint(std::string_view text, size_t at) {
  const std::vector<size_t> starts = CodePointStarts(text);
  size_t previous = 0;
  for (size_t s : starts) {
    if (s >= at) break;
    previous = s;
  }
  return previous;
}

size_t NextPoint(std::string_view text, size_t at) {
  for (size_t s : CodePointStarts(text)) {
    if (s > at) return s;
  }
  return text.size();
}

}  // namespace

DialogCore::DialogCore(const DialogSpec& spec, DialogHandler& handler, WindowHost& host)
    : spec_(spec), handler_(handler), host_(host) {
  for (const ControlSpec& s : spec_.controls) {
    Control c;
    c.spec = s;
    c.box = s.box;
    c.text = s.text;
    c.picture = s.picture;
    controls_.push_back(std::move(c));
  }
  const size_t pixels = static_cast<size_t>(std::max(spec_.width, 1)) * static_cast<size_t>(std::max(spec_.height, 1));
  back_ = {std::max(spec_.width, 1), std::max(spec_.height, 1), std::vector<uint32_t>(pixels, 0xFFDEDEDEu)};
  frame_ = back_;
}

// ---- lookups ---------------------------------------------------------------------------------

DialogCore::Control* DialogCore::Find(int id) {
  for (Control& c : controls_) {
    if (c.spec.id == id) return &c;
  }
  return nullptr;
}

const DialogCore::Control* DialogCore::Find(int id) const {
  return const_cast<DialogCore*>(this)->Find(id);
}

bool DialogCore::IsChildWindow(const Control& c) const {
  switch (c.spec.kind) {
    case ControlKind::PushButton:
    case ControlKind::IconButton:
    case ControlKind::OwnerDrawn:
    case ControlKind::Edit:
    case ControlKind::DropDown:
      return true;
    default:
      return false;
  }
}

Box DialogCore::OuterBox(const Control& c) const {
  if (c.spec.kind == ControlKind::Edit) return Inset(c.box, -kEditBorder);
  if (c.spec.kind == ControlKind::DropDown) {
    // The box is the closed field; a taller box (a list's room, as some layouts give it) still
    // shows a field of one line.
    const int line = Canvas::TextHeight(Font::Dialog) + 3;
    Box b = c.box;
    if (b.Height() > 2 * line) b.bottom = b.top + line;
    return b;
  }
  return c.box;
}

DialogCore::Control* DialogCore::ChildAt(Point p) {
  for (Control& c : controls_) {
    if (c.enabled && IsChildWindow(c) && OuterBox(c).Contains(p)) return &c;
  }
  return nullptr;
}

ControlKind DialogCore::Kind(int id) const {
  const Control* c = Find(id);
  return c != nullptr ? c->spec.kind : ControlKind::HiddenStatic;
}

int DialogCore::ItemCount(int id) const {
  const Control* c = Find(id);
  return c != nullptr ? static_cast<int>(c->items.size()) : 0;
}

Point DialogCore::Centre(int id) const {
  const Control* c = Find(id);
  if (c == nullptr) return {};
  const Box b = OuterBox(*c);
  return {(b.left + b.right) / 2, (b.top + b.bottom) / 2};
}

// ---- dispatch --------------------------------------------------------------------------------

template <typename F>
void DialogCore::Dispatch(F&& f) {
  if (!open_ || depth_ > 0) return;
  ++depth_;
  f();
  RunPosted();
  --depth_;
  Update();
}

void DialogCore::RunPosted() {
  while (open_ && !posted_.empty()) {
    const Posted event = posted_.front();
    posted_.pop_front();
    if (event.isCommand) {
      Command(event.id, kClicked);
    } else {
      handler_.OnMouseMove(*this, event.p);
    }
  }
}

void DialogCore::Command(int id, int code) { handler_.OnCommand(*this, id, code); }

void DialogCore::Open() {
  open_ = true;
  Invalidate();
  ++depth_;
  handler_.OnInit(*this);
  opened_ = true;
  RunPosted();
  --depth_;
  Update();
}

void DialogCore::Update() {
  if (Empty(dirty_)) return;
  const Box area = dirty_;
  dirty_ = {};
  PaintArea(area);
  ComposeFrame(area);
  host_.Show(area);
}

// ---- input -----------------------------------------------------------------------------------

void DialogCore::InputPress(Point p, bool right, bool ctrl) {
  Dispatch([&] {
    pointer_ = p;
    buttonHeld_ = right ? 2 : 1;
    HideTooltip();
    if (list_.control != 0) {
      ListPress(p);
      return;
    }
    if (captured_) {
      handler_.OnMouseDown(*this, p, right, ctrl);
      return;
    }
    Control* c = ChildAt(p);
    if (c == nullptr) {
      handler_.OnMouseDown(*this, p, right, ctrl);
      return;
    }
    if (right) return;  // the controls take the left button only
    switch (c->spec.kind) {
      case ControlKind::Edit:
        SetFocusTo(c->spec.id, false);
        c->caret = c->anchor = EditOffsetAt(*c, p.x);
        selecting_ = c->spec.id;
        RestartCaretBlink();
        Invalidate(OuterBox(*c));
        break;
      case ControlKind::DropDown:
        SetFocusTo(c->spec.id, false);
        OpenDropDown(*c);
        break;
      default:
        SetFocusTo(c->spec.id, false);
        pressed_ = c->spec.id;
        pressedInside_ = true;
        Invalidate(OuterBox(*c));
        break;
    }
  });
}

void DialogCore::InputMove(Point p) {
  Dispatch([&] {
    pointer_ = p;
    if (list_.control != 0) {
      ListMove(p);
      UpdateCursor(p);
      return;
    }
    if (pressed_ != 0) {
      if (Control* c = Find(pressed_)) {
        const bool inside = OuterBox(*c).Contains(p);
        if (inside != pressedInside_) {
          pressedInside_ = inside;
          Invalidate(OuterBox(*c));
        }
      }
      return;
    }
    if (selecting_ != 0) {
      if (Control* c = Find(selecting_)) {
        c->caret = EditOffsetAt(*c, p.x);
        EditScrollToCaret(*c);
        Invalidate(OuterBox(*c));
      }
      return;
    }
    if (buttonHeld_ == 0) TrackTooltip(p);
    UpdateCursor(p);
    if (captured_ || ChildAt(p) == nullptr) handler_.OnMouseMove(*this, p);
  });
}

void DialogCore::InputRelease(Point p, bool right) {
  Dispatch([&] {
    pointer_ = p;
    buttonHeld_ = 0;
    if (list_.control != 0) {
      ListRelease(p);
      return;
    }
    if (pressed_ != 0 && !right) {
      const int id = pressed_;
      pressed_ = 0;
      Control* c = Find(id);
      if (c == nullptr) return;
      Invalidate(OuterBox(*c));
      if (OuterBox(*c).Contains(p)) Command(id, kClicked);
      return;
    }
    if (selecting_ != 0) {
      selecting_ = 0;
      return;
    }
    if (captured_ || ChildAt(p) == nullptr) handler_.OnMouseUp(*this, p, right);
  });
}

void DialogCore::InputWheel(Point p, int steps) {
  Dispatch([&] {
    pointer_ = p;
    if (list_.control != 0 && list_.box.Contains(p)) ListScroll(steps * 3);
  });
}

void DialogCore::InputKey(Key key, Modifiers m) {
  Dispatch([&] {
    HideTooltip();
    if (list_.control != 0) {
      ListKey(key);
      return;
    }
    Control* focused = Find(focus_);
    if (key == Key::Tab) {
      ShowCues();
      MoveFocus(m.shift);
      return;
    }
    if (focused != nullptr && focused->spec.kind == ControlKind::Edit && key != Key::Enter &&
        key != Key::Escape) {
      EditKey(*focused, key, m);
      return;
    }
    if (focused != nullptr && focused->spec.kind == ControlKind::DropDown) {
      if (key == Key::F4 || (m.alt && (key == Key::Down || key == Key::Up))) {
        OpenDropDown(*focused);
        return;
      }
      if (key != Key::Enter && key != Key::Escape && key != Key::Space) {
        DropDownKey(*focused, key, m);
        return;
      }
    }
    const bool onButton = focused != nullptr && (focused->spec.kind == ControlKind::PushButton ||
                                                 focused->spec.kind == ControlKind::IconButton ||
                                                 focused->spec.kind == ControlKind::OwnerDrawn);
    switch (key) {
      case Key::Enter: {
        if (onButton) {
          Click(*focused);
          return;
        }
        int id = 1;  // the standard "OK" command when no button is the default
        for (const Control& c : controls_) {
          if (c.spec.isDefault) id = c.spec.id;
        }
        const Control* target = Find(id);
        if (target == nullptr || target->enabled) Command(id, kClicked);
        return;
      }
      case Key::Escape:
        Command(2, kClicked);  // the standard "Cancel" command
        return;
      case Key::Space:
        if (onButton) Click(*focused);
        return;
      case Key::Left:
      case Key::Up:
      case Key::Right:
      case Key::Down:
        ShowCues();
        if (onButton) MoveFocus(key == Key::Left || key == Key::Up);
        return;
      default:
        return;
    }
  });
}

void DialogCore::InputText(std::string_view utf8) {
  Dispatch([&] {
    Control* c = Find(focus_);
    if (c == nullptr || c->spec.kind != ControlKind::Edit || !c->enabled) return;
    std::string printable;
    const std::vector<size_t> starts = CodePointStarts(utf8);
    const std::vector<char32_t> points = CodePoints(utf8);
    for (size_t i = 0; i < points.size(); ++i) {
      if (points[i] < 0x20 || points[i] == 0x7F) continue;
      printable.append(utf8.substr(starts[i], starts[i + 1] - starts[i]));
    }
    if (!printable.empty()) EditReplaceSelection(*c, printable);
  });
}

void DialogCore::InputMnemonic(char32_t letter) {
  Dispatch([&] {
    if (letter >= 'A' && letter <= 'Z') letter = letter - 'A' + 'a';
    for (Control& c : controls_) {
      if (c.enabled && c.spec.kind == ControlKind::PushButton && Mnemonic(c.text) == letter) {
        ShowCues();
        Click(c);
        return;
      }
    }
  });
}

void DialogCore::InputClose() {
  Dispatch([&] { handler_.OnClose(*this); });
}

void DialogCore::InputCommand(int id, int code) {
  Dispatch([&] { Command(id, code); });
}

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

void DialogCore::ForceEnd(int result) {
  if (!open_) return;
  End(result);
}

void DialogCore::TypeText(int id, std::string_view text, bool clearFirst) {
  Control* c = Find(id);
  if (c == nullptr) return;
  Dispatch([&] {
    SetFocusTo(id, false);
    if (clearFirst && !c->text.empty()) {
      c->text.clear();
      c->caret = c->anchor = c->scroll = 0;
      Invalidate(OuterBox(*c));
      Command(id, kTextChange);
    }
  });
  const std::vector<size_t> starts = CodePointStarts(text);
  for (size_t i = 0; i + 1 < starts.size() && open_; ++i) {
    Dispatch([&] {
      c->caret = c->anchor = c->text.size();
      EditReplaceSelection(*c, text.substr(starts[i], starts[i + 1] - starts[i]));
    });
  }
}

void DialogCore::ChooseEntry(int id, int index) {
  Dispatch([&] {
    Control* c = Find(id);
    if (c == nullptr) return;
    SetFocusTo(id, false);
    PickEntry(*c, index, true);
  });
}

// ---- the Dialog interface --------------------------------------------------------------------

void DialogCore::MoveControl(int id, Box box) {
  Control* c = Find(id);
  if (c == nullptr) return;
  Invalidate(OuterBox(*c));
  c->box = box;
  Invalidate(OuterBox(*c));
}

Box DialogCore::ControlBox(int id) const {
  const Control* c = Find(id);
  if (id == 0) return {0, 0, spec_.width, spec_.height};
  return c != nullptr ? c->box : Box{};
}

bool DialogCore::HasControl(int id) const { return Find(id) != nullptr; }

void DialogCore::SetText(int id, std::string_view text) {
  Control* c = Find(id);
  if (c == nullptr) return;
  c->text = std::string(text);
  c->caret = c->anchor = c->text.size();
  c->scroll = 0;
  if (c->spec.kind == ControlKind::Edit) EditScrollToCaret(*c);
  Invalidate(OuterBox(*c));
}

std::string DialogCore::Text(int id) const {
  const Control* c = Find(id);
  if (c == nullptr) return {};
  if (c->spec.kind == ControlKind::DropDown) {
    return c->selection >= 0 && c->selection < static_cast<int>(c->items.size()) ? c->items[static_cast<size_t>(c->selection)] : std::string();
  }
  return c->text;
}

void DialogCore::SetPicture(int id, int picture) {
  Control* c = Find(id);
  if (c == nullptr) return;
  c->picture = picture;
  Invalidate(OuterBox(*c));
}

void DialogCore::Enable(int id, bool enabled) {
  Control* c = Find(id);
  if (c == nullptr || c->enabled == enabled) return;
  c->enabled = enabled;
  Invalidate(OuterBox(*c));
  if (enabled) return;
  if (pressed_ == id) pressed_ = 0;
  if (selecting_ == id) selecting_ = 0;
  if (list_.control == id) CloseDropDown();
  if (focus_ == id) MoveFocus(false);
}

bool DialogCore::IsEnabled(int id) const {
  const Control* c = Find(id);
  return c != nullptr && c->enabled;
}

void DialogCore::AddListItem(int id, std::string_view text) {
  if (Control* c = Find(id)) c->items.emplace_back(text);
}

void DialogCore::SetSelection(int id, int index) {
  Control* c = Find(id);
  if (c == nullptr) return;
  c->selection = index >= 0 && index < static_cast<int>(c->items.size()) ? index : -1;
  Invalidate(OuterBox(*c));
}

int DialogCore::Selection(int id) const {
  const Control* c = Find(id);
  return c != nullptr ? c->selection : -1;
}

void DialogCore::SetTooltip(int id, std::string_view text) {
  if (Control* c = Find(id)) c->tooltip = std::string(text);
}

void DialogCore::Invalidate(Box box) {
  const Box whole{0, 0, back_.width, back_.height};
  dirty_ = Union(dirty_, Empty(box) ? whole : Intersect(box, whole));
}

void DialogCore::PaintNow() {
  if (!opened_) return;
  Update();
}

void DialogCore::DrawNow(Box box, const std::function<void(Canvas&)>& draw) {
  box = Intersect(box, {0, 0, back_.width, back_.height});
  if (Empty(box)) return;
  Canvas canvas(back_);
  canvas.SetClip(box);
  draw(canvas);
  for (Control& c : controls_) {
    const Box area = Intersect(box, OuterBox(c));
    if (Empty(area)) continue;
    canvas.SetClip(area);
    PaintControl(canvas, c);
  }
  ComposeFrame(box);
  host_.Show(box);
}

void DialogCore::CaptureMouse() { captured_ = true; }

void DialogCore::ReleaseMouse() { captured_ = false; }

void DialogCore::SetCursor(Cursor cursor) {
  handlerCursor_ = cursor;
  UpdateCursor(pointer_);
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

void DialogCore::PostCommand(int id) { posted_.push_back({true, id, {}}); }

void DialogCore::PostMouseMove(Point p) { posted_.push_back({false, 0, p}); }

void DialogCore::End(int result) {
  if (!open_) return;
  open_ = false;
  result_ = result;
  timers_.clear();
  posted_.clear();
  host_.TimersChanged();
}

void DialogCore::Focus(int id) { SetFocusTo(id, false); }

// ---- focus -----------------------------------------------------------------------------------

void DialogCore::SetFocusTo(int id, bool selectAll) {
  Control* c = Find(id);
  if (c != nullptr && (!c->enabled || !IsChildWindow(*c))) return;
  if (id == focus_) return;
  if (list_.control != 0 && list_.control != id) CloseDropDown();
  if (Control* old = Find(focus_)) {
    old->anchor = old->caret;
    Invalidate(OuterBox(*old));
  }
  focus_ = c != nullptr ? id : 0;
  if (c == nullptr) return;
  if (c->spec.kind == ControlKind::Edit) {
    c->caret = c->text.size();
    c->anchor = selectAll ? 0 : c->caret;
    EditScrollToCaret(*c);
    RestartCaretBlink();
  }
  Invalidate(OuterBox(*c));
}

void DialogCore::MoveFocus(bool backwards) {
  std::vector<int> stops;
  for (const Control& c : controls_) {
    if (c.spec.tabStop && c.enabled && IsChildWindow(c)) stops.push_back(c.spec.id);
  }
  if (stops.empty()) {
    SetFocusTo(0, false);
    return;
  }
  auto at = std::find(stops.begin(), stops.end(), focus_);
  size_t index = 0;
  if (at == stops.end()) {
    index = backwards ? stops.size() - 1 : 0;
  } else {
    const size_t current = static_cast<size_t>(at - stops.begin());
    index = backwards ? (current + stops.size() - 1) % stops.size() : (current + 1) % stops.size();
  }
  SetFocusTo(stops[index], true);
}

void DialogCore::ShowCues() {
  if (cues_) return;
  cues_ = true;
  if (Control* c = Find(focus_)) Invalidate(OuterBox(*c));
}

void DialogCore::Click(Control& c) {
  if (!c.enabled) return;
  Command(c.spec.id, kClicked);
}

// ---- edit fields -----------------------------------------------------------------------------

Box DialogCore::EditTextBox(const Control& c) const { return c.box; }

size_t DialogCore::EditOffsetAt(const Control& c, int x) const {
  const int origin = c.box.left + 1 - c.scroll;
  const std::vector<size_t> starts = CodePointStarts(c.text);
  size_t best = 0;
  int bestDistance = INT_MAX;
  for (size_t s : starts) {
    const int at = origin + Canvas::TextWidth(std::string_view(c.text).substr(0, s), Font::Dialog);
    const int distance = std::abs(at - x);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = s;
    }
  }
  return best;
}

void DialogCore::EditScrollToCaret(Control& c) {
  const int room = std::max(1, c.box.Width() - 2);
  const int caret = Canvas::TextWidth(std::string_view(c.text).substr(0, c.caret), Font::Dialog);
  const int total = Canvas::TextWidth(c.text, Font::Dialog);
  if (caret - c.scroll > room) c.scroll = caret - room;
  if (caret - c.scroll < 0) c.scroll = caret;
  if (total - c.scroll < room) c.scroll = std::max(0, total - room);
}

void DialogCore::EditReplaceSelection(Control& c, std::string_view text) {
  const size_t from = std::min(c.caret, c.anchor);
  const size_t to = std::max(c.caret, c.anchor);
  if (from == to && text.empty()) return;
  c.text.replace(from, to - from, text);
  c.caret = c.anchor = from + text.size();
  EditScrollToCaret(c);
  RestartCaretBlink();
  Invalidate(OuterBox(c));
  Command(c.spec.id, kTextChange);
}

void DialogCore::EditKey(Control& c, Key key, Modifiers m) {
  const bool hasSelection = c.caret != c.anchor;
  auto moveTo = [&](size_t at) {
    c.caret = at;
    if (!m.shift) c.anchor = at;
    EditScrollToCaret(c);
    RestartCaretBlink();
    Invalidate(OuterBox(c));
  };
  switch (key) {
    case Key::Left:
      if (hasSelection && !m.shift) moveTo(std::min(c.caret, c.anchor));
      else moveTo(PreviousPoint(c.text, c.caret));
      break;
    case Key::Right:
      if (hasSelection && !m.shift) moveTo(std::max(c.caret, c.anchor));
      else moveTo(NextPoint(c.text, c.caret));
      break;
    case Key::Home:
    case Key::Up:
      moveTo(0);
      break;
    case Key::End:
    case Key::Down:
      moveTo(c.text.size());
      break;
    case Key::Backspace:
      if (!hasSelection) c.anchor = PreviousPoint(c.text, c.caret);
      EditReplaceSelection(c, {});
      break;
    case Key::Delete:
      if (!hasSelection) c.anchor = NextPoint(c.text, c.caret);
      EditReplaceSelection(c, {});
      break;
    case Key::Space:
      EditReplaceSelection(c, " ");
      break;
    default:
      break;
  }
}

void DialogCore::SelectAll(int id) {
  Control* c = Find(id);
  if (c == nullptr || c->spec.kind != ControlKind::Edit) return;
  c->anchor = 0;
  c->caret = c->text.size();
  EditScrollToCaret(*c);
  Invalidate(OuterBox(*c));
}

std::string DialogCore::SelectedText() const {
  const Control* c = Find(focus_);
  if (c == nullptr || c->spec.kind != ControlKind::Edit) return {};
  const size_t from = std::min(c->caret, c->anchor);
  return c->text.substr(from, std::max(c->caret, c->anchor) - from);
}

void DialogCore::InputSelectAll() {
  Dispatch([&] { SelectAll(focus_); });
}

void DialogCore::InputCut() {
  Dispatch([&] {
    Control* c = Find(focus_);
    if (c != nullptr && c->spec.kind == ControlKind::Edit) EditReplaceSelection(*c, {});
  });
}

// ---- drop-down lists -------------------------------------------------------------------------

void DialogCore::OpenDropDown(Control& c) {
  if (list_.control != 0) {
    CloseDropDown();
    return;
  }
  const int count = static_cast<int>(c.items.size());
  if (count == 0) return;
  const int row = Canvas::TextHeight(Font::Dialog);
  const Box field = OuterBox(c);
  const int below = (back_.height - field.bottom - 2) / row;
  const int above = (field.top - 2) / row;
  const int wanted = std::min(count, kMaxListRows);
  const bool down = below >= wanted || below >= above;
  const int rows = std::max(1, std::min(wanted, down ? below : above));
  const Box before = list_.control != 0 ? list_.box : Box{};
  list_ = OpenList{};
  list_.control = c.spec.id;
  list_.rows = rows;
  list_.scrollBar = rows < count;
  const int height = rows * row + 2;
  list_.box = down ? Box{field.left, field.bottom, field.right, field.bottom + height}
                   : Box{field.left, field.top - height, field.right, field.top};
  list_.hover = c.selection;
  list_.top = std::clamp(c.selection - rows / 2, 0, std::max(0, count - rows));
  listFromField_ = true;
  listPressInRows_ = false;
  Invalidate(field);
  ShowOverlayChange(before, list_.box);
}

void DialogCore::CloseDropDown() {
  if (list_.control == 0) return;
  const Box before = list_.box;
  if (Control* c = Find(list_.control)) Invalidate(OuterBox(*c));
  list_ = OpenList{};
  ShowOverlayChange(before, {});
}

int DialogCore::ListRowAt(Point p) const {
  const int row = Canvas::TextHeight(Font::Dialog);
  const Box rows{list_.box.left + 1, list_.box.top + 1,
                 list_.box.right - 1 - (list_.scrollBar ? kScrollBarWidth : 0), list_.box.bottom - 1};
  if (!rows.Contains(p)) return -1;
  return list_.top + (p.y - rows.top) / row;
}

Box DialogCore::ListThumb() const {
  const Control* c = Find(list_.control);
  const int count = c != nullptr ? static_cast<int>(c->items.size()) : 1;
  const Box bar{list_.box.right - 1 - kScrollBarWidth, list_.box.top + 1, list_.box.right - 1, list_.box.bottom - 1};
  const int track = bar.Height() - 2 * kScrollBarWidth;
  const int thumb = std::max(8, track * list_.rows / std::max(1, count));
  const int range = std::max(1, count - list_.rows);
  const int top = bar.top + kScrollBarWidth + (track - thumb) * list_.top / range;
  return {bar.left, top, bar.right, top + thumb};
}

void DialogCore::ListScroll(int rows) {
  const Control* c = Find(list_.control);
  if (c == nullptr) return;
  const int count = static_cast<int>(c->items.size());
  const int top = std::clamp(list_.top + rows, 0, std::max(0, count - list_.rows));
  if (top == list_.top) return;
  list_.top = top;
  ShowOverlayChange(list_.box, list_.box);
}

void DialogCore::ListPress(Point p) {
  listFromField_ = false;
  listPressInRows_ = false;
  Control* c = Find(list_.control);
  if (c == nullptr) return;
  if (!list_.box.Contains(p)) {
    CloseDropDown();  // a press outside closes the list and goes no further
    return;
  }
  if (list_.scrollBar && p.x >= list_.box.right - 1 - kScrollBarWidth) {
    const Box thumb = ListThumb();
    if (p.y < list_.box.top + 1 + kScrollBarWidth) ListScroll(-1);
    else if (p.y >= list_.box.bottom - 1 - kScrollBarWidth) ListScroll(1);
    else if (p.y < thumb.top) ListScroll(-list_.rows);
    else if (p.y >= thumb.bottom) ListScroll(list_.rows);
    else {
      list_.draggingThumb = true;
      list_.thumbGrab = p.y - thumb.top;
    }
    return;
  }
  listPressInRows_ = true;
  ListMove(p);
}

void DialogCore::ListMove(Point p) {
  Control* c = Find(list_.control);
  if (c == nullptr) return;
  if (list_.draggingThumb) {
    const int count = static_cast<int>(c->items.size());
    const Box thumb = ListThumb();
    const int track = list_.box.Height() - 2 - 2 * kScrollBarWidth - thumb.Height();
    const int offset = p.y - list_.thumbGrab - (list_.box.top + 1 + kScrollBarWidth);
    const int top = track > 0 ? (offset * std::max(0, count - list_.rows) + track / 2) / track : 0;
    ListScroll(top - list_.top);
    return;
  }
  const int row = ListRowAt(p);
  if (row >= 0 && row < static_cast<int>(c->items.size()) && row != list_.hover) {
    list_.hover = row;
    ShowOverlayChange(list_.box, list_.box);
  }
}

void DialogCore::ListRelease(Point p) {
  if (list_.draggingThumb) {
    list_.draggingThumb = false;
    return;
  }
  Control* c = Find(list_.control);
  const int row = ListRowAt(p);
  // The release of the press that opened the list leaves it open, unless the pointer was
  // dragged into the list and let go on an entry.
  const bool pick = row >= 0 && (listPressInRows_ || listFromField_);
  listFromField_ = listPressInRows_ = false;
  if (c == nullptr || !pick) return;
  CloseDropDown();
  PickEntry(*c, row, false);
}

void DialogCore::ListKey(Key key) {
  Control* c = Find(list_.control);
  if (c == nullptr) return;
  const int count = static_cast<int>(c->items.size());
  int hover = list_.hover;
  switch (key) {
    case Key::Up: hover = std::max(0, hover - 1); break;
    case Key::Down: hover = std::min(count - 1, hover + 1); break;
    case Key::Home: hover = 0; break;
    case Key::End: hover = count - 1; break;
    case Key::PageUp: hover = std::max(0, hover - list_.rows); break;
    case Key::PageDown: hover = std::min(count - 1, hover + list_.rows); break;
    case Key::Escape:
      CloseDropDown();
      return;
    case Key::Enter:
    case Key::Tab:
    case Key::F4:
      CloseDropDown();
      PickEntry(*c, hover, false);
      return;
    default:
      return;
  }
  list_.hover = hover;
  if (hover < list_.top) ListScroll(hover - list_.top);
  if (hover >= list_.top + list_.rows) ListScroll(hover - (list_.top + list_.rows - 1));
  ShowOverlayChange(list_.box, list_.box);
}

void DialogCore::DropDownKey(Control& c, Key key, Modifiers) {
  const int count = static_cast<int>(c.items.size());
  if (count == 0) return;
  int index = c.selection;
  switch (key) {
    case Key::Up:
    case Key::Left: index = std::max(0, index - 1); break;
    case Key::Down:
    case Key::Right: index = std::min(count - 1, index + 1); break;
    case Key::Home: index = 0; break;
    case Key::End: index = count - 1; break;
    case Key::PageUp: index = std::max(0, index - kMaxListRows); break;
    case Key::PageDown: index = std::min(count - 1, index + kMaxListRows); break;
    default: return;
  }
  PickEntry(c, index, false);
}

void DialogCore::PickEntry(Control& c, int index, bool notifyAlways) {
  if (index < 0 || index >= static_cast<int>(c.items.size())) return;
  const bool changed = index != c.selection;
  c.selection = index;
  Invalidate(OuterBox(c));
  if (changed || notifyAlways) Command(c.spec.id, kSelectionChange);
}

// ---- tooltips, timers, cursor ----------------------------------------------------------------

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

// ---- painting --------------------------------------------------------------------------------

void DialogCore::ShowOverlayChange(Box before, Box after) {
  const Box area = Intersect(Union(before, after), {0, 0, back_.width, back_.height});
  if (Empty(area)) return;
  ComposeFrame(area);
  host_.Show(area);
}

void DialogCore::PaintArea(Box area) {
  Canvas canvas(back_);
  canvas.SetClip(area);
  canvas.Fill(area, kFace);
  handler_.OnPaint(*this, canvas);
  for (Control& c : controls_) {
    const Box part = Intersect(area, OuterBox(c));
    if (Empty(part)) continue;
    canvas.SetClip(part);
    PaintControl(canvas, c);
  }
}

void DialogCore::ComposeFrame(Box area) {
  area = Intersect(area, {0, 0, back_.width, back_.height});
  if (Empty(area)) return;
  for (int y = area.top; y < area.bottom; ++y) {
    const size_t row = static_cast<size_t>(y) * static_cast<size_t>(back_.width);
    std::copy(back_.pixels.begin() + static_cast<ptrdiff_t>(row + static_cast<size_t>(area.left)),
              back_.pixels.begin() + static_cast<ptrdiff_t>(row + static_cast<size_t>(area.right)),
              frame_.pixels.begin() + static_cast<ptrdiff_t>(row + static_cast<size_t>(area.left)));
  }
  Canvas canvas(frame_);
  canvas.SetClip(area);
  if (list_.control != 0) PaintOpenList(canvas);
  if (tipShown_) PaintTooltip(canvas);
}

void DialogCore::PaintControl(Canvas& canvas, Control& c) {
  switch (c.spec.kind) {
    case ControlKind::PushButton:
    case ControlKind::IconButton:
      PaintButton(canvas, c);
      break;
    case ControlKind::OwnerDrawn:
      handler_.OnDrawItem(*this, c.spec.id, canvas, pressed_ == c.spec.id && pressedInside_);
      break;
    case ControlKind::Edit:
      PaintEdit(canvas, c);
      break;
    case ControlKind::DropDown:
      PaintDropDown(canvas, c);
      break;
    case ControlKind::Picture:
      if (c.picture != 0) canvas.Draw(ResourceBitmap(c.picture), c.box.left, c.box.top);
      break;
    case ControlKind::HiddenStatic:
      break;
  }
}

void DialogCore::PaintButton(Canvas& canvas, const Control& c) {
  const bool pushed = pressed_ == c.spec.id && pressedInside_;
  const Control* focused = Find(focus_);
  const bool focusOnPush = focused != nullptr && focused->spec.kind == ControlKind::PushButton;
  const bool isDefault = c.spec.kind == ControlKind::PushButton &&
                         (focus_ == c.spec.id || (c.spec.isDefault && !focusOnPush));
  const Box inner = PaintButtonFace(canvas, c.box, pushed, isDefault && c.enabled);
  const int shift = pushed ? 1 : 0;
  if (c.spec.kind == ControlKind::IconButton) {
    const Bitmap& icon = ResourceBitmap(c.picture);
    const int x = (inner.left + inner.right - icon.width) / 2 + shift;
    const int y = (inner.top + inner.bottom - icon.height) / 2 + shift;
    const Box clip = canvas.Clip();
    canvas.SetClip(Intersect(clip, inner));
    if (c.enabled) canvas.Draw(icon, x, y);
    else canvas.Draw(GreyedOut(icon), x, y);
    canvas.SetClip(clip);
  } else {
    const std::string caption = Caption(c.text);
    const int top = (inner.top + inner.bottom - Canvas::TextHeight(Font::Dialog)) / 2 + shift;
    const Box line{inner.left + shift, top, inner.right + shift, top + Canvas::TextHeight(Font::Dialog)};
    PaintLabel(canvas, line, caption, c.enabled, Align::Centre);
  }
  if (FocusShown(c.spec.id)) DottedFrame(canvas, Inset(c.box, c.box.Height() > 20 ? 4 : 3));
}

void DialogCore::PaintEdit(Canvas& canvas, Control& c) {
  const Box outer = OuterBox(c);
  const Box inside = Sunken(canvas, outer);
  canvas.Fill(inside, c.enabled ? kWhite : kFace);
  const Box clip = canvas.Clip();
  canvas.SetClip(Intersect(clip, c.box));
  const int lineHeight = Canvas::TextHeight(Font::Dialog);
  const int top = c.box.top + (c.box.Height() - lineHeight) / 2;
  const int origin = c.box.left + 1 - c.scroll;
  const bool focused = focus_ == c.spec.id && c.enabled;
  auto xAt = [&](size_t offset) {
    return origin + Canvas::TextWidth(std::string_view(c.text).substr(0, offset), Font::Dialog);
  };
  const Box line{origin, top, origin + 10000, top + lineHeight};
  canvas.Text(line, c.text, Font::Dialog, c.enabled ? kBlack : kGreyText);
  if (focused && c.caret != c.anchor) {
    const size_t from = std::min(c.caret, c.anchor);
    const size_t to = std::max(c.caret, c.anchor);
    const Box selected{xAt(from), c.box.top, xAt(to), c.box.bottom};
    canvas.Fill(selected, kSelection);
    const Box textClip = Intersect(canvas.Clip(), selected);
    canvas.SetClip(textClip);
    canvas.Text(line, c.text, Font::Dialog, kWhite);
    canvas.SetClip(Intersect(clip, c.box));
  }
  if (focused && caretOn_ && c.caret == c.anchor) {
    const int x = std::min(xAt(c.caret), c.box.right - 1);
    canvas.Fill({x, c.box.top, x + 1, c.box.bottom}, kBlack);
  }
  canvas.SetClip(clip);
}

void DialogCore::PaintDropDown(Canvas& canvas, const Control& c) {
  const Box outer = OuterBox(c);
  const Box inside = Sunken(canvas, outer);
  canvas.Fill(inside, c.enabled ? kWhite : kFace);
  const int buttonWidth = std::min(inside.Width() / 2, inside.Height() + 2);
  const Box button{inside.right - buttonWidth, inside.top, inside.right, inside.bottom};
  const bool open = list_.control == c.spec.id;
  const Box arrowArea = PaintButtonFace(canvas, button, open, false);
  DropArrow(canvas, arrowArea, open ? 1 : 0, c.enabled ? kBlack : kGreyText);
  const Box textArea{inside.left, inside.top, button.left, inside.bottom};
  const bool highlighted = focus_ == c.spec.id && c.enabled && !open;
  if (highlighted) canvas.Fill(Inset(textArea, 1), kSelection);
  if (c.selection >= 0 && c.selection < static_cast<int>(c.items.size())) {
    const Box clip = canvas.Clip();
    canvas.SetClip(Intersect(clip, Inset(textArea, 1)));
    const int top = textArea.top + (textArea.Height() - Canvas::TextHeight(Font::Dialog)) / 2;
    const Colour ink = !c.enabled ? kGreyText : (highlighted ? kWhite : kBlack);
    canvas.Text({textArea.left + 2, top, textArea.right, top + Canvas::TextHeight(Font::Dialog)},
                c.items[static_cast<size_t>(c.selection)], Font::Dialog, ink);
    canvas.SetClip(clip);
  }
  if (highlighted && FocusShown(c.spec.id)) DottedFrame(canvas, Inset(textArea, 1), kWhite);
}

void DialogCore::PaintOpenList(Canvas& canvas) const {
  const Control* c = Find(list_.control);
  if (c == nullptr) return;
  const Box box = list_.box;
  const Box clip = canvas.Clip();
  canvas.Fill(box, kWhite);
  canvas.Frame(box, kBlack);
  const int row = Canvas::TextHeight(Font::Dialog);
  const int textRight = box.right - 1 - (list_.scrollBar ? kScrollBarWidth : 0);
  canvas.SetClip(Intersect(clip, {box.left + 1, box.top + 1, textRight, box.bottom - 1}));
  for (int r = 0; r < list_.rows; ++r) {
    const int index = list_.top + r;
    if (index >= static_cast<int>(c->items.size())) break;
    const Box line{box.left + 1, box.top + 1 + r * row, textRight, box.top + 1 + (r + 1) * row};
    const bool hot = index == list_.hover;
    if (hot) canvas.Fill(line, kSelection);
    canvas.Text({line.left + 2, line.top, line.right, line.bottom}, c->items[static_cast<size_t>(index)],
                Font::Dialog, hot ? kWhite : kBlack);
  }
  canvas.SetClip(clip);
  if (!list_.scrollBar) return;
  const Box bar{textRight, box.top + 1, box.right - 1, box.bottom - 1};
  canvas.SetClip(Intersect(clip, bar));
  ScrollTrack(canvas, bar);
  const Box up{bar.left, bar.top, bar.right, bar.top + kScrollBarWidth};
  const Box down{bar.left, bar.bottom - kScrollBarWidth, bar.right, bar.bottom};
  DropArrow(canvas, PaintButtonFace(canvas, up, false, false), 0, kBlack, true);
  DropArrow(canvas, PaintButtonFace(canvas, down, false, false), 0, kBlack);
  PaintButtonFace(canvas, ListThumb(), false, false);
  canvas.SetClip(clip);
}

void DialogCore::PaintTooltip(Canvas& canvas) const {
  const Control* c = Find(tipControl_);
  if (c == nullptr) return;
  canvas.Fill(tipBox_, kTooltip);
  canvas.Frame(tipBox_, kBlack);
  canvas.Text({tipBox_.left + 4, tipBox_.top + 2, tipBox_.right, tipBox_.bottom}, c->tooltip, Font::Small, kBlack);
}

DisplaySurface SurfaceOf(Canvas& canvas) {
  Bitmap& target = canvas.Target();
  const Box clip = canvas.Clip();
  DisplaySurface surface{};
  surface.pixels = target.pixels.data();
  surface.width = target.width;
  surface.height = target.height;
  surface.rowPixels = target.width;
  surface.clip = {clip.top, clip.left, clip.bottom, clip.right};
  return surface;
}

}  // namespace vx::ui
