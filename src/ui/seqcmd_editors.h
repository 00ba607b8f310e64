#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/window.h"

class TSequenceCmd;

// The editor dialogs of the sequence commands register here, one per class (1..7). An editor
// returns true when the operator closed it with OK. UI thread only.
using TSeqCmdEditor = std::function<bool(TSequenceCmd& cmd)>;
void RegisterSeqCmdEditor(int32_t classIndex, TSeqCmdEditor editor);
void ClearSeqCmdEditors();
// Opens the class's editor for the object; false when it was cancelled or the class has no editor.
bool SeqCmdEdit(int32_t classIndex, TSequenceCmd* cmd);

// An editor that is a window: it shows the command's fields as controls registered by caption, and
// ends with its "OK" or "Cancel" button. OK runs Accept(): the checks, then (only when every check
// passed) the write-back into the command; a check that fails shows its message and keeps the editor
// open with the fields as the operator left them. Cancel changes nothing.
class TSeqCmdEditorWindow : public TWindow {
 public:
  enum class TResult { Open, Ok, Cancelled };

  TSeqCmdEditorWindow(std::string name, std::string caption) : TWindow(std::move(name), std::move(caption)) {}

  TResult Result() const { return Result_; }
  bool Closed() const { return Result_ != TResult::Open; }

  // What the buttons do (public so a modal run and tests can end the editor without captions).
  void ClickOk();
  void ClickCancel();

 protected:
  // Checks every field in order and, when all pass, writes them into the command. False (after
  // showing the failing check's message) keeps the editor open and the command unchanged.
  virtual bool Accept() = 0;
  // Registers the "OK" and "Cancel" buttons; an editor calls it last in its constructor (when it
  // does not, the registry adds them after construction).
  void AddOkCancel();

 private:
  friend std::unique_ptr<TSeqCmdEditorWindow> OpenSeqCmdEditor(int32_t, TSequenceCmd*);
  TResult Result_ = TResult::Open;
  TControl OkButton_, CancelButton_;
};

// Makes the class's editor window for the object (loaded from it). Registered per class; a class
// registered this way is edited with its window by SeqCmdEdit too.
using TSeqCmdEditorFactory = std::function<std::unique_ptr<TSeqCmdEditorWindow>(TSequenceCmd& cmd)>;
void RegisterSeqCmdEditorWindow(int32_t classIndex, TSeqCmdEditorFactory factory);
// The class's editor window for the object, shown and not yet closed; null when the class has no
// editor window.
std::unique_ptr<TSeqCmdEditorWindow> OpenSeqCmdEditor(int32_t classIndex, TSequenceCmd* cmd);

// An editor held open without waiting for it (a script drives it): the window whose controls are set
// and what its OK and Cancel do. Ok answers false when a check refused (the editor stays open).
struct TSeqCmdEditorSession {
  TWindow* Window = nullptr;
  std::function<bool()> Ok;
  std::function<void()> Cancel;
  std::unique_ptr<TSeqCmdEditorWindow> Owned;  // an editor window made for this session
};
// Loads the command into the class's editor and fills the session; false when it cannot.
using TSeqCmdEditorOpener = std::function<bool(TSequenceCmd& cmd, TSeqCmdEditorSession& session)>;
void RegisterSeqCmdEditorOpener(int32_t classIndex, TSeqCmdEditorOpener opener);
// The class's editor window (RegisterSeqCmdEditorWindow) or else its opener, shown and open; false
// when the class has neither.
bool OpenSeqCmdEditorSession(int32_t classIndex, TSequenceCmd* cmd, TSeqCmdEditorSession& session);
