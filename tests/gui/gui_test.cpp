// The front end offscreen around a bench host with the simulated option: every window opens and
// shows its object's fields, the widgets drive the windows, an editor's widgets change the command,
// plots of the example files have their axes and points, and the host's verbs run with it open.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractAxis>
#include <QApplication>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "bench_host.h"
#include "gui_app.h"
#include "plot_view.h"
#include "window_view.h"

namespace fs = std::filesystem;

namespace {

// ORVX_SOURCE_DIR comes from the build; the example calibration and data files are read from under
// it.
const std::string kSource = ORVX_SOURCE_DIR;

// One option per process: one host, installed with simulated hardware, for every test.
struct TRig {
  fs::path Root;
  std::ostringstream Out, Err;
  // Frame is built on a reference to Host, so main resets Frame before Host.
  std::unique_ptr<TBenchHost> Host;
  std::unique_ptr<TMainFrame> Frame;
};

// Made by the first SetUpTestSuite and freed at the end of main. All tests share one installed
// option, so state carries from one test to the next in order.
TRig* gRig = nullptr;

class TGui : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The null check keeps a second run of SetUpTestSuite from building a second rig.
    if (gRig != nullptr) return;
    gRig = new TRig;
    // mkdtemp replaces the XXXXXX in place, so the name must be a writable char array.
    char folder[] = "/tmp/orvx-gui-test-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    gRig->Root = folder;
    fs::create_directories(gRig->Root / "ORVXII/System");
    fs::create_directories(gRig->Root / "ORVXII/Calibration");
    // Calibration files for the coil and motor serials that the settings file below names.
    for (const char* f : {"ORVXCOIL-C1024.CFG", "MOTOR-MT0815.CFG", "demo.qmap"})
      fs::copy_file(kSource + "/examples/calibration/" + f, gRig->Root / "ORVXII/Calibration" / f);
    std::ofstream(gRig->Root / "ORVXII/System/orvxII.ini")
        << "COIL SERIAL = C1024\r\nMOTOR SERIAL = MT0815\r\n";
    // The registry folder is placed under the temporary root, and the final argument 1 overwrites
    // any value already set.
    setenv("ORVX_REGISTRY_DIR", (gRig->Root / "registry").c_str(), 1);
    THostOptions o;
    o.Root = gRig->Root.string();
    o.TimeScale = 20;
    o.PluginPath = std::string(ORVX_LIB_DIR) + "/liborvx.so";
    gRig->Host = std::make_unique<TBenchHost>(o, gRig->Out, gRig->Err);
    // An ASSERT inside SetUpTestSuite returns from it early; the captured error output explains a
    // failed start.
    ASSERT_TRUE(gRig->Host->Start()) << gRig->Err.str();
    gRig->Frame = std::make_unique<TMainFrame>(*gRig->Host);
    ASSERT_TRUE(gRig->Frame->RunLine("install 2"));
    ASSERT_TRUE(gRig->Frame->RunLine("ready 120"));
    // READY in the host's output confirms that the option finished installing and became ready.
    ASSERT_NE(gRig->Out.str().find("READY"), std::string::npos) << gRig->Out.str();
  }

  TBenchHost& Host() { return *gRig->Host; }
  TMainFrame& Frame() { return *gRig->Frame; }

  TListedWindow Listed(const std::string& name) {
    // Starts as ORVX_FAILED, so a call that never sets the status fails the check below.
    int32_t status = ORVX_FAILED;
    // AbiText calls orvx_WindowList with a buffer, its capacity and a count pointer, and returns
    // the text; the text is then parsed into a TListedWindow.
    const std::string text = AbiText(
        [&](char* t, int32_t c, int32_t* n) {
          return Host().Plugin().orvx_WindowList(Host().Option(), name.c_str(), t, c, n);
        },
        &status);
    TListedWindow w;
    EXPECT_EQ(status, ORVX_OK) << text;
    EXPECT_TRUE(ParseWindowList(text, w)) << text;
    return w;
  }

  std::string FileString(int32_t h, int32_t m) {
    const char* s = nullptr;
    // The item handle h follows the m handle in this call; a null result gives an empty string.
    Host().Plugin().orvx_GetFileString(Host().Option(), m, h, &s);
    return s ? s : "";
  }
};

