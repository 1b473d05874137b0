// The report windows: the settings report from a plain image and from the configuration
// container against the simulator, saved, printed and previewed; the physical-channel
// report after the channel read; their temporary files gone once they close.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextLayout>
#include <QTextTable>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <future>
#include <memory>

#include "config/dlg_main_config.h"
#include "device/analog_param_records.h"
#include "device/register_map.h"
#include "platform/profile.h"
#include "platform/system.h"
#include "platform/text1251.h"
#include "reports/config_report.h"
#include "reports/qt/dlg_phys_channels_report.h"
#include "reports/qt/report_wnd.h"
#include "reports/qt/settings_report.h"
#include "service_rig.h"
#include "support/fresh_home.h"
#include "support/message_recorder.h"
#include "support/report_image.h"
#include "support/temp_dir.h"
#include "ui/qt/file_choosers.h"
#include "ui/page_model.h"
#include "ui/qt/report_commands.h"

namespace {

using testing_support::MessageRecorder;
using testing_support::ReportImage;
using testing_support::TempDir;

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The settings report's files in the folder; other pages (the primary values' view) keep
// temporary files of their own there.
size_t FilesIn(const std::string& dir) {
  size_t n = 0;
  // rfind with position 0 can match only at the start, so this counts names that begin with
  // "settings_".
  for (const auto& e : std::filesystem::directory_iterator(dir))
    n += e.is_regular_file() && e.path().filename().string().rfind("settings_", 0) == 0 ? 1 : 0;
  return n;
}

// The table cells of the laid-out document that take more lines than their line breaks
// give ("row,column: text"), and how many cells there are.
struct CellLines {
  size_t cells = 0;
  std::vector<std::string> wrapped;
};

CellLines WrappedCells(QTextDocument& doc) {
  doc.documentLayout()->documentSize();  // the whole layout, not only its visible part
  CellLines out;
  // Only tables directly under the root frame are visited; a table nested in a cell is not counted
  // on its own.
  for (QTextFrame* frame : doc.rootFrame()->childFrames()) {
    auto* table = qobject_cast<QTextTable*>(frame);
    if (!table) continue;
    for (int r = 0; r < table->rows(); ++r)
      for (int c = 0; c < table->columns(); ++c) {
        const QTextTableCell cell = table->cellAt(r, c);
        // cellAt returns the same cell for every position it covers, and the cell's own row and
        // column are its top left. A heading over columns 0 and 1 is therefore found again at
        // column 1, where it still says column 0, and is skipped so that it counts once.
        if (cell.row() != r || cell.column() != c) continue;  // spanned
        ++out.cells;
        const int end = cell.lastCursorPosition().position();
        // The end is included because an empty last block begins exactly at the cell's last
        // position.
        for (QTextBlock b = cell.firstCursorPosition().block(); b.isValid() && b.position() <= end; b = b.next()) {
          // A line break inside a paragraph is kept as a line separator character, so one break
          // should give two lines; a third line means that a value was wrapped.
          const int breaks = static_cast<int>(b.text().count(QChar::LineSeparator));
          if (b.layout()->lineCount() != breaks + 1)
            out.wrapped.push_back(std::to_string(r) + "," + std::to_string(c) + ": " + b.text().toStdString());
        }
      }
  }
  return out;
}

std::string Joined(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& x : v) s += x + "\n";
  return s;
}

// The temporary folder of the program, for the test's lifetime.
struct TempFolder {
  TempDir dir;
  std::string previous;
  // Tells a variable that was not set from one that was set to an empty text, since the two are
  // restored differently.
  bool had = false;
  TempFolder() {
    if (const char* t = std::getenv("TMPDIR")) {
      had = true;
      // The text is copied because the setenv below may invalidate the pointer that getenv
      // returned.
      previous = t;
    }
    setenv("TMPDIR", dir.path().c_str(), 1);
  }
  ~TempFolder() {
    // The variable is restored in the destructor's body, so it no longer names the folder when the
    // dir member is destroyed afterwards.
    if (had) setenv("TMPDIR", previous.c_str(), 1);
    else unsetenv("TMPDIR");
  }
};

