// The main dialog's handler driven through a fake window: typing and its commit, slider drags,
// opening normalisation, the glue controls, the random commands, colours and Cancel.

#include "ui/main_dialog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/parameters.h"
#include "fake_dialog.h"
#include "util/temp_folder.h"
#include "ui/controls.h"
#include "ui/sliders.h"

namespace vx {
namespace {

using testing::FakeDialog;

constexpr int kDensitySlider = 39;
constexpr int kDensityField = 85;

class MainDialogTest : public testing::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    vx::testing::SetEnv("VELLASTRIX_STATE_DIR", folder_);  // the dots the dialog keeps go here
    record.imageMode = plugInModeRGBColor;
    record.depth = 8;
    SetFactoryDefaults(settings);
    SetName(settings.settingsName, "Vellastrix settings");
    settings.glueMode = 1;
    state.workspace = workspace.get();
    ResetUndo(workspace->undo);
    // The dialog's parts reach the run through the process-wide pointers.
    gRecord = &record;
    gSettings = &settings;
    gState = &state;
    gResult = &result;
  }
  void TearDown() override {
    gRecord = nullptr;
    gSettings = nullptr;
    gState = nullptr;
    gResult = nullptr;
    vx::testing::UnsetEnv("VELLASTRIX_STATE_DIR");
    TempFolderTest::TearDown();
  }

  void Open() {
    handler = std::make_unique<MainDialog>(record, settings, state);
    dialog = std::make_unique<FakeDialog>(*handler, MainDialogSpec());
    handler->OnInit(*dialog);
    dialog->Pump();
  }
  DialogContext& ctx() { return handler->Context(); }
  ui::Box Box(int id) { return ctx().box[id]; }
  int Mid(int id) { return Box(id).top + Box(id).Height() / 2; }

  FilterRecord record{};
  Settings settings{};
  PluginState state{};
  std::unique_ptr<Workspace> workspace = std::make_unique<Workspace>();
  int16_t result = 0;
  std::unique_ptr<MainDialog> handler;
  std::unique_ptr<FakeDialog> dialog;
};

