#include "ui/window_script.h"

#include <map>
#include <memory>

#include "platform/window.h"
#include "ui/seqcmd_editors.h"

namespace {

struct TScriptState {
  std::map<std::string, std::function<TWindow*()>> Windows;
  TWindowRef Current;
  std::unique_ptr<TSeqCmdEditorWindow> Editor;
  const TSequenceCmd* EditedCmd = nullptr;
};

TScriptState& State() {
  static TScriptState s;
  return s;
}

TWindow* CurrentWindow() {
  TScriptState& s = State();
  if (s.Editor) return s.Editor.get();
  return s.Current.Get();
}

bool Fail(std::string& text, const std::string& why) {
  text = why;
  return false;
}

TWindow* Lookup(const std::string& name) {
  auto it = State().Windows.find(name);
  return it == State().Windows.end() ? nullptr : it->second();
}

}  // namespace

void RegisterScriptWindow(const std::string& name, std::function<TWindow*()> get) {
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
  if (State().Editor) return Fail(text, "an editor is open: press \"OK\" or \"Cancel\" first");
  TWindow* w = Lookup(name);
  if (w == nullptr) return Fail(text, "no window " + name);
  State().Current = w->Ref();
  text = "window " + w->Caption;
  return true;
}

bool OpenScriptWindow(const std::string& name, std::string& text) {
  if (State().Editor) return Fail(text, "an editor is open: press \"OK\" or \"Cancel\" first");
  TWindow* w = Lookup(name);
  if (w == nullptr) return Fail(text, "no window " + name);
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
  if (!w->PressButton(caption, &text)) return false;
  TScriptState& s = State();
  if (s.Editor && s.Editor->Closed()) {
    const bool ok = s.Editor->Result() == TSeqCmdEditorWindow::TResult::Ok;
    CloseScriptEditor();
    text = ok ? "Value=0" : "Value=1";
  }
  return true;
}

bool DescribeScriptWindow(std::string& text) {
  TWindow* w = CurrentWindow();
  if (w == nullptr) return Fail(text, "no window is open");
  text = "window " + w->Caption + "\n" + w->DescribeControls();
  return true;
}

bool OpenScriptEditor(int32_t classIndex, TSequenceCmd* cmd, std::string& text) {
  TScriptState& s = State();
  if (s.Editor) return Fail(text, "an editor is open: press \"OK\" or \"Cancel\" first");
  std::unique_ptr<TSeqCmdEditorWindow> w = OpenSeqCmdEditor(classIndex, cmd);
  if (!w) return Fail(text, "no editor");
  text = "window " + w->Caption;
  s.Editor = std::move(w);
  s.EditedCmd = cmd;
  return true;
}

void CloseScriptEditorFor(const TSequenceCmd* cmd) {
  if (cmd != nullptr && State().EditedCmd == cmd) CloseScriptEditor();
}

void CloseScriptEditor() {
  TScriptState& s = State();
  s.Editor.reset();
  s.EditedCmd = nullptr;
}