// Runs fn on the next modal widget of type D once its loop runs (waiting for it up to
// 30 s, checked every 10 ms), then closes it.
template <class D>
void OnNextModal(std::function<void(D*)> fn, bool* seen = nullptr) {
  auto* timer = new QTimer;
  // The counter is shared because the lambda's own captures are constant; 3000 tries at 10 ms make
  // the 30 s.
  auto tries = std::make_shared<int>(3000);
  QObject::connect(timer, &QTimer::timeout, [timer, tries, fn, seen] {
    D* d = qobject_cast<D*>(QApplication::activeModalWidget());
    // Only a try that finds no D uses up the counter. The last one falls through, so the timer is
    // removed and fn is not called, leaving seen as it was.
    if (!d && --*tries > 0) return;
    // Stopped before fn runs: fn may start event loops of its own, and a running timer would call
    // it again from inside them.
    timer->stop();
    timer->deleteLater();
    if (!d) return;
    if (seen) *seen = true;
    fn(d);
    // The active modal widget is asked for again, as fn may have closed the window already; then
    // there is nothing left to reject.
    if (auto* m = qobject_cast<QDialog*>(QApplication::activeModalWidget())) m->reject();
  });
  timer->start(10);
}

struct SettingsReportWindow : ::testing::Test {
  // Declared first, so TMPDIR already points to the new folder when the other members are built,
  // and it is restored after they are gone.
  TempFolder temp;
  testing_support::FreshHome home;
  TempDir saveDir;
  MessageRecorder boxes;
  platform::Profile& profile = platform::GetProfile();
  std::vector<ui::SaveFileRequest> asked;
  ui::SaveFileChooser previous;
  std::string answer;
  void SetUp() override {
    // An empty stored path makes the first save start in the documents folder, which the tests
    // check.
    profile.WriteString("Settings\\File", kSaveReportPathValue, "");
    previous = ui::SetSaveFileChooser([this](QWidget*, const ui::SaveFileRequest& r) {
      asked.push_back(r);
      return QString::fromStdString(answer);
    });
  }
  void TearDown() override { ui::SetSaveFileChooser(previous); }
};

