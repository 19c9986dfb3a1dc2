#include "ui/sliders.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vx {

namespace {

constexpr ui::Colour kBlack{0, 0, 0};
constexpr ui::Colour kDisabledText{140, 140, 140};
constexpr size_t kFieldTextLimit = 255;
constexpr int kDragCorrection = 4;  // the pointer's hot spot sits 4 pixels right of the thumb's edge

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

double Clamp(double v, int32_t lo, int32_t hi) { return std::min<double>(std::max<double>(v, lo), hi); }

// Labels and the settings-name line: the text box is the rectangle with its bottom raised by 2,
// moved up by 2, then moved down by half of what its height exceeds 14.
ui::Box LabelTextBox(ui::Box r) {
  r.bottom -= 2;
  const int shift = (r.Height() - 14) / 2 - 2;
  r.top += shift;
  r.bottom += shift;
  return r;
}

void EraseWithBackground(ui::Canvas& canvas, const ui::Box& r) {
  canvas.Draw(ui::ResourceBitmap(kBackgroundBitmap), r, r.left, r.top);
}

// Text starting at x, its top at box.top, clipped to `clip` within the canvas's own clip.
void TextAt(ui::Canvas& canvas, int x, const ui::Box& box, std::string_view text,
            ui::Colour colour, const ui::Box* clip) {
  const int width = ui::Canvas::TextWidth(text, ui::Font::Label);
  const ui::Box saved = canvas.Clip();
  if (clip != nullptr) {
    canvas.SetClip({std::max(saved.left, clip->left), std::max(saved.top, clip->top),
                    std::min(saved.right, clip->right), std::min(saved.bottom, clip->bottom)});
  }
  canvas.Text({x, box.top, x + width, box.bottom}, text, ui::Font::Label, colour);
  canvas.SetClip(saved);
}

}  // namespace

double ParseFieldNumber(std::string_view text) {
  text = text.substr(0, std::min(text.size(), kFieldTextLimit));
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  const size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return 0.0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && IsDigit(text[j])) {
      while (j < text.size() && IsDigit(text[j])) ++j;
      i = j;
    }
  }
  const std::string number(text.substr(start, i - start));
  return std::strtod(number.c_str(), nullptr);
}

