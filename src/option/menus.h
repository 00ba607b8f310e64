#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The option's entries in the host's menus and the ids the host gave them (0 = not added).
enum TMenuCommand : int32_t {
  CmdInstallSample,
  CmdManualLocate,
  CmdMeasureAC,
  CmdMeasureDC,
  CmdCenterSample,
  CmdDatafileComment,
  CmdStatusLog,
  CmdErrorCount,
  CmdAbout,
  CmdDebugLog,
  CmdUtilitiesMenu,
  CmdWizardsMenu,
  kMenuCommandCount
};

struct TMenus {
  int32_t Ids[kMenuCommandCount] = {};
  std::vector<std::string> WizardFiles;  // NIMB: wizard macro files (full paths)
  std::vector<int32_t> WizardCommands;   // and their menu ids
  void Reset();
};

extern TMenus gMenus;

// The caption of an entry in the running variant ("" when the variant has no such entry).
std::string MenuCaption(TMenuCommand cmd);
std::string WizardCaption(const std::string& wizardFile);

// Install: adds the variant's entries in their order (and the NIMB wizards). Returns false when the
// host object refused an entry.
bool AddOptionMenus();
// The bring-up adds the debug-log entry when tracing or debug mode is on (once).
bool AddDebugLogMenu();
// Uninstall: removes what was added, in the removal order (the debug-log entry last).
void DeleteOptionMenus();
// Menu click dispatch. Refused: an action refused with a message (Value is then not written).
// NotAvailable: the entry's window does not exist in this build; the status line says so.
enum TMenuDispatch : int32_t { kMenuHandled, kMenuRefused, kMenuNotAvailable };
TMenuDispatch DispatchMenuCommand(int32_t lMsgId);

// The entry whose title reads `title` (case-blind, with or without the variant's "ORVX "/"NIMB "
// prefix: "AC Susceptibility", "ORVX Status Log"), for scripts that open a window as the menu would.
// Gives the host's id for it (0 when no such entry was added) and the name of the window it shows.
int32_t MenuIdForTitle(const std::string& title, std::string& window);
