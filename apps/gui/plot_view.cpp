/*
 * Turns a TPlotData into a Qt chart and uses that chart in two places: the `plot` command, which
 * builds it in a view that never reaches a screen and paints it into a PNG or SVG file, and
 * TPlotWindow, which puts a new chart in its view whenever what it shows changes. BuildChart's
 * chart is handed to a QChartView, which owns it, so the window deletes the chart it replaces. The
 * window re-reads on each control change and polls once a second, but the poll skips the file
 * unless a key made of path, kind, columns, size and modification time has changed.
 */
#include "plot_view.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSvgGenerator>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "gui_entry.h"

namespace {

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// Compares from the back, case-blind, so "Plot.PNG" ends in ".png" and a name shorter than the
// ending never matches.
bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && std::equal(end.rbegin(), end.rend(), s.rbegin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

// The combo box's entries are added in this order, so entry i means kKinds[i]; Kind and SetKind
// translate through this array in both directions.
const TPlotKind kKinds[] = {TPlotKind::Auto, TPlotKind::MomentField, TPlotKind::MomentTemperature,
                            TPlotKind::SusceptibilityFrequency, TPlotKind::CentringScan};

}  // namespace

QChart* BuildChart(const TPlotData& plot, const QString& title) {
  auto* chart = new QChart;
  chart->setTitle(plot.Message.empty() ? title : title + "\n" + Q(plot.Message));
  // A log axis is tried only for a frequency x axis that has points; any x at or below zero in any
  // series turns it off below, since a log axis cannot place it.
  bool logX = plot.XTitle.find("Frequency") != std::string::npos && plot.Points() > 0;
  double xmin = 0, xmax = 1, ymin = 0, ymax = 1;
  bool any = false;
  for (const auto& s : plot.Series)
    for (size_t i = 0; i < s.X.size(); ++i) {
      if (s.X[i] <= 0) logX = false;
      // The first point seeds both ends, so the 0..1 defaults survive only when no series has a
      // point.
      if (!any) {
        xmin = xmax = s.X[i];
        ymin = ymax = s.Y[i];
        any = true;
      }
      xmin = std::min(xmin, s.X[i]);
      xmax = std::max(xmax, s.X[i]);
      ymin = std::min(ymin, s.Y[i]);
      ymax = std::max(ymax, s.Y[i]);
    }
  QAbstractAxis* x = nullptr;
  if (logX) {
    // Dividing and multiplying by 1.25 widens the range by the same ratio at both ends:
    // frequencies from 10 to 1000 give an axis from 8 to 1250.
    auto* a = new QLogValueAxis;
    a->setLabelFormat("%g");
    a->setBase(10);
    // The end points off the frame's edges.
    a->setRange(xmin / 1.25, xmax * 1.25);
    x = a;
  } else {
    auto* a = new QValueAxis;
    // One value, or none: a range around it, so the axis still draws.
    if (xmin == xmax) {
      // The pad is at least 1 or else a tenth of the value: a single x of 50 gives 45..55, and one
      // of 0.3 gives -0.7..1.3.
      xmin -= any ? std::max(1.0, std::abs(xmin) * 0.1) : 0;
      xmax += any ? std::max(1.0, std::abs(xmax) * 0.1) : 0;
    }
    a->setRange(xmin, xmax);
    a->setLabelFormat("%g");
    x = a;
  }
  auto* y = new QValueAxis;
  if (ymin == ymax) {
    // Here the floor is 1e-12 rather than 1 so that tiny moments keep their scale: a single y of
    // 2e-5 gives 1.8e-5..2.2e-5, and a y of 0 gives ±1e-12.
    const double pad = any ? std::max(std::abs(ymin) * 0.1, 1e-12) : 0;
    ymin -= pad;
    ymax += pad;
  } else {
    // Five per cent of the span on each side: y from 0 to 10 gives -0.5..10.5, and the empty
    // plot's 0..1 becomes -0.05..1.05.
    const double pad = (ymax - ymin) * 0.05;
    ymin -= pad;
    ymax += pad;
  }
  y->setRange(ymin, ymax);
  y->setLabelFormat("%.3g");
  x->setTitleText(Q(plot.XTitle));
  y->setTitleText(Q(plot.YTitle()));
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  for (const auto& s : plot.Series) {
    auto* line = new QLineSeries;
    line->setName(Q(s.Title));
    line->setPointsVisible(true);
    for (size_t i = 0; i < s.X.size(); ++i) line->append(s.X[i], s.Y[i]);
    chart->addSeries(line);
    line->attachAxis(x);
    line->attachAxis(y);
  }
  // With one series the y axis title already names it, so the legend shows only when there are two
  // or more.
  chart->legend()->setVisible(plot.Series.size() > 1);
  return chart;
}

bool RenderPlot(const TPlotData& plot, const QString& title, const std::string& path, std::string& error) {
  // The ending picks the format, checked case-blind; any other ending is refused before a chart is
  // built.
  const bool svg = EndsWith(path, ".svg");
  if (!svg && !EndsWith(path, ".png")) {
    error = "the image file must end in .png or .svg: " + path;
    return false;
  }
  QChartView view(BuildChart(plot, title));
  view.setRenderHint(QPainter::Antialiasing);
  view.resize(800, 560);
  // The chart lays itself out only in a shown view; this one never reaches a screen.
  view.setAttribute(Qt::WA_DontShowOnScreen);
  view.show();
  // Lets the view, shown but off screen, lay out the chart before it is painted; painting straight
  // after show would draw it unplaced.
  QApplication::processEvents();
  if (svg) {
    QSvgGenerator out;
    out.setFileName(Q(path));
    out.setSize(view.size());
    out.setViewBox(QRect(QPoint(0, 0), view.size()));
    out.setTitle(title);
    QPainter painter;
    if (!painter.begin(&out)) {
      error = "cannot write " + path;
      return false;
    }
    view.render(&painter);
    painter.end();
    // Success is judged by the file existing afterwards as well as by the painter starting.
    if (!QFileInfo::exists(Q(path))) {
      error = "cannot write " + path;
      return false;
    }
    return true;
  }
  // Filled white first so that areas the chart leaves transparent come out white in the PNG; the
  // painter's own scope ends it before the image is saved.
  QImage image(view.size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    view.render(&painter);
  }
  if (!image.save(Q(path), "PNG")) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

// Exit codes: 2 for a wrong command line, 1 when the file cannot be read, nothing can be plotted
// or the image cannot be written, 0 when an image was written.
int RunPlotCommand(const std::vector<std::string>& args) {
  std::string file, out, x, y, kind = "auto";
  auto usage = [](const std::string& why) {
    std::cerr << "orvx-host plot: " << why
              << "\nusage: orvx-host plot DATAFILE -o FILE.png|FILE.svg [--x TITLE] [--y TITLE] [--kind "
                 "auto|mh|mt|chi|scan]\n";
    return 2;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& v) {
      // Advances i past the option's argument; an option as the last argument has none, and the
      // caller answers with usage.
      if (i + 1 >= args.size()) return false;
      v = args[++i];
      return true;
    };
    if (a == "-o") {
      if (!value(out)) return usage("-o takes a file");
    } else if (a == "--x") {
      if (!value(x)) return usage("--x takes a column title");
    } else if (a == "--y") {
      if (!value(y)) return usage("--y takes a column title");
    } else if (a == "--kind") {
      if (!value(kind)) return usage("--kind takes auto, mh, mt, chi or scan");
    } else if (file.empty() && !a.empty() && a[0] != '-') {
      file = a;
    } else {
      return usage("unexpected " + a);
    }
  }
  if (file.empty() || out.empty()) return usage("needs a DATAFILE and -o FILE");
  TPlotKind k = TPlotKind::Auto;
  if (kind == "mh")
    k = TPlotKind::MomentField;
  else if (kind == "mt")
    k = TPlotKind::MomentTemperature;
  else if (kind == "chi")
    k = TPlotKind::SusceptibilityFrequency;
  else if (kind == "scan")
    k = TPlotKind::CentringScan;
  else if (kind != "auto")
    return usage("--kind takes auto, mh, mt, chi or scan");
  // Rendering needs no screen: reports are made over ssh too.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The QApplication is given a one-entry argv of its own; argc and argv are kept in this scope
  // because the application uses them for its whole life.
  int argc = 1;
  char name[] = "orvx-host";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  TDataTable table;
  std::string message;
  // Only an unreadable file that also does not exist stops here; an existing file that fails to
  // parse goes on to PlotOfFile, whose Message reports the problem and whose empty plot stops at
  // the points check.
  if (!ReadDataTable(file, table, message) && !std::filesystem::exists(file)) {
    std::cerr << "orvx-host plot: " << message << "\n";
    return 1;
  }
  const TPlotData plot = PlotOfFile(file, k, x, y);
  if (!plot.Message.empty()) std::cerr << "orvx-host plot: " << plot.Message << "\n";
  // An image of empty axes would pass for a result: with no point there is nothing to write.
  if (plot.Points() == 0) {
    std::cerr << "orvx-host plot: nothing to plot in " << file << ", no image written\n";
    return 1;
  }
  std::string error;
  if (!RenderPlot(plot, QFileInfo(Q(file)).fileName(), out, error)) {
    std::cerr << "orvx-host plot: " << error << "\n";
    return 1;
  }
  std::cout << "wrote " << out << ": " << plot.XTitle << " against " << plot.YTitle() << ", " << plot.Points()
            << " points\n";
  return 0;
}

// Follow starts checked, so the first reload at the end asks Current_ for the file. Each control's
// change forces a reload; the timer's reloads are unforced and redraw only when the key changes.
TPlotWindow::TPlotWindow(std::function<std::string(TPlotKind)> current, QWidget* parent)
    : QWidget(parent), Current_(std::move(current)) {
  setWindowTitle("Plot");
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  KindChoice_ = new QComboBox(this);
  for (TPlotKind k : kKinds) KindChoice_->addItem(QString::fromUtf8(PlotKindName(k)));
  form->addRow("Plot", KindChoice_);
  auto* fileRow = new QHBoxLayout;
  File_ = new QLineEdit(this);
  File_->setReadOnly(true);
  auto* browse = new QPushButton("Browse...", this);
  Follow_ = new QCheckBox("Follow the option's file", this);
  Follow_->setChecked(true);
  fileRow->addWidget(File_, 1);
  fileRow->addWidget(browse);
  fileRow->addWidget(Follow_);
  form->addRow("File", fileRow);
  X_ = new QLineEdit(this);
  Y_ = new QLineEdit(this);
  X_->setPlaceholderText("the plot's own column");
  Y_->setPlaceholderText("the plot's own columns");
  form->addRow("X column", X_);
  form->addRow("Y column", Y_);
  layout->addLayout(form);
  View_ = new QChartView(this);
  View_->setRenderHint(QPainter::Antialiasing);
  View_->setMinimumSize(520, 360);
  layout->addWidget(View_, 1);
  Message_ = new QLabel(this);
  Message_->setWordWrap(true);
  layout->addWidget(Message_);
  connect(KindChoice_, &QComboBox::currentIndexChanged, this, [this] { Reload(true); });
  connect(X_, &QLineEdit::editingFinished, this, [this] { Reload(true); });
  connect(Y_, &QLineEdit::editingFinished, this, [this] { Reload(true); });
  connect(Follow_, &QCheckBox::toggled, this, [this] { Reload(true); });
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString f =
        QFileDialog::getOpenFileName(this, "Data file", File_->text(), "Data files (*.dat);;All (*)");
    // A file chosen by hand replaces the followed one and turns following off through SetFile.
    if (!f.isEmpty()) SetFile(f.toStdString());
  });
  auto* timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, [this] { Reload(); });
  timer->start(1000);
  Reload(true);
}

