#include "host_window.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/ui/ui.h"
#include "scripting.h"

namespace vx::app {

namespace {

constexpr OSErr kParamErr = -50;

// The picker's prompt: a length byte, then the characters.
std::string PromptText(const Str255* prompt) {
  if (prompt == nullptr) return {};
  const unsigned char* text = *prompt;
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

}  // namespace

void DialogWindow::UseScript(std::string script, std::string scriptName) {
  script_ = std::move(script);
  scriptName_ = std::move(scriptName);
  window_ = HostWindow{};
  window_.kind = hostWindowHeadless;
  window_.script = script_.c_str();
  window_.scriptName = scriptName_.c_str();
  window_.error = error_;
  window_.errorCapacity = sizeof error_;
  error_[0] = '\0';
}

void DialogWindow::UseDesktop() {
  window_ = HostWindow{};
  window_.kind = hostWindowDesktop;
}

std::string ReadScript(const std::string& path, std::string& text) {
  if (std::string why = ReadSmallFile(path, "dialog script", text); !why.empty()) return why;
  if (text.find('\0') != std::string::npos) return "the dialog script is not text";
  return {};
}

bool DisplayAvailable() { return ui::DesktopAvailable(); }

OSErr DrawPixelMap(const PSPixelMap* source, const VRect* srcRect, int32_t dstRow, int32_t dstCol,
                   void* platformContext) {
  auto* surface = static_cast<DisplaySurface*>(platformContext);
  if (source == nullptr || srcRect == nullptr || surface == nullptr || surface->pixels == nullptr ||
      source->baseAddr == nullptr || source->version < 1) {
    return kParamErr;
  }
  int planes = 0;
  if (source->imageMode == plugInModeGrayScale) planes = 1;
  if (source->imageMode == plugInModeRGBColor) planes = 3;
  if (planes == 0) return kParamErr;
  const VRect& b = source->bounds;
  const int32_t top = std::max(srcRect->top, b.top), bottom = std::min(srcRect->bottom, b.bottom);
  const int32_t left = std::max(srcRect->left, b.left), right = std::min(srcRect->right, b.right);
  const int32_t clipTop = std::max(surface->clip.top, 0), clipBottom = std::min(surface->clip.bottom, surface->height);
  const int32_t clipLeft = std::max(surface->clip.left, 0), clipRight = std::min(surface->clip.right, surface->width);
  const auto* base = static_cast<const uint8_t*>(source->baseAddr);
  for (int32_t r = top; r < bottom; ++r) {
    const int64_t y = int64_t{dstRow} + (r - srcRect->top);
    if (y < clipTop || y >= clipBottom) continue;
    uint32_t* row = surface->pixels + y * surface->rowPixels;
    for (int32_t c = left; c < right; ++c) {
      const int64_t x = int64_t{dstCol} + (c - srcRect->left);
      if (x < clipLeft || x >= clipRight) continue;
      const uint8_t* p = base + int64_t{r - b.top} * source->rowBytes + int64_t{c - b.left} * source->colBytes;
      const uint32_t red = p[0];
      const uint32_t green = planes == 3 ? p[source->planeBytes] : red;
      const uint32_t blue = planes == 3 ? p[2 * int64_t{source->planeBytes}] : red;
      row[x] = 0xFF000000u | (red << 16) | (green << 8) | blue;
    }
  }
  return noErr;
}

OSErr PickColour(HostWindow* window, ColorServicesInfo* info) {
  if (info == nullptr || info->selector != plugIncolorServicesChooseColor) return kParamErr;
  uint8_t rgb[3];
  for (int i = 0; i < 3; ++i) rgb[i] = static_cast<uint8_t>(std::clamp<int>(info->colorComponents[i], 0, 255));
  bool chosen = false;
  if (window != nullptr && window->kind == hostWindowHeadless) {
    chosen = window->headlessColour != nullptr && window->headlessColour(window, rgb) != 0;
  } else if (window != nullptr && window->kind == hostWindowDesktop) {
    // The host's own picker, with its own custom colours for the life of the program.
    static std::array<ui::Colour, 16> custom = [] {
      std::array<ui::Colour, 16> white;
      white.fill({255, 255, 255, 255});
      return white;
    }();
    static HostWindow desktop{hostWindowDesktop, nullptr, nullptr, nullptr, 0, nullptr, nullptr};
    ui::SetHostWindow(&desktop);
    ui::Colour colour{rgb[0], rgb[1], rgb[2], 255};
    chosen = ui::ChooseColour(colour, custom, PromptText(info->selectorParameter.pickerPrompt));
    rgb[0] = colour.r;
    rgb[1] = colour.g;
    rgb[2] = colour.b;
  }
  if (!chosen) return userCanceledErr;
  for (int i = 0; i < 3; ++i) info->colorComponents[i] = rgb[i];
  return noErr;
}

}  // namespace vx::app
