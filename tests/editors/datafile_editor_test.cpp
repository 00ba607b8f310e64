/*
 * Exercises the data-file and comment sequence editors. Browse takes a path from the file chooser.
 * Load and Ok move the path, title, raw-data flag and file action between form and command. When
 * appending, the title is read from the existing file's header and locked. Choose installs a
 * chooser that always returns the given path.
 */
#include "ui/editors/seq_comment_editor.h"
#include "ui/editors/seq_datafile_editor.h"

#include <filesystem>

#include "editor_fixture.h"
#include "files/datafile.h"

namespace {

class DatafileEditor : public TEditorFixture {
 protected:
  TfrmSeqDatafile Ed;
  TDatafileCmd Cmd;

  std::string MakeDataFile(const std::string& name, const std::string& title) {
    const std::string file = (Dir / name).string();
    EXPECT_EQ(CreateDataFile(file, title, TSampleDescription{}), 0);
    return file;
  }
  void Choose(const std::string& file) {
    SetFileChooser([file](const TFileDialog&, std::string& chosen) {
      chosen = file;
      return true;
    });
  }
};

TEST_F(DatafileEditor, RoundTripsEveryField) {
  Cmd.Datafile = "/old/a.dat";
  Ed.Load(&Cmd);
  // Load splits the stored path into folder and file name.
  EXPECT_EQ(Ed.Path.Text, "/old");
  EXPECT_EQ(Ed.Name.Text, "a.dat");
  const std::string folder = (Dir / "with blank \"quoted\"").string();
  std::filesystem::create_directories(folder);
  Choose(folder + "/new file.dat");
  ASSERT_TRUE(Ed.Browse());
  EXPECT_TRUE(Ed.Title.Enabled);  // a new file takes a title
  Ed.Title.Text = "My \"run\"";
  Ed.RecordRaw.Checked = true;
  Ed.FileAction.ItemIndex = 0;
  ASSERT_TRUE(Ed.Ok());
  EXPECT_EQ(Cmd.Datafile, folder + "/new file.dat");
  // Double quotes in the path and title become single quotes, so the quoted fields of the file
  // string still parse; the round trip below reads the same values back.
  EXPECT_EQ(Cmd.GetFileString(),
            "ORV2DF \"" + (Dir / "with blank 'quoted'").string() + "/new file.dat\" 1 0 \"My 'run'\"");
  TDatafileCmd back;
  // substr(7) skips the six-letter tag and the blank after it.
  EXPECT_EQ(back.ParseCommandString(Cmd.GetFileString().substr(7)), kParseOk);
  EXPECT_EQ(back.FileTitle, "My 'run'");
  EXPECT_EQ(back.UseRawdata, 1);
}

TEST_F(DatafileEditor, NoFileIsRefused) {
  Ed.Load(&Cmd);
  EXPECT_FALSE(Ed.Ok());
  EXPECT_EQ(OnlyMessage(), "No Datafile selected");
  EXPECT_EQ(Cmd.Datafile, "");
}

TEST_F(DatafileEditor, AppendingReadsTheTitleOfTheSameFileTheCommandNames) {
  const std::string file = MakeDataFile("run.dat", "Sample title");
  Cmd.Datafile = file;
  // FileAction 1 appends, so the title comes from the file and cannot be edited.
  Cmd.FileAction = 1;
  Ed.Load(&Cmd);
  EXPECT_EQ(Ed.Title.Text, "Sample title");
  EXPECT_FALSE(Ed.Title.Enabled);
  ASSERT_TRUE(Ed.Ok());
  EXPECT_EQ(Cmd.Datafile, file);
  EXPECT_EQ(Cmd.FileTitle, "Sample title");
  // A folder written with its separator names the same file.
  Cmd.Datafile = (Dir.Path() / "").string() + "/run.dat";
  Ed.Load(&Cmd);
  EXPECT_EQ(Ed.Title.Text, "Sample title");
  Ed.FileAction.ItemIndex = 0;
  Ed.ActionChanged();
  EXPECT_TRUE(Ed.Title.Enabled);
}

TEST_F(DatafileEditor, AFileOfAnotherProgramOrAMissingFolder) {
  const std::string other = (Dir / "other.dat").string();
  // A header naming another application makes Browse report an incorrect format.
  WriteWholeFile(other, "[Header]\r\nBYAPP,Something Else,2.0\r\n[Data]\r\n");
  Cmd.FileAction = 1;
  Ed.Load(&Cmd);
  Choose(other);
  ASSERT_TRUE(Ed.Browse());
  EXPECT_EQ(OnlyMessage(), "Datafile: " + other + " has incorrect format");
  // A file in a folder that does not exist: nothing to read, the title is emptied, nothing fails.
  Boxes.clear();
  Cmd.Datafile = (Dir / "no such folder" / "x.dat").string();
  Cmd.FileTitle = "kept?";
  Ed.Load(&Cmd);
  EXPECT_TRUE(Boxes.empty());
  EXPECT_EQ(Ed.Title.Text, "");
  // Cancel at every showing leaves the command's title as it was, even though the form showed it
  // empty.
  ui::SetDialogResponder([](const std::string&, const std::string&) { return ui::kResultCancel; });
  EXPECT_FALSE(RunModalEditor(Ed, [this] { return Ed.Ok(); }));
  EXPECT_EQ(Cmd.FileTitle, "kept?");
}

TEST_F(DatafileEditor, RawDataNeedsTheSetting) {
  // RawfileAllowed only takes effect on the next Load.
  gSettings.RawfileAllowed = 0;
  Ed.Load(&Cmd);
  EXPECT_FALSE(Ed.RecordRaw.Enabled);
  gSettings.RawfileAllowed = 1;
  Ed.Load(&Cmd);
  EXPECT_TRUE(Ed.RecordRaw.Enabled);
}

TEST_F(DatafileEditor, CommentRoundTrips) {
  TfrmSeqComment c;
  TCommentCmd cmd;
  c.Load(&cmd);
  // An empty comment command shows placeholder text.
  EXPECT_EQ(c.Comment.Text, "Sequence Comment");
  EXPECT_EQ(c.Caption, "ORVX II Sequence Datafile Comment");
  c.Comment.Text = "cooled to 10 K";
  ASSERT_TRUE(c.Ok());
  EXPECT_EQ(cmd.GetFileString(), "ORV2CM \"cooled to 10 K\"");
}

}  // namespace
