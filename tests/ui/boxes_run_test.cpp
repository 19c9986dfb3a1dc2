// The about and quick reference boxes beside a dialog, played headless: OK of the dialog closes
// them, and the quick reference box closes itself within a second once the main dialog is gone.

#include <gtest/gtest.h>

#include "platform/ui/ui.h"
#include "ui/aux_dialogs.h"
#include "ui/dialog_context.h"

namespace vx {
namespace {

// A dialog with one OK button that opens the boxes when it opens and closes them with OK, as
// the main dialog does.
class Opener : public ui::DialogHandler {
 public:
  void OnInit(ui::Dialog&) override {
    ShowAboutBox();
    ShowQuickReference();
  }
  void OnPaint(ui::Dialog&, ui::Canvas&) override {}
  void OnCommand(ui::Dialog& dialog, int id, int code) override {
    if (code != ui::kClicked || id != 3) return;
    CloseAuxiliaryBoxes();
    dialog.End(3);
  }
  void OnClose(ui::Dialog& dialog) override { dialog.End(2); }
};

int Play(const std::string& script) {
  ui::UseHeadlessScript(script, "boxes.txt");
  ui::DialogSpec spec;
  spec.caption = "Owner";
  spec.width = 200;
  spec.height = 100;
  ui::ControlSpec ok;
  ok.id = 3;
  ok.kind = ui::ControlKind::PushButton;
  ok.box = {10, 10, 80, 40};
  ok.text = "OK";
  spec.controls.push_back(ok);
  Opener opener;
  return ui::RunDialog(spec, opener);
}

TEST(AuxiliaryBoxes, OkOfTheDialogClosesThem) {
  DialogContext context;
  MainDialogContext() = &context;  // the main dialog is open: the quick reference stays
  EXPECT_EQ(Play("expect windows 3\nwait 3000\nexpect windows 3\nclick 3\n"), 3)
      << ui::ScriptError();
  MainDialogContext() = nullptr;
  EXPECT_EQ(ui::ScriptError(), "");
  EXPECT_FALSE(AboutBoxOpen());
  EXPECT_FALSE(QuickReferenceOpen());
  // Closed boxes open again.
  EXPECT_EQ(Play("expect windows 3\nclick 3\n"), 3) << ui::ScriptError();
}

TEST(AuxiliaryBoxes, QuickReferenceClosesItselfWithoutTheMainDialog) {
  MainDialogContext() = nullptr;
  EXPECT_EQ(Play("expect windows 3\nwait 999\nexpect windows 3\nwait 2\nexpect windows 2\n"
                 "click 3\n"),
            3)
      << ui::ScriptError();
  EXPECT_FALSE(QuickReferenceOpen());
}

}  // namespace
}  // namespace vx
