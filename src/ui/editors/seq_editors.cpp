/*
 * Owns the single set of sequence editors and connects them to the sequence-command registry.
 * CreateSeqEditors builds them, seeds the dialog commands from the current data items and map, and
 * registers one editor function per command class; each function loads the command into its
 * window, runs it modally and calls Cancel when the run returns false. DestroySeqEditors
 * unregisters every class before freeing the windows.
 */
#include "ui/editors/seq_editors.h"

#include <mutex>

#include "config/data_map.h"
#include "config/settings.h"
#include "option/option_globals.h"
#include "seqcmd/seqcmd_dispatch.h"
#include "seqcmd/seqcmd_list.h"
#include "ui/seqcmd_editors.h"

namespace {
std::unique_ptr<TSeqEditors>& EditorsInstance() {
  // A function-local static, so SeqEditors returns null before creation and after destruction.
  static std::unique_ptr<TSeqEditors> e;
  return e;
}

// The editors' own objects start from what the dialogs would store.
void InitDialogCommands(TSeqEditors& e) {
  int32_t qmapFlags = 0;
  std::string qmapFile;
  {
    std::lock_guard lk(DataMapLock());
    qmapFlags = static_cast<int32_t>(DataMaps[1].ChannelMask);
    qmapFile = DataMaps[1].FileName;
  }
  // The AC and DC dialog commands get the current data flags and map; a command that is not a
  // TAcDcCmd is skipped.
  for (const int32_t which : {kDialogAC, kDialogDC}) {
    if (auto* c = dynamic_cast<TAcDcCmd*>(DialogSeqCmd(which))) {
      c->DataFlags = e.DataItems.DataflagsFromCheckboxes();
      c->QmapFlags = qmapFlags;
      c->QmapFile = qmapFile;
    }
  }
  if (auto* c = dynamic_cast<TCommentCmd*>(DialogSeqCmd(kDialogComment))) c->Comment.clear();
}

template <typename TCmd, typename TEditor>
TSeqCmdEditor EditorFor(TEditor TSeqEditors::*member) {
  return [member](TSequenceCmd& cmd) {
    TSeqEditors* e = SeqEditors();
    auto* c = dynamic_cast<TCmd*>(&cmd);
    // False when the editors are gone or the command is not of this editor's type.
    if (!e || !c) return false;
    TEditor& w = e->*member;
    w.Load(c);
    const bool ok = RunModalEditor(w, [&w] { return w.Ok(); });
    if (!ok) w.Cancel();
    return ok;
  };
}
}  // namespace

TSeqEditors* SeqEditors() {
  return EditorsInstance().get();
}

void CreateSeqEditors() {
  EditorsInstance() = std::make_unique<TSeqEditors>();
  InitDialogCommands(*EditorsInstance());
  RegisterSeqCmdEditor(kClassAC, EditorFor<TACMeasureCmd>(&TSeqEditors::AC));
  RegisterSeqCmdEditor(kClassDC, EditorFor<TDCMeasureCmd>(&TSeqEditors::DC));
  RegisterSeqCmdEditor(kClassDatafile, EditorFor<TDatafileCmd>(&TSeqEditors::Datafile));
  RegisterSeqCmdEditor(kClassComment, EditorFor<TCommentCmd>(&TSeqEditors::Comment));
  RegisterSeqCmdEditor(kClassHysField, EditorFor<THysteresisFieldCmd>(&TSeqEditors::MvsField));
  RegisterSeqCmdEditor(kClassHysTempr, EditorFor<THysteresisTemprCmd>(&TSeqEditors::MvsTemp));
  const TSeqCmdEditor advanced = EditorFor<TLocateCmd>(&TSeqEditors::Locate);
  const TSeqCmdEditor touchdown = EditorFor<TLocateCmd>(&TSeqEditors::Touchdown);
  // Locate commands pick the advanced or touchdown window at each edit, by the setting at that
  // moment.
  RegisterSeqCmdEditor(kClassLocate, [advanced, touchdown](TSequenceCmd& cmd) {
    return gSettings.AdvancedLocateDialog != 0 ? advanced(cmd) : touchdown(cmd);
  });
}

void DestroySeqEditors() {
  // Registrations are cleared first, so no registered function is left pointing at freed windows.
  for (const int32_t c :
       {kClassAC, kClassDC, kClassDatafile, kClassComment, kClassLocate, kClassHysField, kClassHysTempr})
    RegisterSeqCmdEditor(c, nullptr);
  EditorsInstance().reset();
}
