// DialogCore: the picture of the client area, painted in software: the controls, then the open
// list and the tooltip over them.
#include "platform/ui/dialog_core_shared.h"

#include "platform/ui/font.h"
#include "platform/ui/look.h"

namespace vx::ui {

namespace {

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

}  // namespace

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
