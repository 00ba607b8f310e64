// Controls by caption: how generic code finds, lists and drives a window's controls.
#include <algorithm>
#include <cctype>
#include <charconv>

#include "common/text_lines.h"
#include "platform/window.h"

namespace {

// The caption as the operator reads it: no '&' accelerators, no trailing ':' or "...", case-blind.
std::string Plain(const std::string& caption) {
  // Drops every '&', lowers each byte, then trims trailing '.', ':' and blanks in any mix and
  // leading blanks: "&Save As... :" becomes "save as".
  std::string s;
  for (char c : caption)
    if (c != '&') s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  while (!s.empty() && (s.back() == '.' || s.back() == ':' || s.back() == ' ')) s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  return s;
}

// Compares after Plain, so "ON", "Yes:" and "&true" all parse, and "yes"/"no" are accepted too; on
// false, checked is left untouched.
bool ParseCheck(const std::string& value, bool& checked) {
  const std::string v = Plain(value);
  if (v == "1" || v == "on" || v == "true" || v == "checked" || v == "yes") {
    checked = true;
    return true;
  }
  if (v == "0" || v == "off" || v == "false" || v == "unchecked" || v == "no") {
    checked = false;
    return true;
  }
  return false;
}

// Always returns false so callers can write return Refuse(...); a null error just drops the
// reason.
bool Refuse(std::string* error, const std::string& why) {
  if (error != nullptr) *error = why;
  return false;
}

// The value as DescribeControls prints it: a check's state word, a combo's item in quotes or "-"
// when the index is out of range, "-" for a button, otherwise Text in quotes.
std::string ValueOf(const TControlEntry& e) {
  const TControl& c = *e.Control;
  switch (e.Kind) {
    case TControlKind::Check:
      return c.Checked ? "checked" : "unchecked";
    case TControlKind::Combo:
      if (c.ItemIndex >= 0 && c.ItemIndex < static_cast<int32_t>(c.Items.size()))
        return "\"" + c.Items[static_cast<size_t>(c.ItemIndex)] + "\"";
      return "-";
    case TControlKind::Button:
      return "-";
    default:
      return "\"" + c.Text + "\"";
  }
}

}  // namespace

// Label falls to the default and reads "label".
const char* ControlKindName(TControlKind kind) {
  switch (kind) {
    case TControlKind::Edit:
      return "edit";
    case TControlKind::Check:
      return "check";
    case TControlKind::Combo:
      return "combo";
    case TControlKind::Button:
      return "button";
    case TControlKind::Text:
      return "text";
    default:
      return "label";
  }
}

// No trailing line end: {"a","b"} gives "a\nb", and an empty list gives an empty string.
std::string JoinControlLines(const std::vector<std::string>& lines) {
  std::string s;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) s += '\n';
    s += lines[i];
  }
  return s;
}

// The entry keeps the control's address, so the control must outlive the window's entries; the
// returned reference points into Controls_ and is invalidated when a later AddControl grows the
// vector. The one handler becomes OnClick for buttons and OnChange for every other kind.
TControlEntry& TWindow::AddControl(std::string caption, TControlKind kind, TControl& control,
                                   std::function<void()> onChangeOrClick) {
  TControlEntry e;
  e.Caption = std::move(caption);
  e.Kind = kind;
  e.Control = &control;
  if (kind == TControlKind::Button)
    e.OnClick = std::move(onChangeOrClick);
  else
    e.OnChange = std::move(onChangeOrClick);
  Controls_.push_back(std::move(e));
  return Controls_.back();
}

// Three passes: exact caption, then Plain caption, then a button's current Text under Plain.
// Within a pass the first registered match wins, so an exact match later in the list beats a Plain
// match earlier.
TControlEntry* TWindow::FindControl(const std::string& caption) {
  for (auto& e : Controls_)
    if (e.Caption == caption) return &e;
  const std::string want = Plain(caption);
  for (auto& e : Controls_)
    if (Plain(e.Caption) == want) return &e;
  // A button whose text changes with its state ("Start" reading "Stop") is found by what it reads now.
  for (auto& e : Controls_)
    if (e.Kind == TControlKind::Button && Plain(e.Control->Text) == want) return &e;
  return nullptr;
}

