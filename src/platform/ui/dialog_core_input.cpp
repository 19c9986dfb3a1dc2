// DialogCore: the mouse and the keyboard from the backend, and the scripts' typing and picking.
#include "platform/ui/dialog_core_shared.h"

#include "platform/ui/font.h"

namespace vx::ui {

namespace {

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

}  // namespace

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
    if (list_.control != 0) {
      if (list_.box.Contains(p)) ListScroll(steps * 3);
      return;
    }
    handler_.OnWheel(*this, p, steps);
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
    if (const std::optional<DialogKey> own = HandlerKey(key, m); own && handler_.OnKey(*this, focus_, *own)) return;
    if (key == Key::Undo) return;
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

// The keys the handler may take first: unmodified arrows up and down and page keys, Ctrl+Z.
std::optional<DialogKey> DialogCore::HandlerKey(Key key, Modifiers m) {
  if (m.alt || m.shift) return std::nullopt;
  switch (key) {
    case Key::Up: return DialogKey::Up;
    case Key::Down: return DialogKey::Down;
    case Key::PageUp: return DialogKey::PageUp;
    case Key::PageDown: return DialogKey::PageDown;
    case Key::Undo: return DialogKey::Undo;
    default: return std::nullopt;
  }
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

}  // namespace vx::ui
