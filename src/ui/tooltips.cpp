#include "ui/tooltips.h"

#include <algorithm>
#include <iterator>

namespace vx {

namespace {

constexpr int kTooltipStringBase = 700;
constexpr int kFirstControl = 1;
constexpr int kLastControl = 200;
constexpr size_t kMaxTooltipLength = 259;

struct StringResource {
  int number;
  const char* text;
};

constexpr char kDotText[] =
    "Memory dot: click an empty dot to store the settings (Ctrl: temporary), click a full dot "
    "to recall them, Ctrl-click to make it temporary, right-click to clear it";

// The tooltip strings, numbered 700 + control identifier.
constexpr StringResource kStrings[] = {
    {702, "Close without applying the filter"},
    {703, "Apply the filter with these settings"},
    {707, "Colour A1 of the rear nebula"},
    {708, "Colour A2 of the rear nebula"},
    {712, "Next glue mode"},
    {714, "Random nebula colours"},
    {719, "Colour B2 of the front nebula"},
    {720, "Colour B1 of the front nebula"},
    {725, "About Vellastrix"},
    {726, "Save the settings to a file"},
    {732, "Zoom in"},
    {733, "Zoom out"},
    {734, "Zoom to 100 %"},
    {735, "Open a settings file"},
    {737, "Amount of the rear nebula layer"},
    {739, "Density: add stars"},
    {751, "Brightness: make the stars dim or bright"},
    {755, "Scale: the size of the nebula features"},
    {757, "Texture: add texture to the nebula"},
    {759, "Contrast: make the nebula stark"},
    {761, "Scale: the size of the stars"},
    {763, "Fibrousness: make the nebula streaky"},
    {765, "Color: colour the stars vividly"},
    {772, "Random settings"},
    {773, "Glue: how to combine the result with the image"},
    {774, "Undo"},
    {775, "New random seed"},
    {798, "Depth: the depth of the star field"},
    {810, "Opacity: make the nebula hide the stars"},
    {814, "Amount of the front nebula layer"},
    {815, "Reset to factory settings"},
    {816, "Quick reference"},
    {817, "Export the result to a PSD file"},
    {819,
     "Click: recall the dot shown; right-click: web page of the memory dots; Ctrl-click: "
     "refresh the thumbnails of a folder of presets"},
    {850, "Build a web page showing all the settings files of a folder"},
};

bool IsDot(int id) { return id >= 121 && id <= 145; }

}  // namespace

std::string TooltipText(int id) {
  if (id < kFirstControl || id > kLastControl) return {};
  if (IsDot(id)) return kDotText;
  const int number = kTooltipStringBase + id;
  const auto* found = std::find_if(std::begin(kStrings), std::end(kStrings),
                                   [number](const StringResource& s) { return s.number == number; });
  if (found == std::end(kStrings)) return {};
  return std::string(found->text).substr(0, kMaxTooltipLength);
}

void InstallTooltips(ui::Dialog& dialog) {
  for (int id = kFirstControl; id < kLastControl; ++id) {
    if (!dialog.HasControl(id)) continue;
    const std::string text = TooltipText(id);
    if (!text.empty()) dialog.SetTooltip(id, text);
  }
}

}  // namespace vx