TEST_F(SettingsReportWindow, ShowsThePlainImageSavesItAndRemovesItsFilesOnClose) {
  ReportImage img;
  bool seen = false;
  std::string shown, reportPath;
  size_t filesWhileShown = 0;
  std::vector<bool> saves;
  std::string firstSave, replacedSave, keptSave, reportBytes;
  // Queued before ShowSettingsReport, which returns only after its window has closed; whatever is
  // needed from the window is copied out inside the function.
  OnNextModal<CDlgReportWnd>(
      [&](CDlgReportWnd* w) {
        EXPECT_EQ(w->windowTitle(), QString::fromUtf8("Отчет о поверке"));
        EXPECT_EQ(w->SaveAction()->text(), QString::fromUtf8(" Сохранить "));
        EXPECT_EQ(w->PrintAction()->text(), QString::fromUtf8(" Печать "));
        EXPECT_EQ(w->suggestedName, "Настройки_РМ-740(ГЛВ)");
        shown = w->Browser()->toPlainText().toStdString();
        reportPath = w->reportPath;
        // Read now, because the report file is removed when the window closes.
        reportBytes = ReadAll(reportPath);
        filesWhileShown = FilesIn(temp.dir.path());
        // A name without the extension gets it; the next dialog opens in the same folder.
        answer = saveDir.File("Настройки_РМ-740(ГЛВ)");
        saves.push_back(w->SaveReport());
        firstSave = ReadAll(answer + ".htm");
        // The same name again: asked about the final path; No keeps the file.
        { std::ofstream(answer + ".htm") << "kept"; }
        // The scripted answer is used by the question that the next SaveReport asks.
        boxes.Script({platform::Answer::No});
        saves.push_back(w->SaveReport());
        keptSave = ReadAll(answer + ".htm");
        // Yes replaces it whole.
        answer += ".htm.htm";
        boxes.Script({platform::Answer::Yes});
        saves.push_back(w->SaveReport());
        replacedSave = ReadAll(saveDir.File("Настройки_РМ-740(ГЛВ).htm"));
      },
      &seen);
  // The window opens, is worked by the function queued above and closes within this call, so the
  // checks that follow see the final state.
  EXPECT_TRUE(ShowSettingsReport(img.b(), "РМ-740(ГЛВ)", nullptr, nullptr));
  ASSERT_TRUE(seen);
  EXPECT_NE(shown.find("Настройки аналоговых датчиков"), std::string::npos);
  EXPECT_NE(shown.find("T<1&"), std::string::npos);  // escaped in the HTML, shown as it is
  EXPECT_NE(shown.find("R&<>"), std::string::npos);
  EXPECT_EQ(filesWhileShown, 2u);  // the report and its body
  EXPECT_EQ(saves, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(firstSave, reportBytes);
  EXPECT_NE(text1251::ToUtf8(firstSave).find("Настройки регуляторов"), std::string::npos);
  EXPECT_EQ(keptSave, "kept");
  EXPECT_EQ(replacedSave, firstSave);
  // The doubled extension typed for the third save is reduced to one, so no file of the typed name
  // appears.
  EXPECT_FALSE(std::filesystem::exists(saveDir.File("Настройки_РМ-740(ГЛВ).htm.htm")));
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].title, QString::fromUtf8("Сохранить..."));
  EXPECT_EQ(asked[0].filterName, QString::fromUtf8("Отчеты (*.htm)"));
  EXPECT_EQ(asked[0].pattern, "*.htm");
  EXPECT_EQ(asked[0].fileName, QString::fromUtf8("Настройки_РМ-740(ГЛВ)"));
  // The dialog must not ask about overwriting, since it knows only the typed name; the program
  // asks itself, about the path with its final extension.
  EXPECT_FALSE(asked[0].confirmOverwrite);
  EXPECT_EQ(asked[0].folder.toStdString(), home.Documents());
  EXPECT_EQ(asked[1].folder.toStdString(), saveDir.path());
  // The two questions were about the path that was then written.
  ASSERT_EQ(boxes.Count(), 2u);
  const std::string final = saveDir.File("Настройки_РМ-740(ГЛВ).htm");
  for (const auto& b : boxes.Boxes()) EXPECT_NE(b.text.find("\"" + final + "\""), std::string::npos) << b.text;
  // Closed: both temporary files are gone.
  EXPECT_FALSE(std::filesystem::exists(reportPath));
  EXPECT_EQ(FilesIn(temp.dir.path()), 0u);
}

TEST_F(SettingsReportWindow, ACopyThatFailsIsReportedAndTheWindowStays) {
  ReportImage img;
  // The starting values are the opposite of what is expected, so the checks cannot pass on values
  // the function never set.
  bool seen = false, saved = true, visible = false;
  OnNextModal<CDlgReportWnd>(
      [&](CDlgReportWnd* w) {
        answer = saveDir.File("missing/report");
        saved = w->SaveReport();
        visible = w->isVisible();
      },
      &seen);
  ShowSettingsReport(img.b(), "X", nullptr, nullptr);
  ASSERT_TRUE(seen);
  EXPECT_FALSE(saved);
  EXPECT_TRUE(visible);
  EXPECT_EQ(boxes.Count(), 1u);
  // A failed save leaves the remembered folder as it was: still stored and still empty, not the
  // default "-".
  EXPECT_EQ(profile.GetString("Settings\\File", kSaveReportPathValue, "-"), "");
}

TEST_F(SettingsReportWindow, AReportThatCannotBeWrittenIsNotShown) {
  ReportImage img;
  // The temporary folder cannot be written.
  setenv("TMPDIR", "/proc", 1);
  bool seen = false;
  // Were a window shown, this would close it.
  QTimer::singleShot(0, [&seen] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      seen = true;
      d->reject();
    }
  });
  EXPECT_FALSE(ShowSettingsReport(img.b(), "X", nullptr, nullptr));
  // When no modal loop has run the zero timer, it fires here, before the seen flag it refers to
  // goes out of scope.
  QTest::qWait(20);
  EXPECT_FALSE(seen);
  EXPECT_EQ(boxes.Count(), 1u);
}

