/*
 * Edits which of the 16 channels of one data-map slot are recorded. The slot's mask and file are
 * kept in the shared DataMaps under DataMapLock and mirrored in QMapFlags and mapFileSelected.
 * IsInteractive chooses the slot, so it must be set before Load or the flag calls. Box captions
 * default to "Channel n" and take the loaded map's labels where present.
 */
#include "ui/editors/map_data_dialog.h"

#include <filesystem>
#include <mutex>

#include "config/data_map.h"
#include "config/install_folders.h"
#include "config/settings.h"
#include "files/status.h"
#include "option/option_globals.h"
#include "platform/registry.h"

TfrmMapData::TfrmMapData() : TEditorWindow("Mapped Data", gOption.ProductName + " Mapped Data") {}

void TfrmMapData::RefreshCaptions(bool load) {
  uint32_t mask = 0;
  {
    std::lock_guard lk(DataMapLock());
    mask = DataMaps[static_cast<std::size_t>(Slot())].ChannelMask;
  }
  // Captions are reset before each load, so a map without labels, or one that is not loaded, shows
  // the defaults.
  for (int n = 1; n <= 16; ++n) {
    TControl& box = CheckBoxList[static_cast<std::size_t>(n - 1)];
    box.Checked = (mask >> (n - 1)) & 1u;
    box.Text = "Channel " + std::to_string(n);
  }
  // The lock is not held across the load; it is taken again afterwards to read the result.
  if (load) LoadDataMapFile(Slot());
  std::lock_guard lk(DataMapLock());
  const TDataMap& map = DataMaps[static_cast<std::size_t>(Slot())];
  if (!map.Loaded) return;
  for (int n = 1; n <= 16; ++n) {
    const TDataMapEntry& e = map.Channels[static_cast<std::size_t>(n)];
    if (e.Node > 0 && !e.Label.empty()) CheckBoxList[static_cast<std::size_t>(n - 1)].Text = e.Label;
  }
}

void TfrmMapData::OpenForSequence() {
  if (gSettings.GlobalDataMapAvailable)
    ShowStatus(
        0,
        "A Global Data Mapping specification is present in the OrvxII.ini file. This will override any "
        "measurements in the current session.");
  // This is set before Load, so Slot() is 1 and the sequence map is the one shown.
  IsInteractive = false;
  Load();
  Show();
}

void TfrmMapData::Load() {
  Caption = gOption.ProductName + " Mapped Data";
  RefreshCaptions(true);
}

void TfrmMapData::CheckboxFromQmapflags(int32_t flags, const std::string& file) {
  {
    std::lock_guard lk(DataMapLock());
    TDataMap& map = DataMaps[static_cast<std::size_t>(Slot())];
    // A different file marks the slot unloaded, so the next RefreshCaptions(true) reads it again.
    // Only the low 16 bits go into the slot's mask, while QMapFlags keeps the whole value.
    if (map.FileName != file) map.Loaded = false;
    map.ChannelMask = static_cast<uint32_t>(flags) & 0xFFFFu;
    map.FileName = file;
  }
  QMapFlags = flags;
  mapFileSelected = file;
  for (int n = 1; n <= 16; ++n)
    CheckBoxList[static_cast<std::size_t>(n - 1)].Checked = (static_cast<uint32_t>(flags) >> (n - 1)) & 1u;
}

void TfrmMapData::SelectAll() {
  for (auto& b : CheckBoxList) b.Checked = true;
}

void TfrmMapData::UnselectAll() {
  for (auto& b : CheckBoxList) b.Checked = false;
}

void TfrmMapData::Ok() {
  uint32_t mask = 0;
  for (int n = 1; n <= 16; ++n)
    if (CheckBoxList[static_cast<std::size_t>(n - 1)].Checked) mask |= 1u << (n - 1);
  {
    std::lock_guard lk(DataMapLock());
    DataMaps[static_cast<std::size_t>(Slot())].ChannelMask = mask;
  }
  QMapFlags = static_cast<int32_t>(mask);
  Hide();
}

bool TfrmMapData::SelectMapFile() {
  TFileDialog d;
  d.Title = "Select Map File";
  d.Filter = "VX map files (*.qmap)|*.qmap";
  d.MustExist = true;
  {
    std::lock_guard lk(DataMapLock());
    d.InitialPath = DataMaps[static_cast<std::size_t>(Slot())].FileName;
  }
  // With no file yet in the slot, the dialog starts in the folder of the last map stored in the
  // user's preferences, or else in a folder under the base folder.
  if (d.InitialPath.empty()) {
    const auto pref = reg::ReadString(reg::THive::User, PreferencesKey(), "MapfileLocation");
    d.InitialPath = pref && !pref->empty() ? std::filesystem::path(*pref).parent_path().string()
                                           : (gPaths.BaseFolder / "Lumivo").string();
  }
  std::string chosen;
  if (!ChooseFile(d, chosen) || chosen.empty()) return false;
  mapFileSelected = chosen;
  {
    std::lock_guard lk(DataMapLock());
    TDataMap& map = DataMaps[static_cast<std::size_t>(Slot())];
    map.FileName = chosen;
    map.Loaded = false;
  }
  // The location is remembered only when the file loads; the call still returns true when it does
  // not.
  if (LoadDataMapFile(Slot()) >= 0)
    reg::WriteString(reg::THive::User, PreferencesKey(), "MapfileLocation", chosen);
  RefreshCaptions(false);
  return true;
}
