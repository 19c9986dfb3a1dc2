// DialogCore: edit fields (the caret, the selection, typing and editing keys, cut and select all).
#include "platform/ui/dialog_core_shared.h"

#include "platform/ui/font.h"

namespace vx::ui {

namespace {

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
  const size_t room = kMaxEditText - std::min(kMaxEditText, c.text.size() - (to - from));
  if (text.size() > room) {  // whole characters only
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text = text.substr(0, cut);
  }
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

}  // namespace vx::ui