// Every value the window lists is what its widget shows.
void ExpectViewShows(const TWindowView& view, const TListedWindow& w) {
  EXPECT_EQ(view.windowTitle().toStdString(), w.Caption);
  // Each listed control is found by its caption and compared by its kind. A check is on when the
  // value is "1", a combo's value is its index, and a text box must also be read-only.
  for (const auto& c : w.Controls) {
    QWidget* widget = view.ControlWidget(c.Caption);
    ASSERT_NE(widget, nullptr) << w.Caption << ": " << c.Caption;
    EXPECT_EQ(widget->isEnabled(), c.Enabled) << c.Caption;
    if (c.Kind == "edit") {
      EXPECT_EQ(static_cast<QLineEdit*>(widget)->text().toStdString(), c.Value) << c.Caption;
    } else if (c.Kind == "label") {
      EXPECT_EQ(static_cast<QLabel*>(widget)->text().toStdString(), c.Value) << c.Caption;
    } else if (c.Kind == "check") {
      EXPECT_EQ(static_cast<QCheckBox*>(widget)->isChecked(), c.Value == "1") << c.Caption;
    } else if (c.Kind == "combo") {
      EXPECT_EQ(static_cast<QComboBox*>(widget)->currentIndex(), std::atoi(c.Value.c_str())) << c.Caption;
    } else if (c.Kind == "text") {
      auto* box = qobject_cast<QPlainTextEdit*>(widget);
      ASSERT_NE(box, nullptr) << c.Caption;
      EXPECT_TRUE(box->isReadOnly()) << c.Caption;
      EXPECT_EQ(box->toPlainText().toStdString(), c.Value) << c.Caption;
    }
  }
}

// The axes and points of a rendered plot, read from the chart.
struct TChartSeen {
  std::string X, Y;
  std::vector<int> Points;
  bool LogX = false;
};

TChartSeen Seen(QChart* chart) {
  TChartSeen s;
  // Only the first axis in each direction is read; LogX is true when that horizontal axis is
  // logarithmic.
  const auto xs = chart->axes(Qt::Horizontal), ys = chart->axes(Qt::Vertical);
  if (!xs.empty()) {
    s.X = xs[0]->titleText().toStdString();
    s.LogX = qobject_cast<QLogValueAxis*>(xs[0]) != nullptr;
  }
  if (!ys.empty()) s.Y = ys[0]->titleText().toStdString();
  // One count per line series, in the chart's series order.
  for (auto* series : chart->series())
    if (auto* line = qobject_cast<QLineSeries*>(series)) s.Points.push_back(static_cast<int>(line->count()));
  return s;
}

// First: opening every window below leaves the sample wizard open, which refuses measurements.
TEST_F(TGui, AMeasurementStartedFromItsWindowRunsAndThePlotFollowsTheFile) {
  const std::string file = (gRig->Root / "live.dat").string();
  ASSERT_TRUE(Frame().RunLine("run ORV2DF \"" + file + "\" 0 0 \"live\""));
  ASSERT_EQ(Frame().CurrentDataFile(), file);
  // The plot window asks for its file through this callback, so it reads the file the run is
  // writing.
  TPlotWindow plot([&](TPlotKind) { return Frame().CurrentDataFile(); });
  plot.SetKind(TPlotKind::MomentField);
  EXPECT_EQ(plot.Plot().Points(), 0u);
  TWindowView* dc = Frame().OpenWindow("DC measure");
  ASSERT_NE(dc, nullptr);
  auto* start = dynamic_cast<QPushButton*>(dc->ControlWidget("Start"));
  ASSERT_NE(start, nullptr);
  QTest::mouseClick(start, Qt::LeftButton);
  // Option time: the run's points come while the host pumps.
  for (int i = 0; i < 60 && plot.Plot().Points() == 0; ++i) {
    ASSERT_TRUE(Frame().RunLine("sleep 2"));
    plot.Reload();
  }
  EXPECT_GE(plot.Plot().Points(), 1u) << gRig->Out.str();
  EXPECT_EQ(Seen(plot.Chart()).Points, (std::vector<int>{static_cast<int>(plot.Plot().Points())}));
  // Stop it again through the same button, which reads Stop while the run goes on.
  if (start->text() == "Stop") QTest::mouseClick(start, Qt::LeftButton);
  // Gives the host time after the stop before the next test.
  Frame().RunLine("sleep 2");
}

