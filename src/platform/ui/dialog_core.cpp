// DialogCore: construction, lookups, the dispatch of events, the Dialog interface and focus. Input,
// edit fields, drop-down lists, timers and tooltips, and painting are in dialog_core_*.cpp.
#include "platform/ui/dialog_core_shared.h"

namespace vx::ui {

namespace {

constexpr int kEditBorder = 2;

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
  // A control that loses the focus by being disabled hands it to the default button, not to
  // the next one (the zoom-out button's next is Cancel): Enter then confirms, as before.
  if (focus_ == id) {
    int target = 0;
    for (const Control& other : controls_) {
      if (other.spec.isDefault && other.enabled && IsChildWindow(other)) target = other.spec.id;
    }
    SetFocusTo(target, false);
  }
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

}  // namespace vx::ui
