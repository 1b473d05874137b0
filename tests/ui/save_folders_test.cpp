// Where the save dialogs of the reports and of the exchange monitor start: on a new
// user's home in the documents folder, never the program's folder; afterwards in the
// folder the last file of that kind was saved in, which the profile keeps.
#include <gtest/gtest.h>

#include <QStandardPaths>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "platform/system.h"
#include "reports/qt/report_wnd.h"
#include "sites/qt/dlg_io_monitor.h"
#include "support/fresh_home.h"
#include "support/message_recorder.h"
#include "support/temp_dir.h"
#include "ui/qt/file_choosers.h"
#include "ui/qt/report_commands.h"

namespace {

using testing_support::FreshHome;
using testing_support::MessageRecorder;
using testing_support::TempDir;

struct SaveKind {
  const char* name;
  const char* value;  // of "Settings\File"
  const char* extension;
  // Opens the kind's save dialog once; the file goes to the path the dialog answers.
  std::function<void()> save;
};

TEST(SaveFolders, ANewHomeStartsInTheDocumentsAndTheNextSaveWhereTheLastWent) {
  TempDir reportFolder;
  const std::string reportFile = reportFolder.File("report.htm");
  { std::ofstream(reportFile) << "<p>report</p>"; }
  CDlgReportWnd window;
  window.reportPath = reportFile;
  CDlgIoMonitor monitor;
  monitor.AppendText("01 03\r\n");
  const SaveKind kinds[] = {
      {"settings report", kSaveReportPathValue, ".htm", [&] { window.SaveReport(); }},
      {"spreadsheet report", "SaveReportPath", ".xls", [] { SaveReportAs("<td>1</td>"); }},
      {"exchange monitor", "SaveMonitorPath", ".txt", [&] { monitor.OnSaveAs(); }},
  };
  platform::Profile& profile = platform::GetProfile();
  for (const SaveKind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    MessageRecorder boxes;
    FreshHome home;
    ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString(), home.Documents());
    profile.WriteString("Settings\\File", kind.value, "");
    TempDir first, second;
    std::vector<std::string> startedIn;
    std::string answer;
    const ui::SaveFileChooser previous = ui::SetSaveFileChooser([&](QWidget*, const ui::SaveFileRequest& r) {
      startedIn.push_back(r.folder.toStdString());
      return QString::fromStdString(answer);
    });
    answer = first.File("one");
    kind.save();
    answer = second.File("two");
    kind.save();
    answer.clear();  // cancelled: the folder stays
    kind.save();
    ui::SetSaveFileChooser(previous);
    EXPECT_EQ(startedIn, (std::vector<std::string>{home.Documents(), first.path(), second.path()}));
    EXPECT_NE(startedIn[0], platform::ProgramFolder());
    EXPECT_TRUE(std::filesystem::exists(first.File(std::string("one") + kind.extension)));
    EXPECT_TRUE(std::filesystem::exists(second.File(std::string("two") + kind.extension)));
    EXPECT_EQ(profile.GetString("Settings\\File", kind.value, ""), second.path());
    EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Texts()[0] : "");

    // A remembered folder that is gone, on a home without a documents folder: the home.
    profile.WriteString("Settings\\File", kind.value, home.path() + "/gone");
    std::filesystem::remove(home.Documents());
    startedIn.clear();
    const ui::SaveFileChooser again = ui::SetSaveFileChooser([&](QWidget*, const ui::SaveFileRequest& r) {
      startedIn.push_back(r.folder.toStdString());
      return QString();
    });
    kind.save();
    ui::SetSaveFileChooser(again);
    EXPECT_EQ(startedIn, (std::vector<std::string>{home.path()}));
  }
}

}  // namespace
