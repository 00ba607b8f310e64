#pragma once
// Plots of data files with Qt Charts: the chart of a TPlotData, the live plot window, and rendering a
// plot to PNG or SVG without a screen.
#include <functional>
#include <string>

#include <QDateTime>
#include <QWidget>

#include "plot_data.h"

class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QLineEdit;
class QCheckBox;

// A chart of the plot: one line with its points per series, axes titled by the columns' titles; a
// frequency axis is logarithmic when every frequency is above zero. With no points the axes stay,
// with the plot's message as the chart's title beneath `title`.
QChart* BuildChart(const TPlotData& plot, const QString& title);

// Renders the plot to FILE.png or FILE.svg (by the name's ending); false with the reason.
bool RenderPlot(const TPlotData& plot, const QString& title, const std::string& path, std::string& error);

// The live plot: a data file (by default the one the option writes to now, or the newest centring
// scan), one of the plots or two columns by title, read again whenever the file changes.
class TPlotWindow : public QWidget {
 public:
  // current(kind): the file to follow for that plot ("" when there is none now).
  TPlotWindow(std::function<std::string(TPlotKind)> current, QWidget* parent = nullptr);
  void SetKind(TPlotKind kind);
  void SetFile(const std::string& path);  // stops following the option's file
  // Reads the file again now when it changed (or always when forced).
  void Reload(bool force = false);
  QChart* Chart() const;
  const TPlotData& Plot() const { return Plot_; }

 private:
  TPlotKind Kind() const;
  std::function<std::string(TPlotKind)> Current_;
  QComboBox* KindChoice_ = nullptr;
  QLineEdit* File_ = nullptr;
  QCheckBox* Follow_ = nullptr;
  QLineEdit* X_ = nullptr;
  QLineEdit* Y_ = nullptr;
  QChartView* View_ = nullptr;
  QLabel* Message_ = nullptr;
  TPlotData Plot_;
  std::string Shown_;  // what the chart shows: file, kind, columns, size and time of the file
};
