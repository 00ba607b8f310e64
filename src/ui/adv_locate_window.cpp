/*
 * Builds the advanced locate window: four read-only labels and an automatic-touchdown combo fixed
 * on Disable and greyed out. frmAdvLocate returns one function-local static instance, built on its
 * first call.
 */
#include "ui/adv_locate_window.h"

#include "option/option_globals.h"

TfrmAdvLocate::TfrmAdvLocate() : TWindow("advanced locate", gOption.ProductName + " Advanced Locate") {
  AutoTouchdown.Items = {"Enable", "Disable"};
  AutoTouchdown.ItemIndex = 1;
  AutoTouchdown.Text = "Disable";
  AutoTouchdown.Enabled = false;
  AddControl("Location", TControlKind::Label, Location);
  AddControl("Delta Time", TControlKind::Label, DeltaTime);
  AddControl("Delta Temperature", TControlKind::Label, DeltaTemperature);
  AddControl("Delta Field", TControlKind::Label, DeltaField);
  AddControl("Auto Touchdown", TControlKind::Combo, AutoTouchdown);
}

TfrmAdvLocate& frmAdvLocate() {
  static TfrmAdvLocate w;
  return w;
}
