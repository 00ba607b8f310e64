/*
 * Adds the option's entries to the host's menus through the host object, keeps the ids the host
 * hands back in gMenus, and maps later clicks and script titles back to the option's windows.
 * AddOptionMenus fills gMenus.Ids, and for NIMB also the wizard file list with its parallel id
 * list; DispatchMenuCommand and MenuIdForTitle read those ids; DeleteOptionMenus returns them to
 * the host and zeroes them. An id of 0 marks an entry that is not in the host's menus, so dispatch
 * and deletion skip it. Deletion rebuilds captions from the current variant, so gOption's variant
 * must not change between adding and removing.
 */
#include "option/menus.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "common/message_box.h"
#include "config/install_folders.h"
#include "files/current_datafile.h"
#include "files/status.h"
#include "measure/run_requests.h"
#include "option/host_services.h"
#include "option/option_globals.h"
#include "ui/window_actions.h"

TMenus gMenus;

// Only local bookkeeping: no host call is made, so entries still in the host's menus are forgotten
// here rather than removed.
void TMenus::Reset() {
  std::fill(std::begin(Ids), std::end(Ids), 0);
  WizardFiles.clear();
  WizardCommands.clear();
}

// The text after the last comma is the entry's own title (see MenuTitle). Entries with an empty
// caption in the NIMB variant are left out of kNimbOrder, and the Utilities/Wizards captions are
// added only by the NIMB branch, so empty captions are not sent in the normal flow.
std::string MenuCaption(TMenuCommand cmd) {
  const bool nimb = gOption.IsNimb();
  switch (cmd) {
    case CmdInstallSample:
      return nimb ? "" : "&Sample,ORVX Install/Remove...";
    case CmdManualLocate:
      return nimb ? "" : "&Sample,ORVX Manual Locate...";
    case CmdMeasureAC:
      return nimb ? "&Measure,NIMB Susceptibility..." : "&Measure,ORVX AC Susceptibility...";
    case CmdMeasureDC:
      return nimb ? "" : "&Measure,ORVX DC Magnetization...";
    case CmdCenterSample:
      return nimb ? "" : "&Measure,ORVX Center Sample...";
    case CmdDatafileComment:
      return nimb ? "&Measure,NIMB Datafile Comment..." : "&Measure,ORVX Datafile Comment...";
    case CmdStatusLog:
      return nimb ? "&View,NIMB Status Log" : "&View,ORVX Status Log";
    case CmdErrorCount:
      return nimb ? "&View,NIMB Error Count" : "&View,ORVX Error Count";
    case CmdAbout:
      return gOption.AboutMenuCaption;
    case CmdDebugLog:
      return nimb ? "&View,NIMB Debug Log" : "&View,ORVX Debug Log";
    case CmdUtilitiesMenu:
      return nimb ? "&Utilities,&NIMB" : "";
    case CmdWizardsMenu:
      return nimb ? "&Utilities,&NIMB,&Wizards" : "";
    default:
      return "";
  }
}

// Example: ".../Zero Field.bas" gives "Zero Field.bas", cut by four to "Zero Field", caption
// "&Utilities,&NIMB,&Wizards,Zero Field"; the four-character cut relies on FindWizardFiles keeping
// only ".bas" files.
std::string WizardCaption(const std::string& wizardFile) {
  std::string name = std::filesystem::path(wizardFile).filename().string();
  if (name.size() >= 4) name.resize(name.size() - 4);
  return "&Utilities,&NIMB,&Wizards," + name;
}

