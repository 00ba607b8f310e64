#pragma once
#include <memory>

#include "ui/editors/data_items_dialog.h"
#include "ui/editors/map_data_dialog.h"
#include "ui/editors/seq_ac_editor.h"
#include "ui/editors/seq_comment_editor.h"
#include "ui/editors/seq_datafile_editor.h"
#include "ui/editors/seq_dc_editor.h"
#include "ui/editors/seq_field_sweep_editor.h"
#include "ui/editors/seq_locate_editor.h"
#include "ui/editors/seq_tempr_sweep_editor.h"
#include "ui/editors/tree_view_dialog.h"

// The sequence editors and the dialogs they share, one instance each while the option is installed.
struct TSeqEditors {
  TfrmZNTA DataItems;
  TfrmMapData MapData;
  TfrmTreeView TreeView;
  TfrmSeqAC AC{DataItems, MapData, TreeView};
  TfrmSeqMeasure DC{DataItems, MapData};
  TfrmSeqLocate Locate;
  TfrmSeqTouchdown Touchdown;
  TfrmSeqDatafile Datafile;
  TfrmSeqComment Comment;
  TfrmMvsField MvsField{DataItems, MapData};
  TfrmMvsTemp MvsTemp{DataItems, MapData};
};

// Install: creates the editors, prepares the editors' own command objects and registers an editor for
// the AC, DC, locate, data-file, comment and the two sweep classes. Uninstall: drops the registrations and
// frees them.
void CreateSeqEditors();
void DestroySeqEditors();
// The editors while installed, else null. UI thread only.
TSeqEditors* SeqEditors();