// Every refusal returns before any field is written, so a failed set changes nothing and runs no
// handler.
bool TWindow::SetControlByCaption(const std::string& caption, const std::string& value, std::string* error) {
  TControlEntry* e = FindControl(caption);
  if (e == nullptr) return Refuse(error, "no control \"" + caption + "\"");
  TControl& c = *e->Control;
  if (!c.Enabled || !c.Visible)
    return Refuse(error, "\"" + e->Caption + "\" is " + (c.Visible ? "disabled" : "hidden"));
  switch (e->Kind) {
    case TControlKind::Edit:
      c.Text = value;
      break;
    case TControlKind::Check: {
      bool checked = false;
      if (!ParseCheck(value, checked)) return Refuse(error, "\"" + value + "\" is not a check state");
      c.Checked = checked;
      break;
    }
    // Exact item text first, then Plain text, then "#N"; with items {"Off","Auto"}, "auto" finds
    // index 1 in the second pass and "#0" picks "Off".
    case TControlKind::Combo: {
      int32_t index = -1;
      for (size_t i = 0; i < c.Items.size() && index < 0; ++i)
        if (c.Items[i] == value) index = static_cast<int32_t>(i);
      for (size_t i = 0; i < c.Items.size() && index < 0; ++i)
        if (Plain(c.Items[i]) == Plain(value)) index = static_cast<int32_t>(i);
      // from_chars must consume everything after '#', so "#1x" is refused; "#-1" parses but fails
      // n >= 0.
      if (index < 0 && value.size() > 1 && value[0] == '#') {
        int32_t n = -1;
        const auto r = std::from_chars(value.data() + 1, value.data() + value.size(), n);
        if (r.ec == std::errc() && r.ptr == value.data() + value.size() && n >= 0 &&
            n < static_cast<int32_t>(c.Items.size()))
          index = n;
      }
      if (index < 0) return Refuse(error, "\"" + value + "\" is not a choice of \"" + e->Caption + "\"");
      c.ItemIndex = index;
      // Text mirrors the chosen item so code reading Text sees the selection.
      c.Text = c.Items[static_cast<size_t>(index)];
      break;
    }
    default:
      return Refuse(error, "\"" + e->Caption + "\" cannot be set");
  }
  if (e->OnChange) e->OnChange();
  return true;
}

bool TWindow::PressButton(const std::string& caption, std::string* error) {
  TControlEntry* e = FindControl(caption);
  // When the caption resolves to a non-button first, such as a label of the same caption, the
  // search stops and reports no button.
  if (e == nullptr || e->Kind != TControlKind::Button) return Refuse(error, "no button \"" + caption + "\"");
  if (!e->Control->Enabled || !e->Control->Visible)
    return Refuse(error, "\"" + e->Caption + "\" is " + (e->Control->Visible ? "disabled" : "hidden"));
  // The handler may close and free the window: copy it out first.
  const auto click = e->OnClick;
  if (click) click();
  return true;
}

std::string TWindow::DescribeControls() {
  RefreshControls();
  std::string s;
  for (const auto& e : Controls_) {
    const bool text = e.Kind == TControlKind::Text;
    std::vector<std::string> lines;
    // Only text controls are split; for other kinds lines stays empty, so no indented lines follow
    // their header line.
    if (text) lines = SplitLines(e.Control->Text);
    s += std::string(ControlKindName(e.Kind)) + " \"" + e.Caption +
         "\" = " + (text ? std::to_string(lines.size()) + " lines" : ValueOf(e)) + " (" +
         (e.Control->Enabled ? "enabled" : "disabled") + (e.Control->Visible ? "" : ", hidden") + ")\n";
    for (const auto& line : lines) s += "  " + line + "\n";
  }
  return s;
}

namespace {

// Each character is handled once, so a real backslash followed by 't' becomes \\t and never reads
// as an escaped tab. Carriage returns are dropped, so a CR LF line end comes out as a single \n.
std::string Escaped(const std::string& s) {
  std::string r;
  for (char c : s) {
    if (c == '\\')
      r += "\\\\";
    else if (c == '\t')
      r += "\\t";
    else if (c == '\n')
      r += "\\n";
    else if (c != '\r')
      r += c;
  }
  return r;
}

}  // namespace

std::string TWindow::ListControls() {
  RefreshControls();
  std::string s;
  for (const auto& e : Controls_) {
    const TControl& c = *e.Control;
    std::string value;
    switch (e.Kind) {
      case TControlKind::Check:
        value = c.Checked ? "1" : "0";
        break;
      case TControlKind::Combo:
        // An out-of-range index is written as -1, the same case DescribeControls shows as "-".
        value = std::to_string(
            c.ItemIndex >= 0 && c.ItemIndex < static_cast<int32_t>(c.Items.size()) ? c.ItemIndex : -1);
        break;
      default:
        // Edits, labels, texts and buttons all give their raw Text here.
        value = c.Text;
    }
    // Always five fields, then one per item for a combo only, so any field past the fifth is an
    // item.
    s += std::string(ControlKindName(e.Kind)) + "\t" + Escaped(e.Caption) + "\t" + Escaped(value) + "\t" +
         (c.Enabled ? "1" : "0") + "\t" + (c.Visible ? "1" : "0");
    if (e.Kind == TControlKind::Combo)
      for (const auto& item : c.Items) s += "\t" + Escaped(item);
    s += "\n";
  }
  return s;
}
