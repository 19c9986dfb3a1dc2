/*
 * Keeps the glue menu, its entry in ctx.value and Settings' glue mode in step; list positions and
 * modes are translated through GlueMenuOrder(), so the entries must be added in that order.
 */
#include "ui/glue_menu.h"

#include "glue/catalogue.h"

namespace vx {

namespace {

int MenuIndexOf(int32_t mode) {
  const auto order = GlueMenuOrder();
  for (size_t k = 0; k < order.size(); ++k) {
    if (order[k] == mode) return static_cast<int>(k);
  }
  return -1;
}

}  // namespace

void FillGlueMenu(DialogContext& ctx) {
  for (int32_t mode : GlueMenuOrder()) ctx.dialog->AddListItem(kGlueMenu, GlueName(mode));
}

void WriteGlueMenu(DialogContext& ctx) {
  // The mode is stored even when the menu has no entry for it, so ReadGlueMenu gives it back
  // unchanged.
  ctx.value[kGlueMenu] = ctx.settings->glueMode;
  ctx.dialog->SetSelection(kGlueMenu, MenuIndexOf(ctx.settings->glueMode));
}

void ReadGlueMenu(DialogContext& ctx) { ctx.settings->glueMode = ctx.value[kGlueMenu]; }

void TakeGlueSelection(DialogContext& ctx) {
  const auto order = GlueMenuOrder();
  const int k = ctx.dialog->Selection(kGlueMenu);
  if (k >= 0 && k < static_cast<int>(order.size())) ctx.value[kGlueMenu] = order[k];
}

int32_t NextGlueMode(int32_t mode) {
  return mode >= 1 && mode < kGlueModeCount ? mode + 1 : 1;
}

}  // namespace vx