TPlotKind TPlotWindow::Kind() const {
  const int i = KindChoice_->currentIndex();
  // An index outside the array, such as -1 for an empty combo box, reads as Auto.
  return i >= 0 && i < static_cast<int>(std::size(kKinds)) ? kKinds[i] : TPlotKind::Auto;
}

void TPlotWindow::SetKind(TPlotKind kind) {
  for (size_t i = 0; i < std::size(kKinds); ++i)
    if (kKinds[i] == kind) KindChoice_->setCurrentIndex(static_cast<int>(i));
  // Changing the index already reloads through currentIndexChanged; this call makes a kind that is
  // already chosen reload too.
  Reload(true);
}

void TPlotWindow::SetFile(const std::string& path) {
  {
    // Unchecking Follow with its signal live would reload the old file before the new path is set;
    // blocked, the window reads only once, the new file.
    const QSignalBlocker block(Follow_);
    Follow_->setChecked(false);
  }
  File_->setText(Q(path));
  Reload(true);
}

QChart* TPlotWindow::Chart() const {
  return View_->chart();
}

void TPlotWindow::Reload(bool force) {
  // While following, the path is asked for on every reload, so the window moves to a new file as
  // soon as Current_ names one for the chosen kind.
  if (Follow_->isChecked() && Current_) File_->setText(Q(Current_(Kind())));
  const std::string path = File_->text().toStdString();
  const QFileInfo info(File_->text());
  const std::string x = X_->text().trimmed().toStdString(), y = Y_->text().trimmed().toStdString();
  // A missing file gives size -1; a file that grows, for example from 2048 to 2300 bytes, changes
  // the key and is read again on the next tick.
  const std::string key = path + "\n" + std::to_string(static_cast<int>(Kind())) + "\n" + x + "\n" + y +
                          "\n" + std::to_string(info.exists() ? info.size() : -1) + "\n" +
                          info.lastModified().toString(Qt::ISODateWithMs).toStdString();
  if (!force && key == Shown_) return;
  Shown_ = key;
  if (path.empty()) {
    // With no file an empty table still gets a concrete kind, so the axes carry that kind's
    // titles; Auto becomes moment against field since there is nothing to choose from.
    Plot_ = ExtractPlot(TDataTable(), Kind() == TPlotKind::Auto ? TPlotKind::MomentField : Kind());
    Plot_.Message = "no data file is open";
  } else {
    Plot_ = PlotOfFile(path, Kind(), x, y);
  }
  // setChart gives up the old chart without deleting it, so it is deleted here once the new one is
  // in place.
  QChart* old = View_->chart();
  View_->setChart(BuildChart(Plot_, info.fileName()));
  delete old;
  Message_->setText(Q(Plot_.Message));
}