std::string FormatFieldValue(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

int ThumbLeft(const ui::Box& slider, int32_t value, int32_t minimum, int32_t maximum) {
  const int64_t span = std::max<int64_t>(1, int64_t{maximum} - minimum);
  return slider.left + 1 +
         static_cast<int>((int64_t{value} - minimum) * (slider.Width() - 15) / span);
}

int32_t SliderValueAt(const ui::Box& slider, int x, int32_t minimum, int32_t maximum) {
  const int64_t travel = std::max(1, slider.Width() - 14);
  const int64_t offset = int64_t{x} - kDragCorrection - (slider.left + 1);
  const int64_t value = minimum + offset * (int64_t{maximum} - minimum) / travel;
  return static_cast<int32_t>(std::clamp<int64_t>(value, minimum, maximum));
}

std::optional<ui::Point> SliderPointForValue(const DialogContext& ctx, int id, int value) {
  if (KindOf(id) != ControlKind::Slider) return std::nullopt;
  const ui::Box& r = ctx.box[id];
  const int64_t lo = ctx.minimum[id], hi = ctx.maximum[id];
  const int64_t travel = std::max(1, r.Width() - 14);
  const int64_t span = hi - lo;
  int64_t offset;  // from the track's first position, r.left + 1
  if (value <= lo || span <= 0) {
    offset = value - lo < 0 ? value - lo : 0;
  } else if (value >= hi) {
    offset = travel + (value - hi);
  } else {
    offset = ((value - lo) * travel + span - 1) / span;  // the first pixel that reaches value
  }
  const int64_t x = r.left + 1 + kDragCorrection + offset;
  return ui::Point{static_cast<int>(std::clamp<int64_t>(x, -30000, 30000)),
                   r.top + r.Height() / 2};
}

void PaintSlider(const DialogContext& ctx, ui::Canvas& canvas, int id) {
  const ui::Box& r = ctx.box[id];
  canvas.Draw(ui::ResourceBitmap(ctx.trackBitmap[id]), r.left, r.top);
  const int x = ThumbLeft(r, ctx.value[id], ctx.minimum[id], ctx.maximum[id]);
  canvas.Draw(ui::ResourceBitmap(kThumbBitmap), x, r.top + 1);
}

void PaintLabel(const DialogContext& ctx, ui::Canvas& canvas, int id) {
  const int index = ctx.labelText[id];
  if (index < 0 || index >= static_cast<int>(LabelTexts().size())) return;
  const ui::Box& r = ctx.box[id];
  EraseWithBackground(canvas, r);
  const std::string_view text = LabelTexts()[index];
  const ui::Box t = LabelTextBox(r);
  // Right-aligned: a text wider than the rectangle overflows to the left.
  const int x = t.right - ui::Canvas::TextWidth(text, ui::Font::Label);
  TextAt(canvas, x, t, text, ctx.enabled[id] != 0 ? kBlack : kDisabledText, nullptr);
}

void PaintSettingsName(const DialogContext& ctx, ui::Canvas& canvas) {
  const ui::Box& r = ctx.box[kSettingsNameLine];
  EraseWithBackground(canvas, r);
  const std::string_view name(ctx.settings->settingsName);
  ui::Box t = LabelTextBox(r);
  t.left += 1;
  const int x = t.left + (t.Width() - ui::Canvas::TextWidth(name, ui::Font::Label)) / 2;
  TextAt(canvas, x, t, name, kBlack, &r);
}

void ShowSettingsName(DialogContext& ctx) {
  const std::string_view name(ctx.settings->settingsName);
  if (ctx.dialog->Text(kSettingsNameLine) != name) ctx.dialog->SetText(kSettingsNameLine, name);
}

void SetFieldText(DialogContext& ctx, int field, std::string_view text) {
  ctx.dialog->SetText(field, text);  // the toolkit notifies no change for this
  ctx.dialog->StopTimer(kCommitTimer);
}

void DragStep(DialogContext& ctx, int id, ui::Point pointer) {
  ctx.mouse = pointer;
  const ui::Point corrected{pointer.x - kDragCorrection, pointer.y};
  if (corrected.x == ctx.lastMouse.x && corrected.y == ctx.lastMouse.y) return;
  const SliderPair* pair = PairOf(id);
  ctx.value[id] = SliderValueAt(ctx.box[id], pointer.x, ctx.minimum[id], ctx.maximum[id]);
  ctx.dialog->Invalidate(ctx.box[id]);
  SetFieldText(ctx, pair->field, FormatFieldValue(ctx.value[id]));
  ctx.lastMouse = corrected;
}

void ApplyTypedValue(DialogContext& ctx, int field) {
  const SliderPair* pair = PairOf(field);
  const int s = pair->slider;
  const double typed = Clamp(ParseFieldNumber(ctx.dialog->Text(field)), ctx.minimum[s],
                             ctx.maximum[s]);
  ctx.value[s] = static_cast<int32_t>(typed);
  ctx.dialog->Invalidate(ctx.box[s]);
}

void StepFieldValue(DialogContext& ctx, int field, int step) {
  const int s = PairOf(field)->slider;
  const double typed = Clamp(ParseFieldNumber(ctx.dialog->Text(field)), ctx.minimum[s], ctx.maximum[s]);
  const double stepped = Clamp(static_cast<int32_t>(typed) + step, ctx.minimum[s], ctx.maximum[s]);
  ctx.dialog->SetText(field, FormatFieldValue(stepped));
  ApplyTypedValue(ctx, field);
}

void ReadPair(DialogContext& ctx, const SliderPair& pair) {
  const int s = pair.slider;
  const double typed = ParseFieldNumber(ctx.dialog->Text(pair.field));
  const double clamped = Clamp(typed, ctx.minimum[s], ctx.maximum[s]);
  if (clamped != typed) SetFieldText(ctx, pair.field, FormatFieldValue(clamped));
  const auto value = static_cast<int32_t>(clamped);
  ctx.settings->*pair.member = value;
  if (ctx.value[s] != value) {
    ctx.value[s] = value;
    ctx.dialog->Invalidate(ctx.box[s]);
  }
}

void WritePair(DialogContext& ctx, const SliderPair& pair) {
  const int s = pair.slider;
  const int32_t value = ctx.settings->*pair.member;
  ctx.value[s] = std::clamp(value, ctx.minimum[s], ctx.maximum[s]);
  ctx.dialog->Invalidate(ctx.box[s]);
  SetFieldText(ctx, pair.field, FormatFieldValue(value));
}

}  // namespace vx