TEST_F(TGui, EveryWindowOpensAndShowsTheFieldsOfItsObject) {
  // An empty name asks for every window, one name per line.
  const std::string names = AbiText([&](char* t, int32_t c, int32_t* n) {
    return Host().Plugin().orvx_WindowList(Host().Option(), "", t, c, n);
  });
  std::istringstream in(names);
  std::string name;
  int opened = 0;
  while (std::getline(in, name)) {
    // The main window is already open, so it is checked without OpenWindow.
    if (name == "main") {
      ExpectViewShows(*Frame().MainView(), Listed("main"));
      continue;
    }
    TWindowView* view = Frame().OpenWindow(name);
    ASSERT_NE(view, nullptr) << name << "\n" << gRig->Out.str();
    view->Refresh();
    ExpectViewShows(*view, Listed(name));
    ++opened;
  }
  // The windows this build has at least.
  for (const char* n : {"main", "log", "AC measure", "DC measure"})
    EXPECT_NE(names.find(std::string(n) + "\n"), std::string::npos) << n;
  EXPECT_GE(opened, 5);
  TWindowView* ac = Frame().View("AC measure");
  ASSERT_NE(ac, nullptr);
  EXPECT_GE(Listed("AC measure").Controls.size(), 10u);
}

TEST_F(TGui, WidgetsDriveTheWindowTheyShow) {
  TWindowView* dc = Frame().OpenWindow("DC measure");
  ASSERT_NE(dc, nullptr);
  auto* amplitude = dynamic_cast<QLineEdit*>(dc->ControlWidget("Peak Amplitude"));
  ASSERT_NE(amplitude, nullptr);
  amplitude->setFocus();
  amplitude->selectAll();
  // The value is typed over the selected text and committed with Return, then read back from the
  // option's listing.
  QTest::keyClicks(amplitude, "3.5");
  QTest::keyClick(amplitude, Qt::Key_Return);
  bool found = false;
  for (const auto& c : Listed("DC measure").Controls)
    if (c.Caption == "Peak Amplitude") {
      found = true;
      EXPECT_EQ(c.Value, "3.5");
    }
  EXPECT_TRUE(found);
}

TEST_F(TGui, AButtonOfTheMainWindowOpensItsWindowsView) {
  // The main window's Measure DC button shows the DC measure window; the front end follows.
  TWindowView* open = Frame().View("DC measure");
  // Closed first, so that it is the button that reopens it; processEvents lets the close take
  // effect.
  if (open != nullptr) open->close();
  QApplication::processEvents();
  auto* button = dynamic_cast<QPushButton*>(Frame().MainView()->ControlWidget("Measure DC"));
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isEnabled());
  QTest::mouseClick(button, Qt::LeftButton);
  // Tick lets the frame catch up with the window the option now shows.
  Frame().Tick();
  EXPECT_TRUE(Listed("DC measure").Shown);
  ASSERT_NE(Frame().View("DC measure"), nullptr);
}

