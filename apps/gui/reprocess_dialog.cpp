/*
 * Builds the Reprocess dialog, a form of file fields each with its own browse button, and hands
 * the paths as typed to the plug-in's orvx_ReprocessDataFile when Reprocess is pressed. Run reads
 * the fields at that moment, passes empty optional fields as empty strings, and writes the
 * plug-in's text, with the row counts on success, into the result label.
 */
#include "reprocess_dialog.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <string>

#include "plugin.h"

namespace {

// A line edit with a browse button beside it, added to the form.
QLineEdit* AddFileRow(QFormLayout* form, QWidget* parent, const QString& label, const QString& filter) {
  // The browse dialog starts at the field's current text; cancelling it leaves the field as it
  // was. The connection's context is parent, so it ends with the dialog.
  auto* row = new QHBoxLayout;
  auto* edit = new QLineEdit(parent);
  auto* browse = new QPushButton("...", parent);
  row->addWidget(edit, 1);
  row->addWidget(browse);
  form->addRow(label, row);
  QObject::connect(browse, &QPushButton::clicked, parent, [edit, parent, label, filter] {
    const QString f = QFileDialog::getOpenFileName(parent, label, edit->text(), filter);
    if (!f.isEmpty()) edit->setText(f);
  });
  return edit;
}

}  // namespace

TReprocessDialog::TReprocessDialog(TPlugin& plugin, QWidget* parent) : QDialog(parent), Plugin_(plugin) {
  setWindowTitle("Reprocess Datafile");
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  DataFile = AddFileRow(form, this, "Datafile", "Datafiles (*.dat);;All (*)");
  CoilFile = AddFileRow(form, this, "Coil file", "Coil files (*.cfg *.CFG);;All (*)");
  MotorFile = AddFileRow(form, this, "Motor file (optional)", "Motor files (*.cfg *.CFG);;All (*)");
  ModuleFile = AddFileRow(form, this, "Module file (optional)", "All (*)");
  OutFile = new QLineEdit(this);
  OutFile->setPlaceholderText("beside the datafile, NAME_reprocessed_00001.dat");
  form->addRow("New datafile (optional)", OutFile);
  layout->addLayout(form);
  Result = new QLabel(this);
  Result->setWordWrap(true);
  Result->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(Result);
  auto* buttons = new QHBoxLayout;
  auto* run = new QPushButton("Reprocess", this);
  auto* close = new QPushButton("Close", this);
  buttons->addStretch(1);
  buttons->addWidget(run);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  connect(run, &QPushButton::clicked, this, [this] { Run(); });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  resize(640, 0);
}

bool TReprocessDialog::Run() {
  const std::string data = DataFile->text().toStdString(), coil = CoilFile->text().toStdString();
  const std::string motor = MotorFile->text().toStdString(), module = ModuleFile->text().toStdString();
  const std::string out = OutFile->text().toStdString();
  // The data file and coil file are the only required fields; motor, module and output may stay
  // empty.
  if (data.empty() || coil.empty()) {
    Result->setText("Choose a data file and a coil file first.");
    return false;
  }
  int32_t recomputed = 0, copied = 0, length = 0;
  // A zeroed 4096-byte buffer for the plug-in's message; its length comes back through length.
  std::string text(4096, '\0');
  const int32_t r = Plugin_.orvx_ReprocessDataFile(data.c_str(), coil.c_str(), motor.c_str(), module.c_str(),
                                                   out.c_str(), &recomputed, &copied, text.data(),
                                                   static_cast<int32_t>(text.size()), &length);
  // The reported length may be negative or longer than the buffer; it is clipped to 0..4095, so a
  // length of 5000 keeps 4095 characters and the zeros after the text are dropped.
  text.resize(std::min(static_cast<size_t>(length < 0 ? 0 : length), text.size() - 1));
  // On failure the plug-in's text is the whole reason shown; on success it follows the two counts.
  if (r != ORVX_OK) {
    Result->setText(QString::fromStdString(text));
    return false;
  }
  Result->setText(QString("%1 rows recomputed, %2 rows copied: %3")
                      .arg(recomputed)
                      .arg(copied)
                      .arg(QString::fromStdString(text)));
  return true;
}
