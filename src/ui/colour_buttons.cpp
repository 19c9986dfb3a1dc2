#include "ui/colour_buttons.h"

#include <algorithm>
#include <string>

namespace vx {

namespace {

constexpr ui::Colour kBlack{0, 0, 0};
constexpr ui::Colour kWhite{255, 255, 255};
constexpr ui::Colour kDisabledFrame{140, 140, 140};
constexpr ui::Colour kFace{222, 222, 222};
constexpr ui::Colour kShadow{128, 128, 128};
constexpr ui::Colour kLight{240, 240, 240};
constexpr size_t kPromptLimit = 255;

ui::Box Inset(ui::Box b, int n) { return {b.left + n, b.top + n, b.right - n, b.bottom - n}; }

// One frame: top and left edges in one colour, bottom and right in another; then the box
// shrinks by a pixel.
void Bevel(ui::Canvas& canvas, ui::Box& b, ui::Colour topLeft, ui::Colour bottomRight) {
  canvas.Fill({b.left, b.top, b.right, b.top + 1}, topLeft);
  canvas.Fill({b.left, b.top, b.left + 1, b.bottom}, topLeft);
  canvas.Fill({b.left, b.bottom - 1, b.right, b.bottom}, bottomRight);
  canvas.Fill({b.right - 1, b.top, b.right, b.bottom}, bottomRight);
  b = Inset(b, 1);
}

// A dotted outline, every other pixel.
void FocusRectangle(ui::Canvas& canvas, ui::Box b) {
  for (int x = b.left; x < b.right; x += 2) {
    canvas.Pixel(x, b.top, kBlack);
    canvas.Pixel(x, b.bottom - 1, kBlack);
  }
  for (int y = b.top; y < b.bottom; y += 2) {
    canvas.Pixel(b.left, y, kBlack);
    canvas.Pixel(b.right - 1, y, kBlack);
  }
}

Colour FromBytes(int r, int g, int b) {
  return {static_cast<uint16_t>(r << 8), static_cast<uint16_t>(g << 8),
          static_cast<uint16_t>(b << 8)};
}

uint8_t ComponentByte(int16_t component) {
  return static_cast<uint8_t>(std::clamp<int>(component, 0, 255));
}

}  // namespace

ui::Colour DisplayedColour(const Colour& c) {
  return {static_cast<uint8_t>(c.red >> 8), static_cast<uint8_t>(c.green >> 8),
          static_cast<uint8_t>(c.blue >> 8)};
}

void DrawColourButton(ui::Canvas& canvas, ui::Box box, const Colour& colour,
                      ColourButtonLook look) {
  ui::Box b = box;
  if (look.disabled) {
    Bevel(canvas, b, kDisabledFrame, kDisabledFrame);
    canvas.Fill(b, kFace);
  } else {
    if (look.focused) Bevel(canvas, b, kBlack, kBlack);
    if (look.pressed) {
      Bevel(canvas, b, kBlack, kBlack);
      Bevel(canvas, b, kShadow, kShadow);
    } else {
      Bevel(canvas, b, kLight, kBlack);
      Bevel(canvas, b, kWhite, kShadow);
    }
    canvas.Fill(b, kFace);
  }
  canvas.Fill(Inset(box, look.focused ? 3 : 2), DisplayedColour(colour));
  if (look.focused && !look.disabled) FocusRectangle(canvas, Inset(box, 4));
}

void ReadColourButtons(DialogContext& ctx) {
  for (const ColourButton& b : ColourButtons()) ctx.settings->*b.member = ctx.colour[b.id];
}

void WriteColourButtons(DialogContext& ctx) {
  for (const ColourButton& b : ColourButtons()) {
    ctx.colour[b.id] = ctx.settings->*b.member;
    ctx.dialog->Invalidate(ctx.box[b.id]);
  }
}

std::array<ui::Colour, 16>& CustomColours() {
  static std::array<ui::Colour, 16> colours = [] {
    std::array<ui::Colour, 16> white;
    white.fill(kWhite);
    return white;
  }();
  return colours;
}

bool ChooseButtonColour(DialogContext& ctx, int id) {
  const ControlInfo& info = Control(id);
  if (info.kind != ControlKind::ColourButton) return false;
  const ColourButton& button = ColourButtons()[info.colourButton];
  const std::string_view prompt = button.prompt.substr(0, std::min(button.prompt.size(), kPromptLimit));
  const ui::Colour shown = DisplayedColour(ctx.colour[id]);
  Colour chosen;
  if (ctx.record != nullptr && ctx.record->colorServices != nullptr) {
    // The host's picker: its answer always counts, since a cancelled picker hands back the
    // colour it was given.
    ColorServicesInfo request{};
    request.infoSize = sizeof request;
    request.selector = plugIncolorServicesChooseColor;
    request.sourceSpace = plugIncolorServicesRGBSpace;
    request.resultSpace = plugIncolorServicesRGBSpace;
    request.colorComponents[0] = shown.r;
    request.colorComponents[1] = shown.g;
    request.colorComponents[2] = shown.b;
    request.colorComponents[3] = 0;
    // The prompt travels length-prefixed: one length byte, then the characters.
    Str255 counted{};
    counted[0] = static_cast<unsigned char>(prompt.size());
    std::copy(prompt.begin(), prompt.end(), counted + 1);
    request.selectorParameter.pickerPrompt = &counted;
    ctx.record->colorServices(&request);
    chosen = FromBytes(ComponentByte(request.colorComponents[0]),
                       ComponentByte(request.colorComponents[1]),
                       ComponentByte(request.colorComponents[2]));
  } else {
    ui::Colour picked = shown;
    if (!ui::ChooseColour(picked, CustomColours(), prompt)) return false;
    chosen = FromBytes(picked.r, picked.g, picked.b);
  }
  ctx.colour[id] = chosen;
  ctx.dialog->Invalidate(ctx.box[id]);
  return true;
}

}  // namespace vx
