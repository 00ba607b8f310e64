// File strings, parses and editor strings of the seven command classes.
#include <gtest/gtest.h>

#include <string>

#include "seqcmd/ac_measure_cmd.h"
#include "seqcmd/datafile_cmd.h"
#include "seqcmd/dc_measure_cmd.h"
#include "seqcmd/hysteresis_field_cmd.h"
#include "seqcmd/hysteresis_tempr_cmd.h"
#include "seqcmd/locate_cmd.h"
#include "seqcmd_fixture.h"

namespace {

using TTextTest = TSeqCmdTest;

// The text after the keyword, as the option hands it to ParseCommandString.
std::string AfterKeyword(const std::string& line) {
  // Returns everything after the first blank. A line without a blank gives an empty string, so a
  // keyword-only line parses as empty text.
  const std::size_t blank = line.find(' ');
  return blank == std::string::npos ? std::string() : line.substr(blank + 1);
}

TEST_F(TTextTest, FileStringsOfTheDefaults) {
  // Each default line starts with its class keyword. The AC and sweep lines end with the A/C item,
  // and the DC and sweep lines with an empty Q/M item.
  const std::pair<int32_t, const char*> cases[] = {
      {kClassAC, "ORV2AC 0 1 1 0 1 3 0 1 100 1  1 1 \"Amp 5\" \"Frq 4000\" \"A/C,1,10,10,0\"  "},
      {kClassDC, "ORV2AD 0 1 0 2 40 1 1 1 1 \"A/C,1,10,10,0\" \"Q/M,0,\""},
      {kClassDatafile, "ORV2DF \"\" 0 0 \"\""},
      {kClassComment, "ORV2CM \"Sequence Comment\""},
      {kClassLocate, "ORV2LS 1 0 2 40"},
      {kClassHysField,
       "ORV2MH 0 1 0 2 40 1 1 1 1 1 6 -5000 0 5000 10 1 25 50 0 2 0 0 1 0 \"A/C,1,10,10,0\" \"Q/M,0,\""},
      {kClassHysTempr, "ORV2MT 0 1 0 2 40 1 1 1 1 300 1.9 1 1 25 50 0 2 0 1 0 \"A/C,1,10,10,0\" \"Q/M,0,\""},
  };
  for (const auto& [cls, want] : cases) {
    TSequenceCmd* cmd = CreateSeqCmd(cls, nullptr);
    ASSERT_NE(cmd, nullptr);
    EXPECT_EQ(SeqCmdFileString(cls, cmd), want) << ClassKeyword(cls);
  }
}

TEST_F(TTextTest, DefaultsFollowTheVariantAndTheSettings) {
  // The variant that UseNimb selects, together with the platform, changes the AC defaults. Data
  // flags, intervals and the amplitude come from DefaultDataFlags, gSettings and gCoilDefaults as
  // they are when the object is built.
  UseNimb();
  gOption.PlatformKind = kPlatformCalvon;
  gSettings.DeltaTime = 7;
  DefaultDataFlags = 0x31;
  gCoilDefaults.MeasureAmplitude = 3.5;
  TACMeasureCmd ac;
  EXPECT_EQ(ac.ac_amplitude, 1);
  EXPECT_EQ(ac.ac_Nulling, 0);
  EXPECT_EQ(ac.ac_measureMethod, 1);
  EXPECT_EQ(ac.ScanAmplitudes, std::vector<double>{1});
  EXPECT_EQ(ac.hSpaceStart, 1);
  EXPECT_EQ(ac.DataFlags, 0x31);
  EXPECT_EQ(ac.fDeltaTime, 7);
  EXPECT_EQ(ac.lumivoHandle, kPlaceholderAC);
  THysteresisTemprCmd mt;
  EXPECT_EQ(mt.EndTempr, 50);
  EXPECT_EQ(mt.HysEndFields[1], 50);
  EXPECT_EQ(mt.Amplitude, 3.5);
  // The temperature sweep gets the DC placeholder, as a sweep object is a DC object underneath.
  EXPECT_EQ(mt.lumivoHandle, kPlaceholderDC);
  EXPECT_EQ(TLocateCmd().lumivoHandle, kPlaceholderLocate);
  EXPECT_EQ(TAcDcCmd().lumivoHandle, kPlaceholderAcDc);
}

// Sets every parameter a line carries to a value other than its default.
void Customise(TSequenceCmd* cmd) {
  // The dynamic_casts are not exclusive: an AC or sweep object first gets the shared TAcDcCmd
  // fields and then its own, so every class's line carries non-default values.
  if (auto* a = dynamic_cast<TAcDcCmd*>(cmd)) {
    a->DataFlags = 0x107;
    a->MeasureType = 2;
    a->StartStop = 0;
    a->AutoCenter = 0;
    a->fDeltaTime = 2.5;
    a->fDeltaTemperature = 0.125;
    a->fDeltaField = 1e-6;
    a->QmapFlags = 5;
    // The file name contains "DR," and a comma, so a parse that took it for a phase item or split
    // it at the comma would not read the line back.
    a->QmapFile = "/data/maps/DR,mixed Case.qmap";  // a "DR," that is not a phase item
    a->Amplitude = 1.75;
    a->Frequency = 33.3;
    a->Duration = 4;
    a->Repetitions = 3;
    a->AutorangeMode = 0;
    a->FixedGain = 10;
  }
  if (auto* ac = dynamic_cast<TACMeasureCmd*>(cmd)) {
    ac->ac_sequencing = 0;
    ac->ac_measureMethod = 5;
    ac->ac_durationMode = 2;
    ac->ac_duration = 0.5;
    ac->ac_cycles = 250;
    ac->ac_Nulling = 0;
    ac->ac_DrTargetPhase = -12.5;
    ac->ac_autorangeMode = 0;
    ac->ac_fixedGain = 100;
    ac->ScanAmplitudes = {0.1, 1, 10};
    ac->ScanFrequencies = {10, 100.5, 1000, 10000};
    ac->hSpacing = 2;
    ac->hSpaceCount = 3;
    ac->hSpaceStart = 0.1;
    ac->hSpaceEnd = 10;
    ac->fSpacing = 3;
    ac->fSpaceCount = 4;
    ac->fSpaceStart = 10;
    ac->fSpaceEnd = 10000;
  }
  if (auto* mh = dynamic_cast<THysteresisFieldCmd*>(cmd)) {
    mh->HysStart = 2;
    mh->HysEnd = 7;
    mh->HysHMin = -70000;
    mh->HysHo = 100;
    mh->HysHMax = 70000;
    mh->SweepRate = 150;
    mh->CountChecked = 0;
    mh->FieldCount = 41;
    mh->FieldIncrement = 2500;
    mh->FieldApproach = 1;
    mh->StepMode = 1;
    mh->EndMode = 1;
    mh->WaitTime = 30;
    mh->Repetitions = 4;
    mh->KeepIndex = 3;
  }
  if (auto* mt = dynamic_cast<THysteresisTemprCmd*>(cmd)) {
    mt->StartTempr = 2;
    mt->EndTempr = 350;
    mt->SweepRate = 0.5;
    mt->CountChecked = 0;
    mt->TemprCount = 12;
    mt->TemprIncrement = 0.25;
    mt->TemprApproach = 1;
    mt->StepMode = 0;
    mt->WaitTime = 60;
    mt->Repetitions = 2;
    mt->KeepIndex = 6;
  }
  if (auto* ls = dynamic_cast<TLocateCmd*>(cmd)) {
    ls->MeasureType = 4;
    ls->Location = 12.5;
  }
  if (auto* df = dynamic_cast<TDatafileCmd*>(cmd)) {
    df->Datafile = "/home/op/data/run 7.dat";
    df->UseRawdata = 1;
    df->FileAction = 1;
    // A comma and a blank in the title check the quoting of free text.
    df->FileTitle = "Sample A, second run";
  }
  if (auto* cm = dynamic_cast<TCommentCmd*>(cmd)) cm->Comment = "field ramp done, 300 K";
}

TEST_F(TTextTest, EveryLineReadsBackToTheSameLine) {
  // Covers all seven classes, each with defaults and with customised values.
  for (int32_t cls = kClassAC; cls <= kClassHysTempr; ++cls) {
    for (bool custom : {false, true}) {
      TSequenceCmd* src = CreateSeqCmd(cls, nullptr);
      if (custom) Customise(src);
      const std::string line = SeqCmdFileString(cls, src);
      TSequenceCmd* dst = CreateSeqCmd(cls, nullptr);
      // The text after the keyword must parse into a fresh object and give back the identical line
      // and the same editor string.
      EXPECT_EQ(SeqCmdParse(cls, dst, AfterKeyword(line)), kParseOk) << line;
      EXPECT_EQ(SeqCmdFileString(cls, dst), line);
      EXPECT_EQ(SeqCmdEditorString(cls, dst), SeqCmdEditorString(cls, src)) << line;
    }
  }
}

TEST_F(TTextTest, AcLineWithEverythingKeepsEveryField) {
  TACMeasureCmd src;
  Customise(&src);
  const std::string line = src.GetFileString();
  // The line must carry the phase item, the spacing item with its eight numbers, and the map item
  // with the path unchanged.
  EXPECT_NE(line.find("\"DR,-12.5\""), std::string::npos);
  EXPECT_NE(line.find("\"H/F,2,3,0.1,10,3,4,10,10000\""), std::string::npos);
  EXPECT_NE(line.find("\"Q/M,5,/data/maps/DR,mixed Case.qmap\""), std::string::npos);
  TACMeasureCmd dst;
  ASSERT_EQ(dst.ParseCommandString(AfterKeyword(line)), kParseOk);
  EXPECT_EQ(dst.ac_DrTargetPhase, -12.5);
  EXPECT_EQ(dst.ScanFrequencies, src.ScanFrequencies);
  EXPECT_EQ(dst.QmapFile, src.QmapFile);
  // A small interval such as 1e-6 must survive formatting and parsing exactly.
  EXPECT_EQ(dst.fDeltaField, 1e-6);
  EXPECT_EQ(dst.fSpaceEnd, 10000);
  EXPECT_EQ(dst.hSpaceCount, 3);
}

TEST_F(TTextTest, AcParseStopsAtTheFirstMissingTokenAndKeepsWhatItRead) {
  TACMeasureCmd c;
  c.ScanFrequencies = {123};
  // No frequency token.
  EXPECT_EQ(c.ParseCommandString("9 0 4 0 1 5 1 2 300 0 0 10 \"Amp 7,8\""), kParseFailed);
  EXPECT_EQ(c.DataFlags, 9);
  EXPECT_EQ(c.MeasureType, 0);
  EXPECT_EQ(c.ac_cycles, 300);
  EXPECT_EQ(c.ac_fixedGain, 10);
  EXPECT_EQ(c.ScanAmplitudes, (std::vector<double>{7, 8}));
  EXPECT_EQ(c.ScanFrequencies, std::vector<double>{123});

  // A bad number ends the parse there.
  TACMeasureCmd d;
  // "x" stops the parse at the third number. DataFlags and MeasureType are set, Repetitions keeps
  // its default 1, and the fourth field, StartStop, is never read.
  EXPECT_EQ(d.ParseCommandString("3 0 x 1"), kParseFailed);
  EXPECT_EQ(d.DataFlags, 3);
  EXPECT_EQ(d.MeasureType, 0);
  EXPECT_EQ(d.Repetitions, 1);
  EXPECT_EQ(d.StartStop, 0);
}

TEST_F(TTextTest, AcOptionalTokens) {
  struct TCase {
    const char* tail;  // after the fixed part
    int32_t result;
  };
  const char* head = "0 1 1 0 1 3 0 1 100 1 1 1 \"Amp 5\" \"Frq 4000\" ";
  // An A/C item needs four numbers, a Q/M item numeric flags followed by a file part, and an H/F
  // item eight numbers. A malformed optional item gives kParseError, not kParseFailed.
  const TCase cases[] = {
      {"", kParseOk},
      {"\"A/C,0,1,2,3\"", kParseOk},
      {"\"a/c, 0, 1, 2, 3\" \"q/m,2,/m.qmap\"", kParseOk},  // items may carry blanks; prefixes any case
      {"\"A/C,0,1,x,3\"", kParseError},
      {"\"A/C,0,1\"", kParseError},
      {"\"A/C\"", kParseError},
      {"\"Q/M,x,/m.qmap\"", kParseError},
      {"\"Q/M,\"", kParseError},
      {"\"H/F,1,2,3,4,5,6,7\"", kParseError},
      {"\"H/F,1,2,3,4,5,6,7,y\"", kParseError},
      {"\"H/F,1,2,3,4,5,6,7,8\"", kParseOk},
      {"xy", kParseOk},  // shorter than three characters: no optional token
  };
  for (const auto& c : cases) {
    TACMeasureCmd cmd;
    EXPECT_EQ(cmd.ParseCommandString(std::string(head) + c.tail), c.result) << c.tail;
  }
  // A/C items are stored as they convert; the parse keeps the ones before a malformed item.
  TACMeasureCmd cmd;
  // The A/C numbers are stored as they convert. Auto-centre 0 and interval 5 are kept; the "x"
  // stops before the temperature interval, which keeps its default 10.
  ASSERT_EQ(cmd.ParseCommandString(std::string(head) + "\"A/C,0,5,x,3\""), kParseError);
  EXPECT_EQ(cmd.AutoCenter, 0);
  EXPECT_EQ(cmd.fDeltaTime, 5);
  EXPECT_EQ(cmd.fDeltaTemperature, 10);
  // The AC parse keeps the map and the intervals the object had when the tokens are absent.
  TACMeasureCmd keep;
  keep.QmapFlags = 3;
  keep.QmapFile = "/a.qmap";
  keep.AutoCenter = 0;
  // With no optional tokens the AC parse leaves the map and auto-centre as the object had them.
  ASSERT_EQ(keep.ParseCommandString(head), kParseOk);
  EXPECT_EQ(keep.QmapFlags, 3);
  EXPECT_EQ(keep.QmapFile, "/a.qmap");
  EXPECT_EQ(keep.AutoCenter, 0);
}

TEST_F(TTextTest, AcTargetPhaseAndListItems) {
  TACMeasureCmd c;
  // The phase item is the next token itself; "DR," later in the line does not matter.
  ASSERT_EQ(c.ParseCommandString("0 1 1 0 1 3 0 1 100 1 \"DR,45\" 1 1 \"Amp 1, 2,3\" \"Frq 10\" "
                                 "\"A/C,1,10,10,0\" \"Q/M,1,C:\\maps\\DR,1.qmap\""),
            kParseOk);
  EXPECT_EQ(c.ac_DrTargetPhase, 45);
  EXPECT_EQ(c.ScanAmplitudes, (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(c.QmapFile, "C:/maps/DR,1.qmap");
  // Without a phase item the phase is 0.
  ASSERT_EQ(c.ParseCommandString("0 1 1 0 1 3 0 1 100 1 1 1 \"Amp 1\" \"Frq 10\""), kParseOk);
  EXPECT_EQ(c.ac_DrTargetPhase, 0);
  // A phase that is no number, a list item that is no number, and a list without items.
  TACMeasureCmd d;
  // A phase that is not a number fails like a missing number, while a bad list item or a
  // non-numeric frequency gives kParseError. In each case the list keeps its default (amplitude 5,
  // frequency 4000).
  EXPECT_EQ(d.ParseCommandString("0 1 1 0 1 3 0 1 100 1 \"DR,abc\" 1 1 \"Amp 1\" \"Frq 10\""), kParseFailed);
  EXPECT_EQ(d.ParseCommandString("0 1 1 0 1 3 0 1 100 1 1 1 \"Amp 1,zz\" \"Frq 10\""), kParseError);
  EXPECT_EQ(d.ScanAmplitudes, std::vector<double>{5});
  // An amplitude list with no items fails and keeps the default list.
  EXPECT_EQ(d.ParseCommandString("0 1 1 0 1 3 0 1 100 1 1 1 \"Amp \" \"Frq 10\""), kParseFailed);
  EXPECT_EQ(d.ScanAmplitudes, std::vector<double>{5});
  EXPECT_EQ(d.ParseCommandString("0 1 1 0 1 3 0 1 100 1 1 1 \"Amp 2\" \"Frq nan\""), kParseError);
  EXPECT_EQ(d.ScanFrequencies, std::vector<double>{4000});
}

TEST_F(TTextTest, DcParseResetsTheOptionTokensAndReadsNestedLines) {
  gSettings.DeltaTime = 11;
  gSettings.DeltaTemperature = 12;
  gSettings.DeltaField = 13;
  TDCMeasureCmd c;
  c.AutoCenter = 0;
  c.fDeltaTime = 1;
  c.QmapFlags = 4;
  c.QmapFile = "/old.qmap";
  // Unlike AC, the DC parse first resets auto-centre to 1, the intervals to the gSettings values
  // (11 and 13 here) and the map to empty. It does so even when the line has no optional items.
  ASSERT_EQ(c.ParseCommandString("1 0 0 2.5 41 3 7 0 100"), kParseOk);
  EXPECT_EQ(c.AutoCenter, 1);
  EXPECT_EQ(c.fDeltaTime, 11);
  EXPECT_EQ(c.fDeltaField, 13);
  EXPECT_EQ(c.QmapFlags, 0);
  EXPECT_EQ(c.QmapFile, "");
  EXPECT_EQ(c.FixedGain, 100);

  // The nested line is read by the same parse; the map file keeps its case.
  ASSERT_EQ(c.ParseCommandString("1 0 0 2.5 41 3 7 0 100 \"A/C,0,1,2,3\" "
                                 "\"orv 1 1 0 2 45 1 1 1 1 ^Q/M,7,/Maps/Mixed.qmap^\""),
            kParseOk);
  EXPECT_EQ(c.Frequency, 45);
  EXPECT_EQ(c.QmapFlags, 7);
  EXPECT_EQ(c.QmapFile, "/Maps/Mixed.qmap");
  EXPECT_EQ(c.AutoCenter, 1);  // the nested parse reset it again

  // Fewer than nine numbers fail, keeping what was read.
  TDCMeasureCmd d;
  // With four of nine numbers the parse fails. The amplitude 3.5 it read stays set and the
  // frequency keeps its default 40.
  EXPECT_EQ(d.ParseCommandString("5 0 0 3.5"), kParseFailed);
  EXPECT_EQ(d.Amplitude, 3.5);
  EXPECT_EQ(d.Frequency, 40);
  // A/C items with two numbers and a Q/M item with non-numeric flags are errors.
  EXPECT_EQ(d.ParseCommandString("1 0 0 2 40 1 1 1 1 \"A/C,1,2\""), kParseError);
  EXPECT_EQ(d.ParseCommandString("1 0 0 2 40 1 1 1 1 \"A/C,1,2,3,4\" \"Q/M,bad\""), kParseError);
}

TEST_F(TTextTest, SweepParsesCheckPositionsAndReadNestedAcSettings) {
  THysteresisFieldCmd mh;
  const std::string nine = "0 1 0 2 40 1 1 1 1 ";
  const std::string rest = " -5000 0 5000 10 1 25 50 0 2 0 0 1 0";
  // Positions outside 1 <= start <= end <= 8 do not convert; the positions keep their values.
  for (const char* pos : {"0 6", "1 9", "5 4", "-3 2", "1 12"}) {
    EXPECT_EQ(mh.ParseCommandString(nine + pos + rest), kParseFailed) << pos;
    EXPECT_EQ(mh.HysStart, 1);
    EXPECT_EQ(mh.HysEnd, 6);
  }
  ASSERT_EQ(mh.ParseCommandString(nine + "3 8" + rest), kParseOk);
  EXPECT_EQ(mh.HysStart, 3);
  EXPECT_EQ(mh.HysEnd, 8);

  // The second repetition count is the one kept.
  ASSERT_EQ(mh.ParseCommandString("0 2 0 2 40 1 9 1 1 1 6 -5000 0 5000 10 1 25 50 0 2 0 0 3 0"), kParseOk);
  EXPECT_EQ(mh.Repetitions, 3);

  // The nested AC settings land in the shared fields.
  ASSERT_EQ(
      mh.ParseCommandString(nine + "1 6" + rest +
                            " \"A/C,1,0,0,0\" \"Q/M,0,\" \"ORV 0 3 1 0 1 3 0 2 100 1 1 1 ^Amp 3,4^ ^Frq 100^ "
                            "^H/F,1,2,3,4,5,6,7,8^\""),
      kParseOk);
  EXPECT_EQ(mh.ScanAmplitudes, (std::vector<double>{3, 4}));
  EXPECT_EQ(mh.ScanFrequencies, std::vector<double>{100});
  EXPECT_EQ(mh.ac_duration, 2);
  EXPECT_EQ(mh.MeasureType, 3);  // the nested line's measure type, as it reads the shared fields

  THysteresisTemprCmd mt;
  ASSERT_EQ(
      mt.ParseCommandString("0 1 0 2 40 1 1 1 1 300 2 1 1 25 50 0 2 0 1 0 \"TMD 0 1 1 0 1 3 0 1 100 1 1 1 "
                            "^Amp 0.5^ ^Frq 77^\""),
      kParseOk);
  EXPECT_EQ(mt.ScanFrequencies, std::vector<double>{77});
  EXPECT_EQ(mt.EndTempr, 2);

  // Lines of the old fixed text never parse.
  EXPECT_EQ(mh.ParseCommandString("under construction"), kParseFailed);
  EXPECT_EQ(mt.ParseCommandString("under construction "), kParseFailed);
}

TEST_F(TTextTest, DatafileAndCommentTexts) {
  TDatafileCmd df;
  // Backslashes in the file name become slashes, and the quotes around a name with a blank are
  // removed. The editor string then shows the append action and raw data, set by the two 1s.
  ASSERT_EQ(df.ParseCommandString("\"C:\\data\\run 1.dat\" 1 1 \"My title\""), kParseOk);
  EXPECT_EQ(df.Datafile, "C:/data/run 1.dat");
  EXPECT_EQ(df.FileTitle, "My title");
  EXPECT_EQ(df.GetEditorString(), "ORVX II Append Datafile \"C:/data/run 1.dat\", RawData");
  // A relative name stays relative.
  ASSERT_EQ(df.ParseCommandString("sub\\x.dat 0 0 \"\""), kParseOk);
  EXPECT_EQ(df.Datafile, "sub/x.dat");
  EXPECT_EQ(df.GetEditorString(), "ORVX II New Datafile \"sub/x.dat\"");
  // A quote inside a name becomes a single quote; the line then reads back.
  ASSERT_EQ(df.ParseCommandString("my\"file.dat 0 0 t"), kParseOk);
  EXPECT_EQ(df.Datafile, "my'file.dat");
  // Too few tokens fail, but the name and the raw data flag already read stay set.
  EXPECT_EQ(df.ParseCommandString("\"a.dat\" 1"), kParseFailed);
  EXPECT_EQ(df.Datafile, "a.dat");
  EXPECT_EQ(df.UseRawdata, 1);

  TCommentCmd cm;
  EXPECT_EQ(cm.GetEditorString(), "ORVX II Datafile Comment: Sequence Comment");
  // Double quotes in a comment are written as single quotes, so the quoted file form stays
  // balanced and parses back unchanged.
  cm.Comment = "say \"hi\" twice";
  EXPECT_EQ(cm.GetFileString(), "ORV2CM \"say 'hi' twice\"");
  TCommentCmd back;
  ASSERT_EQ(back.ParseCommandString(AfterKeyword(cm.GetFileString())), kParseOk);
  EXPECT_EQ(back.Comment, "say 'hi' twice");
  // An empty comment line fails and keeps the previous comment.
  EXPECT_EQ(back.ParseCommandString(""), kParseFailed);
  EXPECT_EQ(back.Comment, "say 'hi' twice");
}

TEST_F(TTextTest, EditorStrings) {
  TACMeasureCmd ac;
  EXPECT_EQ(ac.GetEditorString(),
            "ORVX II AC Susceptibility(three-point) 1 repetitions amplitude (5) frequency (4000) for 1 sec  "
            "Autorange AutoCenter");
  ac.ScanAmplitudes = {1, 2, 3};
  ac.ac_sequencing = 0;
  ac.MeasureType = 0;
  ac.ac_durationMode = 2;
  ac.ac_autorangeMode = 0;
  ac.ac_fixedGain = 10;
  // With all three intervals at 0 the editor text shows "AutoCenter off" even though AutoCenter
  // keeps its default. A map file adds a Mapfile part.
  ac.fDeltaTime = ac.fDeltaTemperature = ac.fDeltaField = 0;
  ac.QmapFile = "/m.qmap";
  EXPECT_EQ(
      ac.GetEditorString(),
      "ORVX II AC Susceptibility(three-point) continuous frequency (4000) amplitude (1,2,3) for max(1 sec, "
      "100 cycles)  Range 10mV AutoCenter off Mapfile \"/m.qmap\"");
  // A list holding only -1, or no items at all, prints as empty parentheses. StartStop 1 replaces
  // the whole text with the stop wording.
  ac.ScanAmplitudes = {-1};
  ac.ScanFrequencies.clear();
  ac.StartStop = 0;
  EXPECT_NE(ac.GetEditorString().find("frequency () amplitude ()"), std::string::npos);
  ac.StartStop = 1;
  EXPECT_EQ(ac.GetEditorString(), "ORVX II AC Susceptibility Stop measuring");

  TDCMeasureCmd dc;
  EXPECT_EQ(dc.GetEditorString(),
            "ORVX II DC Magnetization for 1 sec at 2 mm 40 Hz 1 repetitions Autorange AutoCenter");
  dc.AutorangeMode = 0;
  dc.FixedGain = 100;
  dc.MeasureType = 0;
  EXPECT_EQ(dc.GetEditorString(),
            "ORVX II DC Magnetization for 1 sec at 2 mm 40 Hz continuous Range 1mV AutoCenter");

  THysteresisFieldCmd mh;
  EXPECT_EQ(mh.GetEditorString(),
            "ORVX II Moment  vs Field 5 Quadrants -5000 Oe to 5000 Oe Sweep Linear  AutoCenter ON");
  struct TRange {
    double start, end;
    const char* text;
  };
  // Each pair of start and end positions gives a quadrant count and a field span built from -5000,
  // 0 and 5000, for example positions 1 to 2 give one quadrant from 0 Oe to 5000 Oe.
  const TRange ranges[] = {
      {2, 2, "0 Quadrants 5000 Oe"},
      {1, 2, "1 Quadrant 0 Oe to 5000 Oe"},
      {2, 4, "2 Quadrants 5000 Oe to -5000 Oe"},
      {3, 5, "2 Quadrants 0 Oe to -5000 Oe"},
      {4, 6, "2 Quadrants -5000 Oe to 5000 Oe"},
      {1, 3, "2 Quadrants 0 Oe to 5000 Oe"},
  };
  for (const auto& r : ranges) {
    mh.HysStart = r.start;
    mh.HysEnd = r.end;
    EXPECT_NE(mh.GetEditorString().find(std::string("vs Field ") + r.text + " Sweep"), std::string::npos)
        << mh.GetEditorString();
  }
  // Turning on both extra measurements, step mode and auto-centre off changes the label, the sweep
  // wording and the auto-centre part.
  mh.runRzmCommand = 1;
  mh.runACMeasureCommand = 1;
  mh.StepMode = 1;
  mh.MeasureType = 5;
  mh.AutoCenter = 0;
  EXPECT_EQ(mh.GetEditorString(),
            "ORVX II Moment (DC+AC) vs Field 2 Quadrants 0 Oe to 5000 Oe Step log(H)  AutoCenter OFF");

  THysteresisTemprCmd mt;
  EXPECT_EQ(mt.GetEditorString(), "ORVX II Moment  vs Temperature  300K to 1.9K Sweep Linear  AutoCenter ON");
  mt.runACMeasureCommand = 1;
  mt.MeasureType = 9;
  EXPECT_EQ(mt.GetEditorString(), "ORVX II Moment (AC) vs Temperature  300K to 1.9K Sweep   AutoCenter ON");

  TLocateCmd ls;
  // Types 1 to 6 each have their own text; type 0 and type 7 give an empty editor string.
  const std::pair<int32_t, const char*> locates[] = {{1, "ORVX II Locate by Touchdown"},
                                                     {2, "ORVX II Locate by AC Scan 2 Oe 40 Hz"},
                                                     {3, "ORVX II Locate by DC Scan"},
                                                     {4, "ORVX II Sample Center at 12.5 mm"},
                                                     {5, "ORVX II Move Sample to 12.5 mm"},
                                                     {6, "ORVX II Home Motor"},
                                                     {0, ""},
                                                     {7, ""}};
  ls.Location = 12.5;
  for (const auto& [type, text] : locates) {
    ls.MeasureType = type;
    EXPECT_EQ(ls.GetEditorString(), text);
  }
  // A trailing CR LF does not stop the four numbers from parsing.
  ASSERT_EQ(ls.ParseCommandString("4 12.5 5 4000\r\n"), kParseOk);
  EXPECT_EQ(ls.Frequency, 4000);
  // Two numbers fail, but type 5 and location -3 are stored. The amplitude keeps the 5 read by the
  // previous parse.
  EXPECT_EQ(ls.ParseCommandString("5 -3"), kParseFailed);
  EXPECT_EQ(ls.MeasureType, 5);
  EXPECT_EQ(ls.Location, -3);
  EXPECT_EQ(ls.Amplitude, 5);
}

TEST_F(TTextTest, NimbEditorStringLeavesOutWhatTheProbeLacks) {
  UseNimb();
  TACMeasureCmd ac;
  // Under this variant the AC text has no three-point label and no AutoCenter part, and the
  // default amplitude is 1.
  EXPECT_EQ(ac.GetEditorString(),
            "NIMB AC Susceptibility 1 repetitions amplitude (1) frequency (4000) for 1 sec  Autorange");
}

TEST_F(TTextTest, CreateCopySetAndCopyCmdSetDiffer) {
  TAcDcCmd src;
  src.lumivoHandle = 42;
  src.interactive = 1;
  src.Amplitude = 9;
  src.Repetitions = 9;
  src.MeasureType = 0;
  src.QmapFile = "/q.qmap";
  src.fDeltaField = 3;
  // Constructing from a source copies the Create set: amplitude, map and intervals, but not
  // repetitions. CopyCmd copies a different set: repetitions and measure type, but not amplitude.
  // Neither copies interactive or the handle.
  const TAcDcCmd created(&src);
  EXPECT_EQ(created.Amplitude, 9);         // in the Create set only
  EXPECT_EQ(created.Repetitions, 0);       // in the CopyCmd set only
  EXPECT_EQ(created.QmapFile, "/q.qmap");  // in both
  EXPECT_EQ(created.fDeltaField, 3);
  EXPECT_EQ(created.interactive, 0);  // never
  EXPECT_EQ(created.lumivoHandle, kPlaceholderAcDc);
  TAcDcCmd copied;
  copied.CopyCmd(&src);
  EXPECT_EQ(copied.Amplitude, gCoilDefaults.MeasureAmplitude);
  EXPECT_EQ(copied.Repetitions, 9);
  EXPECT_EQ(copied.MeasureType, 0);
  EXPECT_EQ(copied.interactive, 0);
  EXPECT_EQ(copied.lumivoHandle, kPlaceholderAcDc);
  // CopyCmd with null changes nothing.
  copied.CopyCmd(nullptr);
  EXPECT_EQ(copied.Repetitions, 9);

  // DC adds the DC parameters to both sets.
  TDCMeasureCmd dsrc;
  dsrc.Duration = 5;
  dsrc.Amplitude = 4;
  EXPECT_EQ(TDCMeasureCmd(&dsrc).Duration, 5);
  TDCMeasureCmd dcopy;
  dcopy.CopyCmd(&dsrc);
  EXPECT_EQ(dcopy.Amplitude, 4);
  EXPECT_EQ(dcopy.Duration, 5);

  // The sweep's Create does not take the AC lists, its CopyCmd does; the computed keep ratio and scale
  // index are never copied.
  THysteresisFieldCmd msrc;
  msrc.ScanAmplitudes = {1, 2};
  msrc.HysHMax = 9000;
  // GetNumFields computes KeepRatio, which the assertion requires to be non-zero. Neither kind of
  // copy takes it or the scale index.
  msrc.GetNumFields();
  ASSERT_NE(msrc.KeepRatio, 0);
  const THysteresisFieldCmd mcreated(&msrc);
  EXPECT_EQ(mcreated.ScanAmplitudes, std::vector<double>{5});
  EXPECT_EQ(mcreated.HysHMax, 9000);
  EXPECT_EQ(mcreated.HysQuadCount, msrc.HysQuadCount);
  EXPECT_EQ(mcreated.KeepRatio, 0);
  EXPECT_EQ(mcreated.HysHoIx(), 0);
  THysteresisFieldCmd mcopy;
  mcopy.CopyCmd(&msrc);
  EXPECT_EQ(mcopy.ScanAmplitudes, (std::vector<double>{1, 2}));
  EXPECT_EQ(mcopy.KeepRatio, 0);

  // The AC command's Create takes its lists and generators.
  TACMeasureCmd asrc;
  asrc.ScanFrequencies = {1, 2, 3};
  asrc.fSpaceCount = 3;
  asrc.Repetitions = 8;
  const TACMeasureCmd acreated(&asrc);
  EXPECT_EQ(acreated.ScanFrequencies, asrc.ScanFrequencies);
  EXPECT_EQ(acreated.fSpaceCount, 3);
  EXPECT_EQ(acreated.Repetitions, 8);

  TDatafileCmd fsrc;
  fsrc.Datafile = "a.dat";
  fsrc.FileTitle = "t";
  fsrc.UseRawdata = 1;
  EXPECT_EQ(TDatafileCmd(&fsrc).GetFileString(), fsrc.GetFileString());
  TLocateCmd lsrc;
  lsrc.Location = 7;
  lsrc.MeasureType = 5;
  // The copy keeps type 5 and location 7; amplitude and frequency are the defaults 2 and 40.
  EXPECT_EQ(TLocateCmd(&lsrc).GetFileString(), "ORV2LS 5 7 2 40");
}

TEST_F(TTextTest, BadInputNeverCrashesAndIsNeverReadAsParsed) {
  // Covers a very long number, 2500 tokens, 50 nested prefixes, an embedded NUL, unbalanced quotes
  // and caret quoting, each parsed by all seven classes.
  const std::string longLine(10000, '7');
  std::string longTokens;
  for (int i = 0; i < 2500; ++i) longTokens += "1.5 ";
  std::string deepNest = "0 1 0 2 40 1 1 1 1 \"ORV ";
  for (int i = 0; i < 50; ++i) deepNest += "ORVX";
  deepNest += "\"";
  const std::string truncatedAc = "0 1 1 0 1 3 0 1 100 1 1 1 \"Amp 5";
  const std::string inputs[] = {"",
                                "   ",
                                "0 1",
                                "\"unbalanced",
                                truncatedAc,
                                "nan 1 1",
                                "1e999 1 1",
                                "--3 1 1",
                                "inf",
                                "0x10 1",
                                longLine,
                                longTokens,
                                deepNest,
                                std::string("1\0 2", 4),
                                "\"\"\"\"\"\"\"",
                                "^^^^ \"ORV ^^^^\""};
  for (int32_t cls = kClassAC; cls <= kClassHysTempr; ++cls) {
    for (const std::string& in : inputs) {
      TSequenceCmd* cmd = CreateSeqCmd(cls, nullptr);
      const int32_t r = SeqCmdParse(cls, cmd, in);
      // Only the free-text classes can take these as a whole line (the numbers before the unclosed
      // quote of the truncated AC line are a whole DC or locate line).
      const bool wholeLine = in == longTokens || in == deepNest ||
                             (in == truncatedAc && (cls == kClassDC || cls == kClassLocate));
      if (cls != kClassDatafile && cls != kClassComment && !wholeLine) {
        EXPECT_NE(r, kParseOk) << ClassKeyword(cls) << " '" << in.substr(0, 40) << "'";
      }
      // Whatever the parse did, the object must still give a non-empty file string. The editor
      // string may be empty only for the locate class, whose unknown types print nothing.
      EXPECT_FALSE(SeqCmdFileString(cls, cmd).empty());
      EXPECT_FALSE(SeqCmdEditorString(cls, cmd).empty() && cls != kClassLocate);
    }
  }
}

}  // namespace