TEST_F(SettingsReportWindow, PrintPreviewAndPageSetupReachThePrintSupport) {
  ReportImage img;
  std::vector<std::string> opened;
  OnNextModal<CDlgReportWnd>([&](CDlgReportWnd* w) {
    // Each command blocks in its own dialog, so this has to be called before the command. The
    // timer then fires in the new dialog's loop, where the active modal widget is that dialog and
    // no longer the report window.
    auto closeNext = [&opened] {
      QTimer::singleShot(0, [&opened] {
        if (QWidget* m = QApplication::activeModalWidget()) {
          opened.push_back(m->metaObject()->className());
          if (auto* d = qobject_cast<QDialog*>(m)) d->reject();
        }
      });
    };
    closeNext();
    w->PrintAction()->trigger();
    closeNext();
    BrowserPrintPreview(w->Browser());
    closeNext();
    BrowserPageSetup(w->Browser());
  });
  ShowSettingsReport(img.b(), "X", nullptr, nullptr);
  ASSERT_EQ(opened.size(), 3u);
  // Only part of the class name is compared, so a class derived for the platform passes too. The
  // three parts do not overlap: "PrintPreviewDialog" does not contain "PrintDialog".
  EXPECT_NE(opened[0].find("PrintDialog"), std::string::npos) << opened[0];
  EXPECT_NE(opened[1].find("PrintPreviewDialog"), std::string::npos) << opened[1];
  EXPECT_NE(opened[2].find("PageSetupDialog"), std::string::npos) << opened[2];
}

TEST_F(SettingsReportWindow, NoValueBreaksInsideItselfInTheWindowNorInPrint) {
  ReportImage img;
  // A platinum sensor and limits with three decimals beside the report's other values.
  img.image.config.channelSensor[2] = 0x80 | (3 << 3);
  AnalogParamAlarmLimits& lim = AnalogParamLimitsAt(img.b(), 1);
  lim.alarmHigh = 110;
  lim.warningHigh = 72.5f;
  lim.alarmLow = -40;
  // The wrapping depends on the window's width, so the window has to open at its default size.
  profile.WriteBinary(kReportWndSection, "Position", {});  // no placement of an earlier test
  bool seen = false;
  std::string shown;
  CellLines inWindow, inPrint;
  int scrollRange = -1, printPages = 0;
  qreal widestPrinted = 0, printRoom = 0;
  // The folder lives until the test ends, because the size of the printed file is checked after
  // the window has closed.
  TempDir pdf;
  OnNextModal<CDlgReportWnd>(
      [&](CDlgReportWnd* w) {
        EXPECT_EQ(w->size(), QSize(760, 520));  // the default size
        shown = w->Browser()->toPlainText().toStdString();
        inWindow = WrappedCells(*w->Browser()->document());
        scrollRange = w->Browser()->horizontalScrollBar()->maximum();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf.File("report.pdf")));
        printer.setPageOrientation(QPageLayout::Landscape);
        // The printed layout is a document of its own, so measuring it leaves the one in the
        // window as it is.
        std::unique_ptr<QTextDocument> printed = PrintLayout(*w->Browser()->document(), printer);
        inPrint = WrappedCells(*printed);
        // The right edge of the widest table, to be compared with the printer's width; a larger
        // value would mean that columns run off the page.
        for (QTextFrame* f : printed->rootFrame()->childFrames())
          widestPrinted = std::max(widestPrinted, printed->documentLayout()->frameBoundingRect(f).right());
        printRoom = printer.width();
        printPages = printed->pageCount();
        PrintPages(*printed, printer);
      },
      &seen);
  ShowSettingsReport(img.b(), "X", nullptr, nullptr);
  ASSERT_TRUE(seen);
  for (const char* value : {"Pt100 a=0.00385 (W=1.385)", "110.000", "72.500", "-40.000", "20.500/18.250"})
    EXPECT_NE(shown.find(value), std::string::npos) << value;
  // Guards the next check: with no cells found, the list of wrapped ones would be empty as well.
  EXPECT_GT(inWindow.cells, 200u);
  EXPECT_EQ(inWindow.wrapped, std::vector<std::string>()) << Joined(inWindow.wrapped);
  EXPECT_GT(scrollRange, 0);  // the regulator table is wider than the window: it scrolls
  // Equal counts show that the printed copy has the same table cells as the window, so its empty
  // list of wrapped cells covers the whole report.
  EXPECT_EQ(inPrint.cells, inWindow.cells);
  EXPECT_EQ(inPrint.wrapped, std::vector<std::string>()) << Joined(inPrint.wrapped);
  EXPECT_GT(widestPrinted, 0);
  EXPECT_LE(widestPrinted, printRoom);  // shrunk onto the page, not cut at its edge
  EXPECT_EQ(printPages, 2);  // the regulators begin a new page
  EXPECT_GT(std::filesystem::file_size(pdf.File("report.pdf")), 1000u);
}

