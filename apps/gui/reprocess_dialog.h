#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
struct TPlugin;

// The front end's Reprocess dialog: a data file and the calibration files to recompute it with, run
// through the plug-in's orvx_ReprocessDataFile (no installation needed). The result line shows the new
// file and the row counts, or why nothing was written.
class TReprocessDialog : public QDialog {
 public:
  explicit TReprocessDialog(TPlugin& plugin, QWidget* parent = nullptr);

  QLineEdit* DataFile = nullptr;
  QLineEdit* CoilFile = nullptr;
  QLineEdit* MotorFile = nullptr;   // optional
  QLineEdit* ModuleFile = nullptr;  // optional
  QLineEdit* OutFile = nullptr;     // optional: beside the data file when empty
  QLabel* Result = nullptr;

  // What the Reprocess button does; true when a new file was written.
  bool Run();

 private:
  TPlugin& Plugin_;
};