TEST_F(TGui, AnEditorsWidgetsChangeTheCommandOnOkAndNotOnCancel) {
  TClassEntry c{};
  ASSERT_TRUE(Host().HostObject().FindClass("ORV2CM", c));
  struct TCase {
    const char* Button;
    int Value;
    const char* FileString;
  } const cases[] = {{"OK", 0, "ORV2CM \"typed in the front end\""}, {"Cancel", 1, "ORV2CM \"before\""}};
  for (const auto& k : cases) {
    int32_t h = 0;
    ASSERT_EQ(Host().Plugin().orvx_GetClassItem(Host().Option(), c.HMeasure, 0, 0, &h), ORVX_OK);
    int32_t parsed = 1;
    // parsed starts at 1, so only a successful parse sets it to 0.
    Host().Plugin().orvx_ParseCommandString(Host().Option(), c.HMeasure, h, "ORV2CM \"before\"", &parsed);
    ASSERT_EQ(parsed, 0);
    bool drove = false;
    // EditCommand opens the editor for item h and runs the callback on its view; the returned
    // value is the editor's result.
    const int value = Frame().EditCommand(h, c.HMeasure, [&](TWindowView& view) {
      auto* edit = dynamic_cast<QLineEdit*>(view.ControlWidget("Comment"));
      auto* button = dynamic_cast<QPushButton*>(view.ControlWidget(k.Button));
      ASSERT_NE(edit, nullptr);
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(edit->text().toStdString(), "before");
      edit->setFocus();
      edit->selectAll();
      QTest::keyClicks(edit, "typed in the front end");
      QTest::keyClick(edit, Qt::Key_Return);
      drove = true;
      QTest::mouseClick(button, Qt::LeftButton);
    });
    EXPECT_TRUE(drove);
    EXPECT_EQ(value, k.Value) << k.Button;
    EXPECT_EQ(FileString(h, c.HMeasure), k.FileString) << k.Button;
  }
}

TEST_F(TGui, HostVerbsRunWithTheFrontEndOpen) {
  gRig->Out.str("");
  ASSERT_TRUE(Frame().RunLine("run ORV2CM \"from a script\""));
  EXPECT_NE(gRig->Out.str().find("Value=0"), std::string::npos) << gRig->Out.str();
  ASSERT_TRUE(Frame().RunLine("window \"AC measure\""));
  ASSERT_TRUE(Frame().RunLine("show"));
  EXPECT_NE(gRig->Out.str().find("window "), std::string::npos) << gRig->Out.str();
}

// Rows of a data file whose measure-type cell (AC=1 DC=2 Locate=3) is `type`.
int RowsOfType(const std::string& path, const std::string& type) {
  // Lines up to and including the one starting with [Data] are skipped. The first line after it is
  // searched for the quoted measure-type title to set the column, and each later row is counted
  // when its cell in that column equals type.
  std::ifstream in(path);
  std::string line;
  int column = -1, n = 0;
  bool data = false;
  while (std::getline(in, line)) {
    if (!data) {
      // rfind with position 0 matches only at the start, so this is a prefix test.
      data = line.rfind("[Data]", 0) == 0;
      continue;
    }
    std::vector<std::string> cells;
    std::stringstream cs(line);
    std::string cell;
    while (std::getline(cs, cell, ',')) cells.push_back(cell);
    if (column < 0) {
      for (size_t i = 0; i < cells.size(); ++i)
        if (cells[i] == "\"AC=1 DC=2 Locate=3\"") column = static_cast<int>(i);
      continue;
    }
    if (column < static_cast<int>(cells.size()) && cells[static_cast<size_t>(column)] == type) ++n;
  }
  return n;
}

TEST_F(TGui, PlotsOfTheExampleFilesHaveTheirAxesAndEveryPoint) {
  const std::string mh = kSource + "/examples/data/mh_loop.dat",
                    chi = kSource + "/examples/data/chi_f_relaxation.dat";
  TPlotWindow plot(nullptr);
  plot.SetFile(mh);
  TChartSeen s = Seen(plot.Chart());
  EXPECT_EQ(s.X, "Magnetic Field (Oe)");
  EXPECT_EQ(s.Y, "DC Moment (emu)");
  ASSERT_EQ(s.Points.size(), 1u);
  // One series, with one point for each DC row (type 2) in the file.
  EXPECT_EQ(s.Points[0], RowsOfType(mh, "2"));
  EXPECT_GE(s.Points[0], 20);

  plot.SetFile(chi);
  s = Seen(plot.Chart());
  EXPECT_EQ(s.X, "AC Frequency (Hz)");
  EXPECT_EQ(s.Y, "AC X'  (emu/Oe) / AC X\" (emu/Oe)");
  EXPECT_TRUE(s.LogX);
  // Two series on a log frequency axis, 10 points each, one point per AC row.
  EXPECT_EQ(s.Points, (std::vector<int>{10, 10}));
  EXPECT_EQ(RowsOfType(chi, "1"), 10);

  // The same plots offscreen to files.
  for (const char* ending : {".png", ".svg"}) {
    const fs::path out = gRig->Root / (std::string("chi") + ending);
    std::string error;
    ASSERT_TRUE(RenderPlot(plot.Plot(), "chi", out.string(), error)) << error;
    // Both image types must render to files over 1000 bytes.
    EXPECT_GT(fs::file_size(out), 1000u) << ending;
  }
  std::string error;
  EXPECT_FALSE(RenderPlot(plot.Plot(), "chi", (gRig->Root / "chi.jpg").string(), error));
  EXPECT_EQ(error, "the image file must end in .png or .svg: " + (gRig->Root / "chi.jpg").string());
}