TEST_F(SettingsReportWindow, PlacementIsKeptAndRestored) {
  ReportImage img;
  // The function only resizes the window; OnNextModal then closes it, and the second window must
  // come back with the stored size.
  OnNextModal<CDlgReportWnd>([](CDlgReportWnd* w) { w->setGeometry(40, 50, 500, 300); });
  ShowSettingsReport(img.b(), "X", nullptr, nullptr);
  QRect restored;
  OnNextModal<CDlgReportWnd>([&](CDlgReportWnd* w) { restored = w->geometry(); });
  ShowSettingsReport(img.b(), "X", nullptr, nullptr);
  // Only the size is compared, not the position.
  EXPECT_EQ(restored.size(), QSize(500, 300));
}

TEST_F(SettingsReportWindow, EnterEscapeAndTheCloseBoxCloseItAndMaximisingKeepsTheRestoredPlacement) {
  ReportImage img;
  // Key 0 stands for the close box: the code below then calls close() and sends no key.
  for (int key : {int(Qt::Key_Return), int(Qt::Key_Escape), 0}) {
    SCOPED_TRACE(key);
    bool closed = false;
    QRect normal;
    QTimer::singleShot(0, [&] {
      auto* w = qobject_cast<CDlgReportWnd*>(QApplication::activeModalWidget());
      if (!w) return;
      w->setGeometry(60, 70, 520, 320);
      QTest::qWait(20);
      // Taken after the wait, so it is the geometry the window really got, which may differ from
      // the one asked for.
      normal = w->geometry();
      w->showMaximized();
      // The window system may maximise with a delay, so the state is waited for before going on.
      connect_driver::WaitFor([w] { return w->isMaximized(); }, 2000);
      QTest::qWait(20);
      w->showNormal();
      connect_driver::WaitFor([w] { return !w->isMaximized(); }, 2000);
      QTest::qWait(20);
      // The key goes to the text view inside the window, so the test also shows that the view does
      // not keep Enter or Escape to itself.
      if (key) QTest::keyClick(w->Browser(), static_cast<Qt::Key>(key));
      else w->close();
      // Noted before the forced close below, which would otherwise hide a key that did nothing.
      closed = !w->isVisible();
      // Whatever a key did not close is closed here, so that the test ends.
      if (!closed) w->reject();
    });
    ShowSettingsReport(img.b(), "X", nullptr, nullptr);
    EXPECT_TRUE(closed);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(profile.GetBinary(kReportWndSection, "Position", bytes));
    const auto p = ui::DecodePlacement(bytes);
    ASSERT_TRUE(p.has_value());
    // The stored size must be the one from before maximising; a placement saved from the maximised
    // state would be larger.
    EXPECT_EQ(p->normal.Width(), normal.width());
    EXPECT_EQ(p->normal.Height(), normal.height());
  }
}

