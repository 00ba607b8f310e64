/*
 * Holds the one process-wide gOption. Reset restores the field initialisers' values, including
 * OptionState -1, which makes Uninstall return at once as if nothing were installed.
 */
#include "option/option_globals.h"

TOptionGlobals gOption;

void TOptionGlobals::Reset() {
  PlatformKind = kPlatformUnknown;
  NimbVariant = 0;
  ProductName = "ORVX II";
  ProductKey = "ORVXII";
  AppHeaderLine.clear();
  AboutMenuCaption.clear();
  OptionTitle.clear();
  OptionHandle = 0;
  HostWindow = 0;
  OptionState = -1;
  OnlineState = 1;
  OnlineStateMessages = {};
  SimulationMask = 0;
  DebuggerPresent = false;
  MeasureHandles.fill(0);
  for (auto& k : CommandKeywords) k.clear();
  DefaultSeqCmds.fill(0);
  ValidationFailed = false;
  SetTempPending = false;
  ShowInstallDialog = 0;
  EnableMhMtDialogs = 0;
  HostNameOverride.clear();
}
