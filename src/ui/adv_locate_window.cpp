#include "ui/adv_locate_window.h"

#include "option/option_globals.h"

TfrmAdvLocate::TfrmAdvLocate() : TWindow("advanced locate", gOption.ProductName + " Advanced Locate") {
  AutoTouchdown.Items = {"Enable", "Disable"};
  AutoTouchdown.ItemIndex = 1;
  AutoTouchdown.Text = "Disable";
}

TfrmAdvLocate& frmAdvLocate() {
  static TfrmAdvLocate w;
  return w;
}