TEST_F(TGui, ABadOrGrowingFileGivesAxesAndAMessage) {
  const fs::path f = gRig->Root / "growing.dat";
  // A header row, one good row, one row with "abc" for the field, and a last row "3e" with no line
  // end, as in a file still being written.
  std::ofstream(f, std::ios::binary)
      << "[Header]\r\n[Data]\r\nComment,Magnetic Field (Oe),DC Moment (emu)\r\n"
      << ",100,1e-5\r\n,abc,2e-5\r\n,300,3e";
  TPlotWindow plot(nullptr);
  plot.SetKind(TPlotKind::MomentField);
  plot.SetFile(f.string());
  TChartSeen s = Seen(plot.Chart());
  EXPECT_EQ(s.X, "Magnetic Field (Oe)");
  EXPECT_EQ(s.Points, (std::vector<int>{1}));
  // Only the "abc" row is reported; the unfinished last row is left out without counting as bad.
  EXPECT_EQ(plot.Plot().Message, "1 row has text where a number belongs and is left out");
  // The row is finished: the next read shows it.
  std::ofstream(f, std::ios::binary | std::ios::app) << "-5\r\n";
  plot.Reload(true);
  EXPECT_EQ(Seen(plot.Chart()).Points, (std::vector<int>{2}));
  // An empty file: the axes and why there is nothing.
  std::ofstream(f, std::ios::binary | std::ios::trunc).flush();
  plot.Reload(true);
  s = Seen(plot.Chart());
  EXPECT_EQ(s.X, "Magnetic Field (Oe)");
  EXPECT_EQ(s.Y, "DC Moment");
  EXPECT_EQ(s.Points, (std::vector<int>{0}));
  EXPECT_EQ(plot.Plot().Message, f.string() + ": the file is empty");
}

TEST_F(TGui, TheLogViewShowsLinesAddedAfterItOpenedAndStaysAtItsEndOnlyWhenItWasThere) {
  TWindowView* log = Frame().OpenWindow("log");
  ASSERT_NE(log, nullptr);
  log->Refresh();
  auto* box = qobject_cast<QPlainTextEdit*>(log->ControlWidget("Log"));
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(box->isReadOnly());
  // A fixed height of 120 makes the install's log lines overflow the box, so the scroll bar has a
  // range.
  box->setFixedHeight(120);
  QApplication::processEvents();
  const std::string first = (gRig->Root / "log-line-1.dat").string(),
                    second = (gRig->Root / "log-line-2.dat").string();
  const auto shows = [&](const std::string& file) {
    return box->toPlainText().toStdString().find("Sequence changing datafile to: " + file) !=
           std::string::npos;
  };
  EXPECT_FALSE(shows(first));
  QScrollBar* bar = box->verticalScrollBar();
  // Scrolled to its end, it follows what is added.
  ASSERT_GT(bar->maximum(), 0) << "the install leaves more lines than the box shows";
  // Scrolled to the end before the run, so the view should follow the new line.
  bar->setValue(bar->maximum());
  const int before = bar->maximum();
  ASSERT_TRUE(Frame().RunLine("run ORV2DF \"" + first + "\" 0 0 \"log line\""));
  log->Refresh();
  EXPECT_TRUE(shows(first)) << box->toPlainText().toStdString();
  EXPECT_GT(bar->maximum(), before);
  EXPECT_EQ(bar->value(), bar->maximum());
  // Scrolled back, it keeps its place.
  bar->setValue(0);
  ASSERT_TRUE(Frame().RunLine("run ORV2DF \"" + second + "\" 0 0 \"log line\""));
  log->Refresh();
  EXPECT_TRUE(shows(second));
  EXPECT_EQ(bar->value(), 0);
  EXPECT_GT(bar->maximum(), 0);
}

