/*
 * Tests two checkbox dialogs. TfrmZNTA converts between a data-flag bit mask and its boxes, and
 * stores the mask in the DC run command on Ok. TfrmMapData names its boxes from a .qmap file's
 * CHANNEL lines and stores the checked boxes as a channel mask in the shared data maps.
 * SelectMapFile asks the fixture's file chooser for a file and records the chosen path under the
 * preferences key.
 */
#include "config/data_map.h"
#include "editor_fixture.h"
#include "platform/registry.h"
#include "ui/editors/data_items_dialog.h"
#include "ui/editors/map_data_dialog.h"

namespace {

class SharedDialogs : public TEditorFixture {};

TEST_F(SharedDialogs, DataItemsLoadTheLowBoxesAndKeepTheAlwaysOnOnes) {
  TfrmZNTA d;
  EXPECT_EQ(d.CheckBoxList[6].Text, "Brg Ch-2 Resistance");
  EXPECT_FALSE(d.CheckBoxList[19].Enabled);
  d.CheckBoxList[20].Checked = true;  // box 21 is above 16: loading leaves it
  d.CheckboxFromDataflags(7);
  int checkedLow = 0;
  // Flags 7 set bits 0 to 2, so boxes 1 to 3 are the only low boxes checked.
  for (int n = 1; n <= 16; ++n) checkedLow += d.CheckBoxList[static_cast<std::size_t>(n - 1)].Checked;
  EXPECT_EQ(checkedLow, 3);
  // Bits 0 to 2 come from the flags and bit 20 from box 21, checked by hand. Bits 19 and 25 appear
  // although no flag or hand check asked for them.
  EXPECT_EQ(d.DataflagsFromCheckboxes(), (1 << 0 | 1 << 1 | 1 << 2 | 1 << 19 | 1 << 20 | 1 << 25));
  d.CheckboxFromDataflags(0);
  EXPECT_TRUE(d.CheckBoxList[0].Checked);  // always on, whatever the command says
  d.CheckboxFromDataflags(1 << 9);
  EXPECT_TRUE(d.CheckBoxList[9].Checked);
}

TEST_F(SharedDialogs, DataItemsOkStoresTheBitsInTheDcRunCommand) {
  TfrmZNTA d;
  d.CheckboxFromDataflags(1 << 5);
  d.Show();
  d.Ok();
  EXPECT_EQ(DCRunCommand().DataFlags, d.DataflagsFromCheckboxes());
  EXPECT_TRUE(DCRunCommand().DataFlags & (1 << 5));
  EXPECT_FALSE(d.Visible);
}

TEST_F(SharedDialogs, MappedDataShowsTheMapsChannelNamesAndStoresTheBoxes) {
  WriteWholeFile(Dir / "a.qmap", "CHANNEL1=22,24576,1,U16,Drive\r\nCHANNEL3=22,24577,1,FLT,\r\n");
  TfrmMapData d;
  d.IsInteractive = false;
  // Mask 0x5 checks channels 1 and 3. Load then reads the file for the captions.
  d.CheckboxFromQmapflags(0x5, (Dir / "a.qmap").string());
  d.Load();
  EXPECT_EQ(d.Caption, "ORVX II Mapped Data");
  EXPECT_EQ(d.CheckBoxList[0].Text, "Drive");
  EXPECT_EQ(d.CheckBoxList[2].Text, "Channel 3");  // configured but unnamed
  EXPECT_TRUE(d.CheckBoxList[2].Checked);
  EXPECT_FALSE(d.CheckBoxList[1].Checked);
  // Selecting all and then clearing box 16 gives 0x7FFF: the sixteen low bits without bit 15. The
  // mask goes to DataMaps[1], and DataMaps[0] stays empty.
  d.SelectAll();
  d.CheckBoxList[15].Checked = false;
  d.Ok();
  // The data maps are shared state, so they are read under their lock.
  std::lock_guard lk(DataMapLock());
  EXPECT_EQ(DataMaps[1].ChannelMask, 0x7FFFu);
  EXPECT_EQ(DataMaps[0].ChannelMask, 0u);
}

TEST_F(SharedDialogs, SelectMapFileLoadsTheChoiceAndRemembersIt) {
  const std::string file = (Dir / "b.qmap").string();
  WriteWholeFile(file, "CHANNEL2=22,24576,1,U16,Current\r\n");
  TfrmMapData d;
  d.IsInteractive = true;
  std::string start;
  // The chooser records the dialog's starting folder, checks its filter and its must-exist flag,
  // and picks b.qmap.
  SetFileChooser([&](const TFileDialog& dlg, std::string& chosen) {
    start = dlg.InitialPath;
    EXPECT_EQ(dlg.Filter, "VX map files (*.qmap)|*.qmap");
    EXPECT_TRUE(dlg.MustExist);
    chosen = file;
    return true;
  });
  ASSERT_TRUE(d.SelectMapFile());
  EXPECT_EQ(start, (Dir.Path() / "Lumivo").string());
  EXPECT_EQ(d.CheckBoxList[1].Text, "Current");
  EXPECT_EQ(reg::ReadString(reg::THive::User, PreferencesKey(), "MapfileLocation").value_or(""), file);
  // With no chooser set, SelectMapFile returns false and the earlier choice stays.
  SetFileChooser({});
  EXPECT_FALSE(d.SelectMapFile());  // nobody chooses: nothing changes
  EXPECT_EQ(d.mapFileSelected, file);
}

}  // namespace