TEST(PhysChannelsReportWindow, AMaximisedWindowIsStoredSoAndReopensMaximisedOverItsRestoredPlacement) {
  TempFolder temp;
  const uint16_t words[64] = {0, 1};
  // Kept outside the loop, because the second round is compared with the size measured in the
  // first.
  QRect normal;
  bool reopenedMaximised = false;
  QRect restoredAgain;
  // The first round closes the window while it is maximised. The second opens a new one, which
  // must come up maximised by itself, then restores it and closes it in the normal state.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    CDlgPhysChannelsReport report(10, words);
    OnNextModal<CDlgPhysChannelsReport>([&](CDlgPhysChannelsReport* w) {
      if (round == 0) {
        w->setGeometry(60, 70, 520, 320);
        QTest::qWait(20);
        normal = w->geometry();
        w->showMaximized();
        connect_driver::WaitFor([w] { return w->isMaximized(); }, 2000);
        QTest::qWait(20);
      } else {
        reopenedMaximised = connect_driver::WaitFor([w] { return w->isMaximized(); }, 2000);
        w->showNormal();
        connect_driver::WaitFor([w] { return !w->isMaximized(); }, 2000);
        QTest::qWait(20);
        restoredAgain = w->geometry();
      }
    });
    report.exec();
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::GetProfile().GetBinary(kPhysChannelsSection, "Position", bytes));
    const auto p = ui::DecodePlacement(bytes);
    ASSERT_TRUE(p.has_value());
    // The stored state follows how each round closed, maximised and then normal, while the
    // restored size below stays the same in both.
    EXPECT_EQ(p->showCmd, round == 0 ? ui::SW_SHOWMAXIMIZED : ui::SW_SHOWNORMAL);
    EXPECT_EQ(p->normal.Width(), normal.width());
    EXPECT_EQ(p->normal.Height(), normal.height());
  }
  EXPECT_TRUE(reopenedMaximised);
  EXPECT_EQ(restoredAgain.size(), normal.size());
}

// ---- from the configuration container and after the channel read ----

struct ReportsFromTheController : service_rig::ServiceRig {
  TempFolder temp;
  // Has to be called before Connect: it only stores the function that alters the image, it does
  // not alter anything itself.
  void Prepare() {
    prepareImage = [](ConfigImage& image) {
      ReportImage crafted;
      // Replaces the whole image, so the address, the module words and the counts must be set
      // after it.
      std::memcpy(&image, &crafted.image, sizeof image);
      image.config.requisites.networkAddress = 1;
      uint16_t words[64] = {};
      words[1] = 1;  // a measuring module
      words[2] = 2;  // an input/output module
      // The 64 words fill 128 bytes from offset 100, with word n describing module n.
      std::memcpy(Bytes(image) + 100, words, sizeof words);
      // Module 2's discrete counts.
      uint8_t* discrete = Bytes(image) + kPhysChannelTableOffset + 320 + 120;
      // The two counts differ, so a report that swapped inputs and outputs would fail: it must say
      // 9 inputs and 6 outputs.
      const uint16_t outputs = 6, inputs = 9;
      std::memcpy(discrete + 36, &outputs, 2);
      std::memcpy(discrete + 38, &inputs, 2);
    };
  }
};

