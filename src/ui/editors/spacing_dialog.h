#pragma once
#include <cstdint>
#include <string>

#include "ui/editors/editor_support.h"

// The largest count the generator accepts.
inline constexpr int32_t kMaxSpacingCount = 100000;

// The list generator ("Spacing"): a start, an end and a count with a spacing law give an amplitude
// (type 0, Oe) or frequency (type 1, Hz) list checked against the module's drive limits.
class TfrmItemSpacing : public TEditorWindow {
 public:
  explicit TfrmItemSpacing(std::string caption = "Spacing");

  double sVal = 1, eVal = 1;
  int32_t vCount = 1;
  int32_t spacing = 0;
  int32_t dialogType = 0;
  std::string outStr;

  TControl Units, Laws, Start, End, Count;

  void SetType(int32_t type);
  // Show: the fields from start, end and count.
  void Load();
  // Leaving a field ("Start", "End" or "Count"): false with its message when the text is refused.
  bool LeaveField(const std::string& name);
  // OK: true and `outStr` filled when the check passes; otherwise its message and `outStr` unchanged.
  bool Ok();
  // Runs the dialog modally; true when it closed with OK.
  bool Execute();

  // Properties.
  double StartVal() const { return sVal; }
  double EndVal() const { return eVal; }
  int32_t ValueCount() const { return vCount; }
  int32_t SpacingType() const { return spacing; }
  void SetStartVal(double v) { sVal = v; }
  void SetEndVal(double v) { eVal = v; }
  void SetValueCount(int32_t v) { vCount = v; }
  void SetSpacingType(int32_t v) { spacing = v; }

 private:
  bool LogOrReciprocal() const;
  bool ReadFields();
};

// A generated value as the list shows it: "%.3f" below 10, "%.2f" below 100, "%.1f" below 1000, "%.0f"
// above, trailing zeros and a trailing point removed.
std::string SpacingValueText(double v);
