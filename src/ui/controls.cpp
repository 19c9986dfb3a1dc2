/*
 * Describes the main dialog as constant data and answers lookups about its controls. Separate
 * tables for slider pairs, icon buttons, colour buttons, dots and the rest are merged at compile
 * time into kTables, which is indexed by control id. Control, PairOf and LayoutBox look things up
 * there, and MainDialogSpec walks the ids to turn the same data into the toolkit's template. A new
 * control therefore goes into one of the source tables, with an unused id below kControlCount.
 */
#include "ui/controls.h"

#include <array>

namespace vx {

namespace {

// The twelve pairs: label, slider and field rectangles as the layout places them.
constexpr SliderPair kPairs[] = {
    {37, 86, 36, "A", &Settings::a, kNebulaTrackBitmap,
     {36, 47, 119, 64}, {129, 47, 264, 59}, {272, 45, 296, 57}},
    {114, 40, 113, "B", &Settings::b, kNebulaTrackBitmap,
     {37, 89, 120, 106}, {129, 89, 264, 101}, {272, 87, 296, 99}},
    {55, 90, 54, "Scale", &Settings::nebulaScale, kNebulaTrackBitmap,
     {37, 133, 120, 150}, {129, 133, 264, 145}, {272, 131, 296, 143}},
    {57, 91, 56, "Texture", &Settings::texture, kNebulaTrackBitmap,
     {37, 161, 120, 178}, {129, 161, 264, 173}, {272, 159, 296, 171}},
    {63, 94, 62, "Fibrousness", &Settings::fibrousness, kNebulaTrackBitmap,
     {37, 189, 120, 206}, {129, 189, 264, 201}, {272, 187, 296, 199}},
    {59, 92, 58, "Contrast", &Settings::contrast, kNebulaTrackBitmap,
     {37, 217, 120, 234}, {129, 217, 264, 229}, {272, 215, 296, 227}},
    {110, 111, 109, "Opacity", &Settings::opacity, kNebulaTrackBitmap,
     {37, 245, 120, 262}, {129, 245, 264, 257}, {272, 243, 296, 255}},
    {39, 85, 38, "Density", &Settings::density, kStarTrackBitmap,
     {37, 383, 120, 400}, {129, 383, 264, 395}, {272, 381, 296, 393}},
    {51, 83, 50, "Brightness", &Settings::brightness, kStarTrackBitmap,
     {37, 410, 120, 427}, {129, 410, 264, 422}, {272, 408, 296, 420}},
    {61, 93, 60, "Scale", &Settings::starScale, kStarTrackBitmap,
     {37, 438, 120, 455}, {129, 438, 264, 450}, {272, 436, 296, 448}},
    {98, 99, 97, "Depth", &Settings::depth, kStarTrackBitmap,
     {37, 466, 120, 483}, {129, 466, 264, 478}, {272, 464, 296, 476}},
    {65, 81, 64, "Color", &Settings::color, kStarTrackBitmap,
     {37, 494, 120, 511}, {129, 494, 264, 506}, {272, 492, 296, 504}},
};
constexpr int kPairCount = static_cast<int>(std::size(kPairs));

constexpr IconButton kIconButtons[] = {
    {kNextGlueButton, 231, {273, 537, 288, 551}},
    {kRandomColoursButton, 181, {314, 126, 374, 155}},
    {kOpenButton, 240, {314, 245, 374, 274}},
    {kSaveButton, 241, {314, 292, 374, 321}},
    {kExportButton, 232, {314, 339, 374, 368}},
    {kNewSeedButton, 186, {314, 386, 374, 415}},
    {kUndoButton, 242, {314, 433, 374, 462}},
    {kResetButton, 225, {314, 480, 374, 509}},
    {kRandomSettingsButton, 237, {314, 527, 374, 556}},
    {kInfoButton, 235, {555, 429, 577, 451}},
    {kZoomOutButton, 169, {693, 432, 707, 446}},
    {kZoomInButton, 5, {753, 432, 767, 446}},
    {kWebPageButton, 236, {889, 430, 911, 452}},
};

constexpr std::string_view kPromptA = "Choose the Nebula A color.";
constexpr std::string_view kPromptB = "Choose the Nebula B color.";
// A button's position here is the index that kTables stores as colourButton and that callers use
// with ColourButtons(), so reordering the rows keeps the two in step.
constexpr ColourButton kColourButtons[] = {
    {kColourA1Button, &Settings::colourA1, kPromptA, {315, 43, 335, 63}},
    {kColourA2Button, &Settings::colourA2, kPromptA, {352, 43, 372, 63}},
    {kColourB2Button, &Settings::colourB2, kPromptB, {352, 84, 372, 104}},
    {kColourB1Button, &Settings::colourB1, kPromptB, {315, 84, 335, 104}},
};

// Left and top of the 12 x 12 memory dots, dot 0 first: down the left side of the dot preview,
// under it and up its right side.
constexpr ui::Point kDotCorners[25] = {
    {401, 419}, {405, 431}, {405, 443}, {401, 456}, {397, 469}, {393, 482}, {393, 495},
    {397, 507}, {404, 518}, {412, 528}, {423, 536}, {435, 545}, {448, 551}, {463, 555},
    {478, 555}, {492, 551}, {505, 545}, {517, 536}, {526, 524}, {532, 511}, {536, 496},
    {536, 481}, {532, 467}, {526, 454}, {517, 442}};
// Dot 0 thus covers (401, 419) to (413, 431).
constexpr int kDotSide = 12;

// Controls that are neither pairs, icon buttons, colour buttons nor dots.
struct OtherControl {
  int id;
  ControlKind kind;
  ui::Box box;
};
constexpr OtherControl kOtherControls[] = {
    {kOkButton, ControlKind::DialogButton, {850, 529, 910, 558}},
    {kCancelButton, ControlKind::DialogButton, {554, 529, 614, 558}},
    {kPreviewPane, ControlKind::Plain, {408, 6, 912, 416}},
    {kSettingsNameLine, ControlKind::Label, {555, 476, 912, 494}},
    {kGlueLabel, ControlKind::Label, {51, 538, 120, 555}},
    {kGlueMenu, ControlKind::GlueMenu, {129, 534, 244, 550}},
    {kLogo, ControlKind::Logo, {17, 528, 49, 560}},
    {kZoom100Button, ControlKind::Plain, {713, 430, 748, 447}},
    {kDotPreview, ControlKind::DotPreview, {418, 430, 514, 526}},
};

// Entries 0 to 11 are the pair labels in the order of kPairs and entry 12 is "Glue"; kTables
// stores these positions as labelText.
constexpr std::array<std::string_view, kPairCount + 1> kLabelTexts = [] {
  std::array<std::string_view, kPairCount + 1> texts{};
  for (int i = 0; i < kPairCount; ++i) texts[i] = kPairs[i].text;
  texts[kPairCount] = "Glue";
  return texts;
}();

struct Tables {
  std::array<ControlInfo, kControlCount> info{};
  std::array<ui::Box, kControlCount> box{};  // the layout table, before the adjustments
};

// Evaluated by the compiler, so an id outside the arrays stops the build instead of writing past
// them. Ids must be distinct across the source tables, since a later entry overwrites an earlier
// one.
constexpr Tables kTables = [] {
  Tables t{};
  for (int i = 0; i < kPairCount; ++i) {
    const SliderPair& p = kPairs[i];
    // -1 stands for no index, because 0 is a valid position; the bitmap fields hold 0 where they
    // do not apply.
    t.info[p.slider] = {ControlKind::Slider, i, p.track, -1, 0, -1};
    t.info[p.field] = {ControlKind::NumericField, i, 0, -1, 0, -1};
    // A label records only the position of its text; its pair stays -1, and PairOf gives null for
    // it.
    t.info[p.label] = {ControlKind::Label, -1, 0, i, 0, -1};
    t.box[p.slider] = p.sliderBox;
    t.box[p.field] = p.fieldBox;
    t.box[p.label] = p.labelBox;
  }
  for (const IconButton& b : kIconButtons) {
    t.info[b.id] = {ControlKind::IconButton, -1, 0, -1, b.icon, -1};
    t.box[b.id] = b.box;
  }
  for (int i = 0; i < static_cast<int>(std::size(kColourButtons)); ++i) {
    t.info[kColourButtons[i].id] = {ControlKind::ColourButton, -1, 0, -1, 0, i};
    t.box[kColourButtons[i].id] = kColourButtons[i].box;
  }
  for (int i = 0; i < 25; ++i) {
    const ui::Point c = kDotCorners[i];
    // The dots need 25 consecutive ids from kFirstDot on.
    t.info[kFirstDot + i].kind = ControlKind::MemoryDot;
    t.box[kFirstDot + i] = {c.x, c.y, c.x + kDotSide, c.y + kDotSide};
  }
  for (const OtherControl& c : kOtherControls) {
    t.info[c.id].kind = c.kind;
    t.box[c.id] = c.box;
  }
  // These two follow the loop above, which gives its entries nothing but a kind and a box.
  t.info[kGlueLabel].labelText = kPairCount;
  t.info[kLogo].icon = kLogoBitmap;
  return t;
}();

}  // namespace

std::span<const SliderPair> SliderPairs() { return kPairs; }
std::span<const IconButton> IconButtons() { return kIconButtons; }
std::span<const ColourButton> ColourButtons() { return kColourButtons; }
std::span<const std::string_view> LabelTexts() { return kLabelTexts; }

// Takes any int: an id out of range gives a default ControlInfo. Either result has static
// lifetime, so the reference may be kept.
const ControlInfo& Control(int id) {
  static const ControlInfo kNone{};
  return id >= 0 && id < kControlCount ? kTables.info[id] : kNone;
}

// The slider and the field of a pair lead to the same entry; other ids give null. The kind is
// tested before c.pair is used as an index, since only these two kinds carry a valid one.
const SliderPair* PairOf(int id) {
  const ControlInfo& c = Control(id);
  if (c.kind != ControlKind::Slider && c.kind != ControlKind::NumericField) return nullptr;
  return &kPairs[c.pair];
}

// Id 0 is the whole dialog, and an id without a control gives a default box.
ui::Box LayoutBox(int id) {
  if (id == 0) return {0, 0, kDialogWidth, kDialogHeight};
  if (KindOf(id) == ControlKind::None) return {};
  ui::Box b = kTables.box[id];
  switch (KindOf(id)) {
    case ControlKind::DialogButton:
    case ControlKind::IconButton:
      // Only the left and top edges move, so the box grows by 2 pixels each way: OK goes from
      // {850, 529, 910, 558} to {848, 527, 910, 558}.
      b.left -= 2;
      b.top -= 2;
      break;
    case ControlKind::GlueMenu:
      b.right += 19;
      break;
    default:
      break;
  }
  // Picked by id because its kind, Plain, is shared with the preview pane; {713, 430, 748, 447}
  // becomes {711, 426, 748, 447}.
  if (id == kZoom100Button) {
    b.left -= 2;
    b.top -= 4;
  }
  return b;
}

ui::DialogSpec MainDialogSpec() {
  ui::DialogSpec spec;
  spec.caption = "Vellastrix";
  spec.width = kDialogWidth;
  spec.height = kDialogHeight;
  // Starts at 1 because 0 means the dialog itself. Controls enter the template in rising id order,
  // not in the order of the source tables.
  for (int id = 1; id < kControlCount; ++id) {
    const ControlInfo& c = Control(id);
    ui::ControlSpec control;
    control.id = id;
    control.box = LayoutBox(id);
    switch (c.kind) {
      case ControlKind::None:
        // Continues the for loop, so an unused id adds no control.
        continue;
      case ControlKind::DialogButton:
        control.kind = ui::ControlKind::PushButton;
        control.text = id == kOkButton ? "OK" : "Cancel";
        control.isDefault = id == kOkButton;
        control.tabStop = true;
        break;
      case ControlKind::IconButton:
        control.kind = ui::ControlKind::IconButton;
        control.picture = c.icon;
        // Of the icon buttons, just these four are tab stops.
        control.tabStop = id == kZoomInButton || id == kZoomOutButton || id == kInfoButton ||
                          id == kWebPageButton;
        break;
      case ControlKind::ColourButton:
        control.kind = ui::ControlKind::OwnerDrawn;
        break;
      case ControlKind::NumericField:
        control.kind = ui::ControlKind::Edit;
        control.tabStop = true;
        break;
      case ControlKind::GlueMenu:
        control.kind = ui::ControlKind::DropDown;
        control.tabStop = true;
        break;
      case ControlKind::Logo:
        control.kind = ui::ControlKind::Picture;
        control.picture = c.icon;
        break;
      case ControlKind::Plain:
        // The preview pane, also Plain, keeps the default kind of ui::ControlSpec.
        if (id == kZoom100Button) {
          control.kind = ui::ControlKind::PushButton;
          control.text = "100%";
        }
        break;
      // These still enter the template with their id and box, in the default kind.
      default:  // sliders, labels, dots, the dot preview: drawn by the dialog
        break;
    }
    spec.controls.push_back(control);
  }
  return spec;
}

}  // namespace vx