TEST_F(ReportsFromTheController, TheContainerButtonShowsTheSettingsReportOfTheConnectedImage) {
  Prepare();
  Connect();
  auto* container = Page<CDlgRM740MainConfig>();
  ASSERT_NE(container, nullptr);
  // Lets pending events run first, so that the button's state is up to date when it is checked.
  Idle();
  QPushButton* button = container->Button(IDC_SETTINGS_REPORT);
  ASSERT_TRUE(button->isEnabled());
  bool seen = false;
  std::string html, suggested;
  OnNextModal<CDlgReportWnd>(
      [&](CDlgReportWnd* w) {
        html = w->Browser()->toHtml().toStdString();
        suggested = w->suggestedName;
      },
      &seen);
  button->click();
  ASSERT_TRUE(seen);
  EXPECT_EQ(suggested, "Настройки_РМ-740(ГЛВ)");
  // The angle bracket and the ampersand in the name must still be text in the view's HTML;
  // unescaped, "<1" could have been taken for markup.
  EXPECT_NE(html.find("T&lt;1&amp;"), std::string::npos);
  EXPECT_NE(html.find("R&amp;&lt;&gt;"), std::string::npos);
  EXPECT_EQ(FilesIn(temp.dir.path()), 0u);

  // While a worker exists the report is refused. The channel read is held at its read
  // of the channels until the checks are done, however slowly this thread runs.
  struct Gate {
    std::promise<void> release;
    // A shared future can be waited on any number of times, and the hook keeps its own copy; once
    // released, each later read passes at once.
    std::shared_future<void> open = release.get_future().share();
    bool released = false;
    void Release() {
      // Setting a promise twice throws, so the flag lets the destructor call this again after an
      // explicit release.
      if (!released) release.set_value();
      released = true;
    }
    // An ASSERT that fails below returns early; releasing here keeps the worker from waiting for
    // ever.
    ~Gate() { Release(); }
  } gate;
  // The hook blocks the simulated read and not this thread, which has to go on in order to check
  // the button and open the gate.
  sim.device().AddReadHook(rm740::kPhysChannels / 2, rm740::kPhysChannelsSize / 2,
                           [open = gate.open](const sim::Access&, sim::Image&) {
                             open.wait();
                             return uint8_t(0);
                           });
  container->Button(IDC_READ_PHYS_CHANNELS)->click();
  // The click only starts the read, so the checks wait until the worker really exists.
  ASSERT_TRUE(WaitFor([&] { return dlg->WorkerAlive(); }, 5000));
  Idle();
  EXPECT_FALSE(button->isEnabled());
  // The refusal is checked below the button too: called directly with the dialog that has a
  // worker, the function must return false and show nothing.
  EXPECT_FALSE(ShowSettingsReport(Bytes(root->Operation().config), "X", nullptr, dlg.get()));
  // The channel read ends in its report, which is closed at once.
  OnNextModal<CDlgPhysChannelsReport>([](CDlgPhysChannelsReport*) {});
  // Released only after the function that closes the channel report is queued, since the report
  // opens when the read ends and would otherwise stay open.
  gate.Release();
  ASSERT_TRUE(WaitDone());
}

TEST_F(ReportsFromTheController, TheChannelReadShowsThePhysicalChannelReport) {
  Prepare();
  Connect();
  auto* container = Page<CDlgRM740MainConfig>();
  ASSERT_NE(container, nullptr);
  Idle();
  bool seen = false;
  std::string text, file;
  bool fileExisted = false;
  OnNextModal<CDlgPhysChannelsReport>(
      [&](CDlgPhysChannelsReport* r) {
        EXPECT_EQ(r->windowTitle(), QString::fromUtf8("Настройки каналов измерительных модулей"));
        EXPECT_TRUE(r->ReportReady());
        // The text, the path and the file's existence are taken while the window is open; after it
        // closes the file must be gone.
        text = r->ReportText();
        file = r->FilePath();
        fileExisted = std::filesystem::exists(file);
        EXPECT_NE(r->Browser()->toPlainText().toStdString().find("Модуль №1"), std::string::npos);
      },
      &seen);
  ASSERT_TRUE(container->Button(IDC_READ_PHYS_CHANNELS)->isEnabled());
  container->Button(IDC_READ_PHYS_CHANNELS)->click();
  // The report opens and closes while this waits, so its contents are checked only afterwards.
  ASSERT_TRUE(WaitDone());
  ASSERT_TRUE(seen);
  EXPECT_TRUE(fileExisted);
  EXPECT_EQ(std::filesystem::path(file).filename().string().rfind("phys_chanels", 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_NE(text.find("Модуль №1"), std::string::npos);
  EXPECT_NE(text.find("Модуль №2"), std::string::npos);
  EXPECT_NE(text.find("colspan=2 align=center valign=middle><FONT face=\"Courier New CYR\" size=2><NOBR>R</NOBR>"),
            std::string::npos);  // the crafted resistance pair of module 1
  // These are the counts that Prepare wrote for module 2.
  EXPECT_NE(text.find("Кол-во дискретных входов: 9; Кол-во дискретных выходов: 6; Кол-во выходов ШИМ: 0."),
            std::string::npos);
  size_t tables = 0;
  // Moving one character past each match lets the next search find the following table. One table
  // is expected although both modules are named in the text.
  for (size_t p = 0; (p = text.find("<TABLE", p)) != std::string::npos; ++p) ++tables;
  EXPECT_EQ(tables, 1u);
}

}  // namespace
