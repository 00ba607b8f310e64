/*
 * Keeps three registries per command class: plain editor callbacks, editor-window factories and
 * session openers. Each is a static array of eight indexed by class 1..7, so slot 0 is never used.
 * Both SeqCmdEdit and OpenSeqCmdEditorSession try the window factory first and fall back to the
 * callback or opener. A TSeqCmdEditorWindow records its own result. It stays Open until
 * ClickCancel or an Accept-approved ClickOk ends it, and after that both clicks are ignored.
 */
#include "ui/seqcmd_editors.h"

#include <array>

#include "platform/responder.h"

namespace {
std::array<TSeqCmdEditor, 8>& Editors() {
  static std::array<TSeqCmdEditor, 8> e;
  return e;
}
std::array<TSeqCmdEditorFactory, 8>& EditorWindows() {
  static std::array<TSeqCmdEditorFactory, 8> e;
  return e;
}
std::array<TSeqCmdEditorOpener, 8>& Openers() {
  static std::array<TSeqCmdEditorOpener, 8> e;
  return e;
}
// Registration ignores class indexes outside 1..7 and the lookups refuse them. This keeps index 8
// from running past the eight-slot arrays.
bool ValidClass(int32_t classIndex) {
  return classIndex >= 1 && classIndex <= 7;
}
}  // namespace

void TSeqCmdEditorWindow::ClickOk() {
  // Once the editor has ended, a second click changes nothing, so an Ok result can never turn into
  // Cancelled.
  if (Closed()) return;
  // When Accept refuses, Result_ stays Open and the window stays shown.
  if (!Accept()) return;
  Result_ = TResult::Ok;
  Hide();
}

void TSeqCmdEditorWindow::ClickCancel() {
  if (Closed()) return;
  Result_ = TResult::Cancelled;
  Hide();
}

void TSeqCmdEditorWindow::AddOkCancel() {
  // Because of this guard, the registry can call AddOkCancel after construction without doubling
  // buttons that the editor's constructor already added.
  if (FindControl("OK") != nullptr) return;
  OkButton_.Text = "OK";
  CancelButton_.Text = "Cancel";
  AddControl("OK", TControlKind::Button, OkButton_, [this] { ClickOk(); });
  AddControl("Cancel", TControlKind::Button, CancelButton_, [this] { ClickCancel(); });
}

void RegisterSeqCmdEditor(int32_t classIndex, TSeqCmdEditor editor) {
  if (ValidClass(classIndex)) Editors()[static_cast<size_t>(classIndex)] = std::move(editor);
}

void RegisterSeqCmdEditorWindow(int32_t classIndex, TSeqCmdEditorFactory factory) {
  if (ValidClass(classIndex)) EditorWindows()[static_cast<size_t>(classIndex)] = std::move(factory);
}

void ClearSeqCmdEditors() {
  for (auto& e : Editors()) e = nullptr;
  for (auto& e : EditorWindows()) e = nullptr;
  for (auto& e : Openers()) e = nullptr;
}

// Answers null for a null command, an invalid class, a class without a factory, or a factory that
// made no window.
std::unique_ptr<TSeqCmdEditorWindow> OpenSeqCmdEditor(int32_t classIndex, TSequenceCmd* cmd) {
  if (!cmd || !ValidClass(classIndex)) return nullptr;
  auto& f = EditorWindows()[static_cast<size_t>(classIndex)];
  if (!f) return nullptr;
  std::unique_ptr<TSeqCmdEditorWindow> w = f(*cmd);
  if (!w) return nullptr;
  w->AddOkCancel();
  w->Show();
  return w;
}

bool SeqCmdEdit(int32_t classIndex, TSequenceCmd* cmd) {
  if (!cmd || !ValidClass(classIndex)) return false;
  if (std::unique_ptr<TSeqCmdEditorWindow> w = OpenSeqCmdEditor(classIndex, cmd)) {
    // A modal edit without a screen: the dialog responder closes the editor. OK keeps the fields as
    // loaded, so the command is written back unchanged when its checks pass; anything else cancels.
    if (ui::AnswerDialog(w->Caption, "1 OK\n2 Cancel") == ui::kResultOK) w->ClickOk();
    // Two cases leave the editor open: any answer other than OK, or an OK whose checks refused.
    // Cancelling here makes sure the editor is closed before returning. The answer is true only
    // for an Ok result.
    if (!w->Closed()) w->ClickCancel();
    return w->Result() == TSeqCmdEditorWindow::TResult::Ok;
  }
  // Reached only when the class has no window factory or its factory made no window.
  auto& e = Editors()[static_cast<size_t>(classIndex)];
  return e ? e(*cmd) : false;
}

void RegisterSeqCmdEditorOpener(int32_t classIndex, TSeqCmdEditorOpener opener) {
  if (ValidClass(classIndex)) Openers()[static_cast<size_t>(classIndex)] = std::move(opener);
}

bool OpenSeqCmdEditorSession(int32_t classIndex, TSequenceCmd* cmd, TSeqCmdEditorSession& session) {
  // The session is reset first, so every false answer leaves it empty.
  session = TSeqCmdEditorSession();
  if (!cmd || !ValidClass(classIndex)) return false;
  if (std::unique_ptr<TSeqCmdEditorWindow> w = OpenSeqCmdEditor(classIndex, cmd)) {
    // The Ok and Cancel lambdas hold a raw pointer. It stays valid only while session.Owned keeps
    // the window.
    TSeqCmdEditorWindow* p = w.get();
    session.Window = p;
    session.Ok = [p] {
      p->ClickOk();
      return p->Result() == TSeqCmdEditorWindow::TResult::Ok;
    };
    session.Cancel = [p] { p->ClickCancel(); };
    session.Owned = std::move(w);
    return true;
  }
  auto& open = Openers()[static_cast<size_t>(classIndex)];
  // An opener that answers true but leaves Window, Ok or Cancel empty counts as a failure. The
  // half-filled session is then cleared.
  if (!open || !open(*cmd, session) || session.Window == nullptr || !session.Ok || !session.Cancel) {
    session = TSeqCmdEditorSession();
    return false;
  }
  session.Window->Show();
  return true;
}
