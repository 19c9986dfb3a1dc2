// DialogCore: drop-down lists, their open list with its scroll bar, by mouse and keyboard.
#include "platform/ui/dialog_core_shared.h"

namespace vx::ui {

namespace {

constexpr int kMaxListRows = 30;

}  // namespace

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

}  // namespace vx::ui
