// The log, error-count, debug-log and advanced locate windows as a front end lists them: their lines as
// text controls, the error count's buttons by caption.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "files/log_stamp.h"
#include "platform/window.h"
#include "ui/adv_locate_window.h"
#include "ui/debug_log_window.h"
#include "ui/error_count_window.h"
#include "ui/log_window.h"
#include "window_by_caption.h"

namespace {

// The listed line of one control: its fields (kind, caption, value, enabled, visible), unescaped.
std::vector<std::string> ListedControl(TWindow& w, const std::string& caption) {
  // Each listed line is a set of tab-separated fields. A backslash followed by n or t becomes a
  // newline or a tab, and a backslash followed by any other character keeps that character, so
  // "\\\\" yields one backslash. The first line with at least five fields whose second field
  // equals the caption is returned.
  const std::string list = w.ListControls();
  size_t start = 0;
  while (start < list.size()) {
    const size_t end = list.find('\n', start);
    const std::string line = list.substr(start, end - start);
    // When no newline remains, end is npos, so substr takes the rest of the list and start jumps
    // to the end, which stops the loop.
    start = end == std::string::npos ? list.size() : end + 1;
    // The vector starts with one empty field, so a line without tabs still yields a field, and
    // each tab opens the next one.
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\t') {
        fields.emplace_back();
      } else if (line[i] == '\\' && i + 1 < line.size()) {
        const char c = line[++i];
        fields.back() += c == 'n' ? '\n' : (c == 't' ? '\t' : c);
      } else {
        fields.back() += line[i];
      }
    }
    if (fields.size() >= 5 && fields[1] == caption) return fields;
  }
  // On a miss the test fails, but five empty fields are returned so callers that index [2] or [0]
  // stay in range.
  ADD_FAILURE() << "no control \"" << caption << "\" in\n" << list;
  return {"", "", "", "", ""};
}

// Pins the local clock at 09:05:02, which every error line is stamped with. It also empties the
// log, the debug log and the error count, and hides the error window, both before and after each
// test, because these windows are reached through shared accessors and keep their state between
// tests.
class ReportWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLocalDateTimeSource([] { return TLocalDateTime{2026, 3, 7, 9, 5, 2}; });
    frmRzmLog().Clear();
    frmRzmDebugLog().Clear();
    frmErrorCount().ResetCount();
    frmErrorCount().Hide();
  }
  void TearDown() override {
    // An empty function removes the pinned clock.
    SetLocalDateTimeSource({});
    frmRzmLog().Clear();
    frmRzmDebugLog().Clear();
    frmErrorCount().ResetCount();
    frmErrorCount().Hide();
  }
};

TEST_F(ReportWindows, TheLogAndTheDebugLogListTheirKeptLinesAsText) {
  struct TCase {
    TWindow& Window;
    const char* Caption;
    std::function<void(const std::string&)> Add;
    int Added;
    const char* First;  // the oldest line kept
    size_t Kept;
  };
  const TCase cases[] = {
      // 301 lines drop the 100 oldest.
      {frmRzmLog(), "Log", [](const std::string& l) { frmRzmLog().AddLine(l); }, 301, "line 101", 201},
      // At most 26 trace lines.
      {frmRzmDebugLog(), "Trace", [](const std::string& l) { frmRzmDebugLog().AddLine(l); }, 30, "line 5",
       26},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Caption);
    // Before any line is added, each window lists its text control as kind "text", with an empty
    // value, enabled 1 and visible 1.
    EXPECT_EQ(ListedControl(c.Window, c.Caption),
              (std::vector<std::string>{"text", c.Caption, "", "1", "1"}));
    for (int i = 1; i <= c.Added; ++i) c.Add("line " + std::to_string(i));
    const std::string value = ListedControl(c.Window, c.Caption)[2];
    EXPECT_EQ(value.substr(0, value.find('\n')), c.First);
    EXPECT_EQ(value.substr(value.rfind('\n') + 1), "line " + std::to_string(c.Added));
    // Kept lines are joined by '\n' with no trailing newline, so the newline count plus one equals
    // the number of lines kept.
    EXPECT_EQ(static_cast<size_t>(std::count(value.begin(), value.end(), '\n')) + 1, c.Kept);
    // Setting it is refused like a label's.
    std::string error;
    EXPECT_FALSE(c.Window.SetControlByCaption(c.Caption, "typed", &error));
    EXPECT_EQ(error, "\"" + std::string(c.Caption) + "\" cannot be set");
  }
}

TEST_F(ReportWindows, TheErrorCountListsCountAndErrorsAndItsButtonsResetAndClose) {
  TfrmErrorCount& w = frmErrorCount();
  // The count label's value carries a trailing space, as in "0 " and "2 ".
  EXPECT_EQ(ListedControl(w, "Count")[2], "0 ");
  // AddError shows the window and stamps each error with the pinned local time.
  w.AddError("The Sample must be centered before measuring.");
  w.AddError("second");
  ASSERT_TRUE(w.Visible);
  EXPECT_EQ(ListedControl(w, "Count"), (std::vector<std::string>{"label", "Count", "2 ", "1", "1"}));
  EXPECT_EQ(ListedControl(w, "Errors"),
            (std::vector<std::string>{
                "text", "Errors", "09:05:02 The Sample must be centered before measuring.\n09:05:02 second",
                "1", "1"}));
  // DescribeControls renders a text control as its line count followed by each line indented by
  // two spaces, and the Reset button comes straight after the last error.
  EXPECT_NE(w.DescribeControls().find("text \"Errors\" = 2 lines (enabled)\n"
                                      "  09:05:02 The Sample must be centered before measuring.\n"
                                      "  09:05:02 second\nbutton \"Reset\""),
            std::string::npos)
      << w.DescribeControls();

  // Close only hides: the count and the list stay.
  PressByCaption(w, "Close");
  EXPECT_FALSE(w.Visible);
  EXPECT_EQ(ListedControl(w, "Count")[2], "2 ");
  // Reset works while the window is hidden: the count returns to 0 and the error list empties.
  PressByCaption(w, "Reset");
  EXPECT_EQ(w.Count(), 0);
  EXPECT_EQ(ListedControl(w, "Count")[2], "0 ");
  EXPECT_EQ(ListedControl(w, "Errors")[2], "");
  EXPECT_EQ(ListedControl(w, "Reset")[0], "button");
}

TEST_F(ReportWindows, TheAdvancedLocateWindowShowsItsValuesAndKeepsItsChoice) {
  TfrmAdvLocate& w = frmAdvLocate();
  w.Location.Text = "12.346";
  w.DeltaTime.Text = "0.50";
  w.DeltaTemperature.Text = "2";
  w.DeltaField.Text = "100";
  // The four locate values are labels that list their text as set. The combo lists its selected
  // index 1, enabled 0 and visible 1, followed by its two choices.
  EXPECT_EQ(w.ListControls(),
            "label\tLocation\t12.346\t1\t1\n"
            "label\tDelta Time\t0.50\t1\t1\n"
            "label\tDelta Temperature\t2\t1\t1\n"
            "label\tDelta Field\t100\t1\t1\n"
            "combo\tAuto Touchdown\t1\t0\t1\tEnable\tDisable\n");
  // Nothing in this version acts on the touchdown choice: it cannot be changed here.
  std::string error;
  EXPECT_FALSE(w.SetControlByCaption("Auto Touchdown", "Enable", &error));
  EXPECT_EQ(error, "\"Auto Touchdown\" is disabled");
  EXPECT_EQ(w.AutoTouchdown.ItemIndex, 1);
}

}  // namespace