TEST_F(TGui, BrowseInTheDataFileEditorAsksThroughAFileDialog) {
  TClassEntry c{};
  ASSERT_TRUE(Host().HostObject().FindClass("ORV2DF", c));
  int32_t h = 0;
  ASSERT_EQ(Host().Plugin().orvx_GetClassItem(Host().Option(), c.HMeasure, 0, 0, &h), ORVX_OK);
  const fs::path chosen = gRig->Root / "browsed.dat";
  // The dialog the option asks through: the file is picked as an operator would.
  std::string title;
  bool save = false;
  int dialogs = 0;
  QTimer answer;
  // The dialog's exec blocks the test, so this timer polls every 20 ms for the modal dialog, types
  // the path into its name field and accepts it.
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (d == nullptr) return;
    ++dialogs;
    title = d->windowTitle().toStdString();
    save = d->acceptMode() == QFileDialog::AcceptSave;
    // Typed into the name field, which has the focus.
    auto* typed = d->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(typed, nullptr);
    typed->setText(QString::fromStdString(chosen.string()));
    QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
  });
  answer.start(20);
  std::string path, name;
  const int value = Frame().EditCommand(h, c.HMeasure, [&](TWindowView& view) {
    auto* browse = dynamic_cast<QPushButton*>(view.ControlWidget("Browse..."));
    auto* cancel = dynamic_cast<QPushButton*>(view.ControlWidget("Cancel"));
    ASSERT_NE(browse, nullptr);
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(browse, Qt::LeftButton);
    path = static_cast<QLineEdit*>(view.ControlWidget("Path"))->text().toStdString();
    name = static_cast<QLineEdit*>(view.ControlWidget("Name"))->text().toStdString();
    // Cancel is pressed after reading the fields, so the editor returns 1 and the command is left
    // unchanged.
    QTest::mouseClick(cancel, Qt::LeftButton);
  });
  answer.stop();
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(title, "ORVX II Select Data File");
  EXPECT_TRUE(save) << "a data file may be new";
  // The chosen path is split: Path gets its folder and Name gets the file name.
  EXPECT_EQ(path, gRig->Root.string());
  EXPECT_EQ(name, "browsed.dat");
  EXPECT_EQ(value, 1);
}

}  // namespace

int main(int argc, char** argv) {
  // The option tells its platform from the name the host runs under.
  if (std::string(argv[0]).find("calvon") == std::string::npos) {
    // argv is copied with argv[0] replaced and a null pointer appended, as execv requires. name
    // stays alive until execv runs.
    std::vector<char*> args(argv, argv + argc);
    std::string name = "calvon";
    args[0] = name.data();
    args.push_back(nullptr);
    // Runs this same program again under the new name; the return of 1 is reached only if execv
    // fails.
    execv("/proc/self/exe", args.data());
    return 1;
  }
  // Runs Qt offscreen unless the environment already picks a platform.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // QApplication is built first; it removes the Qt options it knows from argc and argv before
  // Google Test parses the rest.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  if (gRig != nullptr) {
    // The frame is reset before the option is uninstalled and the host destroyed; remove_all takes
    // an error_code, so a failed removal does not throw.
    gRig->Frame.reset();
    gRig->Host->RunLine("uninstall", 0);
    gRig->Host.reset();
    std::error_code ec;
    fs::remove_all(gRig->Root, ec);
    delete gRig;
  }
  return rc;
}