namespace {

// Deletion takes Manual Locate, DC, Center Sample and Install/Remove first, then the rest in
// adding order; NIMB uses one list for both.
constexpr TMenuCommand kOrvxAddOrder[] = {CmdInstallSample, CmdManualLocate, CmdMeasureAC,
                                          CmdMeasureDC,     CmdCenterSample, CmdDatafileComment,
                                          CmdStatusLog,     CmdErrorCount,   CmdAbout};
constexpr TMenuCommand kOrvxDeleteOrder[] = {CmdManualLocate,  CmdMeasureDC,  CmdCenterSample,
                                             CmdInstallSample, CmdMeasureAC,  CmdDatafileComment,
                                             CmdStatusLog,     CmdErrorCount, CmdAbout};
constexpr TMenuCommand kNimbOrder[] = {CmdMeasureAC, CmdDatafileComment, CmdStatusLog, CmdErrorCount,
                                       CmdAbout};

// A refused entry keeps id 0, so it is never dispatched or deleted later.
bool AddOne(TMenuCommand cmd) {
  int32_t id = 0;
  const int32_t r = HostAddMenuItem(MenuCaption(cmd), id);
  gMenus.Ids[cmd] = r == 0 ? id : 0;
  return r == 0;
}

// The stored id is cleared whatever the host answers, so a second delete makes no host call.
void DeleteOne(TMenuCommand cmd) {
  if (gMenus.Ids[cmd] == 0) return;
  int32_t id = gMenus.Ids[cmd];
  HostDeleteMenuItem(MenuCaption(cmd), id);
  gMenus.Ids[cmd] = 0;
}

// Wizard macro files: regular files ending in ".bas" (any case), sorted by name.
std::vector<std::string> FindWizardFiles() {
  std::vector<std::string> files;
  std::error_code ec;
  const std::filesystem::path folder = gPaths.WizardsFolder;
  // A missing or unreadable folder sets ec and ends the loop with an empty list, which means no
  // Utilities/Wizards entries are added at all.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string ext = it->path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".bas") files.push_back(it->path().string());
  }
  // Full paths in one folder sort by file name; this order fixes both the menu order and the index
  // pairing with WizardCommands.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

bool AddOptionMenus() {
  bool ok = true;
  if (!gOption.IsNimb()) {
    // AddOne runs before "&& ok", so every entry is still tried after an earlier failure.
    for (auto cmd : kOrvxAddOrder) ok = AddOne(cmd) && ok;
    return ok;
  }
  for (auto cmd : kNimbOrder) ok = AddOne(cmd) && ok;
  gMenus.WizardFiles = FindWizardFiles();
  // The two submenu captions are added only when a wizard exists, and before the wizard entries
  // whose paths lie under them.
  if (!gMenus.WizardFiles.empty()) {
    ok = AddOne(CmdUtilitiesMenu) && ok;
    ok = AddOne(CmdWizardsMenu) && ok;
    for (const auto& f : gMenus.WizardFiles) {
      int32_t id = 0;
      const int32_t r = HostAddMenuItem(WizardCaption(f), id);
      // One slot per file, 0 when refused, so index i of both lists names the same wizard.
      gMenus.WizardCommands.push_back(r == 0 ? id : 0);
      ok = ok && r == 0;
    }
  }
  return ok;
}

bool AddDebugLogMenu() {
  // Already added: true without another host call.
  if (gMenus.Ids[CmdDebugLog] != 0) return true;
  return AddOne(CmdDebugLog);
}

void DeleteOptionMenus() {
  if (!gOption.IsNimb()) {
    for (auto cmd : kOrvxDeleteOrder) DeleteOne(cmd);
  } else {
    for (auto cmd : kNimbOrder) DeleteOne(cmd);
    for (size_t i = 0; i < gMenus.WizardFiles.size() && i < gMenus.WizardCommands.size(); ++i) {
      int32_t id = gMenus.WizardCommands[i];
      if (id != 0) HostDeleteMenuItem(WizardCaption(gMenus.WizardFiles[i]), id);
    }
    // WizardFiles is kept on purpose: the check below uses it to tell whether the submenus were
    // added; Wizards goes before Utilities, inner before outer.
    gMenus.WizardCommands.clear();
    if (!gMenus.WizardFiles.empty()) {
      DeleteOne(CmdWizardsMenu);
      DeleteOne(CmdUtilitiesMenu);
    }
  }
  // Last for both variants; DeleteOne skips it when it was never added.
  DeleteOne(CmdDebugLog);
}

namespace {

// "&Measure,ORVX AC Susceptibility..." -> "ORVX AC Susceptibility": the entry as the operator reads it.
std::string MenuTitle(TMenuCommand cmd) {
  // Example: "&Help,About &ORVX II" gives "About &ORVX II", then "About ORVX II"; trailing dots
  // are stripped, so "Center Sample..." becomes "Center Sample".
  std::string caption = MenuCaption(cmd);
  const auto comma = caption.rfind(',');
  if (comma != std::string::npos) caption.erase(0, comma + 1);
  caption.erase(std::remove(caption.begin(), caption.end(), '&'), caption.end());
  while (!caption.empty() && caption.back() == '.') caption.pop_back();
  return caption;
}

// Shows the option's window for a menu entry. A window this build does not have is said so on the
// status line, so a click never looks handled when nothing opened.
TMenuDispatch ShowForMenu(TMenuCommand cmd, const std::string& window) {
  if (ShowOptionWindow(window)) return kMenuHandled;
  ShowStatus(1, MenuTitle(cmd) + " is not available in this version");
  return kMenuNotAvailable;
}

}  // namespace

// No else-if chain: every entry is tested. A refusal returns at once, a window that fails to open
// turns the result into NotAvailable, and an id matching nothing stays Handled.
TMenuDispatch DispatchMenuCommand(int32_t lMsgId) {
  // An id of 0 means "not added" and never matches.
  if (lMsgId == 0) return kMenuHandled;
  auto is = [&](TMenuCommand c) { return gMenus.Ids[c] != 0 && gMenus.Ids[c] == lMsgId; };
  TMenuDispatch result = kMenuHandled;
  auto show = [&](TMenuCommand c, const std::string& window) {
    if (ShowForMenu(c, window) != kMenuHandled) result = kMenuNotAvailable;
  };
  if (is(CmdInstallSample)) {
    if (IsMeasurementRunning()) {
      OptionMessageBox(
          "Measuring is in process, you must stop measuring before running the Install/Remove Sample Wizard",
          kMsgWarning, 0);
      return kMenuRefused;
    }
    show(CmdInstallSample, "install wizard");
  }
  // The locate window is shown even when the wizard is then refused.
  if (is(CmdManualLocate)) {
    // Restoring the locate window is a courtesy; the wizard is what the entry is for.
    ShowOptionWindow("locate");
    if (IsMeasurementRunning()) {
      OptionMessageBox(
          "Measuring is in process, you must stop measuring before running the Manual Locate Wizard",
          kMsgWarning, 0);
      return kMenuRefused;
    }
    show(CmdManualLocate, "manual locate wizard");
  }
  if (is(CmdMeasureAC)) show(CmdMeasureAC, "AC measure");
  if (is(CmdMeasureDC)) show(CmdMeasureDC, "DC measure");
  if (is(CmdCenterSample)) show(CmdCenterSample, "center sample");
  if (is(CmdDatafileComment)) {
    std::error_code ec;
    // A filesystem error counts as no file; the information box leaves the result Handled.
    const std::string df = CurrentDataFileName();
    if (!df.empty() && std::filesystem::exists(df, ec))
      show(CmdDatafileComment, "comment");
    else
      OptionMessageBox("Please select a datafile before adding a comment.", kMsgInformation, 0);
  }
  if (is(CmdStatusLog)) show(CmdStatusLog, "log");
  if (is(CmdErrorCount)) show(CmdErrorCount, "error count");
  if (is(CmdAbout)) show(CmdAbout, "about");
  if (is(CmdDebugLog)) show(CmdDebugLog, "debug log");
  // Wizard entries run their macro file through the host, and its result is ignored.
  for (size_t i = 0; i < gMenus.WizardCommands.size() && i < gMenus.WizardFiles.size(); ++i)
    if (gMenus.WizardCommands[i] != 0 && gMenus.WizardCommands[i] == lMsgId)
      HostRunMacro(gMenus.WizardFiles[i]);
  return result;
}

namespace {

std::string LowerMenuText(std::string s) {
  // The unsigned char cast keeps tolower's argument in its valid range for bytes above 127.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The window each entry shows, as DispatchMenuCommand shows it.
const char* MenuWindowName(TMenuCommand cmd) {
  switch (cmd) {
    case CmdInstallSample:
      return "install wizard";
    case CmdManualLocate:
      return "manual locate wizard";
    case CmdMeasureAC:
      return "AC measure";
    case CmdMeasureDC:
      return "DC measure";
    case CmdCenterSample:
      return "center sample";
    case CmdDatafileComment:
      return "comment";
    case CmdStatusLog:
      return "log";
    case CmdErrorCount:
      return "error count";
    case CmdAbout:
      return "about";
    case CmdDebugLog:
      return "debug log";
    // Utilities and Wizards show no window, so MenuIdForTitle skips them.
    default:
      return "";
  }
}

}  // namespace

// The first added entry in enum order wins, and window is left untouched when 0 is returned.
// Example: "ac susceptibility" matches "orvx ac susceptibility" after its first blank; the About
// entry, "about orvx ii", is likewise matched by "ORVX II".
int32_t MenuIdForTitle(const std::string& title, std::string& window) {
  const std::string want = LowerMenuText(title);
  for (int32_t c = 0; c < kMenuCommandCount; ++c) {
    const auto cmd = static_cast<TMenuCommand>(c);
    if (gMenus.Ids[c] == 0 || *MenuWindowName(cmd) == 0) continue;
    const std::string t = LowerMenuText(MenuTitle(cmd));
    const auto blank = t.find(' ');
    if (t == want || (blank != std::string::npos && t.substr(blank + 1) == want)) {
      window = MenuWindowName(cmd);
      return gMenus.Ids[c];
    }
  }
  return 0;
}