// Typing moves the slider at once; the parameter follows one second after the last keystroke,
// and the field is corrected only where the clamp changed the number.
TEST_F(MainDialogTest, TypedValueCommitsOneSecondAfterTheLastKeystroke) {
  struct Case {
    const char* typed;
    int32_t value;
    const char* fieldAfterCommit;
  };
  const Case cases[] = {
      {"150", 100, "100"}, {"abc", 0, "abc"}, {"43.7", 43, "43.7"}, {"-5", 0, "0"},
      {"7kg", 7, "7kg"},   {" +12", 12, " +12"}, {"1e1", 10, "1e1"}, {"inf", 0, "inf"},
      {"nan", 0, "nan"},   {"0x20", 0, "0x20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    settings.density = 29;
    Open();
    dialog->Type(kDensityField, c.typed);
    EXPECT_EQ(ctx().value[kDensitySlider], c.value);
    EXPECT_EQ(settings.density, 29);
    dialog->Wait(999);
    EXPECT_EQ(settings.density, 29);
    dialog->Wait(1);
    EXPECT_EQ(settings.density, c.value);
    EXPECT_EQ(dialog->Text(kDensityField), c.fieldAfterCommit);
    EXPECT_TRUE(dialog->timers.empty());
  }
}

TEST_F(MainDialogTest, KeystrokesLessThanASecondApartGiveOneCommit) {
  Open();
  const int32_t slot = workspace->undo.slotIndex;
  dialog->texts[kDensityField] = "4";
  handler->OnCommand(*dialog, kDensityField, ui::kTextChange);
  dialog->Wait(600);
  dialog->texts[kDensityField] = "42";
  handler->OnCommand(*dialog, kDensityField, ui::kTextChange);
  dialog->Wait(600);  // a second after the first keystroke: nothing yet
  EXPECT_EQ(settings.density, 29);
  EXPECT_EQ(workspace->undo.slotIndex, slot);
  dialog->Wait(400);
  EXPECT_EQ(settings.density, 42);
  EXPECT_EQ(workspace->undo.slotIndex, 1 - slot);  // one checkpoint
  dialog->Wait(5000);
  EXPECT_EQ(workspace->undo.slotIndex, 1 - slot);
}

// A press moves the thumb to the pointer at once; the parameter changes at the release.
TEST_F(MainDialogTest, PressAndDragSetTheSliderByPosition) {
  Open();
  const ui::Box r = Box(kDensitySlider);
  struct Case {
    int pressX, moveX;
    int32_t value;
  };
  const Case cases[] = {
      {r.left + 5, r.left + 5, 0},         {r.left + 126, r.left + 126, 100},
      {r.left + 5, r.left + 66, 50},       {r.left + 60, r.left - 500, 0},
      {r.left + 60, r.right + 900, 100},   {r.left + 125, r.left + 125, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moveX - r.left);
    dialog->Press({c.pressX, Mid(kDensitySlider)});
    EXPECT_TRUE(dialog->captured);
    dialog->Move({c.moveX, Mid(kDensitySlider) + 40});
    EXPECT_EQ(ctx().value[kDensitySlider], c.value);
    EXPECT_EQ(dialog->Text(kDensityField), std::to_string(c.value));
    dialog->Release({c.moveX, Mid(kDensitySlider) + 40});
    EXPECT_FALSE(dialog->captured);
    EXPECT_EQ(settings.density, c.value);
    EXPECT_EQ(ctx().captureControl, -1);
  }
}

// For scripts: a press at the point for a value sets exactly that value on every slider.
TEST_F(MainDialogTest, PointForValueIsThePressThatGivesTheValue) {
  Open();
  for (const SliderPair& pair : SliderPairs()) {
    for (int v = -3; v <= 103; ++v) {
      const auto p = handler->PointForValue(pair.slider, v);
      ASSERT_TRUE(p.has_value());
      dialog->Press(*p);
      dialog->Release(*p);
      ASSERT_EQ(settings.*pair.member, std::clamp(v, 0, 100)) << pair.slider << " " << v;
    }
  }
  EXPECT_FALSE(handler->PointForValue(kDensityField, 5).has_value());
}

TEST_F(MainDialogTest, OpeningShowsParametersAsTheControlsCanShowThem) {
  settings.density = 250;
  settings.a = -7;
  Open();
  EXPECT_EQ(ctx().value[kDensitySlider], 100);
  EXPECT_EQ(dialog->Text(kDensityField), "100");
  EXPECT_EQ(settings.density, 100);
  EXPECT_EQ(settings.a, 0);
  EXPECT_EQ(dialog->Text(86), "0");
  EXPECT_EQ(settings.renderTarget, kTargetPreview);
  // Icon buttons carry their pictures and no caption; the menu lists every glue mode.
  EXPECT_EQ(dialog->pictures[kNextGlueButton], 231);
  EXPECT_EQ(dialog->Text(kRandomSettingsButton), "");
  ASSERT_EQ(dialog->lists[kGlueMenu].size(), 69u);
  EXPECT_EQ(dialog->lists[kGlueMenu][0], "normal");
  EXPECT_EQ(dialog->lists[kGlueMenu][68], "contrast negate");
  EXPECT_TRUE(dialog->timers.empty());  // writing the fields is not typing
}

TEST_F(MainDialogTest, GlueMenuAndNextGlueMode) {
  settings.glueMode = 62;
  Open();
  EXPECT_EQ(dialog->Selection(kGlueMenu), 61);
  dialog->Choose(kGlueMenu, 68);
  EXPECT_EQ(settings.glueMode, 69);
  dialog->Click(kNextGlueButton);
  EXPECT_EQ(settings.glueMode, 1);
  EXPECT_EQ(dialog->Selection(kGlueMenu), 0);
  dialog->Click(kNextGlueButton);
  EXPECT_EQ(settings.glueMode, 2);
}

TEST_F(MainDialogTest, FloatImagesDisableTheGlueControls) {
  for (int depth : {8, 32}) {
    record.depth = depth;
    Open();
    for (int id : {kGlueMenu, kNextGlueButton}) EXPECT_EQ(dialog->IsEnabled(id), depth != 32);
    EXPECT_EQ(ctx().enabled[kGlueLabel] != 0, depth != 32);
  }
}

TEST_F(MainDialogTest, RandomCommandsNameTheSettingsAndChangeThem) {
  struct Case {
    int id;
    const char* name;
  };
  const Case cases[] = {{kRandomSettingsButton, "random settings"},
                        {kRandomColoursButton, "random settings"},
                        {kNewSeedButton, "random settings"},
                        {kResetButton, "plain settings"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    settings.density = 3;
    settings.randomSeed = 5000;  // no seed a draw gives
    settings.colourA1 = {1, 2, 3};
    Open();
    const Settings before = settings;
    dialog->Click(c.id);
    EXPECT_STREQ(settings.settingsName, c.name);
    const bool colours = !(settings.colourA1 == before.colourA1);
    const bool seed = settings.randomSeed != before.randomSeed;
    const bool density = settings.density != before.density;
    EXPECT_EQ(colours, c.id != kNewSeedButton);
    EXPECT_EQ(seed, c.id != kRandomColoursButton);
    EXPECT_EQ(density, c.id == kRandomSettingsButton || c.id == kResetButton);
    // The controls show what Settings holds.
    EXPECT_EQ(dialog->Text(kDensityField), std::to_string(settings.density));
  }
}

TEST_F(MainDialogTest, CancelRestoresEveryParameterOkKeepsThem) {
  for (int closer : {kCancelButton, kOkButton}) {
    SetFactoryDefaults(settings);
    Open();
    const Settings opened = settings;
    dialog->Click(kRandomSettingsButton);
    dialog->Type(kDensityField, "77");
    dialog->Wait(1000);
    dialog->Click(kNextGlueButton);
    const Settings changed = settings;
    dialog->Click(closer);
    ASSERT_TRUE(dialog->ended);
    EXPECT_EQ(dialog->endResult, closer);
    for (const Parameter& p : Parameters()) {
      const Settings& expected = closer == kCancelButton ? opened : changed;
      EXPECT_EQ(ParameterValue(settings, p), ParameterValue(expected, p)) << p.name;
    }
    EXPECT_EQ(result, closer == kCancelButton ? userCanceledErr : noErr);
    EXPECT_EQ(ctx().result, closer == kCancelButton ? kDialogCancelled : kDialogConfirmed);
  }
}

TEST_F(MainDialogTest, CloseRequestActsAsCancel) {
  Open();
  dialog->Click(kResetButton);
  handler->OnClose(*dialog);
  dialog->Pump();
  EXPECT_EQ(dialog->endResult, kCancelButton);
  EXPECT_STREQ(settings.settingsName, "Vellastrix settings");
}

// The host's colour services: the answer always counts, in the high bytes.
TEST_F(MainDialogTest, HostColourServicesChooseTheColour) {
  static std::string prompt;
  static int16_t offered[3];
  record.colorServices = [](ColorServicesInfo* info) -> OSErr {
    const unsigned char* counted = *info->selectorParameter.pickerPrompt;
    prompt.assign(reinterpret_cast<const char*>(counted + 1), counted[0]);
    for (int i = 0; i < 3; ++i) offered[i] = info->colorComponents[i];
    info->colorComponents[0] = 10;
    info->colorComponents[1] = 20;
    info->colorComponents[2] = 300;  // out of range: taken as 255
    return noErr;
  };
  settings.colourB1 = {65535, 0, 32768};
  Open();
  dialog->Click(kColourB1Button);
  EXPECT_EQ(prompt, "Choose the Nebula B color.");
  EXPECT_EQ(offered[0], 255);
  EXPECT_EQ(offered[1], 0);
  EXPECT_EQ(offered[2], 128);
  EXPECT_EQ(settings.colourB1, (Colour{10 * 256, 20 * 256, 255 * 256}));
  EXPECT_EQ(settings.colourA1, ctx().colour[kColourA1Button]);
}

}  // namespace
}  // namespace vx
