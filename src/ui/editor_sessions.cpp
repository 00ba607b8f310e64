/*
 * Registers, for each sequence command class with an editor, an opener that loads the command into
 * its editor window and fills the session with that window and its OK and Cancel actions. Each
 * opener looks up the editors when it runs, not when it is registered. Locate picks one of two
 * editors from the settings at each open.
 */
#include "ui/editor_sessions.h"

#include "config/settings.h"
#include "option/option_globals.h"
#include "seqcmd/seqcmd_list.h"
#include "ui/editors/seq_editors.h"
#include "ui/seqcmd_editors.h"

namespace {

template <typename TCmd, typename TEditor>
TSeqCmdEditorOpener OpenerFor(TEditor TSeqEditors::*member) {
  return [member](TSequenceCmd& cmd, TSeqCmdEditorSession& s) {
    TSeqEditors* e = SeqEditors();
    auto* c = dynamic_cast<TCmd*>(&cmd);
    // When there are no editors yet, or the command is not of the expected class, the opener
    // reports false and leaves the session as it was.
    if (e == nullptr || c == nullptr) return false;
    TEditor& w = e->*member;
    w.Load(c);
    s.Window = &w;
    s.Ok = [&w] { return w.Ok(); };
    s.Cancel = [&w] { w.Cancel(); };
    return true;
  };
}

}  // namespace

void RegisterSeqEditorSessions() {
  RegisterSeqCmdEditorOpener(kClassAC, OpenerFor<TACMeasureCmd>(&TSeqEditors::AC));
  RegisterSeqCmdEditorOpener(kClassDC, OpenerFor<TDCMeasureCmd>(&TSeqEditors::DC));
  RegisterSeqCmdEditorOpener(kClassDatafile, OpenerFor<TDatafileCmd>(&TSeqEditors::Datafile));
  RegisterSeqCmdEditorOpener(kClassComment, OpenerFor<TCommentCmd>(&TSeqEditors::Comment));
  RegisterSeqCmdEditorOpener(kClassHysField, OpenerFor<THysteresisFieldCmd>(&TSeqEditors::MvsField));
  RegisterSeqCmdEditorOpener(kClassHysTempr, OpenerFor<THysteresisTemprCmd>(&TSeqEditors::MvsTemp));
  const TSeqCmdEditorOpener advanced = OpenerFor<TLocateCmd>(&TSeqEditors::Locate);
  const TSeqCmdEditorOpener touchdown = OpenerFor<TLocateCmd>(&TSeqEditors::Touchdown);
  // The setting is read each time the opener runs, so a change takes effect at the next open.
  RegisterSeqCmdEditorOpener(kClassLocate, [advanced, touchdown](TSequenceCmd& cmd, TSeqCmdEditorSession& s) {
    return gSettings.AdvancedLocateDialog != 0 ? advanced(cmd, s) : touchdown(cmd, s);
  });
}

void UnregisterSeqEditorSessions() {
  for (const int32_t c :
       {kClassAC, kClassDC, kClassDatafile, kClassComment, kClassLocate, kClassHysField, kClassHysTempr})
    RegisterSeqCmdEditorOpener(c, nullptr);
}
