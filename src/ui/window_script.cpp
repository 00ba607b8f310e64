/*
 * Keeps one static script state. It holds the getters of the windows that can be opened by name,
 * the current window as a TWindowRef, and at most one open sequence-command editor session with
 * its command. While an editor is open it takes the place of the current window for setting
 * controls, pressing buttons, describing and listing ".". Selecting or opening another window, or
 * a second editor, is refused until the editor's own OK or Cancel ends it. Each call reports
 * through `text`: the reason on failure, a caption line or a result on success.
 */
#include "ui/window_script.h"

#include <map>
#include <memory>

#include "platform/window.h"
#include "ui/seqcmd_editors.h"

namespace {

// EditedCmd lets CloseScriptEditorFor end the editor only when it belongs to the command being
// removed.
struct TScriptState {
  std::map<std::string, std::function<TWindow*()>> Windows;
  TWindowRef Current;
  bool Editing = false;
  TSeqCmdEditorSession Editor;
  const TSequenceCmd* EditedCmd = nullptr;
};

TScriptState& State() {
  static TScriptState s;
  return s;
}

TWindow* CurrentWindow() {
  TScriptState& s = State();
  if (s.Editing) return s.Editor.Window;
  // When the ref gives null, the callers answer "no window is open".
  return s.Current.Get();
}

bool Fail(std::string& text, const std::string& why) {
  text = why;
  return false;
}

TWindow* Lookup(const std::string& name) {
  auto it = State().Windows.find(name);
  // The getter runs on every lookup. A registered name whose window does not exist now therefore
  // answers null, just like an unknown name.
  return it == State().Windows.end() ? nullptr : it->second();
}

}  // namespace

void RegisterScriptWindow(const std::string& name, std::function<TWindow*()> get) {
  // Registering a name again replaces its getter.
  State().Windows[name] = std::move(get);
}

void ClearScriptWindows() {
  CloseScriptEditor();
  State().Windows.clear();
  State().Current = TWindowRef();
}

bool HasScriptWindow(const std::string& name) {
  return State().Windows.count(name) != 0;
}

bool SelectScriptWindow(const std::string& name, std::string& text) {
  if (State().Editing) return Fail(text, "an editor is open: press \"OK\" or \"Cancel\" first");
  TWindow* w = Lookup(name);
  if (w == nullptr) return Fail(text, "no window " + name);
  State().Current = w->Ref();
  text = "window " + w->Caption;
  return true;
}

bool OpenScriptWindow(const std::string& name, std::string& text) {
  if (State().Editing) return Fail(text, "an editor is open: press \"OK\" or \"Cancel\" first");
  TWindow* w = Lookup(name);
  if (w == nullptr) return Fail(text, "no window " + name);
  // The window is restored before it is selected, so the selection's caption text comes from a
  // window that is shown.
  w->Restore();
  return SelectScriptWindow(name, text);
}

bool SetScriptControl(const std::string& caption, const std::string& value, std::string& text) {
  TWindow* w = CurrentWindow();
  if (w == nullptr) return Fail(text, "no window is open");
  text.clear();
  return w->SetControlByCaption(caption, value, &text);
}

bool PressScriptButton(const std::string& caption, std::string& text) {
  TWindow* w = CurrentWindow();
  if (w == nullptr) return Fail(text, "no window is open");
  text.clear();
  TScriptState& s = State();
  // Only while an editor is open do "OK" and "Cancel" go to its session. Any other caption, and
  // the buttons of an ordinary window, are pressed on the window itself.
  if (s.Editing && (caption == "OK" || caption == "Cancel")) {
    // The editor's own OK and Cancel: OK ends it only when every check passed.
    const bool ok = caption == "OK" ? s.Editor.Ok() : (s.Editor.Cancel(), false);
    // A refused OK answers true with empty text. The editor stays open for the script to correct
    // the fields.
    if (caption == "OK" && !ok) return true;
    s.Editing = false;  // ended by its own button: nothing more to cancel
    CloseScriptEditor();
    // The answer mirrors EditSeqCommand: 0 after OK, 1 after Cancel.
    text = ok ? "Value=0" : "Value=1";
    return true;
  }
  return w->PressButton(caption, &text);
}

bool DescribeScriptWindow(std::string& text) {
  TWindow* w = CurrentWindow();
  if (w == nullptr) return Fail(text, "no window is open");
  text = "window " + w->Caption + "\n" + w->DescribeControls();
  return true;
}

bool ListScriptWindow(const std::string& name, std::string& text) {
  text.clear();
  if (name.empty()) {
    // The names come out in the map's sorted order, one per line.
    for (const auto& [n, get] : State().Windows) text += n + "\n";
    return true;
  }
  TWindow* w = name == "." ? CurrentWindow() : Lookup(name);
  if (w == nullptr) return Fail(text, name == "." ? "no window is open" : "no window " + name);
  std::string caption = w->Caption;
  // Tabs and line breaks in the caption become spaces, so the first line keeps exactly three
  // tab-separated fields. For example, "A\tB" is listed as "A B".
  for (char& c : caption)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  text = "window\t" + caption + "\t" + (w->Visible ? "1" : "0") + "\n" + w->ListControls();
  return true;
}

bool OpenScriptEditor(int32_t classIndex, TSequenceCmd* cmd, std::string& text) {
  TScriptState& s = State();
  if (s.Editing) return Fail(text, "an editor is open: press \"OK\" or \"Cancel\" first");
  // On failure the session is left empty, so Editing stays false and no command is recorded.
  if (!OpenSeqCmdEditorSession(classIndex, cmd, s.Editor)) return Fail(text, "no editor");
  s.Editing = true;
  s.EditedCmd = cmd;
  text = "window " + s.Editor.Window->Caption;
  return true;
}

void CloseScriptEditorFor(const TSequenceCmd* cmd) {
  // A null command is ignored, even when no editor is open and EditedCmd is null too.
  if (cmd != nullptr && State().EditedCmd == cmd) CloseScriptEditor();
}

void CloseScriptEditor() {
  TScriptState& s = State();
  // An editor left open is cancelled: its command stays as it was.
  if (s.Editing && s.Editor.Cancel) s.Editor.Cancel();
  s.Editing = false;
  // Resetting the session releases any editor window it owned.
  s.Editor = TSeqCmdEditorSession();
  s.EditedCmd = nullptr;
}
