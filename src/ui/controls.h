#pragma once

// The main dialog's controls as data: what every identifier 0..199 is (the control table), where
// each control sits (the layout table) and the tables of the slider pairs, icon buttons and
// colour buttons that both are built from.

#include <cstdint>
#include <span>
#include <string_view>

#include "core/settings.h"
#include "platform/ui/ui.h"

namespace vx {

constexpr int kControlCount = 200;  // identifiers 0..199
constexpr int kDialogWidth = 924;   // client size
constexpr int kDialogHeight = 573;

// Identifiers of the controls and commands the dialog code names.
enum ControlId : int {
  kCancelButton = 2,
  kOkButton = 3,
  kColourA1Button = 7,
  kColourA2Button = 8,
  kNextGlueButton = 12,
  kRandomColoursButton = 14,
  kPreviewPane = 18,
  kColourB2Button = 19,
  kColourB1Button = 20,
  kGlueLabel = 22,
  kLogo = 25,
  kSaveButton = 26,
  kZoomInButton = 32,
  kZoomOutButton = 33,
  kZoom100Button = 34,
  kOpenButton = 35,
  kRandomSettingsButton = 72,
  kGlueMenu = 73,
  kUndoButton = 74,
  kNewSeedButton = 75,
  kSettingsNameLine = 76,
  kResetButton = 115,
  kInfoButton = 116,
  kExportButton = 117,
  kDotPreview = 119,
  kFirstDot = 121,  // dot i is control 121 + i
  kLastDot = 145,
  kWebPageButton = 150,
  kCommitCommand = 777,  // posted by the commit timer: a typed value is taken
};

constexpr int kCommitTimer = 8064;
constexpr int kCommitDelayMs = 1000;

// Resource numbers of the pictures the dialog draws itself.
constexpr int kBackgroundBitmap = 239;
constexpr int kNebulaTrackBitmap = 102;
constexpr int kStarTrackBitmap = 101;
constexpr int kThumbBitmap = 120;
constexpr int kLogoBitmap = 183;

enum class ControlKind : uint8_t {
  None,
  Slider,
  NumericField,
  Label,
  DialogButton,
  IconButton,
  ColourButton,
  GlueMenu,
  Logo,
  MemoryDot,
  DotPreview,
  Plain,  // the preview pane (18) and the zoom percentage button (34)
};

// One slider with its numeric field and label, in the order they stand on the dialog.
struct SliderPair {
  int slider;
  int field;
  int label;
  std::string_view text;
  int32_t Settings::*member;
  int track;  // track bitmap
  ui::Box labelBox, sliderBox, fieldBox;
};

struct IconButton {
  int id;
  int icon;
  ui::Box box;
};

struct ColourButton {
  int id;
  Colour Settings::*member;
  std::string_view prompt;
  ui::Box box;
};

// What one identifier is.
struct ControlInfo {
  ControlKind kind = ControlKind::None;
  int pair = -1;        // slider or field: the table row of its pair (SliderPairs()[pair])
  int track = 0;        // slider: track bitmap
  int labelText = -1;   // label: index into LabelTexts()
  int icon = 0;         // icon button: icon; logo: bitmap
  int colourButton = -1;  // colour button: index into ColourButtons()
};

std::span<const SliderPair> SliderPairs();
std::span<const IconButton> IconButtons();
std::span<const ColourButton> ColourButtons();  // A1, A2, B2, B1: the order of reading

// The label text table: the slider labels in pair order, then "Glue".
std::span<const std::string_view> LabelTexts();

// The control table: every identifier 0..199; kind None for identifiers that are no control.
const ControlInfo& Control(int id);
inline ControlKind KindOf(int id) {
  return id >= 0 && id < kControlCount ? Control(id).kind : ControlKind::None;
}
// The pair row of a slider or numeric field, or null.
const SliderPair* PairOf(int id);

// The control's client rectangle from the layout table, with the adjustments: OK, Cancel and
// the icon buttons 2 pixels larger to the left and upward, the zoom percentage button 2 more
// upward, the glue menu 19 pixels wider. An empty box for an identifier without a control.
ui::Box LayoutBox(int id);

// The dialog as the toolkit builds it: caption, client size and every control in its place.
ui::DialogSpec MainDialogSpec();

}  // namespace vx
