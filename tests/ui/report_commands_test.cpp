/*
 * Checks which path SaveReportAs writes to, the encoding it uses and the folder it remembers, and
 * that the print commands open a dialog only for a view with a document. The fixture replaces the
 * save dialog by a function that logs each request and returns the answer member, so a test sets
 * answer before each call. Print commands block in their modal dialog, so the function that closes
 * it is queued beforehand.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTextBrowser>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/profile.h"
#include "platform/system.h"
#include "platform/text1251.h"
#include "support/fresh_home.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"
#include "ui/qt/file_choosers.h"
#include "ui/qt/report_commands.h"

namespace {

using testing_support::MessageRecorder;
using testing_support::TempDir;

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

struct SaveReport : ::testing::Test {
  TempDir dir;
  testing_support::FreshHome home;
  MessageRecorder boxes;
  platform::Profile& profile = platform::GetProfile();
  std::vector<ui::SaveFileRequest> asked;
  ui::SaveFileChooser previous;
  std::string answer;
  void SetUp() override {
    profile.WriteString("Settings\\File", "SaveReportPath", "");
    // The chooser is global to the program; the one it replaces is kept so that TearDown can put
    // it back for other tests.
    previous = ui::SetSaveFileChooser([this](QWidget*, const ui::SaveFileRequest& r) {
      asked.push_back(r);
      return QString::fromStdString(answer);
    });
  }
  void TearDown() override { ui::SetSaveFileChooser(previous); }
};

TEST_F(SaveReport, ForcesTheExtensionWritesIn1251AndRemembersTheFolder) {
  struct Case {
    // A doubled extension shrinks to one, and a name without any gains it.
    std::string chosen, written;
  } cases[] = {{"report.xls.xls", "report.xls"}, {"data", "data.xls"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    answer = dir.File(c.chosen);
    EXPECT_TRUE(SaveReportAs("<td>Отчет</td>"));
    EXPECT_EQ(ReadAll(dir.File(c.written)), text1251::FromUtf8("<td>Отчет</td>"));
    EXPECT_FALSE(std::filesystem::exists(dir.File(c.written + ".xls")));
  }
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].title, QString::fromUtf8("Сохранить..."));
  EXPECT_EQ(asked[0].filterName, QString::fromUtf8("Отчеты (*.xls)"));
  // With the stored path emptied in SetUp the first request starts in the documents folder; the
  // second starts where the first report was saved.
  EXPECT_EQ(asked[0].folder.toStdString(), home.Documents());
  EXPECT_EQ(asked[1].folder.toStdString(), dir.path());
  EXPECT_EQ(profile.GetString("Settings\\File", "SaveReportPath", ""), dir.path());
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(SaveReport, CancelWritesNothingAndAFailedWriteIsNoSuccess) {
  answer = "";
  EXPECT_FALSE(SaveReportAs("x"));
  // The default "-" tells a value that is still stored and empty from one that is absent.
  EXPECT_EQ(profile.GetString("Settings\\File", "SaveReportPath", "-"), "");
  // The folder "missing" does not exist, so the file cannot be created.
  answer = dir.File("missing/report");
  EXPECT_FALSE(SaveReportAs("x"));
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].title, "Информация");
}

// Closes the next modal dialog and records that it opened.
void CloseNextModal(bool& opened) {
  // The zero timer fires inside the event loop that the dialog itself starts, when the dialog is
  // already the active modal widget. The flag is captured by reference and must live until then.
  QTimer::singleShot(0, [&opened] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      opened = true;
      if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    }
  });
}

TEST(ReportView, PrintCommandsNeedADocument) {
  QTextBrowser empty;
  for (auto command : {BrowserPrint, BrowserPrintPreview, BrowserPageSetup}) {
    command(nullptr);
    command(&empty);  // would block on a dialog if it opened one
  }
  QTextBrowser view;
  view.setHtml("<table><tr><td>1</td></tr></table>");
  view.show();
  for (auto command : {BrowserPrint, BrowserPrintPreview, BrowserPageSetup}) {
    bool opened = false;
    CloseNextModal(opened);
    command(&view);
    EXPECT_TRUE(opened);
  }
}

}  // namespace
